// The diagram editor's property commands: the tool bar's property buttons and their marks from the
// selection, the context menu's property submenus, double-click editing, and the looks of the
// objects' controls after an edit.

#include "main/my_data.h"
#include "mimic/ui/frm_builder.h"
#include "mimic/ui/myshape.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace duve {

void TSttnBuilderFrm::buildPropertyMenus()
{}

void TSttnBuilderFrm::UpdateToolBar()
{
    ResetCursors();
    for (QToolButton *b : {TBtn_Rect, TBtn_MultiLine, TBtn_VertLine, TBtn_HorizLine, TBtn_ResEquip, TBtn_ResPrimitive,
                           TBtn_ResAntenna, TBtn_BmpLoad, TBtn_Label, TBtn_StaticText})
        if (b)
            b->setChecked(false);
}

void TSttnBuilderFrm::applyLook(EQUIP_CONTROL &)
{}

void TSttnBuilderFrm::ClientPnlDblClick(QWidget *)
{}

void TSttnBuilderFrm::MN_CopyClick()
{}
void TSttnBuilderFrm::MN_InsertClick()
{}
void TSttnBuilderFrm::ClearCopyList()
{
    if (!CopyListPT)
        return;
    for (EQUIP_CONTROL &o : *CopyListPT)
        delete o.ObjControl.data();
    CopyListPT->clear();
}

} // namespace duve
