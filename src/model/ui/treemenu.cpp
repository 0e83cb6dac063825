/*
 * Connects a tree window's popup menu, in-place renaming, expand checks, mouse presses and tool
 * buttons to TreeCommands. The constructor fills any unset host hooks from the window and binds
 * each menu action. A right press in either tree's viewport asks preparePopup for a PopupState,
 * which is kept in m_state and pushed into the menu items by applyState. The actions triggered
 * later read their tags from that same m_state. A left press on the already current node brings
 * forward the window the node stands for. Renames are passed on to station window titles, the
 * station submenu and the parameter windows showing the object.
 */
#include "model/ui/treemenu.h"

#include "archive/ui/arhiv.h"
#include "control/ui/param_frm.h"
#include "mimic/ui/editor_place.h"
#include "mimic/ui/frm_builder.h"
#include "model/ui/tree.h"
#include "model/ui/type_view.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "telemetry/ui/diag_frm.h"
#include "transport/messages.h"
#include "views/ui/wait.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>

namespace duve {

namespace {

// Null is ignored. A minimized window is restored to normal size before it is raised.
void bringUp(QWidget *w)
{
    if (!w)
        return;
    w->show();
    if (w->isMinimized())
        w->showNormal();
    w->raise();
}

} // namespace

TreeMenu::TreeMenu(TTreeFrm *frm, TreeCmdHost h) : QObject(frm), m_frm(frm), m_cmd(std::move(h))
{
    // Only empty members are filled; anything the caller passed in is kept as it is.
    TreeCmdHost &host = m_cmd.host;
    if (!host.tree)
        host.tree = &frm->treeModel();
    if (!host.model)
        host.model = frm->host.model;
    if (!host.settings)
        host.settings = &frm->settings();
    if (!host.userName)
        host.userName = frm->host.userName;
    if (!host.showWaiting)
        host.showWaiting = [this](const Control &r, const QString &label) { showWaiting(r, label); };
    // The hook is always replaced by a wrapper. The caller's own hook, if any, runs after the
    // window titles and parameter windows have been updated.
    host.objectRenamed = [this, outer = host.objectRenamed](EquipObject &o) {
        renameInWindows(o);
        if (outer)
            outer(o);
    };

    // In-place renaming: a click on the selected node or F2, as the tree view of the platform did.
    NetworkTreeModel *tree = host.tree;
    tree->canEdit = [this](int id) { return m_cmd.NetworkTreeEditing(id); };
    tree->edited = [this](int id, const QString &text) { m_cmd.NetworkTreeEdited(id, text, true); };
    frm->NetworkTree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);

    // Filtering the viewports rather than the views lets presses be seen before the view acts on
    // them. The filter never consumes them.
    frm->NetworkTree->viewport()->installEventFilter(this);
    frm->TypeTree->viewport()->installEventFilter(this);
    // The signal comes after the node has opened, so a refused expansion is undone by collapsing
    // it again.
    connect(frm->NetworkTree, &QTreeView::expanded, this, [this](const QModelIndex &i) {
        if (!m_cmd.NetworkTreeExpanding(m_cmd.host.tree->idOf(i)))
            m_frm->NetworkTree->collapse(i);
    });
    connect(frm->TypeTree, &QTreeView::doubleClicked, this, [this] { TypeTreeDblClick(); });

