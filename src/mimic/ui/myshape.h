#pragma once
// The diagram's shape controls: TMyShape draws rectangles, squares, their rounded forms, circles and
// ellipses with an optional 3-D bevel; TMyChannel draws a line between two other controls. They are
// plain widgets made at run time (no design-time registration: the windows are built in code).

#include "mimic/diagram.h"

#include <QBrush>
#include <QPixmap>
#include <QPen>
#include <QPointer>
#include <QPolygon>
#include <QRect>
#include <QWidget>

namespace duve {

enum class ShapeForm { Rectangle, Square, RoundRect, RoundSquare, Ellipse, Circle };

// Where a shape of the form is drawn in a control of w x h with the pen width: the outline's
// rectangle (end points exclusive, as the platform's drawing takes them) and the corner ellipse.
struct ShapeGeometry
{
    QRect outline;
    int corner = 0; // width and height of the corner ellipse, 0 for sharp corners
    bool ellipse = false;
};
ShapeGeometry shapeGeometry(ShapeForm form, int w, int h, int penWidth);
// The bevel's two polygons (upper-left, lower-right) of a w x h control.
QPolygon bevelHighlight(int w, int h, int penWidth, int bevel);
QPolygon bevelShadow(int w, int h, int penWidth, int bevel);
// The shape form of a diagram kind.
ShapeForm shapeFormOf(int32_t kind);

class TMyShape : public QWidget
{
public:
    explicit TMyShape(QWidget *owner = nullptr);
    // A diagram object's shape, placed and shown by its maker at once: it is neither parked off
    // the panel nor hidden first.
    enum ShownTag { Shown };
    TMyShape(QWidget *owner, ShownTag);

    ShapeForm shape() const { return m_shape; }
    void setShape(ShapeForm form);
    QPen pen() const { return m_pen; }
    void setPen(const QPen &pen);
    QBrush brush() const { return m_brush; }
    void setBrush(const QBrush &brush);

    bool fl3d() const { return m_fl3d; }
    void Setfl3d(bool on);
    int wd3d() const { return m_wd3d; }
    // Kept within 1 to 5.
    void Setwd3d(int width);
    void GetColors();
    QColor highlightColor() const { return m_highlight; }
    QColor shadowColor() const { return m_shadow; }
    // The diagram's own fill colour of the object, the one the live view returns to.
    uint32_t baseColour() const { return m_baseColour; }
    void setBaseColour(uint32_t value) { m_baseColour = value; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    ShapeForm m_shape = ShapeForm::Rectangle;
    QPen m_pen;
    QBrush m_brush;
    bool m_fl3d = false;
    int m_wd3d = 1;
    QColor m_lastBrush;
    QColor m_highlight;
    QColor m_shadow;
    uint32_t m_baseColour = 0;
};

// The diagram's texts and pictures. An object draws itself: its text (plain, never markup) with
// the alignment and word wrap it was given, a one-pixel box in the text colour when framed, or its
// picture (a picture file is shared by every object that shows it, never copied per object). Its
// text and background colours and its font are the widget's own. A filled object paints its
// background itself: an object the toolkit fills counts as opaque, and the toolkit then unites the
// bounds of all opaque objects before it paints the panel; with thousands of objects that union
// cost more than making them. Texts and pictures lay out as the toolkit's label does, so an object
// sized to its contents keeps the size a label gave it.
class TDiagramLabel : public QWidget
{
    Q_OBJECT
public:
    explicit TDiagramLabel(QWidget *owner = nullptr);

    QString text() const { return m_text; }
    // Shows the text in place of a picture.
    void setText(const QString &text);
    QPixmap pixmap() const { return m_pixmap; }
    // Shows the picture in place of a text.
    void setPixmap(const QPixmap &pixmap);
    bool hasScaledContents() const { return m_scaled; }
    // The picture fills the object.
    void setScaledContents(bool on);
    Qt::Alignment alignment() const { return m_align; }
    void setAlignment(Qt::Alignment align);
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);
    bool framed() const { return m_framed; }
    // A one-pixel box in the text colour round the text.
    void setFramed(bool on);
    bool filled() const { return m_filled; }
    void setFilled(bool on);
    // The number of the program's own picture the object shows (0 where the file named none).
    int pictureNumber() const { return m_pictureNumber; }
    void setPictureNumber(int number) { m_pictureNumber = number; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    int frameWidth() const { return m_framed ? 1 : 0; }
    QRect textRect() const;

    QString m_text;
    QPixmap m_pixmap;
    mutable QPixmap m_scaledPixmap;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
    int m_pictureNumber = 0;
    // Shows a text: set by a text that changed what it had, as with the toolkit's label (an object
    // only ever given an empty text sizes as one average character, as such a label did).
    bool m_isText = false;
    bool m_scaled = false;
    bool m_wordWrap = false;
    bool m_framed = false;
    bool m_filled = false;
};

// Whether an object's control paints its background, whatever kind of control it is.
bool objectFilled(const QWidget *control);
void setObjectFilled(QWidget *control, bool on);

class TMyChannel : public QWidget
{
public:
    explicit TMyChannel(QWidget *owner = nullptr);
    void SetFirstObject(QWidget *control);
    void SetSecndObject(QWidget *control);
    QPen pen() const { return m_pen; }
    void setPen(const QPen &pen);
    int X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void layoutLine(QWidget *justSet);
    QPointer<QWidget> m_first;
    QPointer<QWidget> m_second;
    QPen m_pen;
    int m_mode = 0;
};

} // namespace duve
