/*
 * Turns an object's parameter values into the texts the parameter window shows. prmValueText tries
 * its rules in a fixed order: named values for a combo-edited parameter, strings, the power-of-ten
 * form, hex and address forms, then decimals with the unit. prmRawText gives the plain form for
 * recordings. visibleSlots walks the value list once, tracking collapsed groups through the '+'
 * and '-' name markers, and refreshes unchanged edited buffers as it goes. The remaining functions
 * build the caption, the title, the alarm-level and mode entries, and the telemetry-time label.
 */
#include "control/paramview.h"

#include "control/editvalue.h"

#include "platform/clock.h"
#include "transport/messages.h"

#include <QLocale>
#include <cmath>
#include <cstdio>

namespace duve {

namespace {

// The integer a value of an integer letter holds, C taken as unsigned or signed.
int64_t integerOf(const PrmBuffer &v, bool unsignedByte)
{
    switch (v.letter()) {
    case 'C':
        // A C byte of 0xFF gives 255 read unsigned and -1 read signed.
        return unsignedByte ? int64_t(uint8_t(v.c)) : int64_t(v.c);
    case 'J':
        return v.j;
    case 'I':
        return v.i;
    case 'K':
        return v.k;
    default:
        // D, F, S and other letters give 0.
        return 0;
    }
}

bool integerLetter(char letter)
{
    return letter == 'C' || letter == 'J' || letter == 'I' || letter == 'K';
}

double floatingOf(const PrmBuffer &v)
{
    return v.letter() == 'D' ? v.d : double(v.f);
}

// A bound narrowed to the width of the letter, as the value compares with it.
int64_t narrowed(double bound, char letter)
{
    // Rounded, then wrapped to the letter's width: C 200 becomes -56, J 40000 becomes -25536, and
    // other letters keep 32 bits.
    const int64_t whole = int64_t(std::llround(bound));
    switch (letter) {
    case 'C':
        return int8_t(whole);
    case 'J':
        return int16_t(whole);
    default:
        return int32_t(whole);
    }
}

QString withSeparator(QString text, QChar separator)
{
    if (separator != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), separator);
    return text;
}

// "%1.1e" of 12345 prints "1.2e+04". The caller swaps the decimal point afterwards.
QString printed(const char *format, double v)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, format, v);
    return QString::fromLatin1(buf);
}

QString namedText(const TParameter &p, const PrmBuffer &v)
{
    // namedValues must be non-null; prmValueText checks this before calling.
    const QList<TParameterValue> &names = *p.namedValues;
    const char letter = v.letter();
    if (integerLetter(letter)) {
        const int64_t value = integerOf(v, true);
        const int64_t signedValue = integerOf(v, false);
        QString text = QStringLiteral("[ %1 ]").arg(value);
        // With a mask, only whether any masked bit is set counts. Mask 0x04 and value 5 give bit
        // 1, which is matched against the non-range entries.
        if (p.bitMask != 0) {
            const int bit = (uint64_t(signedValue) & p.bitMask) != 0 ? 1 : 0;
            for (const TParameterValue &n : names)
                if (!n.range && n.value == bit)
                    return n.name;
            return text;
        }
        for (const TParameterValue &n : names) {
            // A range entry compares the signed value with its bounds narrowed to the letter's
            // width. The first matching entry in list order wins.
            if (n.range) {
                if (narrowed(n.rangeLow, letter) <= signedValue && signedValue <= narrowed(n.rangeHigh, letter))
                    return n.name;
                continue;
            }
            bool same = false;
            // C and J compare at their own width, so an entry of 255 matches the byte -1.
            if (letter == 'C')
                same = uint8_t(n.value) == uint8_t(v.c);
            else if (letter == 'J')
                same = uint16_t(n.value) == uint16_t(v.j);
            else
                same = int64_t(n.value) == signedValue;
            if (same)
                return n.name;
        }
        return text;
    }
    if (letter == 'D' || letter == 'F') {
        const double value = floatingOf(v);
        for (const TParameterValue &n : names) {
            if (n.range ? (n.rangeLow <= value && value <= n.rangeHigh) : double(n.value) == value)
                return n.name;
        }
        // Floating values with no match give empty text, unlike the "[ n ]" of integers.
        return QString();
    }
    if (letter == 'S') {
        for (const TParameterValue &n : names)
            if (n.valueText == v.s)
                return n.name;
        return p.viewFormat == 4 ? QStringLiteral("00:30:") + v.s : v.s;
    }
    return QString();
}

} // namespace

