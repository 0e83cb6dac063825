// The diagram editor's copy buffer: the selected objects copied with hidden clones of their
// controls and value lists of their own, and inserted as new objects at the context menu's point.

#include "mimic/ui/frm_builder.h"

#include <QWidget>
#include <algorithm>

namespace duve {

namespace {

std::shared_ptr<CtrlValList> copyValueList(const std::shared_ptr<CtrlValList> &list)
{
    return list ? std::make_shared<CtrlValList>(*list) : nullptr;
}

} // namespace

void TSttnBuilderFrm::MN_CopyClick()
{
    try {
        if (!CopyListPT)
            CopyListPT.emplace();
        else
            ClearCopyList();
        if (!SelectedListPT || SelectedListPT->empty())
            return;
        bool first = true;
        for (const SELECTED_CONTROL &s : *SelectedListPT) {
            const EQUIP_CONTROL *o = s.object;
            auto *c = o ? qobject_cast<QWidget *>(o->ObjControl.data()) : nullptr;
            // A kind without a control of its own (the multi-part line) is not copied.
            if (!c || !hasControlKind(o->Type))
                continue;
            EQUIP_CONTROL copy = *o;
            copy.Key = 0;
            copy.ObjControl = nullptr;
            copy.clr_1 = copyValueList(o->clr_1);
            copy.clr_2 = copyValueList(o->clr_2);
            const QRect g = c->geometry();
            copy.props.X = g.x();
            copy.props.Y = g.y();
            copy.props.W = g.width();
            copy.props.H = g.height();
            if (first) {
                CopyOrigin = g.topLeft();
                first = false;
            } else {
                CopyOrigin.setX(std::min(CopyOrigin.x(), g.x()));
                CopyOrigin.setY(std::min(CopyOrigin.y(), g.y()));
            }
            // The buffer's own hidden clone: later changes of the copied object do not reach it.
            const int32_t left = BoundLeft, right = BoundRight, top = BoundTop, bottom = BoundBottom;
            if (!createControl(copy))
                continue;
            BoundLeft = left;
            BoundRight = right;
            BoundTop = top;
            BoundBottom = bottom;
            if (auto *clone = qobject_cast<QWidget *>(copy.ObjControl.data())) {
                clone->setGeometry(g);
                clone->hide();
                clone->setObjectName(QStringLiteral("CopyClone"));
            }
            CopyListPT->push_back(std::move(copy));
        }
        CopyListPT->sort([](const EQUIP_CONTROL &a, const EQUIP_CONTROL &b) { return a.ZOrder < b.ZOrder; });
    } catch (...) {
    }
}

void TSttnBuilderFrm::MN_InsertClick()
{
    try {
        if (!CopyListPT || CopyListPT->empty())
            return;
        const auto inserted = [](const EQUIP_CONTROL &b) { return b.ObjControl && hasControlKind(b.Type); };
        // All of the buffer or nothing.
        if (refuseObjects(std::count_if(CopyListPT->begin(), CopyListPT->end(), inserted), true))
            return;
        SelectControl(nullptr, 0, true);
        for (const EQUIP_CONTROL &b : *CopyListPT) {
            auto *clone = qobject_cast<QWidget *>(b.ObjControl.data());
            if (!clone || !inserted(b))
                continue;
            EQUIP_CONTROL n = b;
            n.Key = 0;
            n.ObjControl = nullptr;
            n.clr_1 = copyValueList(b.clr_1);
            n.clr_2 = copyValueList(b.clr_2);
            const QRect g = clone->geometry();
            n.props.X = g.x() - CopyOrigin.x() + PopupPoint.x();
            n.props.Y = g.y() - CopyOrigin.y() + PopupPoint.y();
            n.props.W = g.width();
            n.props.H = g.height();
            // Above every object already there; counted from 0 so that an empty diagram is not
            // restacked upside down.
            n.ZOrder = int32_t(ControlListPT.size());
            if (!createControl(n))
                continue;
            auto *c = qobject_cast<QWidget *>(n.ObjControl.data());
            const QRect at(g.x() - CopyOrigin.x() + PopupPoint.x(), g.y() - CopyOrigin.y() + PopupPoint.y(), g.width(),
                           g.height());
            c->setGeometry(at);
            // An inserted object is the operator's, bounds and all.
            n.props = withBounds(n.props, naturalRect(at));
            n.Edited = EditedAll;
            c->show();
            c->repaint();
            ControlListPT.push_back(std::move(n));
            flChanged = true;
            SelectControl(&ControlListPT.back(), 1, true);
        }
        ReorderControls();
    } catch (...) {
    }
}

void TSttnBuilderFrm::ClearCopyList()
{
    if (!CopyListPT)
        return;
    for (EQUIP_CONTROL &o : *CopyListPT)
        delete o.ObjControl.data();
    CopyListPT->clear();
}

} // namespace duve
