// The checks of a script parameter's value, its limit texts, the run command and the page's
// requests.

#include "settings/scriptvalues.h"

#include "main/links.h"
#include "platform/cp1251.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/queue.h"
#include "transport/state.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <mutex>

namespace duve {

namespace {

constexpr int32_t kScriptFileCode = 30; // GET_FILE

bool scriptIntegerType(char t)
{
    // C, I, K and J are treated as integer types, D and F as floating, and S as free text.
    // checkScriptValue refuses every other letter.
    return t == 'C' || t == 'I' || t == 'K' || t == 'J';
}

// The values an integer type holds.
std::pair<int64_t, int64_t> scriptTypeWidth(char t)
{
    // C holds 0..255 and J is 16-bit signed. I, K and any other letter get the full int32 range.
    switch (t) {
    case 'C':
        return {0, 255};
    case 'J':
        return {-32768, 32767};
    default:
        return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    }
}

int64_t scriptScale(const TParameter &p)
{
    int64_t s = 1;
    // 10^decimals, capped at 18 so the result fits int64. Zero or negative decimals give 1.
    for (int i = 0; i < p.decimals && i < 18; ++i)
        s *= 10;
    return s;
}

QString scriptFixed(double v, int decimals)
{
    // A negative decimals count is clamped to 0 so printf gets a valid precision.
    return QString::asprintf("%.*f", std::max(0, decimals), v);
}

// A character that may stand in one word of the command: no whitespace, no control character,
// and one that cp1251 carries.
bool scriptWordText(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c.isSurrogate())
            return false;
    }
    return fromCp1251(toCp1251(text)) == text;
}

QString scriptBadValue(const TParameter &p, ScriptEntry way, const QString &text)
{
    // In place the separator has spaces ("Name = 12"); the other ways write "Name=12".
    const QString sep = way == ScriptEntry::InPlace ? QStringLiteral(" = ") : QStringLiteral("=");
    return msgText(MsgId::sPrmNewVal) + QLatin1Char(' ') + msgText(MsgId::sPrmBadVal) + QLatin1Char('\r') +
           p.displayName + sep + text;
}

QString scriptOutOfRange(const TParameter &p, ScriptEntry way, const QString &text)
{
    const QString sep = way == ScriptEntry::InPlace ? QStringLiteral(" = ") : QStringLiteral("=");
    return msgText(MsgId::sPrmNewVal) + QLatin1Char(' ') + p.displayName + sep + text + QLatin1Char(' ') +
           msgText(MsgId::sPrmBadVal) + QStringLiteral("\rMin = ") + scriptLimitWithUnits(p, false) +
           QStringLiteral("\rMax = ") + scriptLimitWithUnits(p, true);
}

bool scriptInRange(const TParameter &p, double v)
{
    // Equal minimum and maximum mean no range, so any value passes, including when both are 0.
    if (p.minimum == p.maximum)
        return true;
    // For F the value and both limits are rounded to float before comparing, so differences finer
    // than float precision do not refuse a value.
    if (p.valueType == 'F') {
        const float f = float(v);
        return float(p.minimum) <= f && f <= float(p.maximum);
    }
    return p.minimum <= v && v <= p.maximum;
}

ScriptValueCheck scriptRefused(QString message)
{
    ScriptValueCheck r;
    r.outcome = ScriptValueCheck::Refused;
    r.message = std::move(message);
    return r;
}

// The whole text as an integer of the type (no decimals): nullopt when it is not one.
std::optional<int64_t> scriptReadInteger(const QString &text, char type)
{
    // Only an optional sign and digits are accepted, so "1.0", "1e3" and "0x10" are refused before
    // conversion.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    // toLongLong fails when the digits overflow 64 bits.
    if (!ok)
        return std::nullopt;
    const auto [lo, hi] = scriptTypeWidth(type);
    if (v < lo || v > hi)
        return std::nullopt;
    // The station reads "0" alone as zero; any other text that comes to 0 is not a number to it.
    if (v == 0 && text != QLatin1String("0"))
        return std::nullopt;
    // For example "00", "+0" and "-0" are refused by the test above, while "0" is returned as 0.
    return v;
}

// The whole text as a number with decimals ("." before them), scaled into the type's raw value.
std::optional<int64_t> scriptReadScaled(const QString &text, const TParameter &p)
{
    // Accepts "12", "12.", ".5" and "1.5e2". A comma or any text around the number is refused.
    static const QRegularExpression whole(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    // Scaled in float, then truncated toward zero. With 2 decimals, "1.239" gives about 123.9 and
    // becomes 123, while "-1.239" becomes -123.
    const float scaled = float(v) * float(scriptScale(p));
    if (!std::isfinite(scaled))
        return std::nullopt;
    const double truncated = std::trunc(double(scaled));
    const auto [lo, hi] = scriptTypeWidth(p.valueType);
    // The width check is on the raw value. For example, type C with 1 decimal accepts "25.5" (255)
    // and refuses "25.6" (256).
    if (truncated < double(lo) || truncated > double(hi))
        return std::nullopt;
    return int64_t(truncated);
}

} // namespace

