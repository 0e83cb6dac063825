#include "control/editvalue.h"

#include "transport/messages.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace duve {

namespace {

constexpr int kHexBit = 1;
constexpr int kDottedBit = 2;
constexpr int kPowerBit = 8;

// The letters stored through storeInteger and read back through integerOf.
bool isIntegerLetter(char letter)
{
    return letter == 'C' || letter == 'J' || letter == 'I' || letter == 'K';
}

// The range a typed integer may take: what the letter holds as the value is shown, so that the
// text the operator sees is the value sent. A C value without decimals reads 0..255, otherwise
// values are signed.
bool fitsLetter(char letter, int64_t v, bool unsignedByte = false)
{
    // I, K and any other letter take the int32 range. Example for C: 200 fits as an unsigned byte,
    // but signed only -128..127 fit.
    switch (letter) {
    case 'C':
        return unsignedByte ? v >= 0 && v <= 255 : v >= -128 && v <= 127;
    case 'J':
        return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
    default:
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    }
}

int64_t integerOf(const PrmBuffer &b)
{
    // C and J are sign-extended, so a C byte 0xFF reads -1 here. shownInteger gives the unsigned
    // reading. Unknown letters read 0.
    switch (b.letter()) {
    case 'C':
        return b.c;
    case 'J':
        return b.j;
    case 'I':
        return b.i;
    case 'K':
        return b.k;
    default:
        return 0;
    }
}

// C and J keep only their low bits, so 255 stored as C reads back -1 through integerOf and 255
// through shownInteger. Other letters leave the buffer untouched.
void storeInteger(PrmBuffer &b, int64_t v)
{
    switch (b.letter()) {
    case 'C':
        b.c = int8_t(uint8_t(v & 0xFF));
        break;
    case 'J':
        b.j = int16_t(uint16_t(v & 0xFFFF));
        break;
    case 'I':
        b.i = int32_t(v);
        break;
    case 'K':
        b.k = int32_t(v);
        break;
    default:
        break;
    }
}

// A C value without decimals reads unsigned (0..255); with decimals it is a signed fixed-point number.
int64_t shownInteger(const PrmBuffer &b, int decimals)
{
    // Example: a stored -1 with no decimals shows as 255. With 2 decimals it stays -1 and prints
    // "-0,01".
    if (b.letter() == 'C' && decimals <= 0)
        return uint8_t(b.c);
    return integerOf(b);
}

// Reads a whole decimal integer, sign allowed; nothing else may follow.
bool readInteger(const QString &text, int64_t &out)
{
    if (text.isEmpty())
        return false;
    bool ok = false;
    // Any character that is not part of a base-10 number, such as a decimal point or a trailing
    // letter, makes the read fail.
    const qlonglong v = text.toLongLong(&ok, 10);
    if (!ok)
        return false;
    out = v;
    return true;
}

QString withoutBlanks(QString text)
{
    // Blanks are taken from anywhere, so grouped digits such as "1 000" read as 1000.
    text.remove(QLatin1Char(' '));
    text.remove(QChar(0x00A0));
    text.remove(QLatin1Char('\t'));
    return text;
}

QString floatText(double v, int decimals)
{
    // Negative decimals print as 0. Callers swap the point for the shown separator.
    return QString::asprintf("%.*f", std::max(0, decimals), v);
}

QString traceNumber(const PrmBuffer &b)
{
    // C is traced unsigned whatever its decimals. D uses 15 significant digits and F uses 7.
    switch (b.letter()) {
    case 'C':
        return QString::number(uint8_t(b.c));
    case 'J':
    case 'I':
    case 'K':
        return QString::number(integerOf(b));
    case 'D':
        return QString::number(b.d, 'g', 15);
    case 'F':
        return QString::number(double(b.f), 'g', 7);
    case 'S':
        return b.s;
    default:
        return QString();
    }
}

bool sameValue(const PrmBuffer &a, const PrmBuffer &b)
{
    // Only the field of a's letter is compared. An unknown letter counts as equal.
    switch (a.letter()) {
    case 'C':
        return a.c == b.c;
    case 'J':
        return a.j == b.j;
    case 'I':
        return a.i == b.i;
    case 'K':
        return a.k == b.k;
    case 'D':
        return a.d == b.d;
    case 'F':
        return a.f == b.f;
    case 'S':
        return a.s == b.s;
    default:
        return true;
    }
}

// Formatted input (a view format above 0) of an integer letter.
bool readFormatted(const TParameter &p, PrmBuffer &out, const QString &cell, QString &text, QChar separator)
{
    // Blanks are removed before all three branches. The dotted branch still echoes the cell as
    // typed.
    const QString copy = withoutBlanks(cell);
    if (copy.isEmpty())
        return false;
    const char letter = p.valueType;
    if (letter == 'I' && (p.viewFormat & kDottedBit)) {
        // An address: exactly four parts of 0..255, the first in the lowest byte.
        const QStringList parts = copy.split(QLatin1Char('.'));
        if (parts.size() != 4)
            return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const QString &part = parts[i];
            if (part.isEmpty() || part.size() > 3)
                return false;
            for (QChar ch : part)
                if (!ch.isDigit() || ch.unicode() > '9')
                    return false;
            const int n = part.toInt();
            if (n > 255)
                return false;
            v |= uint32_t(n) << (8 * i);
        }
        out.i = int32_t(v);
        text = cell;
        return true;
    }
    // The "0x" is optional and at most 8 digits are read. The echo is padded to the letter's width
    // and upper-cased: a J typed "ff" shows "0x00FF".
    if (p.viewFormat & kHexBit) {
        QString digits = copy;
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            digits.remove(0, 2);
        if (digits.isEmpty() || digits.size() > 8)
            return false;
        bool ok = false;
        const qulonglong v = digits.toULongLong(&ok, 16);
        const qulonglong limit = letter == 'C' ? 0xFFu : letter == 'J' ? 0xFFFFu : 0xFFFFFFFFu;
        if (!ok || v > limit)
            return false;
        storeInteger(out, int64_t(v));
        const int width = letter == 'C' ? 2 : letter == 'J' ? 4 : 8;
        text = QStringLiteral("0x") + QStringLiteral("%1").arg(v, width, 16, QLatin1Char('0')).toUpper();
        return true;
    }
    // Any other nonzero format reads a plain decimal integer. A C value reads 0..255 here unless
    // the power bit makes it a signed exponent.
    int64_t v = 0;
    const bool plainByte = letter == 'C' && !(p.viewFormat & kPowerBit);
    if (!readInteger(copy, v) || !fitsLetter(letter, v, plainByte))
        return false;
    storeInteger(out, v);
    // With the power bit, "-6" echoes as "1,0e-6" for a comma separator.
    if (p.viewFormat & kPowerBit)
        text = QStringLiteral("1") + separator + QStringLiteral("0e") + QString::number(integerOf(out));
    else
        text = cell;
    return true;
}