QChar systemDecimalSeparator()
{
    // The default QLocale's point, or '.' when it is empty.
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

QString prmValueText(const TParameter &p, const PrmBuffer &v, QChar separator, const QString &addressKey,
                     bool *addressShown)
{
    const char letter = v.letter();
    // Named values take precedence over every other rule whenever TYPE_CBEDIT is set and the list
    // has entries.
    if ((p.editFlags & TYPE_CBEDIT) && p.namedValues && !p.namedValues->isEmpty())
        return namedText(p, v);
    if (letter == 'S')
        return p.viewFormat == 4 ? QStringLiteral("00:30:") + v.s : v.s;
    // Bit 8 of viewFormat: integers go to powerOfTenText, and D or F to one-decimal exponent form.
    if (p.viewFormat & 8) {
        if (integerLetter(letter)) {
            return powerOfTenText(integerOf(v, false), separator);
        }
        return withSeparator(printed("%1.1e", floatingOf(v)), separator);
    }
    // Any other nonzero viewFormat shows an integer as fixed-width uppercase hex: C as 2 digits, K
    // as 8.
    if (p.viewFormat != 0 && integerLetter(letter)) {
        switch (letter) {
        case 'C':
            return QStringLiteral("%1").arg(uint8_t(v.c), 2, 16, QLatin1Char('0')).toUpper();
        case 'J':
            // A negative value widens with its sign and shows eight digits.
            return v.j < 0 ? QStringLiteral("%1").arg(uint32_t(int32_t(v.j)), 8, 16, QLatin1Char('0')).toUpper()
                           : QStringLiteral("%1").arg(uint16_t(v.j), 4, 16, QLatin1Char('0')).toUpper();
        case 'K':
            return QStringLiteral("%1").arg(uint32_t(v.k), 8, 16, QLatin1Char('0')).toUpper();
        default:
            if (p.viewFormat & 2) {
                const uint32_t u = uint32_t(v.i);
                if (addressShown && !addressKey.isEmpty() && addressKey == p.key)
                    *addressShown = true;
                return QStringLiteral("%1.%2.%3.%4")
                    .arg(u & 0xFF)
                    .arg((u >> 8) & 0xFF)
                    .arg((u >> 16) & 0xFF)
                    .arg(u >> 24);
            }
            if (p.viewFormat & 1)
                return QStringLiteral("0x") +
                       QStringLiteral("%1").arg(uint32_t(v.i), 8, 16, QLatin1Char('0')).toUpper();
            return QString();
        }
    }
    if (letter == 'D' || letter == 'F') {
        // Negative decimals count as 0. The unit follows a space even when it is empty, unlike the
        // integer case below.
        const int decimals = std::max(0, p.decimals);
        return withSeparator(QString::number(floatingOf(v), 'f', decimals), separator) + QLatin1Char(' ') + p.unit;
    }
    if (letter == 'K')
        return QString::number(v.k) + QLatin1Char(' ') + p.unit;
    if (integerLetter(letter)) {
        QString text;
        // Without decimals a C shows unsigned; with decimals the signed value is scaled.
        if (p.decimals < 1)
            text = QString::number(integerOf(v, true));
        else
            text = fixedPointText(integerOf(v, false), p.decimals, separator);
        return p.unit.isEmpty() ? text : text + QLatin1Char(' ') + p.unit;
    }
    return QString();
}

QString prmRawText(const PrmBuffer &v, QChar separator)
{
    switch (v.letter()) {
    case 'C':
        return QString::number(uint8_t(v.c));
    case 'J':
        return QString::number(v.j);
    case 'I':
        return QString::number(v.i);
    case 'K':
        return QString::number(v.k);
    case 'D':
    case 'F':
        // Up to 15 significant digits, so a recording keeps nearly full precision.
        return withSeparator(QString::number(floatingOf(v), 'g', 15), separator);
    case 'S':
        return v.s;
    default:
        return QString();
    }
}

const PrmBuffer *shownValue(const PrmValue &slot)
{
    // The edited buffer is shown only while the changed flag is set.
    if (slot.changed && slot.edited)
        return slot.edited.get();
    if (slot.received && slot.current)
        return slot.current.get();
    return nullptr;
}

std::vector<int> visibleSlots(EquipObject &object)
{
    std::vector<int> rows;
    if (!object.PrmValues)
        return rows;
    bool visible = true;
    bool secondLevel = false;
    PrmValueList &values = *object.PrmValues;
    for (int k = 0; k < int(values.size()); ++k) {
        PrmValue &slot = values[std::size_t(k)];
        const ParameterPtr param = slot.param.lock();
        // A slot whose parameter is gone is skipped and leaves the group state as it was.
        if (!param)
            continue;
        const QString &name = param->displayName;
        // Hidden rows end at the first name without '-' at the marker position: 0 under a closed
        // first-level header, 1 under a closed second-level one. A closed "+G" followed by "-a",
        // "-b" and "X" shows "+G" and "X".
        if (!visible) {
            const int at = secondLevel ? 1 : 0;
            if (name.size() <= at || name.at(at) != QLatin1Char('-')) {
                visible = true;
                secondLevel = false;
            }
        }
        if (visible)
            rows.push_back(k);
        // The header row itself has already been added; only the rows after it are hidden.
        if (name.startsWith(QLatin1Char('+')) && !slot.groupOpen) {
            visible = false;
        } else if (visible && name.size() > 1 && name.at(1) == QLatin1Char('+') && !slot.groupOpen) {
            visible = false;
            secondLevel = true;
        }
        // A value the operator has edited and not yet sent stays as edited.
        if (slot.edited && slot.current && !slot.changed) {
            // This copy runs for hidden slots too, since the walk covers every slot.
            PrmBuffer &e = *slot.edited;
            const PrmBuffer &c = *slot.current;
            e.c = c.c;
            e.j = c.j;
            e.i = c.i;
            e.k = c.k;
            e.f = c.f;
            e.d = c.d;
            e.s = c.s;
        }
    }
    return rows;
}

QString alarmLevelText(int level)
{
    switch (level) {
    case 0:
        return msgText(MsgId::sNormal);
    case 1:
        return msgText(MsgId::sWarning);
    case 2:
        return msgText(MsgId::sMinor);
    case 3:
        return msgText(MsgId::sMajor);
    case 4:
        return msgText(MsgId::sCritical);
    default:
        return msgText(MsgId::sUndef);
    }
}

QString tmiTimeLabelText(const QString &label, const EquipObject &object, bool gmt, const QTimeZone &zone)
{
    // The text up to and including the first ':' is kept.
    const int colon = label.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return label;
    QString text = label.left(colon + 1);
    const std::array<int32_t, 9> &tm = object.TmiTime;
    // Types outside 1..TYPE_NETWORK-1, or a year entry of 70 or less, leave only the cut label.
    if (object.TypeEQ < 1 || object.TypeEQ >= TYPE_NETWORK || tm[5] <= 70)
        return text;
    // Printed as hour:minute:second from entries 2, 1 and 0, then day.month.year from entry 3,
    // entry 4 + 1 and entry 5 + 1900.
    text += QString::asprintf(" %02d:%02d:%02d %02d.%02d.%d ", tm[2], tm[1], tm[0], tm[3], tm[4] + 1, tm[5] + 1900);
    if (gmt)
        return text;
    if (!zone.isValid())
        return text + QStringLiteral("UTC");
    // The offset east of UTC; a zone west of it has a positive bias and shows "-".
    const int offset = zone.offsetFromUtc(Clock::current()->now()) / 60;
    // An offset of -330 minutes gives "UTC-5:30", and 180 gives "UTC+3:00". Nonzero minutes are
    // not zero-padded.
    const int minutes = std::abs(offset) % 60;
    return text + QStringLiteral("UTC") + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QString::number(std::abs(offset) / 60) + QLatin1Char(':') +
           (minutes == 0 ? QStringLiteral("00") : QString::number(minutes));
}

QString paramWindowCaption(const EquipObject &object)
{
    QString caption;
    // Without a station the caption starts with " :: ".
    if (const EquipObjectPtr station = object.sttnPT.lock())
        caption = msgText(MsgId::sStation) + QLatin1Char(' ') + station->Name;
    return caption + QStringLiteral(" :: ") + object.Name + QStringLiteral(" #") + QString::number(object.Number);
}

QString paramTitleText(const EquipObject &object)
{
    QString title = object.Name + QStringLiteral(" #") + QString::number(object.Number);
    // Without a type the bracketed part is left out.
    if (const ObjectTypePtr type = object.myType.lock())
        title += QStringLiteral(" [") + QString::number(type->TypeNum) + QStringLiteral(" : ") + type->Name +
                 QLatin1Char(']');
    return title;
}

int modeMenuIndex(int32_t mode)
{
    // Modes outside 0..2 give -1.
    return mode >= 0 && mode <= 2 ? mode : -1;
}

} // namespace duve
