#pragma once
// Child windows docked into a panel of the main window or floating on top of it. Every window
// kind goes through this one pair: the main window's docking switch, the tree's window openers
// and the alarm window's own dock button.

#include <QRect>

class QWidget;

namespace duve {

// Docked: restored when minimised, no frame, a child of the panel filling it. Its visibility is
// left to the caller.
void dockForm(QWidget *w, QWidget *panel);

// The place a window floats to: the screen position of its reference point (the origin of the
// window's or an inner control's client area) with the given size.
QRect floatPlace(const QWidget *reference, const QSize &size);

// The place of a form docked in a panel, shown or hidden: a docked form fills its panel, so its
// size is the panel's and its reference point lies at the panel's origin plus the reference's
// offset in the form. A form elsewhere keeps its own size and position.
QRect dockedPlace(const QWidget *form, const QWidget *reference, const QWidget *panel);

// Floating: a framed top-level window with its system menu, minimise and maximise, topmost, at
// the place (kept inside the available screen), then shown or hidden.
void floatForm(QWidget *w, const QRect &place, bool shown);

// A place moved, and shrunk when it must, into the screen's available area.
QRect insideScreen(const QRect &place);

} // namespace duve
