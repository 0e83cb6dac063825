/*
 * Builds the hover hint of a parameter-grid row and decides, from the pointer position, what
 * happens to the hint. paramHintText strips the leading group markers from the display name, then
 * appends the note. For a parameter with a control id, it also appends the edited message and the
 * limits, which limitText formats by the value's letter and decimals.
 */
#include "control/paramhint.h"

#include "control/editvalue.h"
#include "transport/messages.h"

#include <cstdlib>

namespace duve {

namespace {

QString limitText(const TParameter &p, double limit, QChar separator)
{
    // The limit is truncated toward zero. For C the low byte is then read signed when there are
    // decimals and unsigned otherwise, so a limit of 200 with one decimal passes -56 to
    // fixedPointText.
    const auto whole = int64_t(limit);
    switch (p.valueType) {
    case 'C':
        if (p.decimals > 0)
            return fixedPointText(int8_t(whole), p.decimals, separator);
        return QString::number(uint8_t(whole));
    case 'I':
    case 'J':
        if (p.decimals > 0)
            return fixedPointText(whole, p.decimals, separator);
        return QString::number(whole);
    default: // D and F
        // QString::number's default format, with '.' swapped for the separator.
        return QString::number(limit).replace(QLatin1Char('.'), separator);
    }
}

} // namespace

QString paramHintText(const TParameter &p, QChar separator)
{
    QString hint = p.displayName;
    qsizetype cut = 0;
    // Every leading '+' or '-' is cut, so "+-Name" becomes "Name".
    while (cut < hint.size() && (hint.at(cut) == QLatin1Char('+') || hint.at(cut) == QLatin1Char('-')))
        ++cut;
    hint.remove(0, cut);
    if (!p.note.isEmpty())
        hint += QLatin1Char('\r') + p.note;
    if (p.controlId != 0) {
        hint += QLatin1Char('\r') + msgText(MsgId::sPrmEdited);
        const bool limited =
            p.valueType == 'C' || p.valueType == 'I' || p.valueType == 'J' || p.valueType == 'D' || p.valueType == 'F';
        // Equal minimum and maximum (both 0, say) add no limit lines.
        if (limited && p.minimum != p.maximum)
            hint += QStringLiteral("\rMinimum = ") + limitText(p, p.minimum, separator) + QLatin1Char(' ') + p.unit +
                    QStringLiteral("\rMaximum = ") + limitText(p, p.maximum, separator) + QLatin1Char(' ') + p.unit;
    }
    return hint;
}

HintPlace hintPlace(int x, int nameWidth, bool overHeader)
{
    // With nameWidth 100: x 98..102 keeps the hint, x 97 or 103 empties it, x 96 builds and shows
    // it, and x 104 only builds it.
    const int fromBorder = std::abs(x - nameWidth);
    if (fromBorder < 3)
        return HintPlace::Keep;
    if (overHeader || x <= 0 || fromBorder == 3)
        return HintPlace::Empty;
    return x < nameWidth - 3 ? HintPlace::BuildAndShow : HintPlace::Build;
}

} // namespace duve
