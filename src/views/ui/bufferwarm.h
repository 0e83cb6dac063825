#pragma once

#include <QtGlobal>

class QWidget;

namespace duve {

// Makes the memory pages of a fresh buffer present in one call, so that the first paint into it is
// not interrupted once per page (a window's buffer is several MB; a page fault each costs far more
// than having them all made at once). Only a hint: the contents are not touched, failures ignored.
void warmBuffer(const void *data, qsizetype bytes);

// A top-level window whose buffer is made present just before its first paint, in the turn that
// paints it: Qt makes the buffer at that paint, and the window's first expose wrote into every page
// of it by faults. Nothing else changes: Qt still sizes the buffer and paints the whole window.
void warmWindowBufferOnFirstExpose(QWidget *topLevel);

} // namespace duve
