// The live station diagrams in the main window: the status messages that reach them, the tree,
// alarm and status-bar services their pointer and menu use, and the state requests' path.

#include "alarms/alarmmonitor.h"
#include "alarms/ui/alarm.h"
#include "app/main_frm.h"
#include "app/statusbar.h"
#include "control/controlreplies.h"
#include "control/ui/param_frm.h"
#include "main/my_data.h"
#include "main/names.h"
#include "mimic/ui/frm_builder.h"
#include "model/ui/tree.h"
#include "telemetry/tmidata.h"

#include <QAction>
#include <QToolBar>

namespace duve {

namespace {

TSttnBuilderFrm *liveWindowOf(QObject *w)
{
    // Null for a null window, or for one that is not a station builder window.
    return dynamic_cast<TSttnBuilderFrm *>(w);
}

} // namespace

void TMainFrm::connectLiveDiagrams()
{
    // Fills the shared MimicState with the alarm data and queue it reads, and with callbacks into
    // the status bar, settings and tree.
    MimicState &m = *mimic;
    m.alarms = &AlarmData;
    m.queue = queueLink();
    m.showMsgName = [this](const QString &text) { StatusPnl->showMsgName(text); };
    m.setMnemonicScale = [this](bool on) { shell.settings.MainWin.MnemonicScale = on; };

    MimicLiveHooks &h = m.live;
    h.hasTreeNode = [this](const EquipObject &e) { return TreeFrm && TreeFrm->treeModel().nodeOf(&e) >= 0; };
    h.treeSelected = [this](const EquipObject &e) {
        if (!TreeFrm)
            return false;
        NetworkTreeModel &tree = TreeFrm->treeModel();
        const int node = tree.nodeOf(&e);
        // False when the object has no node. Otherwise true only if its node is the current one.
        return node >= 0 && TreeFrm->NetworkTree->currentIndex() == tree.indexOf(node);
    };
    h.selectInTree = [this](const EquipObject &e) {
        if (!TreeFrm)
            return;
        NetworkTreeModel &tree = TreeFrm->treeModel();
        const int node = tree.nodeOf(&e);
        if (node >= 0)
            TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(node));
    };
    h.treeChange = [this] {
        if (TreeFrm)
            TreeFrm->NetworkTreeChange(TreeFrm->NetworkTree->currentIndex());
    };
    // The station's telemetry-chart node (its last child, image 49) and in it the type's (image 86).
    h.chartNodeIndex = [this](const EquipObject &e) {
        if (!TreeFrm)
            return 0;
        const ObjectTypePtr type = e.myType.lock();
        const EquipObjectPtr station = e.sttnPT.lock();
        // Zero is the not-found answer here. It is returned when the type has no parameters, when
        // the station is gone, or when the station node has no children.
        if (!type || !type->Params || type->Params->empty() || !station)
            return 0;
        NetworkTreeModel &tree = TreeFrm->treeModel();
        const int sttn = tree.nodeOf(station.get());
        if (sttn < 0 || tree.childrenOf(sttn).empty())
            return 0;
        // Only the station's last child is tried as the chart node. If its image differs, no other
        // child is searched.
        const int charts = tree.childrenOf(sttn).back();
        const NetNode *node = tree.node(charts);
        if (!node || node->image != 49)
            return 0;
        // Returns the first child with image 86 whose object has the same TypeEQ.
        for (int child : tree.childrenOf(charts)) {
            const NetNode *c = tree.node(child);
            const EquipObjectPtr o = c ? c->object.lock() : nullptr;
            if (c && c->image == 86 && o && o->TypeEQ == e.TypeEQ)
                return child;
        }
        return 0;
    };
    h.selectTreeIndex = [this](int id) {
        if (TreeFrm && TreeFrm->treeModel().node(id))
            TreeFrm->NetworkTree->setCurrentIndex(TreeFrm->treeModel().indexOf(id));
    };
    h.selectTreeRoot = [this] {
        if (!TreeFrm)
            return;
        QModelIndex index = TreeFrm->NetworkTree->currentIndex();
        if (!index.isValid())
            return;
        // Climbs from the current index to its top-level ancestor. Nothing happens when there is
        // no current index.
        while (index.parent().isValid())
            index = index.parent();
        TreeFrm->NetworkTree->setCurrentIndex(index);
    };
    h.filterAlarms = [this](int32_t station, int32_t type, int32_t number) {
        // The filter list is replaced by this single device, and it is cleared even when there is
        // no alarm window.
        shell.AlarmFiltrList.clear();
        shell.AlarmFiltrList.push_back(ALARM_FILTR{station, type, number, 0});
        if (!AlarmFrm)
            return;
        // The diagram filter is shown first, then the list is refiltered, then the rows are
        // redrawn.
        AlarmFrm->showDiagramFilter();
        alarms->FilterAlarmList();
        AlarmFrm->refreshCurrentRows();
        // The settings dialog's filter tree shows the filter in force, whoever set it.
        if (AlarmFrm->hooks.markFilterTree)
            AlarmFrm->hooks.markFilterTree();
        // A hidden alarm window comes up through its tool button handler. A minimized one is
        // restored.
        if (!AlarmFrm->isVisible())
            ToolBtn_AlarmClick();
        else if (AlarmFrm->isMinimized())
            AlarmFrm->showNormal();
    };
    // Tests the builder button's visibility, the same test extendedMode uses.
    h.builderButtonVisible = [this] { return ToolBtn_Builder && ToolBtn_Builder->isVisible(); };
    h.activeHint = [this] { return shell.flActiveHint; };
    h.makeTimeText = alarms->hooks.makeTimeText;
    h.alarmImage = [this](int index) { return MyData ? MyData->AlarmImg_Tree.image(index) : QImage(); };

    // The wheel over a parameter window scrolls the diagram shown in the main window.
    paramHost->mimicWheel = [this](const QPoint &globalPos, int step) {
        // Answers false in floating mode or without a tree window. It answers true only when a
        // visible station builder window is current and takes the scroll.
        if (!shell.settings.MainWin.ChildInClient || !TreeFrm)
            return false;
        auto *w = dynamic_cast<TSttnBuilderFrm *>(TreeFrm->currentFrm.data());
        return w && w->isVisible() && w->scrollByWheel(globalPos, step);
    };

    // Status messages reach a station's window only while it can show them.
    tmiReceiver->hooks.CanUpdateStatus = [](QObject *window) {
        const TSttnBuilderFrm *w = liveWindowOf(window);
        // No capture here: the decision rests on the window alone.
        return w && w->CanUpdateStatus();
    };
    // Gives the builder window, but only while it can take status updates; otherwise an empty
    // pointer. The alarm monitor and the control replies share this one rule.
    const auto editorWhileLive = [this]() -> QPointer<QObject> {
        TSttnBuilderFrm *editor = builderWindow();
        return editor && editor->CanUpdateStatus() ? QPointer<QObject>(editor) : QPointer<QObject>();
    };
    alarms->hooks.mimicWindow = editorWhileLive;
    controlReplies->windows.builderWindow = editorWhileLive;
}

} // namespace duve
