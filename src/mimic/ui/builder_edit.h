#pragma once
// The diagram editor's selection records: one entry per selected object with the object's handles.

#include "mimic/diagram.h"

#include <QPointer>
#include <list>
#include <vector>

namespace duve {

class TMyShape;

struct SELECTED_CONTROL
{
    // An entry of the window's ControlListPT (a std::list: the address stays while the entry lives;
    // the entry leaves the selection before it is erased).
    EQUIP_CONTROL *object = nullptr;
    int32_t grabDX = 0;
    int32_t grabDY = 0;
    // The eight handles, owned by the entry (freed with it); empty for an object without handles.
    std::vector<QPointer<TMyShape>> handles;
};
using SelectedList = std::list<SELECTED_CONTROL>;

// Object kinds that get handles when selected.
bool builderHasHandles(int32_t kind);
// Handle k's bounds around a control's bounds.
QRect builderHandleRect(const QRect &control, int k);
// Whether handle k stays hidden on a line of that kind (1 and 5 on a horizontal line, 3 and 7 on a
// vertical one).
bool builderHandleHidden(int32_t kind, int k);

// One row of the handle-drag table: the bounds a control of bounds r gets with the pointer at p
// while handle mode (10 + k) is dragged; mode changes to the mirror handle when p crosses the
// opposite edge.
QRect builderResizeStep(const QRect &r, const QPoint &p, int &mode);

} // namespace duve