// Fixed-point input: the value in units of 10^-d, cut (not rounded) after d decimals. A point and a
// comma both separate the decimals.
bool readFixedPoint(const TParameter &p, PrmBuffer &out, const QString &cell, QString &text, QChar separator)
{
    // Called only with at least one decimal. Example with d = 2: "-1,5" splits into "1" and "5",
    // the fraction pads to "50", and "150" reads as 150, then -150, echoed "-1,50". "1,239" keeps
    // "23" and stores 123.
    const int d = p.decimals;
    QString copy = withoutBlanks(cell.trimmed());
    bool negative = false;
    // Only one leading sign is taken off. A second sign fails the digit test below.
    if (copy.startsWith(QLatin1Char('-')) || copy.startsWith(QLatin1Char('+'))) {
        negative = copy.front() == QLatin1Char('-');
        copy.remove(0, 1);
    }
    copy.replace(QLatin1Char(','), QLatin1Char('.'));
    const QStringList parts = copy.split(QLatin1Char('.'));
    if (parts.size() > 2)
        return false;
    QString whole = parts[0];
    QString fraction = parts.size() == 2 ? parts[1] : QString();
    // ".5" reads from the fraction alone ("50" for d = 2), and "5." is taken as 5.
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    for (const QString &s : {whole, fraction})
        for (QChar ch : s)
            if (ch.unicode() < '0' || ch.unicode() > '9')
                return false;
    // Twelve whole digits plus up to 15 decimals stay within int64.
    if (whole.size() > 12)
        return false;
    fraction = fraction.left(d);
    while (fraction.size() < d)
        fraction += QLatin1Char('0');
    int64_t v = 0;
    if (!readInteger(whole.isEmpty() ? fraction : whole + fraction, v))
        return false;
    if (negative)
        v = -v;
    // Fixed-point C values are signed, so with d = 2 the text "1,28" is refused.
    if (!fitsLetter(p.valueType, v))
        return false;
    storeInteger(out, v);
    // The echo is rebuilt from the stored value, so padding and cut digits show.
    text = fixedPointText(shownInteger(out, d), d, separator);
    return true;
}

