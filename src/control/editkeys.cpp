/*
 * Holds the pure rules behind in-cell editing: a per-key filter for typed values, the starting
 * text of the editor, and the pick list rectangle. Each function works only on its arguments, so
 * they can be called in any order.
 */
#include "control/editkeys.h"

#include <algorithm>

namespace duve {

bool AcceptValueKey(QChar key, const TParameter *param, QChar separator)
{
    // No parameter, or one with no control id, puts no limit on keys. Keys up to code 32 (controls
    // and space) and every key of an S value also pass.
    if (!param || param->controlId == 0)
        return true;
    if (key.unicode() <= 32)
        return true;
    if (param->valueType == 'S')
        return true;
    // A point and a comma both separate decimals.
    if (key == separator || key == QLatin1Char('.') || key == QLatin1Char(',') || key == QLatin1Char('-') ||
        key == QLatin1Char('+'))
        return true;
    if (key.unicode() >= '0' && key.unicode() <= '9')
        return true;
    const char16_t c = key.unicode();
    // Hex letters pass only when bit 1 of the view format is set; with it clear they are refused.
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
        return (param->viewFormat & 1) != 0;
    // A dotted address takes its points above; an "x" of "0x" goes with hexadecimal input.
    if ((c == 'x' || c == 'X') && (param->viewFormat & 1))
        return true;
    return false;
}

QString editorText(const QString &cellText, const TParameter &param, QChar separator)
{
    const QString prefix = QStringLiteral("1") + separator + QStringLiteral("0e");
    if (cellText.startsWith(prefix))
        return cellText.mid(prefix.size());
    QString text = cellText;
    if (!param.unit.isEmpty() && text.contains(param.unit)) {
        text.remove(param.unit);
        text.remove(QLatin1Char(' '));
        text.remove(QChar(0x00A0));
    }
    return text;
}

QRect pickListGeometry(const PickListPlace &p)
{
    int w = p.valueColumns;
    int x = p.grid.left() + p.nameColumn;
    int y = p.cell.bottom() + 1 + 2;
    int h = 100;
    if (p.offered >= 0) {
        if (p.widestName > w)
            w = p.widestName + p.scrollBar;
        // Half a row extra below the names: 3 offered names of height 16 give int(16 * 3.5) = 56.
        h = int(p.textHeight * (p.offered + 0.5));
    }
    h = std::min(h, 100);
    if (y + h > p.areaBottom)
        y = p.cell.top() - h;
    const int s = p.gridScrolls ? p.scrollBar : 0;
    // right() is left + width - 1, hence the + 1. A list past the right edge, less any scroll bar,
    // is moved left to end there.
    if (x + w > p.grid.right() + 1 - s)
        x = p.grid.left() + p.grid.width() - w - s;
    // When even that leaves the grid, the list spans the grid from 5 pixels in.
    if (x < p.grid.left()) {
        x = p.grid.left() + 5;
        w = p.grid.width() - 5;
    }
    return QRect(x, y, w, h);
}

} // namespace duve
