/*
 * Decodes incoming telemetry messages and applies them to the network model. ReceiveTmiData wraps
 * receive in exception handling. receive parses the fixed header, logs a line, tracks the session
 * and the current date, and finds the object by type, station and number. For a state frame it
 * also updates the object's mode. It then decodes the frame's layout (kadr) into flat values
 * through decodeFlat or into table rows through decodeTable, and feeds the numeric values to the
 * charts. notify finally posts WM_TMI_RECEIVE to the station's window, the object's window and any
 * parameter windows. A Frame carries the per-message state through all of these calls.
 */
#include "telemetry/tmidata.h"

#include "main/main_frm.h"
#include "model/nettree.h"
#include "model/objtypes.h"
#include "platform/cp1251.h"
#include "platform/rowtext.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/records.h"
#include "transport/state.h"

#include <QDateTime>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace duve {

namespace {

// Builds a line from pieces without reading a pattern: the frame's own line and its date are made
// for every frame, and QString::arg reads and copies the whole text again for every number.
class LineText
{
public:
    // The caller sizes the reserve for a typical line, so appending seldom reallocates.
    explicit LineText(qsizetype reserve) { m_text.reserve(reserve); }
    LineText &operator<<(QStringView s)
    {
        m_text.append(s);
        return *this;
    }
    // A number as arg(n) writes it.
    LineText &number(int64_t n)
    {
        // 24 UTF-16 units hold any int64 with its sign. decimalDigits fills the tail of the buffer
        // and returns where the text starts, so the length is the end minus that pointer.
        char16_t digits[24];
        const char16_t *const d = decimalDigits(n, digits);
        m_text.append(reinterpret_cast<const QChar *>(d), std::end(digits) - d);
        return *this;
    }
    // A number as arg(n, 2, 10, '0') writes it: one digit gets a leading zero.
    LineText &twoDigits(int n)
    {
        // Negative numbers get no padding: -5 is written as "-5".
        if (n >= 0 && n < 10)
            m_text.append(u'0');
        return number(n);
    }
    // Moves the text out instead of copying it; each builder makes one line.
    QString take() { return std::move(m_text); }

private:
    QString m_text;
};

// Frame data is applied only after results 0 and -122; -103 leads to a single request to register
// again.
constexpr int32_t kResultOk = 0;
constexpr int32_t kResultTableEmpty = -122;
constexpr int32_t kResultBadSession = -103;

// Bytes a value of the letter takes in a frame; -1 for a letter that is not decoded.
int64_t letterWidth(const TParameter &p)
{
    // The width of 'S' comes from the parameter's declared string length and can be 0, which
    // callers treat as nothing to read. Unknown letters return -1, and their values are skipped.
    switch (p.valueType) {
    case 'C':
        return 1;
    case 'J':
        return 2;
    case 'I':
    case 'K':
    case 'F':
        return 4;
    case 'D':
        return 8;
    case 'S':
        return p.strLength;
    default:
        return -1;
    }
}

// Used only in the out-of-bounds error text; any letter not listed prints as STRING.
const char *letterName(char letter)
{
    switch (letter) {
    case 'C':
        return "CHAR";
    case 'D':
        return "DOUBLE";
    case 'F':
        return "FLOAT";
    case 'I':
        return "INTEGER";
    case 'J':
        return "SHORT";
    case 'K':
        return "LONG";
    default:
        return "STRING";
    }
}

// memcpy copies the 32 bits into the float, the defined way to reinterpret them.
float getF32(const uint8_t *p)
{
    const uint32_t u = getU32(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

double getF64(const uint8_t *p)
{
    // The word at p is the low half and the word at p + 4 the high half.
    const uint64_t u = uint64_t(getU32(p)) | (uint64_t(getU32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// The field's bytes as "0A:FF".
QString hexText(const uint8_t *p, int64_t n)
{
    // Three characters per byte, minus one separator: the bytes 0x0A and 0xFF give "0A:FF".
    QString s;
    s.reserve(int(n * 3));
    static const char digits[] = "0123456789ABCDEF";
    for (int64_t i = 0; i < n; ++i) {
        if (i)
            s += QLatin1Char(':');
        s += QLatin1Char(digits[p[i] >> 4]);
        s += QLatin1Char(digits[p[i] & 15]);
    }
    return s;
}

// A text field: up to its first zero, never longer than length - 1 bytes.
QString fieldText(const uint8_t *p, int64_t length)
{
    // The field's last byte is never read as text, so a field of length 8 yields at most 7
    // characters, and a length of 0 or 1 yields an empty text. The bytes are converted from
    // cp1251.
    const int64_t limit = length - 1;
    int64_t n = 0;
    while (n < limit && p[n] != 0)
        ++n;
    return fromCp1251(reinterpret_cast<const char *>(p), qsizetype(n));
}

// Reads the value at p into the cell; a text of display kind 4 as hex. Gives the value as a number
// for the chart feed.
void readCell(PrmBuffer &cell, const TParameter &param, const uint8_t *p, double *number)
{
    // Texts set no number: *number keeps the caller's 0, and callers never feed texts to charts.
    switch (param.valueType) {
    case 'C':
        cell.c = int8_t(p[0]);
        *number = cell.c;
        break;
    case 'J':
        cell.j = int16_t(getU16(p));
        *number = cell.j;
        break;
    case 'I':
        cell.i = getI32(p);
        *number = cell.i;
        break;
    case 'K':
        cell.k = getI32(p);
        *number = cell.k;
        break;
    case 'F':
        cell.f = getF32(p);
        *number = cell.f;
        break;
    case 'D':
        cell.d = getF64(p);
        *number = cell.d;
        break;
    default:
        // View format 4 shows all strLength bytes as hex, zeros included; other formats stop at
        // the first zero.
        cell.s = param.viewFormat == 4 ? hexText(p, param.strLength) : fieldText(p, param.strLength);
        break;
    }
}

// The cell's value as the table-row log shows it.
QString cellText(const PrmBuffer &cell)
{
    // Floats print with %f, six decimals: 1.5 gives "1.500000".
    switch (cell.letter()) {
    case 'C':
        return QString::number(cell.c);
    case 'J':
        return QString::number(cell.j);
    case 'I':
        return QString::number(cell.i);
    case 'K':
        return QString::number(cell.k);
    case 'F':
        return QString::asprintf("%f", double(cell.f));
    case 'D':
        return QString::asprintf("%f", cell.d);
    default:
        return cell.s;
    }
}

void copyCell(PrmBuffer &to, const PrmBuffer &from)
{
    // Only the member for the source's letter is copied, so the target should hold the same
    // letter.
    switch (from.letter()) {
    case 'C':
        to.c = from.c;
        break;
    case 'J':
        to.j = from.j;
        break;
    case 'I':
        to.i = from.i;
        break;
    case 'K':
        to.k = from.k;
        break;
    case 'F':
        to.f = from.f;
        break;
    case 'D':
        to.d = from.d;
        break;
    default:
        to.s = from.s;
        break;
    }
}

bool sameParameter(const PrmValue &value, const TParameter &param, const ParameterPtr &ptr)
{
    // Neither owner_before ordering means the same control block, so the value describes this very
    // parameter. Otherwise the keys decide, so a value whose description is another object with
    // the same key still matches. An expired value pointer never matches by key.
    if (!value.param.owner_before(ptr) && !ptr.owner_before(value.param))
        return true;
    const ParameterPtr p = value.param.lock();
    return p && p->key == param.key;
}

void fillTm(const QDateTime &utc, std::array<int32_t, 9> &tm)
{
    // Follows struct tm: month counted from 0, year from 1900, weekday with Sunday as 0 (Qt's 7 %
    // 7), day of year from 0, and the last field (the daylight flag) 0.
    const QDate d = utc.date();
    const QTime t = utc.time();
    tm = {t.second(),      t.minute(),        t.hour(),          d.day(), d.month() - 1,
          d.year() - 1900, d.dayOfWeek() % 7, d.dayOfYear() - 1, 0};
}

} // namespace

// Appended to the received-frame log line; any unlisted code gets the generic text of the default
// case.
QString tmiResultText(int32_t result)
{
    switch (result) {
    case 0:
        return QStringLiteral(" [УСПЕШНО]");
    case -122:
        return QStringLiteral(" [SNMP ТАБЛИЦА ПУСТА]");
    case -117:
        return QStringLiteral(" [НЕВЕРНЫЙ ОБЪЕКТ]");
    case -116:
        return QStringLiteral(" [СТАНЦИЯ НЕ СУЩЕСТВУЕТ]");
    case -114:
        return QStringLiteral(" [НЕВЕРНАЯ ТМИ]");
    case -110:
        return QStringLiteral(" [ОШИБКА ЗАПРОСА К БД]");
    case -109:
        return QStringLiteral(" [ОШИБКА SNMP]");
    case -107:
        return QStringLiteral(" [НЕВЕРНАЯ СТАНЦИЯ]");
    case -104:
        return QStringLiteral(" [НЕТ ПРАВ]");
    case -103:
        return QStringLiteral(" [НЕВЕРНЫЙ НОМЕР СЕССИИ]");
    default:
        return QStringLiteral(" [НЕОПРЕДЕЛЕННЫЙ]");
    }
}

// Built in receive and passed on through decode, decodeFlat, decodeTable and notify.
struct TmiReceiver::Frame
{
    const uint8_t *data = nullptr;
    int32_t size = 0;
    uint16_t code = 0;
    uint16_t number = 0;
    int32_t id = 0;
    int32_t result = 0;
    int32_t station = 0;
    int32_t type = 0;
    int32_t object = 0;
    int32_t time = 0;
    // Item offsets are counted from the end of this header; state frames use the longer
    // tmi::kStateHeaderSize.
    int header = tmi::kHeaderSize;
    bool dated = false; // a time of 1971 or later
    QDateTime utc;
    FrameCharts charts;
    std::size_t hint = 0; // where the search for the next item's value starts
};

TmiReceiver::TmiReceiver(TransportState &state, Log &log, TmiPacketList &packets, NetworkModel &model,
                         ShellState &shell, QPointer<QObject> mainWindow)
    : feed(log, state), m_state(state), m_log(log), m_packets(packets), m_model(model), m_shell(shell),
      m_mainWindow(std::move(mainWindow))
{}

void TmiReceiver::error(const QString &text)
{
    m_log.line(LOG_ERROR, text);
}

bool TmiReceiver::fileWanted(int categoryBit) const
{
    // Asked before a file-only line is made: the call runs for every frame.
    return !m_state.flClosing.load() && m_log.LogData.on.load() != 0 &&
           (m_log.LogData.categories.load() & (1 << categoryBit)) != 0;
}

void TmiReceiver::ReceiveTmiData(const uint8_t *data, int32_t size)
{
    // Null data is dropped silently; the size is checked in receive.
    if (!data)
        return;
    if (fileWanted(LOG_ERROR))
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::ReceiveTmiData GO INTO..."));
    // Any exception from decoding is logged as an error and ends the message without the exit log
    // line.
    try {
        receive(data, size);
    } catch (const std::exception &e) {
        const QString what = QString::fromLocal8Bit(e.what());
        error(what.isEmpty() ? QStringLiteral("ERROR ReceiveTmiData...")
                             : QStringLiteral("ERROR ReceiveTmiData: ") + what);
        return;
    } catch (...) {
        error(QStringLiteral("ERROR ReceiveTmiData..."));
        return;
    }
    if (fileWanted(LOG_ERROR))
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::ReceiveTmiData GO OUT..."));
}

void TmiReceiver::receive(const uint8_t *data, int32_t size)
{
    // Every header field must lie inside the message.
    if (size < tmi::kHeaderSize) {
        error(QStringLiteral("ERROR ReceiveTmiData: message size[%1] < header size[%2].")
                  .arg(size)
                  .arg(tmi::kHeaderSize));
        return;
    }
    Frame f;
    f.data = data;
    f.size = size;
    f.code = getU16(data);
    f.number = getU16(data + 2);
    f.id = getI32(data + 4);
    f.result = getI32(data + 8);
    f.station = getI32(data + tmi::kStation);
    f.type = getI32(data + tmi::kType);
    f.object = getI32(data + tmi::kNumber);
    f.time = getI32(data + tmi::kTime);
    // Frame number 0 marks a state frame, whose longer header also carries Mode and DiffCount.
    f.header = f.number == 0 ? tmi::kStateHeaderSize : tmi::kHeaderSize;
    f.utc = QDateTime::fromSecsSinceEpoch(f.time, QTimeZone::utc());
    // A time of 0, or one before 1971, leaves the frame undated: no date update, no day reset and
    // no kadr decode.
    f.dated = f.time != 0 && f.utc.date().year() >= 1971;

    const QTime t = f.utc.time();
    const int32_t dayTime = f.time % 86400;
    LineText head(160);
    head << u"Прием ТМИ[ИД:";
    head.number(f.id) << u"] Объекта[ЗС=";
    head.number(f.station) << u" : Номер=";
    head.number(f.object) << u" : Тип=";
    head.number(f.type) << u"] время ";
    head.twoDigits(t.hour()) << u":";
    head.twoDigits(t.minute()) << u":";
    head.twoDigits(t.second()) << u" результат ";
    head.number(f.result) << u" [time=";
    head.number(dayTime / 3600) << u":";
    head.number(dayTime % 3600 / 60) << u":";
    head.number(dayTime % 60) << u"]";
    QString line = head.take();
    // Chart X is the seconds since UTC midnight of the frame's day: 01:02:05 gives 3725.
    f.charts.x = t.hour() * 3600 + t.minute() * 60 + t.second();

    line += tmiResultText(f.result);
    // On -103 the main window is asked once to register again; m_registerAsked blocks repeats
    // until a frame with any other result arrives.
    if (f.result == kResultBadSession) {
        if (!m_registerAsked) {
            m_registerAsked = true;
            // A failed post is logged and, unless closing, also put in the packet table.
            // m_registerAsked stays true, so the next bad-session frame does not retry.
            if (!PostMessage(m_mainWindow, WM_USER_REGISTERTN, 0, 0)) {
                const QString text =
                    QStringLiteral("TMainFrm::ReceiveTmiData >> PostMessage WM_USER_REGISTERTN, LastError: ") +
                    QString::number(GetLastError());
                SetLastError(0);
                error(text);
                if (!m_state.flClosing.load())
                    m_packets.PutTmiInTable(text);
            }
        }
    } else {
        // The server takes the session again: a later invalid session asks anew.
        m_registerAsked = false;
    }

    if (hooks.showMsgName)
        hooks.showMsgName(line);
    // Lines are logged only while loaded and not closing. Frames with an id go to the log; id 0
    // goes to the packet table, capped by ListLimit, and to the file.
    if (!m_state.flClosing.load() && m_state.flLoaded.load()) {
        if (f.id != 0) {
            m_log.line(LOG_TMI, line);
        } else {
            if (m_log.listSize() < Log::ListLimit)
                m_packets.PutTmiInTable(line);
            if (fileWanted(LOG_TMI))
                m_log.fileOnly(LOG_TMI, line);
        }
    }
    // Other results stop here after logging: no date, indicator or value changes.
    if (f.result != kResultOk && f.result != kResultTableEmpty)
        return;

    if (f.dated) {
        // Whole UTC dates: the date only moves forward, across months and years alike.
        const QDate date = f.utc.date();
        // Equal dates are accepted too, so every frame of the same day refreshes CurrentTm and the
        // date label.
        if (!m_shell.CurrentDate.isValid() || date >= m_shell.CurrentDate) {
            m_shell.CurrentDate = date;
            std::array<int32_t, 9> tm;
            fillTm(f.utc, tm);
            m_shell.CurrentTm = std::tm{};
            m_shell.CurrentTm.tm_sec = tm[0];
            m_shell.CurrentTm.tm_min = tm[1];
            m_shell.CurrentTm.tm_hour = tm[2];
            m_shell.CurrentTm.tm_mday = tm[3];
            m_shell.CurrentTm.tm_mon = tm[4];
            m_shell.CurrentTm.tm_year = tm[5];
            m_shell.CurrentTm.tm_wday = tm[6];
            m_shell.CurrentTm.tm_yday = tm[7];
            showDate(f);
        }
    }

    // Every applied frame zeroes TmiCheckTime. Bit 2 of StatusBlink is cleared, and
    // resetTmiIndicator called, only for the first frame after that bit was set.
    m_state.TmiCheckTime = 0;
    if (m_state.StatusBlink.load() & 2) {
        m_state.StatusBlink.fetch_and(~2);
        if (hooks.resetTmiIndicator)
            hooks.resetTmiIndicator();
    }

    const ObjectTypePtr type = m_model.FindType(f.type);
    // An unknown type, a type without objects or parameters, or an unknown object ends processing
    // silently, and notify is not reached.
    if (!type || !type->Objects || !type->Params)
        return;
    const EquipObjectPtr object = type->findObject(f.station, f.object);
    if (!object)
        return;

    // The charts are looked up before decoding so that decodeFlat's feed calls have targets.
    if (hooks.channelChart) {
        const ChannelChart c = hooks.channelChart(*object);
        f.charts.channel = c.chart;
        f.charts.label = c.label;
    }
    if (hooks.liveChart)
        f.charts.live = hooks.liveChart(*object);

    if (f.number == 0) {
        // receive checked only the plain header size, so the state fields are read only when the
        // longer header fits; otherwise the error is logged and decoding goes on.
        if (size >= tmi::kStateHeaderSize) {
            object->Mode = getI32(data + tmi::kMode);
            object->DiffCount = getI32(data + tmi::kDiffCount);
            // The tree image changes only while the object has no alarm and no sub-alarm level.
            // Mode 1 picks the type's base image; any other mode picks base + 5.
            if (object->AlarmLevel == 0 && object->SubAlarmLevel == 0 && tree) {
                const int node = tree->nodeOf(object.get());
                if (node >= 0)
                    tree->setImage(node, type->ImageIndex + (object->Mode == 1 ? 0 : 5));
            }
        } else {
            error(QStringLiteral("ERROR ReceiveTmiData: type[%1] state frame size[%2] < %3.")
                      .arg(f.type)
                      .arg(size)
                      .arg(tmi::kStateHeaderSize));
        }
    }

    if (f.dated) {
        const QDate date = f.utc.date();
        // A late frame of an earlier day neither empties today's charts nor moves the day back.
        if (object->TmiDate.isValid() && date > object->TmiDate)
            feed.resetDay(f.charts, object->TmiDate, date);
        // TmiTime is filled in UTC in UTC display, otherwise in the window's zone, or in UTC when
        // that zone is invalid.
        if (!object->TmiDate.isValid() || date >= object->TmiDate) {
            object->TmiDate = date;
            const bool gmt = GmtTime && *GmtTime;
            fillTm(gmt ? f.utc : f.utc.toTimeZone(zone.isValid() ? zone : QTimeZone::utc()), object->TmiTime);
        }
        // Chart points pass the gate only when the frame's date is not earlier than the shell's
        // current date.
        f.charts.gate = m_shell.CurrentDate.isValid() && date >= m_shell.CurrentDate;
    }

    // Without a value list there is no decode and no notify.
    if (!object->PrmValues)
        return;

    const KadrTMI *kadr = nullptr;
    // A kadr is looked up only for dated frames with a positive time and a nonzero frame number;
    // the first kadr with that number and at least one item is used.
    if (f.dated && f.time > 0 && f.number != 0 && type->Kadrs) {
        for (const KadrTMI &k : *type->Kadrs) {
            if (k.number == f.number && !k.items.empty()) {
                kadr = &k;
                break;
            }
        }
    }
    if (!kadr && f.dated && f.time > 0)
        m_log.line(LOG_TMI,
                   QStringLiteral("ТМИ кадр[%1] для типа[%2:%3] не найден").arg(f.number).arg(f.type).arg(type->Name));
    if (kadr)
        decode(f, *type, *object, *kadr);

    try {
        // f.charts.last names the last series that took a point. The hook runs for the series with
        // the same title in the live and channel charts, the first match in each. Exceptions are
        // swallowed so that notify still runs.
        if (f.charts.last && hooks.SeriesAfterAdd) {
            const QString title = f.charts.last.chart->seriesTitle(f.charts.last.index);
            for (TmiChart *chart : {f.charts.live, f.charts.channel}) {
                if (!chart)
                    continue;
                for (int i = 0; i < chart->seriesCount(); ++i) {
                    if (chart->seriesTitle(i) == title) {
                        hooks.SeriesAfterAdd(chart, i);
                        break;
                    }
                }
            }
        }
    } catch (...) {
    }

    notify(f, *object);
}

void TmiReceiver::showDate(const Frame &f)
{
    if (!hooks.showDataLabel)
        return;
    const QString hint = msgText(MsgId::sTmiTime);
    // UTC display shows "dd.mm.yyyy hh:mm". Local display shows day, month and year joined by
    // colons, then the time with seconds and "(UTC+h:mm)": an offset of 180 minutes gives "+3:00",
    // and -330 gives "-5:30".
    if (GmtTime && *GmtTime) {
        const QDate d = f.utc.date();
        const QTime t = f.utc.time();
        LineText label(24);
        label << u" ";
        label.twoDigits(d.day()) << u".";
        label.twoDigits(d.month()) << u".";
        label.number(d.year()) << u" ";
        label.twoDigits(t.hour()) << u":";
        label.twoDigits(t.minute()) << u" ";
        hooks.showDataLabel(label.take(), hint);
        return;
    }
    QDateTime shown = f.utc;
    QString offsetText;
    QString fullHint;
    if (zone.isValid()) {
        // The offset is taken at the frame's own moment, so daylight time counts. With an invalid
        // zone the label stays in UTC and reads "(UTC)".
        const int offsetMinutes = zone.offsetFromUtc(f.utc) / 60;
        const int absOffset = std::abs(offsetMinutes);
        offsetText = (offsetMinutes < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(absOffset / 60) +
                     QLatin1Char(':') + (absOffset % 60 == 0 ? QStringLiteral("00") : QString::number(absOffset % 60));
        shown = f.utc.addSecs(int64_t(offsetMinutes) * 60);
        fullHint = hint + QStringLiteral(" - UTC");
    } else {
        fullHint = hint + QStringLiteral(" - undef.");
    }
    const QDate d = shown.date();
    const QTime t = shown.time();
    LineText label(40);
    label << u" ";
    label.twoDigits(d.day()) << u":";
    label.twoDigits(d.month()) << u":";
    label.number(d.year()) << u" ";
    label.twoDigits(t.hour()) << u":";
    label.twoDigits(t.minute()) << u":";
    label.twoDigits(t.second()) << u" (UTC" << offsetText << u") ";
    hooks.showDataLabel(label.take(), fullHint);
}

void TmiReceiver::decode(Frame &f, ObjectType &type, EquipObject &object, const KadrTMI &kadr)
{
    // A table frame has a number of 2 or more, and the object keeps table rows.
    const bool tableFrame = f.number >= 2 && object.TblValues.has_value();
    const auto ofThisFrame = [&f](const PrmValue &v) {
        const ParamTablePtr t = v.table.lock();
        return t && t->baseNumber == f.number;
    };
    // Rows of this frame's table are marked first; decodeTable clears the mark on each row it
    // writes, and rows still marked after the loop are erased.
    if (tableFrame)
        for (PrmValue &v : *object.TblValues)
            if (ofThisFrame(v))
                v.stale = 1;

    PrmValueList &values = *object.PrmValues;
    for (std::size_t n = 0; n < kadr.items.size(); ++n) {
        const ParameterPtr param = kadr.items[n].param.lock();
        if (!param)
            continue;
        // Values usually follow the frame's order: the search starts behind the last match.
        PrmValue *found = nullptr;
        // A circular search from the hint: with values [a,b,c] and hint 2 it checks c, a, b. A
        // match moves the hint just past it, so a frame in list order finds each value on the
        // first try.
        for (std::size_t k = 0; k < values.size(); ++k) {
            const std::size_t at = (f.hint + k) % values.size();
            if (sameParameter(values[at], *param, param)) {
                found = &values[at];
                f.hint = at + 1;
                break;
            }
        }
        // In a table frame, a kadr item without a flat value is read as a table column.
        if (found)
            decodeFlat(f, type, *found, param, kadr.items[n].offset);
        else if (tableFrame)
            decodeTable(f, type, object, kadr, int(n));
    }

    // Exceptions from the erase are swallowed.
    if (tableFrame) {
        try {
            PrmValueList &rows = *object.TblValues;
            rows.erase(
                std::remove_if(rows.begin(), rows.end(), [&](const PrmValue &v) { return v.stale && ofThisFrame(v); }),
                rows.end());
        } catch (...) {
        }
    }
}

void TmiReceiver::decodeFlat(Frame &f, const ObjectType &type, PrmValue &value, const ParameterPtr &item,
                             int32_t offset)
{
    // The value's own description, which matched the item by name; mostly the item's own.
    ParameterPtr owner;
    const TParameter *param = item.get();
    // When the value matched only by key, it is read with its own description; if that has
    // expired, the value is skipped.
    if (value.param.owner_before(item) || item.owner_before(value.param)) {
        owner = value.param.lock();
        if (!owner)
            return;
        param = owner.get();
    }
    const int64_t width = letterWidth(*param);
    if (width < 0)
        return;
    const char letter = param->valueType;
    if (letter == 'S' && (!value.current || width == 0))
        return; // nothing to store, or a text of no length: nothing is read
    const int64_t position = int64_t(f.header) + offset;
    // The offset is counted from the header. A negative offset, or a field reaching past the
    // message, is logged and skipped, and received stays unset.
    if (offset < 0 || position + width > f.size) {
        error(QStringLiteral("ERROR ReceiveTmiData: type[%1][%2] %3 position+size > blocks size[%4].")
                  .arg(type.TypeNum)
                  .arg(param->displayName)
                  .arg(QLatin1String(letterName(letter)))
                  .arg(f.size));
        return;
    }
    // received is set even when there is no buffer to store into.
    value.received = 1;
    if (!value.current)
        return;
    double number = 0;
    readCell(*value.current, *param, f.data + position, &number);
    // Hex texts stop here: they are neither copied to edited nor fed to a chart.
    if (letter == 'S' && param->viewFormat == 4)
        return;
    // The edited buffer follows the current value only while the value is not marked as changed.
    if (!value.changed && value.edited)
        copyCell(*value.edited, *value.current);
    // Only numbers reach the chart feed; its errors are ignored.
    if (letter != 'S') {
        try {
            feed.feedValue(f.charts, *param, number);
        } catch (...) {
        }
    }
}

void TmiReceiver::decodeTable(Frame &f, const ObjectType &type, EquipObject &object, const KadrTMI &kadr, int item)
{
    const ParameterPtr param = kadr.items[std::size_t(item)].param.lock();
    const ParamTablePtr table = kadr.table.lock();
    const int32_t offset = kadr.items[std::size_t(item)].offset;
    const int64_t rowSize = kadr.length;
    // Rows need a known parameter, a row block starting inside the message and a positive row
    // length.
    if (!param || f.size < tmi::kRowsStart || rowSize <= 0) {
        error(QStringLiteral("ERROR ReceiveTmiData: type[%1] table frame[%2] without rows: size[%3] row size[%4].")
                  .arg(type.TypeNum)
                  .arg(f.number)
                  .arg(f.size)
                  .arg(rowSize));
        return;
    }
    const int32_t announced = getI32(f.data + tmi::kRowCount);
    const QString tableName = table ? table->name : QString();
    m_log.line(LOG_TMI, QStringLiteral("Received Frame=%1 RowCount=%2").arg(f.number).arg(announced));
    // Rows that start inside the message, and no more than an 8-bit row index can tell apart.
    const int64_t present = (int64_t(f.size) - tmi::kRowsStart + rowSize - 1) / rowSize;
    // Example: a message holding kRowsStart + 25 bytes with rowSize 10 gives present = (25 + 9) /
    // 10 = 3, the last row partial. With 5 rows announced, 3 are read. A negative count reads
    // none. The check further down skips fields of the partial row that run past the end.
    const int64_t rows = std::min<int64_t>({std::max<int32_t>(announced, 0), present, tmi::kMaxRows});
    const int64_t width = letterWidth(*param);

    PrmValueList &list = *object.TblValues;
    // A linear search by row number and matching parameter.
    const auto findRow = [&](int64_t r) -> PrmValue * {
        for (PrmValue &v : list) {
            if (v.rowNumber != r)
                continue;
            if (sameParameter(v, *param, param))
                return &v;
        }
        return nullptr;
    };

    for (int64_t r = 0; r < rows; ++r) {
        PrmValue *row = findRow(r);
        // A missing row gets one cell per kadr item, each marked stale, with buffers only for the
        // known letters, so later items of the same row find their cells. The search then runs
        // again to get this item's cell.
        if (!row) {
            for (const KadrItem &it : kadr.items) {
                const ParameterPtr p = it.param.lock();
                if (!p)
                    continue;
                PrmValue cell;
                cell.param = p;
                cell.table = table;
                cell.rowNumber = uint8_t(r);
                cell.stale = 1;
                switch (p->valueType) {
                case 'C':
                case 'D':
                case 'F':
                case 'I':
                case 'J':
                case 'K':
                case 'S':
                    cell.current = std::make_unique<PrmBuffer>(p->valueType);
                    cell.edited = std::make_unique<PrmBuffer>(p->valueType);
                    break;
                default:
                    break;
                }
                list.push_back(std::move(cell));
                m_log.line(LOG_TMI, QStringLiteral("Добавлено Таблица=%1 Параметр=%2 Строка=%3")
                                        .arg(tableName)
                                        .arg(p->displayName)
                                        .arg(r));
            }
            row = findRow(r);
        }
        // A cell without a buffer, or a letter that is not decoded, stays stale and is erased at
        // the end of decode.
        if (!row || !row->current || width < 0)
            continue;
        // The item must fit its row and the message; a text of no length reads nothing.
        const int64_t position = tmi::kRowsStart + rowSize * r + offset;
        // Example: rowSize 10, offset 8, width 4 gives 12 > 10, so the field is skipped.
        if (offset < 0 || offset + width > rowSize || position + width > f.size || width == 0)
            continue;
        double number = 0;
        readCell(*row->current, *param, f.data + position, &number);
        // Clearing the mark keeps the row through decode's erase.
        row->stale = 0;
        row->received = 1;
        m_log.line(LOG_TMI, QStringLiteral("Сохранено значение=%1 в Таблицу=%2 Параметр=%3 Строка=%4")
                                .arg(cellText(*row->current))
                                .arg(tableName)
                                .arg(param->displayName)
                                .arg(r));
    }
}

void TmiReceiver::notify(const Frame &f, EquipObject &object)
{
    const qintptr wParam = object.TypeEQ;
    // Only the low 16 bits of each number are kept: station 3 with number 7 gives 0x00030007.
    const qintptr lParam = qintptr((uint32_t(object.Station & 0xFFFF) << 16) | uint32_t(object.Number & 0xFFFF));
    // A failed post is logged with GetLastError, and the error is then cleared.
    const auto post = [&](const QPointer<QObject> &window, const QString &what) {
        if (PostMessage(window, WM_TMI_RECEIVE, wParam, lParam))
            return true;
        error(what + QString::number(GetLastError()));
        SetLastError(0);
        return false;
    };
    Q_UNUSED(f);
    // Each target gets its own try, so a failure with one does not stop the rest. The order is the
    // station's window when CanUpdateStatus allows it, the object's window, the parameter windows,
    // and then the station's window again.
    try {
        const EquipObjectPtr station = object.sttnPT.lock();
        if (station && station->clientFrm && hooks.CanUpdateStatus && hooks.CanUpdateStatus(station->clientFrm.data()))
            post(station->clientFrm,
                 QStringLiteral("TMainFrm::ReceiveTmiData SttnBuilder >> PostMessage WM_TMI_RECEIVE, LastError: "));
    } catch (...) {
    }
    try {
        if (object.clientFrm)
            post(object.clientFrm,
                 QStringLiteral("TMainFrm::ReceiveTmiData >> PostMessage WM_TMI_RECEIVE, LastError: "));
    } catch (...) {
    }
    try {
        // Null window pointers in the list are skipped.
        if (hooks.paramWindowsShowing)
            for (const QPointer<QObject> &w : hooks.paramWindowsShowing(object.TypeEQ, object.Station, object.Number))
                if (w)
                    post(w, QStringLiteral("TMainFrm::ReceiveTmiData >> PostMessage WM_TMI_RECEIVE, LastError: "));
    } catch (...) {
    }
    try {
        // Once more whatever its state: a live diagram takes two messages per frame.
        const EquipObjectPtr station = object.sttnPT.lock();
        if (station && station->clientFrm)
            post(station->clientFrm,
                 QStringLiteral("TMainFrm::ReceiveTmiData SttnBuilder >> PostMessage WM_TMI_RECEIVE, LastError: "));
    } catch (...) {
    }
}

} // namespace duve
