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
            // The buffer keeps the object as a save would write it now, at the diagram's natural
            // size, and so does CopyOrigin: an insertion shows it at whatever scale is shown then.
            const QRect stored = storedBounds(*o);
            copy.props = withBounds(copy.props, stored);
            if (first) {
                CopyOrigin = stored.topLeft();
                first = false;
            } else {
                CopyOrigin.setX(std::min(CopyOrigin.x(), stored.x()));
                CopyOrigin.setY(std::min(CopyOrigin.y(), stored.y()));
            }
            // The buffer's own hidden clone: later changes of the copied object do not reach it.
            const int32_t left = BoundLeft, right = BoundRight, top = BoundTop, bottom = BoundBottom;
            if (!createControl(copy))
                continue;
            copy.props = withBounds(copy.props, stored);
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
        // All of the buffer or nothing: the objects inserted are those a save writes.
        if (refuseObjects(writtenSections(*CopyListPT), true))
            return;
        SelectControl(nullptr, 0, true);
        const double k = m_shownScale;
        for (const EQUIP_CONTROL &b : *CopyListPT) {
            if (!writesSection(b))
                continue;
            EQUIP_CONTROL n = b;
            n.Key = 0;
            n.ObjControl = nullptr;
            n.clr_1 = copyValueList(b.clr_1);
            n.clr_2 = copyValueList(b.clr_2);
            // The group keeps its placement at the scale shown; each object its stored size.
            const QPoint at(qRound((b.props.X - CopyOrigin.x()) * k) + PopupPoint.x(),
                            qRound((b.props.Y - CopyOrigin.y()) * k) + PopupPoint.y());
            // Above every object already there; counted from 0 so that an empty diagram is not
            // restacked upside down.
            n.ZOrder = int32_t(ControlListPT.size());
            if (!makeNewObject(n, at, true))
                continue;
            auto *c = qobject_cast<QWidget *>(n.ObjControl.data());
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