    // An action missing from the popup menu is skipped without a connection.
    const auto on = [this](const char *name, auto fn) {
        if (QAction *a = item(name))
            connect(a, &QAction::triggered, this, fn);
    };
    on("PropertyMenu", [this] { PropertyMenuClick(); });
    // The tags are read when the item is triggered, so they are those of the most recent right
    // press.
    on("ToUpMenu", [this] { m_cmd.ToUpMenuClick(m_state.moveTag); });
    on("ToDownMenu", [this] { m_cmd.ToDownMenuClick(m_state.moveTag); });
    // The two sort items are kept mutually exclusive by hand: each checks itself and unchecks the
    // other.
    on("SortName", [this] {
        item("SortName")->setChecked(true);
        item("SortIndex")->setChecked(false);
        m_cmd.SortNameClick(m_state.sortTag);
    });
    on("SortIndex", [this] {
        item("SortIndex")->setChecked(true);
        item("SortName")->setChecked(false);
        m_cmd.SortIndexClick(m_state.sortTag);
    });
    // All four transfer items do nothing when the last prepared state carried no station to sync.
    const auto sync = [this](SyncItem which) {
        if (m_state.syncTag)
            m_cmd.BaseDownloadClick(which, *m_state.syncTag);
    };
    on("BaseDownload", [sync] { sync(SyncItem::BaseDownload); });
    on("BaseUpload", [sync] { sync(SyncItem::BaseUpload); });
    on("EqFilesDownload", [sync] { sync(SyncItem::EqFilesDownload); });
    on("EqFilesUpload", [sync] { sync(SyncItem::EqFilesUpload); });
    on("RedundCreateMenu", [this] { m_cmd.RedundCreateMenuClick(); });
    on("RedundCloseMenu", [this] { m_cmd.RedundCloseMenuClick(); });
    on("RedundUpdateMenu", [this] { m_cmd.RedundUpdateMenuClick(); });
    on("RedundSetMenu", [this] { m_cmd.RedundSetMenuClick(); });
    on("ServerRestartMenu", [this] { m_cmd.ServerRestartMenuClick(); });
    on("ScriptsMenu", [this] { ScriptsMenuClick(); });
    on("NameSetMenu", [this] { m_cmd.NameSetMenuClick(m_state.nameTag); });
    // RedundChnMenuClick runs each time the submenu is about to open, and only when the action
    // exists and has a submenu.
    if (frm->RedundChnMenu && frm->RedundChnMenu->menu())
        connect(frm->RedundChnMenu->menu(), &QMenu::aboutToShow, this, [this] { m_cmd.RedundChnMenuClick(); });
}

QAction *TreeMenu::item(const char *name) const
{
    // Searches the popup's descendants by object name; returns null when no action has that name.
    return m_frm->PopupMenu->findChild<QAction *>(QLatin1String(name));
}

SmallReplyHooks TreeMenu::phoneHooks()
{
    SmallReplyHooks h;
    // The hooks may outlive this object. Once it is gone, the station query returns nullopt and
    // caption updates are dropped.
    QPointer<TreeMenu> self(this);
    h.phoneMenuStation = [self]() -> std::optional<int32_t> {
        if (!self)
            return std::nullopt;
        return self->m_cmd.RedundChnTag;
    };
    h.setPhoneCaption = [self](const QString &caption) {
        if (self)
            if (QAction *a = self->item("RedundNumbrMenu"))
                a->setText(caption);
    };
    return h;
}

bool TreeMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *e = static_cast<QMouseEvent *>(event);
        // Any viewport other than the type tree's is taken as the network tree's.
        NetTreeView *sender = watched == m_frm->TypeTree->viewport() ? m_frm->TypeTree : m_frm->NetworkTree;
        NetworkTreeMouseDown(sender, e->button(), e->position().toPoint());
    }
    return QObject::eventFilter(watched, event);
}

// Returns false when closing, on a left press, on a right press away from any node, and after an
// exception, which is logged unless the window is closing.
bool TreeMenu::NetworkTreeMouseDown(NetTreeView *sender, Qt::MouseButton button, const QPoint &pos)
{
    if (m_cmd.closing())
        return false;
    try {
        Q_UNUSED(sender);
        NetworkTreeModel &tree = *m_cmd.host.tree;
        // Both trees fill the same area: a press in either names the network tree's node there.
        const QModelIndex at = m_frm->NetworkTree->indexAt(pos);
        const int node = tree.idOf(at);
        if (button == Qt::RightButton) {
            // No node under the pointer: m_state and the menu items keep whatever the previous
            // press left.
            if (!tree.node(node))
                return false;
            m_state = m_cmd.preparePopup(node);
            applyState();
            // With popupOnPress off, the items are still prepared and the result still reports
            // whether the menu would open.
            if (m_state.open && popupOnPress)
                m_frm->PopupMenu->popup(m_frm->NetworkTree->viewport()->mapToGlobal(pos));
            return m_state.open;
        }
        // The filter runs before the view handles the press, so the current index is still the old
        // one. A first click on a new row only selects it; a click on the row already selected
        // brings its window forward.
        if (button == Qt::LeftButton && at.isValid() && at == m_frm->NetworkTree->currentIndex())
            bringForward(node);
    } catch (const std::exception &) {
        if (m_frm->host.log && !m_cmd.closing())
            m_frm->host.log(LOG_ERROR, QStringLiteral("TTreeFrm::NetworkTreeMouseDown ERROR OUT..."));
    }
    return false;
}