double roundToDecimals(double v, int decimals)
{
    // Decimals are clamped to 0..15. Example: 1.006 with 2 decimals scales to 100.6, rounds to 101
    // and returns 1.01.
    const double scale = std::pow(10.0, std::clamp(decimals, 0, 15));
    const double scaled = v * scale;
    // Past this size every double is a whole number already.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9007199254740992.0)
        return v;
    double rounded = std::round(scaled) / scale;
    // A rounded text carries no sign of zero ("-0.0" would not be the number sent).
    if (rounded == 0)
        rounded = 0.0;
    return rounded;
}

bool readFloat(const QString &cell, double &out)
{
    // A comma becomes a point before reading, so "1 000,5" reads 1000.5. Infinite or NaN results
    // are refused.
    QString copy = withoutBlanks(cell.trimmed());
    copy.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = copy.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

} // namespace

QString fixedPointText(int64_t value, int decimals, QChar separator)
{
    // Example: 5 with 2 decimals is one digit, padded to "05", then prefixed to "0,05". 1234
    // becomes "12,34". The minus sign is removed before padding and put back in front.
    if (decimals <= 0)
        return QString::number(value);
    const bool negative = value < 0;
    QString digits = QString::number(value);
    if (negative)
        digits.remove(0, 1);
    if (digits.size() > decimals) {
        digits.insert(digits.size() - decimals, separator);
    } else {
        while (digits.size() < decimals)
            digits.prepend(QLatin1Char('0'));
        digits.prepend(separator);
        digits.prepend(QLatin1Char('0'));
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

QString powerOfTenText(int64_t value, QChar separator)
{
    if (value == 0)
        return QStringLiteral("0");
    return QStringLiteral("1") + separator + QStringLiteral("0e") + QString::number(value);
}

const TParameterValue *findOfferedValue(const TParameter &param, const QString &text)
{
    if (!param.namedValues || text.isEmpty())
        return nullptr;
    // Upper-casing through the Russian locale lets Cyrillic names compare without case. The first
    // offered name in list order that begins with the text wins.
    const QLocale locale(QLocale::Russian);
    const QString wanted = locale.toUpper(text);
    for (const TParameterValue &v : *param.namedValues)
        if (v.offered && locale.toUpper(v.name).startsWith(wanted))
            return &v;
    return nullptr;
}

EditResult ConvertEditedValue(PrmValue &slot, const QString &cellText, const TParameterValue *picked,
                              const EditContext &context)
{
    // A default result (not accepted) comes back when the parameter is gone or either buffer is
    // missing.
    EditResult result;
    const ParameterPtr p = slot.param.lock();
    if (!p || !slot.edited || !slot.current)
        return result;
    // Parsing writes into this copy, so refused input leaves the edited value unchanged.
    PrmBuffer candidate(slot.edited->letter());
    candidate.s = slot.edited->s;
    const char letter = p->valueType;
    QString text;
    bool ok = false;

    // For named-value types the typed text is not parsed. A null pick, or one the type does not
    // offer, is refused.
    if (p->editFlags & TYPE_CBEDIT) {
        // Named values: only one the type offers is taken.
        if (picked && picked->offered) {
            ok = true;
            text = picked->name;
            switch (letter) {
            case 'C':
            case 'J':
            case 'I':
            case 'K':
                storeInteger(candidate, picked->value);
                break;
            case 'F':
                candidate.f = float(picked->value);
                break;
            case 'D':
                candidate.d = picked->value;
                break;
            case 'S':
                // An S pick stores its value text when it has one, otherwise its name. The cell
                // shows what was typed, if anything.
                candidate.s = picked->valueText.isEmpty() ? picked->name : picked->valueText;
                text = cellText.isEmpty() ? picked->name : cellText;
                break;
            default:
                ok = false;
            }
        }
    } else if (isIntegerLetter(letter)) {
        // The view format is tested before decimals, so a formatted integer ignores its decimals.
        if (p->viewFormat > 0) {
            ok = readFormatted(*p, candidate, cellText, text, context.separator);
        } else if (p->decimals < 1) {
            int64_t v = 0;
            // The echo is normalised, so "007" shows as "7". C reads 0..255 here.
            ok = readInteger(withoutBlanks(cellText.trimmed()), v) && fitsLetter(letter, v, true);
            if (ok) {
                storeInteger(candidate, v);
                text = QString::number(shownInteger(candidate, 0));
            }
        } else {
            ok = readFixedPoint(*p, candidate, cellText, text, context.separator);
        }
    } else if (letter == 'D' || letter == 'F') {
        double v = 0;
        ok = readFloat(cellText, v);
        // F values beyond the float range are refused before rounding.
        if (ok && letter == 'F' && std::fabs(v) > double(std::numeric_limits<float>::max()))
            ok = false;
        if (ok) {
            // The value is kept as the operator sees it: rounded to the shown decimals, so the
            // cell, the confirmation, the range check and the request all carry one number.
            v = roundToDecimals(v, p->decimals);
            if (letter == 'D')
                candidate.d = v;
            else
                candidate.f = float(v);
            // For F the text comes from the stored float, so the shown digits match what is sent.
            text = floatText(letter == 'D' ? v : double(candidate.f), p->decimals);
            if (context.separator != QLatin1Char('.'))
                text.replace(QLatin1Char('.'), context.separator);
        }
    } else if (letter == 'S') {
        ok = true;
        candidate.s = cellText;
        text = cellText;
    }
    if (!ok)
        return result;

    // Only the field of the parameter's letter is overwritten.
    PrmBuffer &edited = *slot.edited;
    switch (letter) {
    case 'C':
        edited.c = candidate.c;
        break;
    case 'J':
        edited.j = candidate.j;
        break;
    case 'I':
        edited.i = candidate.i;
        break;
    case 'K':
        edited.k = candidate.k;
        break;
    case 'D':
        edited.d = candidate.d;
        break;
    case 'F':
        edited.f = candidate.f;
        break;
    case 'S':
        edited.s = candidate.s;
        break;
    default:
        break;
    }

    // A new value that differs from the device value marks the slot changed. An equal one clears
    // the mark at once for J and S, and for the other letters only once the row is no longer
    // current. Otherwise the mark keeps its state.
    const bool equal = sameValue(edited, *slot.current);
    if (!equal)
        slot.changed = 1;
    else if (letter == 'J' || letter == 'S' || !context.rowStillCurrent)
        slot.changed = 0;

    // Units are added only when the edit flags equal TYPE_LNEDIT exactly, not when it is one bit
    // among others.
    if (p->editFlags == TYPE_LNEDIT && !p->unit.isEmpty())
        text += QLatin1Char(' ') + p->unit;
    result.accepted = true;
    result.newValueText = text;
    result.trace = QStringLiteral("Temp=") + traceNumber(edited) + QStringLiteral(" Val=") + traceNumber(*slot.current);
    return result;
}

FillResult FillRequestValue(Control *request, QString &text, const PrmValue &entry, QChar separator)
{
    // The result stays not written for a null request, a lost parameter or a missing edited value.
    FillResult result;
    const ParameterPtr p = entry.param.lock();
    if (!request || !p || !entry.edited)
        return result;
    const PrmBuffer &v = *entry.edited;
    const char letter = p->valueType;
    // Up to 8 bytes are written from this offset, so the request buffer has to hold them.
    uint8_t *at = request->bytes.data() + kControlValueAt;
    // Equal minimum and maximum, zero included, mean the parameter has no limits.
    const bool hasLimits = p->minimum != p->maximum;
    bool out = false;

    if (isIntegerLetter(letter)) {
        int64_t value = integerOf(v);
        if (p->key == QLatin1String("FillBuff")) {
            // The buffer fill level is always sent as half the maximum (50 without limits).
            const int64_t max = letter == 'C' ? int64_t(uint8_t(int8_t(p->maximum))) : int64_t(p->maximum);
            value = hasLimits ? max / 2 : 50;
        }
        // Re-storing truncates the value to the letter's width, just as an edit would.
        PrmBuffer sent(letter);
        storeInteger(sent, value);
        switch (letter) {
        case 'C':
            at[0] = uint8_t(sent.c);
            break;
        case 'J':
            at[0] = uint8_t(sent.j & 0xFF);
            at[1] = uint8_t((uint16_t(sent.j) >> 8) & 0xFF);
            break;
        default:
            putI32(at, letter == 'I' ? sent.i : sent.k);
            break;
        }
        // K is shown as a plain integer whatever its decimals. The others go through
        // fixedPointText, which prints plain numbers when there are no decimals.
        const int64_t shown = letter == 'K' ? integerOf(sent) : shownInteger(sent, p->decimals);
        text += letter == 'K' ? QString::number(shown) : fixedPointText(shown, p->decimals, separator);
        // The first named value equal to the sent one after truncation to the letter's width is
        // added in brackets.
        if (p->namedValues) {
            for (const TParameterValue &nv : *p->namedValues) {
                PrmBuffer named(letter);
                storeInteger(named, nv.value);
                if (integerOf(named) == integerOf(sent)) {
                    text += QStringLiteral(" [") + nv.name + QLatin1Char(']');
                    break;
                }
            }
        }
        if (hasLimits) {
            int64_t lo = int64_t(p->minimum), hi = int64_t(p->maximum);
            // C values without decimals compare against limits read as bytes, matching what is
            // shown.
            if (letter == 'C' && p->decimals <= 0) {
                lo = uint8_t(int8_t(lo));
                hi = uint8_t(int8_t(hi));
            }
            out = shown < lo || shown > hi;
        }
    } else if (letter == 'D' || letter == 'F') {
        double value = 0;
        if (letter == 'D') {
            value = v.d;
            uint64_t bits = 0;
            // The double's bits are written lowest byte first.
            std::memcpy(&bits, &v.d, 8);
            for (int i = 0; i < 8; ++i)
                at[i] = uint8_t(bits >> (8 * i));
            out = hasLimits && (value < p->minimum || value > p->maximum);
        } else {
            value = double(v.f);
            uint32_t bits = 0;
            std::memcpy(&bits, &v.f, 4);
            putI32(at, int32_t(bits));
            // F limits are compared as floats, the precision the value is sent in.
            out = hasLimits && (v.f < float(p->minimum) || v.f > float(p->maximum));
        }
        QString shown = floatText(value, p->decimals);
        if (separator != QLatin1Char('.'))
            shown.replace(QLatin1Char('.'), separator);
        text += shown;
    } else {
        return result;
    }
    result.written = true;
    // An in-range value returns written with no warning.
    if (!out)
        return result;

    result.outOfRange = true;
    QString limits;
    // The limits are formatted the same way as the value, byte view of C included.
    auto limitText = [&](double raw) {
        if (letter == 'D' || letter == 'F')
            return floatText(raw, p->decimals);
        int64_t n = int64_t(raw);
        if (letter == 'C' && p->decimals <= 0)
            n = uint8_t(int8_t(n));
        return fixedPointText(n, p->decimals, separator);
    };
    const QString unitPart = p->unit.isEmpty() ? QString() : QLatin1Char(' ') + p->unit;
    limits = QStringLiteral("\rMin = ") + limitText(p->minimum) + unitPart + QStringLiteral("\rMax = ") +
             limitText(p->maximum) + unitPart;
    // `text` here is the whole caller string with this value appended. Lines are separated by
    // "\r".
    result.warning = msgText(MsgId::sPrmNewVal) + QStringLiteral("\r\r") + text + unitPart + QStringLiteral("\r\r") +
                     msgText(MsgId::sPrmBadVal) + limits;
    return result;
}

QString deviceValueText(const PrmValue &slot, QChar separator)
{
    // "unknown" means nothing received yet. An empty text means received but with no current
    // buffer.
    const ParameterPtr p = slot.param.lock();
    if (!p || !slot.received)
        return QStringLiteral("unknown");
    if (!slot.current)
        return QString();
    const PrmBuffer &v = *slot.current;
    const char letter = p->valueType;
    const QString units = p->unit;

    // For named values an integer with no matching name falls back to "[ n ]", with C shown
    // unsigned. An S without a match shows its raw text, and D or F shows nothing.
    if ((p->editFlags & TYPE_CBEDIT) && p->namedValues && !p->namedValues->isEmpty()) {
        QString text;
        if (isIntegerLetter(letter))
            text = QStringLiteral("[ ") + QString::number(letter == 'C' ? int64_t(uint8_t(v.c)) : integerOf(v)) +
                   QStringLiteral(" ]");
        for (const TParameterValue &nv : *p->namedValues) {
            bool match = false;
            if (isIntegerLetter(letter)) {
                // With a bit mask the named values 0 and 1 mean clear and set. Example: mask 4 and
                // value 6 match the name with value 1.
                if (p->bitMask != 0) {
                    const int bit = (uint64_t(uint32_t(integerOf(v))) & p->bitMask) != 0 ? 1 : 0;
                    match = nv.value == bit;
                } else {
                    PrmBuffer named(letter);
                    storeInteger(named, nv.value);
                    match = integerOf(named) == integerOf(v);
                }
            } else if (letter == 'D') {
                match = double(nv.value) == v.d;
            } else if (letter == 'F') {
                match = float(nv.value) == v.f;
            } else if (letter == 'S') {
                match = nv.valueText == v.s;
            }
            if (match)
                return nv.name;
        }
        if (letter == 'S')
            return v.s;
        if (letter == 'D' || letter == 'F')
            return QString();
        return text;
    }

    // A space is always added, so a number without units reads "12 ".
    auto withUnits = [&](const QString &n) {
        return units.isEmpty() ? n + QLatin1Char(' ') : n + QLatin1Char(' ') + units;
    };
    switch (letter) {
    case 'C':
        // Any nonzero view format shows C as two hex digits, without "0x".
        if (p->viewFormat != 0)
            return QStringLiteral("%1").arg(uint8_t(v.c), 2, 16, QLatin1Char('0')).toUpper();
        if (p->decimals > 0)
            return fixedPointText(v.c, p->decimals, separator);
        return withUnits(QString::number(uint8_t(v.c)));
    case 'J':
    case 'I':
    case 'K': {
        const int64_t n = integerOf(v);
        if (p->viewFormat & kPowerBit)
            return powerOfTenText(n, separator);
        if (p->viewFormat != 0) {
            const uint32_t bits = letter == 'J' ? uint16_t(v.j) : uint32_t(int32_t(n));
            return QStringLiteral("%1").arg(bits, letter == 'J' ? 4 : 8, 16, QLatin1Char('0')).toUpper();
        }
        if (p->decimals > 0 && letter != 'K')
            return fixedPointText(n, p->decimals, separator);
        return withUnits(QString::number(n));
    }
    case 'D':
    case 'F': {
        const double d = letter == 'D' ? v.d : double(v.f);
        // The power form prints like "1.0e-06" and shows no units.
        QString text = (p->viewFormat & kPowerBit) ? QString::asprintf("%1.1e", d) : floatText(d, p->decimals);
        if (separator != QLatin1Char('.'))
            text.replace(QLatin1Char('.'), separator);
        if (p->viewFormat & kPowerBit)
            return text;
        return withUnits(text);
    }
    case 'S':
        return v.s;
    default:
        return QString();
    }
}

} // namespace duve
