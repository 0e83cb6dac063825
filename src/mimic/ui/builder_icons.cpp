/*
 * Draws the diagram editor's property-button pictures at run time into 16-pixel transparent
 * pixmaps. A table maps each button or drop-down entry's object name to a function that draws its
 * icon. builderPropertyIcon builds that table on its first call and draws a fresh icon on every
 * lookup. Small helpers paint the shared pieces: brush squares, pen lines, styled letters,
 * alignment bars, a checkerboard, a landscape and corner arrows. The table's entries combine these
 * pieces.
 */
#include "mimic/ui/builder_icons.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace duve {

namespace {

// Every icon is a square of this side, and the drawing coordinates below assume it: pixels 0 to
// 15.
constexpr int kBuilderIconSide = 16;
// One dark grey for outlines, lines and letters, so that all pictures share a tone.
const QColor kBuilderIconInk(40, 40, 40);

QPixmap builderIconDraw(const std::function<void(QPainter &)> &draw)
{
    QPixmap pm(kBuilderIconSide, kBuilderIconSide);
    // The transparent fill comes first, so every pixel a drawing leaves untouched shows the button
    // behind it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    draw(p);
    return pm;
}

// A square of the brush style, outlined.
QIcon builderIconBrush(Qt::BrushStyle style)
{
    return QIcon(builderIconDraw([style](QPainter &p) {
        // White goes under the pattern because hatched styles paint only some pixels and the gaps
        // need a colour. With NoBrush the result is a plain white square.
        p.fillRect(2, 2, 12, 12, Qt::white);
        p.fillRect(2, 2, 12, 12, QBrush(kBuilderIconInk, style));
        p.setPen(kBuilderIconInk);
        // With a one-pixel pen, drawRect(1, 1, 13, 13) covers pixels 1 to 14, which frames the
        // fill at 2 to 13.
        p.drawRect(1, 1, 13, 13);
    }));
}

// A level line of the pen's width and style.
QIcon builderIconPen(int width, Qt::PenStyle style)
{
    return QIcon(builderIconDraw([width, style](QPainter &p) {
        // The flat cap makes the line end exactly at x 1 and x 15 whatever its width. A square or
        // round cap would lengthen it by half the width at each end.
        QPen pen(kBuilderIconInk, width, style, Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(1, 8, 15, 8);
    }));
}

// A letter in the bar's face.
void builderIconLetter(QPainter &p, const QString &letter, bool bold, bool italic, bool underline,
                       const QRect &box = QRect(0, 0, kBuilderIconSide, kBuilderIconSide - 3))
{
    // The default box is 13 pixels high, which leaves rows 13 to 15 free. TBtn_TextColor puts its
    // colour bar there. The style letters pass the full 16-pixel box instead.
    QFont f(QStringLiteral("Arial"));
    // A pixel size rather than a point size keeps the letter fitted to the 16-pixel box at any
    // screen resolution.
    f.setPixelSize(13);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.setPen(kBuilderIconInk);
    p.drawText(box, Qt::AlignCenter, letter);
}

// Four text lines set left, centred or right.
QIcon builderIconAlign(Qt::Alignment a)
{
    return QIcon(builderIconDraw([a](QPainter &p) {
        p.setPen(kBuilderIconInk);
        const int lengths[4] = {12, 8, 12, 6};
        for (int i = 0; i < 4; ++i) {
            const int w = lengths[i];
            // Right alignment is tested first, then centre, then left. For example, a centred line
            // of 8 starts at x 4 and ends at 11. Right-aligned lines of 12 and 6 start at 2 and 8,
            // and both end at 13.
            const int x = a & Qt::AlignRight ? 14 - w : (a & Qt::AlignHCenter ? 8 - w / 2 : 2);
            // The four lines lie on rows 3, 6, 9 and 12.
            p.drawLine(x, 3 + 3 * i, x + w - 1, 3 + 3 * i);
        }
    }));
}

// Two text lines at the top, middle or bottom of a frame.
QIcon builderIconLayout(Qt::Alignment a)
{
    return QIcon(builderIconDraw([a](QPainter &p) {
        p.setPen(QColor(150, 150, 150));
        p.drawRect(1, 1, 13, 13);
        p.setPen(kBuilderIconInk);
        // The bottom flag is tested first. The two lines land on rows 9 and 12 for bottom, 6 and 9
        // for centre, and 3 and 6 otherwise.
        const int top = a & Qt::AlignBottom ? 9 : (a & Qt::AlignVCenter ? 6 : 3);
        p.drawLine(4, top, 11, top);
        p.drawLine(4, top + 3, 9, top + 3);
    }));
}

// Grey and white squares: what shows through a transparent object.
void builderIconChecks(QPainter &p, const QRect &r)
{
    // The cells are 3 pixels square and alternate by the parity of their column plus row, so the
    // top-left cell is grey. Intersecting with r clips the last cells. For example, with r from x
    // 1 to 14 the cells start at 1, 4, 7, 10 and 13, and the last one is cut to 13..14.
    for (int y = r.top(); y <= r.bottom(); y += 3)
        for (int x = r.left(); x <= r.right(); x += 3)
            p.fillRect(QRect(x, y, 3, 3) & r,
                       ((x - r.left()) / 3 + (y - r.top()) / 3) % 2 ? Qt::white : QColor(190, 190, 190));
}

// A small landscape: sky, hill and sun inside r.
void builderIconPicture(QPainter &p, const QRect &r, bool sky = true)
{
    // TBtn_BmpTransparent passes false so that its checkerboard stays visible around the hill.
    if (sky)
        p.fillRect(r, QColor(170, 210, 250));
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hill;
    // The hill is a triangle from the bottom-left corner, up to a peak at 2/5 of the width and 1/3
    // of the height, down to the bottom-right corner. The +1 is needed because right() and
    // bottom() name the last pixel inside r. For r(1, 2, 14, 12) the peak is at (6, 6).
    hill.moveTo(r.left(), r.bottom() + 1);
    hill.lineTo(r.left() + r.width() * 2 / 5, r.top() + r.height() / 3);
    hill.lineTo(r.right() + 1, r.bottom() + 1);
    hill.closeSubpath();
    p.fillPath(hill, QColor(60, 140, 60));
    p.setBrush(QColor(240, 200, 0));
    p.setPen(Qt::NoPen);
    // The sun has radius 2 and its centre sits 2 pixels in from the right edge and 3 down from the
    // top.
    p.drawEllipse(QPoint(r.right() - 2, r.top() + 3), 2, 2);
    // Antialiasing is turned off again so the frame is a crisp one-pixel line. The -1 adjustment
    // puts the outline on r's last pixels rather than one beyond them.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(kBuilderIconInk);
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

// Arrows from the centre out to the four corners of r.
void builderIconCornerArrows(QPainter &p, const QRect &r)
{
    p.setPen(QPen(QColor(0, 0, 160), 1));
    const QPoint corners[4] = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
    for (const QPoint &c : corners) {
        // The direction points inward from each corner. Each corner gets a 3-pixel diagonal and
        // two 2-pixel strokes along its edges, which together form an arrowhead pointing out at
        // that corner.
        const int dx = c.x() < r.center().x() ? 1 : -1;
        const int dy = c.y() < r.center().y() ? 1 : -1;
        p.drawLine(c, c + QPoint(3 * dx, 3 * dy));
        p.drawLine(c, c + QPoint(2 * dx, 0));
        p.drawLine(c, c + QPoint(0, 2 * dy));
    }
}

// The table holds drawing functions rather than finished icons, so nothing is drawn until a name
// is asked for.
QHash<QString, std::function<QIcon()>> builderIconTable()
{
    QHash<QString, std::function<QIcon()>> t;
    // Shapes: brush and pen colour, the brush styles, the pen widths and styles.
    t.insert(QStringLiteral("TBtn_ShpBrClr"), [] {
        return QIcon(builderIconDraw([](QPainter &p) {
            p.fillRect(2, 2, 12, 12, QColor(0, 120, 215));
            p.setPen(kBuilderIconInk);
            p.drawRect(1, 1, 13, 13);
        }));
    });
    t.insert(QStringLiteral("TBtn_ShpPenClr"), [] {
        return QIcon(builderIconDraw([](QPainter &p) {
            p.setPen(QPen(QColor(210, 30, 30), 2));
            p.drawRect(2, 2, 11, 11);
        }));
    });
    const std::pair<const char *, Qt::BrushStyle> brushes[8] = {
        {"MN_ShapeBrSolid", Qt::SolidPattern}, {"MN_ShapeBrClear", Qt::NoBrush},
        {"MN_ShapeBrHorz", Qt::HorPattern},    {"MN_ShapeBrVert", Qt::VerPattern},
        {"MN_ShapeBrDiagF", Qt::FDiagPattern}, {"MN_ShapeBrDiagB", Qt::BDiagPattern},
        {"MN_ShapeBrCross", Qt::CrossPattern}, {"MN_ShapeBrCrossD", Qt::DiagCrossPattern}};
    for (const auto &[name, style] : brushes)
        t.insert(QLatin1String(name), [brush = style] { return builderIconBrush(brush); });
    // This registers Tool_ShapePenWidth1 to Tool_ShapePenWidth5, each drawn as a solid line of
    // that width.
    for (int w = 1; w <= 5; ++w)
        t.insert(QStringLiteral("Tool_ShapePenWidth%1").arg(w), [w] { return builderIconPen(w, Qt::SolidLine); });
    // The three style entries draw at width 2 so that the dashes are visible. The "Dot" entry
    // draws DashLine.
    t.insert(QStringLiteral("Tool_ShapePenSolid"), [] { return builderIconPen(2, Qt::SolidLine); });
    t.insert(QStringLiteral("Tool_ShapePenDot"), [] { return builderIconPen(2, Qt::DashLine); });
    t.insert(QStringLiteral("Tool_ShapePenDashDot"), [] { return builderIconPen(2, Qt::DashDotLine); });
    t.insert(QStringLiteral("TBtn_LineColor"), [] {
        // A red antialiased diagonal with round caps, from bottom-left to top-right.
        return QIcon(builderIconDraw([](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(210, 30, 30), 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(2, 13, 13, 2);
        }));
    });
    // Texts: style, colours, transparency, autosize, alignment and layout.
    t.insert(QStringLiteral("TBtn_TextBold"), [] {
        return QIcon(builderIconDraw(
            [](QPainter &p) { builderIconLetter(p, QStringLiteral("Ж"), true, false, false, QRect(0, 0, 16, 16)); }));
    });
    t.insert(QStringLiteral("TBtn_TextItalic"), [] {
        return QIcon(builderIconDraw(
            [](QPainter &p) { builderIconLetter(p, QStringLiteral("К"), false, true, false, QRect(0, 0, 16, 16)); }));
    });
    t.insert(QStringLiteral("TBtn_TextUnderline"), [] {
        return QIcon(builderIconDraw(
            [](QPainter &p) { builderIconLetter(p, QStringLiteral("Ч"), false, false, true, QRect(0, 0, 16, 16)); }));
    });
    t.insert(QStringLiteral("TBtn_TextColor"), [] {
        return QIcon(builderIconDraw([](QPainter &p) {
            builderIconLetter(p, QStringLiteral("A"), true, false, false);
            // The colour bar fills rows 13 to 15, under the letter in the default 13-pixel box.
            p.fillRect(2, 13, 12, 3, QColor(210, 30, 30));
        }));
    });
    t.insert(QStringLiteral("TBtn_TextBkColor"), [] {
        return QIcon(builderIconDraw([](QPainter &p) {
            // The yellow background is painted first and the letter on top of it.
            p.fillRect(1, 1, 14, 14, QColor(255, 230, 80));
            builderIconLetter(p, QStringLiteral("A"), true, false, false, QRect(0, 0, 16, 16));
        }));
    });
    t.insert(QStringLiteral("TBtn_TextTransparent"), [] {
        return QIcon(builderIconDraw([](QPainter &p) {
            builderIconChecks(p, QRect(1, 1, 14, 14));
            builderIconLetter(p, QStringLiteral("A"), true, false, false, QRect(0, 0, 16, 16));
        }));
    });
    t.insert(QStringLiteral("TBtn_TextAutoSize"), [] {
        return QIcon(builderIconDraw([](QPainter &p) {
            // The letter is shrunk to the inner 12-pixel box so the corner arrows do not overlap
            // it.
            builderIconLetter(p, QStringLiteral("A"), true, false, false, QRect(2, 2, 12, 12));
            builderIconCornerArrows(p, QRect(0, 0, 16, 16));
        }));
    });
    t.insert(QStringLiteral("Tool_TxtAlignLeft"), [] { return builderIconAlign(Qt::AlignLeft); });
    t.insert(QStringLiteral("Tool_TxtAlignCenter"), [] { return builderIconAlign(Qt::AlignHCenter); });
    t.insert(QStringLiteral("Tool_TxtAlignRight"), [] { return builderIconAlign(Qt::AlignRight); });
    t.insert(QStringLiteral("Tool_TxtLayoutTop"), [] { return builderIconLayout(Qt::AlignTop); });
    t.insert(QStringLiteral("Tool_TxtLayoutCenter"), [] { return builderIconLayout(Qt::AlignVCenter); });
    t.insert(QStringLiteral("Tool_TxtLayoutBottom"), [] { return builderIconLayout(Qt::AlignBottom); });
    // Pictures: transparency, autosize and stretch.
    t.insert(QStringLiteral("TBtn_BmpTransparent"), [] {
        return QIcon(builderIconDraw([](QPainter &p) {
            // The checkerboard comes first, then the picture without sky, so the checks show above
            // the hill.
            builderIconChecks(p, QRect(1, 2, 14, 12));
            builderIconPicture(p, QRect(1, 2, 14, 12), false);
        }));
    });
    t.insert(QStringLiteral("TBtn_BmpAutoSize"), [] {
        return QIcon(builderIconDraw([](QPainter &p) {
            builderIconPicture(p, QRect(3, 4, 10, 8));
            // A dotted frame around a smaller picture.
            p.setPen(QPen(QColor(0, 0, 160), 1, Qt::DotLine));
            p.drawRect(1, 2, 13, 11);
        }));
    });
    t.insert(QStringLiteral("TBtn_BmpStretch"), [] {
        return QIcon(builderIconDraw([](QPainter &p) {
            // A small centred picture with arrows out to the icon's corners.
            builderIconPicture(p, QRect(4, 4, 8, 8));
            builderIconCornerArrows(p, QRect(0, 0, 16, 16));
        }));
    });
    return t;
}

} // namespace

QIcon builderPropertyIcon(const QString &name)
{
    // The function-local static is built once, on the first call, and C++11 makes that
    // initialisation thread-safe. Each later call still draws a new icon.
    static const QHash<QString, std::function<QIcon()>> table = builderIconTable();
    const auto draw = table.constFind(name);
    // Names missing from the table give a null QIcon.
    return draw == table.constEnd() ? QIcon() : (*draw)();
}

} // namespace duve