void TreeMenu::applyState()
{
    const PopupState &s = m_state;
    // Missing actions are skipped. Visibility changes only when a value is given, so items called
    // with one argument keep their current visibility.
    const auto set = [this](const char *name, bool enabled, std::optional<bool> visible = std::nullopt) {
        if (QAction *a = item(name)) {
            a->setEnabled(enabled);
            if (visible)
                a->setVisible(*visible);
        }
    };
    set("PropertyMenu", s.propertyEnabled);
    set("ToUpMenu", s.upEnabled);
    set("ToDownMenu", s.downEnabled);
    set("BaseMenu", s.baseEnabled, s.baseVisible);
    set("EqFilesMenu", s.eqFilesEnabled);
    set("SortMenu", true, s.sortVisible);
    set("ServerMenu", true, false);
    // A station's scripts are an administrator's: the item carries the station only for one.
    set("ScriptsMenu", s.scriptsTag.has_value(), s.scriptsTag.has_value());
    set("RedundChnMenu", true, s.redundVisible);
    set("NameMenu", true, s.nameVisible);
    set("RedundCreateMenu", s.redundCreateEnabled);
    set("RedundCloseMenu", s.redundCloseEnabled);
    set("RedundSetMenu", s.redundSetEnabled);
    set("RedundUpdateMenu", s.redundUpdateEnabled);
    // Each caption is rewritten only when its part of the menu applies; otherwise the previous
    // text stays.
    if (s.redundTag)
        item("RedundNumbrMenu")->setText(s.phoneCaption);
    if (s.nameVisible)
        item("NameCurMenu")->setText(s.nameCurrent);
    if (s.syncTag) {
        item("BaseDownload")->setText(s.loadFromCaption);
        item("EqFilesDownload")->setText(s.loadFromCaption);
        item("BaseUpload")->setText(s.loadToCaption);
        item("EqFilesUpload")->setText(s.loadToCaption);
    }
    // Both tool buttons are optional in the host.
    if (m_frm->host.ToolBtn_Up)
        m_frm->host.ToolBtn_Up->setEnabled(s.toolUpEnabled);
    if (m_frm->host.ToolBtn_Dn)
        m_frm->host.ToolBtn_Dn->setEnabled(s.toolDnEnabled);
}

// ---- bringing windows forward ----

bool TreeMenu::blockedShown() const
{
    // Only an existing shared window blocked for choice stops the caller. In that case a top-most
    // information box is shown and true is returned.
    const QPointer<TParamtr_Frm> &shared = m_frm->paramFrm();
    if (!shared || !shared->blockedForChoice())
        return false;
    MsgRequest box;
    box.text = QStringLiteral("Ранее выбранный Вами объект заблокирован для управления.");
    box.caption = QStringLiteral("Внимание");
    box.icon = MsgIcon::Information;
    box.topMost = true;
    MessageBoxSeam::show(box);
    return true;
}

