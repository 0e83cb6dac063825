/*
 * Moves a child form between two states: docked as a frameless child filling a panel, or floating
 * as a framed topmost window. dockedPlace and floatPlace give, in screen coordinates, where a form
 * sits now, so a caller can float it on the same spot. floatForm passes that place through
 * insideScreen before applying it. Only the widget's parent, window flags and visibility change;
 * the widget itself is kept.
 */
#include "views/ui/docking.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace duve {

void dockForm(QWidget *w, QWidget *panel)
{
    if (!w || !panel)
        return;
    if (w->isWindow() && w->isMinimized())
        w->showNormal();
    const bool wasShown = !w->isHidden();
    // A form that is already a plain child of the panel is left as it is, so docking it again
    // changes nothing.
    if (w->parentWidget() != panel || w->isWindow()) {
        w->setParent(panel);
        w->setWindowFlags(Qt::Widget);
    }
    // indexOf < 0 means the form is not in the layout yet, so repeated docking never adds it
    // twice.
    if (QLayout *layout = panel->layout(); layout && layout->indexOf(w) < 0)
        layout->addWidget(w);
    // Reparenting hides a widget: it keeps the visibility it had.
    w->setVisible(wasShown);
}

QRect floatPlace(const QWidget *reference, const QSize &size)
{
    if (!reference)
        return QRect(QPoint(0, 0), size);
    return QRect(reference->mapToGlobal(QPoint(0, 0)), size);
}

QRect dockedPlace(const QWidget *form, const QWidget *reference, const QWidget *panel)
{
    if (!form)
        return QRect();
    // A reference that is neither the form nor inside it falls back to the form's own origin.
    if (!reference || (reference != form && !form->isAncestorOf(reference)))
        reference = form;
    // A form not docked in this panel floats from wherever it is, at its own size.
    if (!panel || form->isWindow() || form->parentWidget() != panel)
        return floatPlace(reference, form->size());
    // A hidden form keeps the size of its last showing: the panel says where it was docked.
    const QPoint offset = reference == form ? QPoint(0, 0) : reference->mapTo(form, QPoint(0, 0));
    return QRect(panel->mapToGlobal(offset), panel->size());
}

QRect insideScreen(const QRect &place)
{
    QScreen *screen = QGuiApplication::screenAt(place.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return place;
    const QRect work = screen->availableGeometry();
    QRect r = place;
    // The place is shrunk first, then pushed in from the right and bottom, and last from the left
    // and top, so the top-left corner wins. Example: in a 1920-wide area, x 1800 with width 400
    // moves to x 1520.
    if (r.width() > work.width())
        r.setWidth(work.width());
    if (r.height() > work.height())
        r.setHeight(work.height());
    if (r.right() > work.right())
        r.moveRight(work.right());
    if (r.bottom() > work.bottom())
        r.moveBottom(work.bottom());
    if (r.left() < work.left())
        r.moveLeft(work.left());
    if (r.top() < work.top())
        r.moveTop(work.top());
    return r;
}

void floatForm(QWidget *w, const QRect &place, bool shown)
{
    if (!w)
        return;
    // With no parent the widget becomes top-level; setWindowFlags then gives it the frame and
    // keeps it on top.
    w->setParent(nullptr);
    w->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                      Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    w->setGeometry(insideScreen(place));
    // Visibility is set last, because changing the parent and flags hides the widget.
    w->setVisible(shown);
    if (shown)
        w->raise();
}

} // namespace duve
