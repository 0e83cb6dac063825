/*
 * Paints the diagram's objects: a label that shows either text or a picture, shapes with an
 * optional bevel, and a line joining two other widgets. Free functions compute the shape outlines,
 * the bevel polygons and the form for a numeric kind; TMyShape's painting uses them. TDiagramLabel
 * setters return when nothing changes, otherwise they reschedule layout and painting. Text and
 * picture replace each other, and each clears the cached scaled picture. TMyChannel moves and
 * resizes itself each time one of its two ends is set, and draws one straight line between points
 * it stores.
 */
#include "mimic/ui/myshape.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>
#include <algorithm>

namespace duve {

// Insets the outline by half the pen, and by one more on the far sides for an odd pen. For
// example, a 40x30 rectangle with a 3-pixel pen gives half 1 and odd 1, so right 39 and bottom 29,
// and an outline from (1,1) to (38,28). Square forms use the shorter side from the top-left
// corner. Rounded forms get a corner of a fifth of that side.
ShapeGeometry shapeGeometry(ShapeForm form, int w, int h, int penWidth)
{
    const int half = penWidth / 2;
    const int odd = (penWidth > 0 && penWidth % 2 == 1) ? 1 : 0;
    const int m = std::min(w, h);
    ShapeGeometry g;
    const bool square = form == ShapeForm::Square || form == ShapeForm::RoundSquare || form == ShapeForm::Circle;
    const int right = square ? m - half - odd + 1 : w - half - odd + 1;
    const int bottom = square ? m - half - odd + 1 : h - half - odd + 1;
    g.outline = QRect(QPoint(half, half), QPoint(right - 1, bottom - 1));
    if (form == ShapeForm::RoundRect || form == ShapeForm::RoundSquare)
        g.corner = m / 5;
    g.ellipse = form == ShapeForm::Ellipse || form == ShapeForm::Circle;
    return g;
}

// Closed polygon, with first and last points equal, for the top-left bevel band: b thick, inset by
// the pen width w.
QPolygon bevelHighlight(int W, int H, int w, int b)
{
    return QPolygon({QPoint(w, H - w - 1), QPoint(w, w), QPoint(W - w - 1, w), QPoint(W - w - b, b + w - 1),
                     QPoint(b + w - 1, b + w - 1), QPoint(b + w - 1, H - w - b), QPoint(w, H - w - 1)});
}

// The matching bottom-right band, sharing the two corner points with the highlight so the bands
// meet.
QPolygon bevelShadow(int W, int H, int w, int b)
{
    return QPolygon({QPoint(w, H - w - 1), QPoint(W - w - 1, H - w - 1), QPoint(W - w - 1, w),
                     QPoint(W - w - b, b + w - 1), QPoint(W - w - b, H - w - b), QPoint(b + w - 1, H - w - b),
                     QPoint(w, H - w - 1)});
}

ShapeForm shapeFormOf(int32_t kind)
{
    switch (kind) {
    case KindRoundRect:
        return ShapeForm::RoundRect;
    case KindSquare:
        return ShapeForm::Square;
    case KindRoundSquare:
        return ShapeForm::RoundSquare;
    case KindCircle:
        return ShapeForm::Circle;
    case KindEllipse:
        return ShapeForm::Ellipse;
    default:
        // KindRect and any unknown kind draw as a plain rectangle.
        return ShapeForm::Rectangle;
    }
}

TDiagramLabel::TDiagramLabel(QWidget *owner) : QWidget(owner) {}

void TDiagramLabel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Set even for an empty text, so sizeHint measures text rather than one average character.
    m_isText = true;
    m_pixmap = QPixmap();
    m_scaledPixmap = QPixmap();
    updateGeometry();
    update();
    // A screen reader hears a shown object's new value, as it heard a label's; an object still
    // being made is announced when it shows.
    if (isVisible() && accessibleName().isEmpty()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void TDiagramLabel::setPixmap(const QPixmap &pixmap)
{
    // Pictures are compared by cache key, so setting the same pixmap again does nothing.
    if (!m_pixmap.isNull() && m_pixmap.cacheKey() == pixmap.cacheKey())
        return;
    m_text.clear();
    m_isText = false;
    m_pixmap = pixmap;
    m_scaledPixmap = QPixmap();
    updateGeometry();
    update();
}

void TDiagramLabel::setScaledContents(bool on)
{
    if (m_scaled == on)
        return;
    m_scaled = on;
    // Turning scaling off drops the cache; turning it on builds the cache lazily in paintEvent.
    if (!on)
        m_scaledPixmap = QPixmap();
    update();
}

void TDiagramLabel::setAlignment(Qt::Alignment align)
{
    // Only the horizontal and vertical alignment bits are kept.
    align &= Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask;
    if (m_align == align)
        return;
    m_align = align;
    updateGeometry();
    update();
}

void TDiagramLabel::setWordWrap(bool on)
{
    if (m_wordWrap == on)
        return;
    m_wordWrap = on;
    updateGeometry();
    update();
}

void TDiagramLabel::setFramed(bool on)
{
    if (m_framed == on)
        return;
    m_framed = on;
    updateGeometry();
    update();
}

void TDiagramLabel::setFilled(bool on)
{
    if (m_filled == on)
        return;
    m_filled = on;
    update();
}

// Where the text is laid out: inside the frame, and a framed text keeps half an "x" off the
// frame on the sides it is aligned to.
QRect TDiagramLabel::textRect() const
{
    const int f = frameWidth();
    QRect r = rect().adjusted(f, f, -f, -f);
    if (m_framed) {
        const int m = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
        const Qt::Alignment align = QStyle::visualAlignment(
            m_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, m_align);
        if (m > 0) {
            if (align & Qt::AlignLeft)
                r.setLeft(r.left() + m);
            if (align & Qt::AlignRight)
                r.setRight(r.right() - m);
            if (align & Qt::AlignTop)
                r.setTop(r.top() + m);
            if (align & Qt::AlignBottom)
                r.setBottom(r.bottom() - m);
        }
    }
    return r;
}

// The preferred size is the content plus the frame on both sides, never below the minimum size. A
// framed text adds one whole "x" width across, and one down, on the sides it is aligned to.
QSize TDiagramLabel::sizeHint() const
{
    const int f = 2 * frameWidth();
    QRect br;
    int hextra = 0;
    int vextra = 0;
    const QFontMetrics fm = fontMetrics();
    if (!m_pixmap.isNull()) {
        br = QRect(QPoint(0, 0), m_pixmap.deviceIndependentSize().toSize());
    } else if (!m_isText) {
        // Never given a text: one average character.
        br = QRect(0, 0, fm.averageCharWidth(), fm.lineSpacing());
    } else {
        const Qt::Alignment align = QStyle::visualAlignment(
            m_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, m_align);
        if (m_framed) {
            const int m = fm.horizontalAdvance(QLatin1Char('x'));
            if (m > 0) {
                if (align & (Qt::AlignLeft | Qt::AlignRight))
                    hextra += m;
                if (align & (Qt::AlignTop | Qt::AlignBottom))
                    vextra += m;
            }
        }
        // Centring left out: only the size counts.
        int flags = int(align & ~(Qt::AlignVCenter | Qt::AlignHCenter));
        if (m_wordWrap)
            flags |= Qt::TextWordWrap;
        // A wrapped text starts at 80 average characters, or the maximum width if smaller; 2000
        // stands for unbounded. A short result is retried narrower: at half width under four
        // lines, then at a quarter under two, so short texts form a block.
        int w = m_wordWrap ? std::min(fm.averageCharWidth() * 80, maximumSize().width()) : 2000;
        w -= hextra + f;
        br = fm.boundingRect(0, 0, w, 2000, flags, m_text);
        if (m_wordWrap && br.height() < 4 * fm.lineSpacing() && br.width() > w / 2)
            br = fm.boundingRect(0, 0, w / 2, 2000, flags, m_text);
        if (m_wordWrap && br.height() < 2 * fm.lineSpacing() && br.width() > w / 4)
            br = fm.boundingRect(0, 0, w / 4, 2000, flags, m_text);
    }
    return QSize(br.width() + hextra + f, br.height() + vextra + f).expandedTo(minimumSize());
}

void TDiagramLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The fill comes first, then a one-pixel frame in the text colour, then the content over both.
    if (m_filled)
        p.fillRect(rect(), palette().brush(backgroundRole()));
    if (m_framed)
        qDrawPlainRect(&p, rect(), palette().color(foregroundRole()), 1);
    QStyle *s = style();
    if (m_pixmap.isNull()) {
        if (!m_isText || m_text.isEmpty())
            return;
        const bool rtl = m_text.isRightToLeft();
        int flags = int(QStyle::visualAlignment(rtl ? Qt::RightToLeft : Qt::LeftToRight, m_align)) |
                    (rtl ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
        if (m_wordWrap)
            flags |= Qt::TextWordWrap;
        s->drawItemText(&p, textRect(), flags, palette(), isEnabled(), m_text, foregroundRole());
        return;
    }
    const int f = frameWidth();
    const QRect cr = rect().adjusted(f, f, -f, -f);
    QPixmap pix = m_pixmap;
    if (m_scaled) {
        const qreal dpr = devicePixelRatio();
        const QSize size = cr.size() * dpr;
        // The cache is made at device pixels and rebuilt only when that size changes, ignoring the
        // aspect ratio.
        if (m_scaledPixmap.isNull() || m_scaledPixmap.size() != size) {
            m_scaledPixmap = m_pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_scaledPixmap.setDevicePixelRatio(dpr);
        }
        pix = m_scaledPixmap;
    }
    // A disabled label shows the style's disabled version of the picture.
    if (!isEnabled()) {
        QStyleOption opt;
        opt.initFrom(this);
        pix = s->generatedIconPixmap(QIcon::Disabled, pix, &opt);
    }
    s->drawItemPixmap(&p, cr, int(QStyle::visualAlignment(layoutDirection(), m_align)), pix);
}

// Labels report their own fill flag and other widgets report autoFillBackground. Null gives false.
bool objectFilled(const QWidget *control)
{
    if (const auto *label = dynamic_cast<const TDiagramLabel *>(control))
        return label->filled();
    return control && control->autoFillBackground();
}

void setObjectFilled(QWidget *control, bool on)
{
    if (auto *label = dynamic_cast<TDiagramLabel *>(control))
        label->setFilled(on);
    else if (control)
        control->setAutoFillBackground(on);
}

// Starts hidden outside its parent at (-50,-50), 40x40. The tagged constructor leaves placing and
// showing to its caller.
TMyShape::TMyShape(QWidget *owner) : TMyShape(owner, Shown)
{
    setGeometry(-50, -50, 40, 40);
    hide();
}

TMyShape::TMyShape(QWidget *owner, ShownTag) : QWidget(owner)
{
    m_pen = QPen(Qt::black, 1, Qt::SolidLine);
    m_brush = QBrush(palette().color(QPalette::Button), Qt::SolidPattern);
    // A translucent background lets the parent show around the drawn form.
    setAttribute(Qt::WA_TranslucentBackground);
    GetColors();
}

void TMyShape::setShape(ShapeForm form)
{
    m_shape = form;
    update();
}

void TMyShape::setPen(const QPen &pen)
{
    m_pen = pen;
    update();
}

void TMyShape::setBrush(const QBrush &brush)
{
    m_brush = brush;
    update();
}

void TMyShape::Setfl3d(bool on)
{
    m_fl3d = on;
    repaint();
}

void TMyShape::Setwd3d(int width)
{
    // Clamped to 1..5: 0 gives 1 and 9 gives 5.
    m_wd3d = width > 5 ? 5 : (width <= 0 ? 1 : width);
    repaint();
}

// Caches the brush colour together with the bevel colours derived from its RGB value.
void TMyShape::GetColors()
{
    m_lastBrush = m_brush.color();
    const BevelColors c = duve::GetColors(m_lastBrush.rgb());
    m_highlight = QColor::fromRgb(c.highlight);
    m_shadow = QColor::fromRgb(c.shadow);
}

void TMyShape::paintEvent(QPaintEvent *)
{
    // setBrush does not derive colours, so they are derived again here when the brush colour has
    // changed since the last time.
    if (m_brush.color() != m_lastBrush)
        GetColors();
    QPainter p(this);
    // A pen of width 0 or with NoPen draws no outline.
    p.setPen(m_pen.width() > 0 && m_pen.style() != Qt::NoPen ? m_pen : QPen(Qt::NoPen));
    p.setBrush(m_brush);
    const ShapeGeometry g = shapeGeometry(m_shape, width(), height(), m_pen.width());
    if (g.ellipse)
        p.drawEllipse(g.outline);
    else if (g.corner > 0)
        p.drawRoundedRect(g.outline, g.corner / 2.0, g.corner / 2.0);
    else
        p.drawRect(g.outline);
    // The bevel uses the whole widget size, not the square outline of square forms, and is drawn
    // over the shape.
    if (m_fl3d) {
        const int w = m_pen.width();
        p.setPen(QPen(m_highlight, 1));
        p.setBrush(m_highlight);
        p.drawPolygon(bevelHighlight(width(), height(), w, m_wd3d));
        p.setPen(QPen(m_shadow, 1));
        p.setBrush(m_shadow);
        p.drawPolygon(bevelShadow(width(), height(), w, m_wd3d));
    }
}

TMyChannel::TMyChannel(QWidget *owner) : QWidget(owner)
{
    m_pen = QPen(Qt::black, 3);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TMyChannel::setPen(const QPen &pen)
{
    m_pen = pen;
    update();
}

void TMyChannel::SetFirstObject(QWidget *control)
{
    m_first = control;
    layoutLine(control);
}

void TMyChannel::SetSecndObject(QWidget *control)
{
    m_second = control;
    layoutLine(control);
}

// Places the line from the first end's right and bottom edges towards the second end. For example,
// with a = (0,0,20,10) and z = (50,30,20,10): rA = 20 and cZ = 60, so left 20, width 50, X1 1, X2
// 49; bA = 10 and bZ = 40, so top 10, height 30, Y1 1, Y2 29. Nothing is done until both ends are
// set.
void TMyChannel::layoutLine(QWidget *justSet)
{
    if (!m_first || !m_second)
        return;
    const QRect a = m_first->geometry();
    const QRect z = m_second->geometry();
    const int p = m_pen.width();
    int left, width, top, height;
    const int rA = a.left() + a.width();
    const int cZ = z.left() + z.width() / 2;
    if (cZ < rA) {
        left = cZ;
        width = (a.left() - z.left()) + a.width() / 2 - z.width() / 2;
        X1 = width - 1;
        X2 = 1;
    } else if (cZ == rA) {
        left = rA - p;
        width = p + z.left() + z.width() - left;
        X1 = p;
        X2 = p;
    } else {
        left = rA;
        width = z.left() + z.width() - rA;
        X1 = 1;
        X2 = width - 1;
    }
    const int bA = a.top() + a.height();
    const int bZ = z.top() + z.height();
    if (bZ < bA) {
        top = bZ;
        height = bA - bZ;
        Y1 = height - 1;
        Y2 = 1;
        m_mode = 1;
    } else if (bZ == bA) {
        top = bA - p;
        height = p + z.top() + z.height() - top;
        Y1 = p;
        Y2 = p;
        m_mode = 2;
    } else {
        top = bA;
        height = bZ - bA;
        Y1 = 1;
        Y2 = height - 1;
        m_mode = 2;
    }
    // The parent repaints the old area before the move, so no trace of the old line remains under
    // the translucent widget.
    if (parentWidget())
        parentWidget()->update(geometry());
    // Each side is at least twice the pen width, so equal edges still give a widget.
    setGeometry(left, top, std::max(width, 2 * p), std::max(height, 2 * p));
    // The end just set is raised so it draws above the line.
    if (justSet)
        justSet->raise();
    if (isVisible())
        update();
}

void TMyChannel::paintEvent(QPaintEvent *)
{
    // Nothing is drawn until both ends are set.
    if (!m_first || !m_second)
        return;
    QPainter p(this);
    p.setPen(m_pen);
    p.drawLine(X1, Y1, X2, Y2);
}

} // namespace duve