void TreeMenu::showParamWindow(const EquipObjectPtr &o, bool fromMenu)
{
    const EquipObjectPtr station = o->sttnPT.lock();
    // Opening without the menu is refused for objects of a station with access 0.
    if (!fromMenu && station && station->Access == 0)
        return;
    // A dedicated window already showing the object wins over the shared one and is only raised.
    for (const QPointer<TParamtr_Frm> &w : m_frm->ParamtrFrmList)
        if (w && w->shownObject() == o) {
            bringUp(w);
            return;
        }
    QPointer<TParamtr_Frm> &shared = m_frm->paramFrm();
    bool created = false;
    if (!shared) {
        shared = m_frm->host.newParamFrm ? m_frm->host.newParamFrm() : new TParamtr_Frm();
        created = true;
        if (QWidget *main = m_frm->host.mainWindow) {
            const QRect m = main->frameGeometry();
            const int caption = shared->style()->pixelMetric(QStyle::PM_TitleBarHeight);
            // The new window's right edge is aligned with the main window's, two title-bar heights
            // below its top. Example: main window left 100, width 1200, parameter window width
            // 400, title bar 30: x = 900, y = top + 60.
            shared->move(m.left() + m.width() - shared->width(), m.top() + 2 * caption);
        }
    }
    // A freshly created window is never checked for blocking.
    if (!created && blockedShown())
        return;
    if (fromMenu) {
        // Pending commands or an open edit are closed first. If commands still remain, or the
        // window refuses the new object, followParamWindow is called instead.
        if (!shared->IsCommandListEmpty() || shared->isEditing())
            shared->Edit_BtnClick();
        // Edits the operator kept stay with their device, and the window and the tree with them.
        if (!shared->IsCommandListEmpty() || !shared->SetObjectType(o))
            m_frm->followParamWindow(shared);
    } else if (created) {
        shared->SetObjectType(o);
    }
    // The control bar shows only above access 10: access 10 hides it, 11 shows it.
    if (station && shared->Edit_ControlBar)
        shared->Edit_ControlBar->setVisible(station->Access > 10);
    bringUp(shared);
}

void TreeMenu::ScriptsMenuClick()
{
    try {
        // Needs an administrator, a positive station in the prepared state and a bound callback.
        // Any exception is swallowed.
        if (!m_cmd.isAdministrator() || !m_state.scriptsTag || *m_state.scriptsTag <= 0 || !scriptsMenuClick)
            return;
        scriptsMenuClick(*m_state.scriptsTag);
    } catch (...) {
    }
}

void TreeMenu::PropertyMenuClick()
{
    const EquipObjectPtr o = m_cmd.host.tree->objectOf(m_state.propertyTag);
    // Only objects whose TypeEQ lies in [1, TYPE_NETWORK) have a parameter window.
    if (!o || o->TypeEQ < 1 || o->TypeEQ >= TYPE_NETWORK)
        return;
    showParamWindow(o, true);
}

void TreeMenu::bringForward(int node)
{
    const NetworkTreeModel &tree = *m_cmd.host.tree;
    const NetNode *n = tree.node(node);
    if (!n)
        return;
    // The checks run in order and the first match returns. An archive-diagnostics type node raises
    // the archive window whose type has the same TypeNum; with no such window nothing happens.
    if (n->image == IMG_ARH_DIAG_TYPE && n->kind == NodeKind::Type) {
        for (const QPointer<TArhivFrm> &w : m_frm->archiveWindows()) {
            const ObjectTypePtr t = w ? w->type.lock() : nullptr;
            if (t && t->TypeNum == n->typeNum) {
                bringUp(w);
                return;
            }
        }
        return;
    }
    const EquipObjectPtr o = n->object.lock();
    if (n->image == IMG_CUR_DIAG_TYPE) {
        if (o)
            bringUp(qobject_cast<QWidget *>(o->TmiDiagFrm.data()));
        return;
    }
    if (n->image == IMG_ARH_DIAG) {
        bringUp(m_frm->ArhivFrm);
        return;
    }
    if (n->image == IMG_LINKS || isLinkImage(n->image)) {
        bringUp(m_frm->ChannelFrm);
        return;
    }
    if (!o || n->kind != NodeKind::Object)
        return;
    const ObjectTypePtr t = o->myType.lock();
    // A device opens its parameter window only when its type has parameters and the
    // PropertyVisible setting is nonzero.
    if (o->TypeEQ >= 1 && o->TypeEQ < TYPE_NETWORK) {
        if (t && t->Params && !t->Params->empty() && m_frm->settings().MainWin.PropertyVisible != 0)
            showParamWindow(o, false);
        return;
    }
    // TypeEQ 0 with nonzero access raises the station's client window.
    if (o->TypeEQ == 0 && o->Access != 0)
        bringUp(qobject_cast<QWidget *>(o->clientFrm.data()));
}

void TreeMenu::TypeTreeDblClick()
{
    QWidget *viewer = m_frm->TypeViewFrm;
    if (!viewer)
        return;
    viewer->show();
    // The viewer is restored from minimized only when ChildInClient is 0.
    if (m_frm->settings().MainWin.ChildInClient == 0 && viewer->isMinimized())
        viewer->showNormal();
}

