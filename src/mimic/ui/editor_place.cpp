/*
 * Moves a new window so it is centred over the first visible main window other than itself (or
 * over the free area of its own screen), then pulls it back inside that screen's free area.
 */
#include "mimic/ui/editor_place.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace duve {

void placeNewEditor(QWidget *editor)
{
    if (!editor)
        return;
    QWidget *host = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != editor && w->isVisible() && qobject_cast<QMainWindow *>(w)) {
            host = w;
            break;
        }
    QScreen *screen = host ? host->screen() : editor->screen();
    const QRect free = screen ? screen->availableGeometry() : QRect();
    const QRect over = host ? host->frameGeometry() : free;
    // With no main window and no screen, both rects are empty and the window stays where it is.
    if (!over.isValid())
        return;
    QRect r(QPoint(0, 0), editor->frameGeometry().size());
    r.moveCenter(over.center());
    if (free.isValid()) {
        // right() is left+width-1, hence the +1: on a 1920-wide area with an 800-wide window, a
        // left edge of 1500 becomes 1120.
        r.moveLeft(std::max(free.left(), std::min(r.left(), free.right() - r.width() + 1)));
        r.moveTop(std::max(free.top(), std::min(r.top(), free.bottom() - r.height() + 1)));
    }
    editor->move(r.topLeft());
}

} // namespace duve
