#include "mimic/ui/myshape.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

namespace duve {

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

QPolygon bevelHighlight(int W, int H, int w, int b)
{
    return QPolygon({QPoint(w, H - w - 1), QPoint(w, w), QPoint(W - w - 1, w), QPoint(W - w - b, b + w - 1),
                     QPoint(b + w - 1, b + w - 1), QPoint(b + w - 1, H - w - b), QPoint(w, H - w - 1)});
}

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
        return ShapeForm::Rectangle;
    }
}

void TDiagramLabel::setFilled(bool on)
{
    if (m_filled == on)
        return;
    m_filled = on;
    update();
}

void TDiagramLabel::paintEvent(QPaintEvent *e)
{
    if (m_filled) {
        QPainter p(this);
        p.fillRect(rect(), palette().brush(backgroundRole()));
    }
    QLabel::paintEvent(e);
}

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

TMyShape::TMyShape(QWidget *owner) : TMyShape(owner, Shown)
{
    setGeometry(-50, -50, 40, 40);
    hide();
}

TMyShape::TMyShape(QWidget *owner, ShownTag) : QWidget(owner)
{
    m_pen = QPen(Qt::black, 1, Qt::SolidLine);
    m_brush = QBrush(palette().color(QPalette::Button), Qt::SolidPattern);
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
    m_wd3d = width > 5 ? 5 : (width <= 0 ? 1 : width);
    repaint();
}

void TMyShape::GetColors()
{
    m_lastBrush = m_brush.color();
    const BevelColors c = duve::GetColors(m_lastBrush.rgb());
    m_highlight = QColor::fromRgb(c.highlight);
    m_shadow = QColor::fromRgb(c.shadow);
}

void TMyShape::paintEvent(QPaintEvent *)
{
    if (m_brush.color() != m_lastBrush)
        GetColors();
    QPainter p(this);
    p.setPen(m_pen.width() > 0 && m_pen.style() != Qt::NoPen ? m_pen : QPen(Qt::NoPen));
    p.setBrush(m_brush);
    const ShapeGeometry g = shapeGeometry(m_shape, width(), height(), m_pen.width());
    if (g.ellipse)
        p.drawEllipse(g.outline);
    else if (g.corner > 0)
        p.drawRoundedRect(g.outline, g.corner / 2.0, g.corner / 2.0);
    else
        p.drawRect(g.outline);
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
    if (parentWidget())
        parentWidget()->update(geometry());
    setGeometry(left, top, std::max(width, 2 * p), std::max(height, 2 * p));
    if (justSet)
        justSet->raise();
    if (isVisible())
        update();
}

void TMyChannel::paintEvent(QPaintEvent *)
{
    if (!m_first || !m_second)
        return;
    QPainter p(this);
    p.setPen(m_pen);
    p.drawLine(X1, Y1, X2, Y2);
}

} // namespace duve