QString scriptLimitText(const TParameter &p, bool maximum)
{
    const double limit = maximum ? p.maximum : p.minimum;
    // Integer types hold raw values, so their limits are divided by 10^decimals: a raw 1234 with 2
    // decimals shows "12.34". D and F with equal limits, and every other type, give an empty text.
    if (scriptIntegerType(p.valueType)) {
        if (p.decimals < 1)
            return QString::number(qlonglong(limit));
        return scriptFixed(limit / double(scriptScale(p)), p.decimals);
    }
    if (p.valueType == 'D' || p.valueType == 'F') {
        if (p.minimum == p.maximum)
            return QString();
        if (p.decimals < 1)
            return QString::number(limit);
        return scriptFixed(limit, p.decimals);
    }
    return QString();
}

QString scriptLimitWithUnits(const TParameter &p, bool maximum)
{
    const double limit = maximum ? p.maximum : p.minimum;
    if (scriptIntegerType(p.valueType)) {
        if (p.decimals < 1)
            return QString::number(qlonglong(limit));
        return scriptFixed(limit / double(scriptScale(p)), p.decimals) + QLatin1Char(' ') + p.unit;
    }
    // Unlike scriptLimitText, this gives a D or F text even when the limits are equal. The unit is
    // added everywhere except for whole-number integer types.
    if (p.valueType == 'D' || p.valueType == 'F')
        return scriptFixed(limit, p.decimals) + QLatin1Char(' ') + p.unit;
    return QString();
}

QString scriptValuePrompt(const TParameter &p)
{
    QString prompt = QStringLiteral("New value");
    const QString lo = scriptLimitText(p, false);
    const QString hi = scriptLimitText(p, true);
    // The limits are shown only when both texts are non-empty.
    if (!lo.isEmpty() && !hi.isEmpty())
        prompt += QStringLiteral(" (Min: ") + lo + QStringLiteral(" Max: ") + hi + QLatin1Char(')');
    return prompt;
}

QList<ScriptListItem> scriptValueList(const TParameter &p, const QString &cellText)
{
    QList<ScriptListItem> items;
    // Without named values the list holds either two plain lines (index -1) or nothing. With named
    // values, only offered entries appear, each keeping its index in namedValues. An entry is
    // marked when its number, as QString::number prints it, equals the cell text exactly.
    if (!p.namedValues || p.namedValues->isEmpty()) {
        const QString lo = scriptLimitText(p, false);
        const QString hi = scriptLimitText(p, true);
        if (!lo.isEmpty() && !hi.isEmpty()) {
            items.append({QStringLiteral("Minimum: ") + lo, -1, false});
            items.append({QStringLiteral("Maximum: ") + hi, -1, false});
        }
        return items;
    }
    for (int i = 0; i < p.namedValues->size(); ++i) {
        const TParameterValue &v = p.namedValues->at(i);
        if (!v.offered)
            continue;
        const QString value = QString::number(v.value);
        items.append({QLatin1Char('[') + value + QStringLiteral("]   ") + v.name, i, value == cellText});
    }
    return items;
}