// ---- the name in other windows ----

void TreeMenu::renameInWindows(EquipObject &o)
{
    // For TypeEQ 0, only the first submenu action whose data equals the object's number is
    // retitled.
    if (o.TypeEQ == 0) {
        if (auto *w = qobject_cast<QWidget *>(o.clientFrm.data()))
            w->setWindowTitle(msgText(MsgId::sBldStructure) + QStringLiteral(" ") + o.Name);
        if (QMenu *menu = m_frm->host.SubMenuStation) {
            for (QAction *a : menu->actions())
                if (a->data().toInt() == o.Number) {
                    a->setText(msgText(MsgId::sStation) + QStringLiteral(" ") + o.Name + QStringLiteral(" #") +
                               QString::number(o.Number));
                    break;
                }
        }
        return;
    }
    // Parameter windows showing the object refresh their view of it.
    QList<QPointer<QObject>> windows;
    if (const QPointer<TParamtr_Frm> &shared = m_frm->paramFrm(); shared && shared->shownObject().get() == &o)
        windows.append(shared.data());
    for (const QPointer<TParamtr_Frm> &w : m_frm->ParamtrFrmList)
        if (w && w->shownObject().get() == &o)
            windows.append(w.data());
    // The station and the object number each keep their low 16 bits and are packed into one value,
    // station on top. Example: station 3, number 5 gives (3 << 16) | 5 = 196613.
    const qintptr lParam = qintptr((uint32_t(o.Station & 0xFFFF) << 16) | uint32_t(o.Number & 0xFFFF));
    for (const QPointer<QObject> &w : windows)
        if (!PostMessage(w, WM_TMI_RECEIVE, o.TypeEQ, lParam) && m_frm->host.log && !m_cmd.closing())
            m_frm->host.log(LOG_ERROR, QStringLiteral("TTreeFrm::NetworkTreeEdited >> PostMessage WM_TMI_RECEIVE, "
                                                      "LastError: window closed"));
}

// ---- waiting window ----

void TreeMenu::showWaiting(const Control &request, const QString &label)
{
    // Without a waiting window the request is shown nowhere.
    if (WaitingFrm)
        WaitingFrm->showFor(request, label);
}

// ---- tool buttons ----

EquipObject *TreeMenu::toolStation() const
{
    // The station comes from the network tree's current node, not from the last popup, and may be
    // null.
    const int selected = m_cmd.host.tree->idOf(m_frm->NetworkTree->currentIndex());
    return m_cmd.toolButtonStation(selected).get();
}

void TreeMenu::ToolBtn_BaseDownloadClick()
{
    try {
        m_cmd.GetBaseFromZs(toolStation());
    } catch (...) {
    }
}

void TreeMenu::ToolBtn_BaseUploadClick()
{
    try {
        m_cmd.PutBaseToZs(toolStation());
    } catch (...) {
    }
}

void TreeMenu::ToolBtn_EqpmntDownloadClick()
{
    m_cmd.GetEquFilesFromZs(toolStation());
}

void TreeMenu::ToolBtn_EqpmntUploadClick()
{
    try {
        m_cmd.PutEquFilesToZs(toolStation());
    } catch (...) {
    }
}

TSttnBuilderFrm *TreeMenu::ToolBtn_BuilderClick(MimicState &state)
{
    // One editor per MimicState is reused.
    auto *editor = dynamic_cast<TSttnBuilderFrm *>(state.SttnBuilderFrm.data());
    const bool created = !editor;
    if (created) {
        editor = new TSttnBuilderFrm(&state);
        // Closing keeps the editor alive, so the pointer stored in the state stays usable for the
        // next click.
        editor->setAttribute(Qt::WA_DeleteOnClose, false);
        state.SttnBuilderFrm = editor;
        placeNewEditor(editor);
    }
    // A parented editor is detached into its own top-level window.
    if (editor->parentWidget())
        editor->setParent(nullptr, Qt::Window);
    // Stay-on-top is set only when the editor is created; a reused editor keeps its current flags.
    if (created)
        editor->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    bringUp(editor);
    return editor;
}

} // namespace duve
