#pragma once

#include "platform/heaproom.h"

#include <QPointer>
#include <QtGlobal>

class QWidget;

namespace duve {

// A top-level window whose buffer is made present just before its first paint, in the turn that
// paints it: Qt makes the buffer at that paint, and the window's first expose wrote into every page
// of it by faults. Nothing else changes: Qt still sizes the buffer and paints the whole window.
void warmWindowBufferOnFirstExpose(QWidget *topLevel);

// A top-level window's buffer written once before the window is first shown, a part a call: fresh
// memory costs most at its first write (here several ms a MB), and the window's first paint then
// writes into memory already written. Its contents do not matter: the first paint still paints the
// whole window. Nothing is done for a window already shown.
class WindowBufferPrewarm
{
public:
    WindowBufferPrewarm(QWidget *topLevel, int parts);
    // Writes the next part; true once every part is written or there is nothing to write.
    bool step();

private:
    QPointer<QWidget> m_widget;
    int m_parts = 1;
    int m_next = 0;
};

} // namespace duve