ScriptValueCheck checkScriptValue(const TParameter &p, ScriptEntry way, const QString &typed)
{
    QString text = typed;
    // Every space is removed, not only at the ends, so "1 000" reads as 1000. Text that ends up
    // empty returns a default ScriptValueCheck.
    text.remove(QLatin1Char(' '));
    if (text.isEmpty())
        return {};
    ScriptValueCheck ok;
    ok.outcome = ScriptValueCheck::Accepted;
    ok.text = text;
    // One word of the command, in the station's code page.
    if (!scriptWordText(text))
        return scriptRefused(scriptBadValue(p, way, text));

    if (scriptIntegerType(p.valueType)) {
        if (p.decimals < 1) {
            const std::optional<int64_t> v = scriptReadInteger(text, p.valueType);
            if (!v)
                return scriptRefused(scriptBadValue(p, way, text));
            // A named value needs no range check. In place, a parameter with named values takes
            // one of them and nothing else.
            if (way != ScriptEntry::Dialog && p.namedValues && !p.namedValues->isEmpty()) {
                for (const TParameterValue &n : *p.namedValues)
                    if (int64_t(n.value) == *v)
                        return ok;
                // The Dialog way skips the named values entirely. A way other than InPlace that
                // finds no named match falls through to the range check.
                if (way == ScriptEntry::InPlace)
                    return scriptRefused(scriptBadValue(p, way, text));
            }
            if (!scriptInRange(p, double(*v)))
                return scriptRefused(scriptOutOfRange(p, way, text));
            return ok;
        }
        // With decimals the range check runs on the raw scaled value. With 2 decimals and a
        // maximum of 1000, "10.00" gives 1000 and passes, while "10.01" gives 1001 and is refused.
        const std::optional<int64_t> v = scriptReadScaled(text, p);
        if (!v)
            return scriptRefused(scriptBadValue(p, way, text));
        if (!scriptInRange(p, double(*v)))
            return scriptRefused(scriptOutOfRange(p, way, text));
        return ok;
    }
    if (p.valueType == 'D' || p.valueType == 'F') {
        // The station takes these as the workstation's own locale writes them.
        QLocale locale;
        // With group separators refused, "1,000" in an English locale fails instead of reading as
        // 1000.
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        bool read = false;
        const double v = locale.toDouble(text, &read);
        if (!read)
            return scriptRefused(QLatin1Char('\'') + text + QStringLiteral("' is not a valid floating point value"));
        // F also refuses values beyond float range, such as 1e39, although they are finite as
        // double.
        if (!std::isfinite(v) || (p.valueType == 'F' && !std::isfinite(float(v))))
            return scriptRefused(scriptBadValue(p, way, text));
        if (!scriptInRange(p, v)) {
            // The dialog drops such a value without a word.
            if (way == ScriptEntry::Dialog)
                return scriptRefused(QString());
            return scriptRefused(scriptOutOfRange(p, way, text));
        }
        return ok;
    }
    // A string parameter takes any single word, with no range.
    if (p.valueType == 'S')
        return ok;
    // A type the page does not know is never sent.
    return scriptRefused(scriptBadValue(p, way, text));
}

QString scriptCommandTooLong(int length)
{
    return QStringLiteral("Ошибка формирования команды.\rМаксимальная длина строки: ") +
           QString::number(kScriptCommandMax) + QStringLiteral(" символов.\rВаша строка составила: ") +
           QString::number(length);
}

Control scriptListRequest(TransportState &state, int32_t station)
{
    Control c = newRequest(state, GET_SCRIPTS_LIST);
    // The list request carries the station at the name offset, while the note request below uses a
    // separate station offset.
    c.setI32At(kScriptNameOffset, station);
    return c;
}

Control scriptNoteRequest(TransportState &state, const QString &name, int32_t station)
{
    Control c = newRequest(state, kScriptFileCode);
    putFixedField(&c.bytes[kScriptNameOffset], kScriptNameBytes, name);
    c.setI32At(kScriptRequesterOffset, 2);
    c.setI32At(kScriptStationOffset, station);
    return c;
}

std::optional<Control> scriptRunRequest(TransportState &state, int32_t station, const QString &command)
{
    const QByteArray bytes = toCp1251(command);
    // Three tests: the character count, the byte count, and the cp1251 round trip, so a command
    // the code page cannot carry exactly gives nullopt.
    if (command.size() > kScriptCommandMax || bytes.size() > kScriptCommandMax || fromCp1251(bytes) != command)
        return std::nullopt;
    Control c = newRequest(state, RUN_SCRIPT);
    c.setI32At(kScriptNameOffset, station);
    // Only the command's bytes are copied. The rest of the field stays as newRequest left it.
    std::copy(bytes.begin(), bytes.end(), c.bytes.begin() + kScriptCommandOffset);
    return c;
}

bool sendScriptRequest(TransportState &state, Log &log, Control request, const AwaitLink &link, const QString &waitText,
                       const QString &logText)
{
    // The link counts as up only when the queue (or the connected flag) says so, the client-thread
    // check passes and the session is registered.
    bool up = link.queue.connected ? link.queue.connected() : state.flConnected.load();
    if (link.clientThread && !link.clientThread())
        up = false;
    if (!state.flRegistered)
        up = false;
    if (!up) {
        if (!link.queue.reconnect || !link.queue.reconnect())
            return false;
        // A request built before the reconnect gets the session id that is current after it.
        request.setSessionId(state.SessionID);
    }
    // The client thread is checked again after a possible reconnect; on failure nothing is queued
    // and the result is false.
    if (link.clientThread && !link.clientThread())
        return false;
    QueueLink direct = link.queue;
    // The copy reports itself connected so QueueRequest takes the link as up, since the checks
    // above already ran. The caller's link is left unchanged.
    direct.connected = [] { return true; };
    QueueRequest(state, request, direct);
    if (link.showWaiting)
        link.showWaiting(request, waitText);
    // Returns true once the request is queued. The command log line is skipped while closing.
    if (!state.flClosing)
        log.line(LOG_COMMAND, logText);
    return true;
}

} // namespace duve
