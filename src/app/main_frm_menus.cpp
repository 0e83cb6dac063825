// The main window's entry points: the "Перейти" menu with the station entries, the station and
// object-type buttons, the node moves, the name and rights requests.

#include "app/main_frm.h"

#include "alarms/ui/alarm.h"
#include "main/getname.h"
#include "model/nettree.h"
#include "model/rights.h"
#include "model/treeselect.h"
#include "model/ui/tree.h"
#include "model/ui/treedraw.h"
#include "model/ui/type_view.h"
#include "settings/ui/config.h"
#include "transport/messages.h"
#include "transport/ui/session.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace duve {

namespace {

QString stationEntryText(const EquipObject &station)
{
    // For a station named Alpha with number 12, this gives the station word, a space and "Alpha
    // #12".
    return msgText(MsgId::sStation) + QLatin1Char(' ') + station.Name + QStringLiteral(" #") +
           QString::number(station.Number);
}

QAction *entryOf(QMenu *menu, int32_t station)
{
    // Null for a null menu or when no entry matches. Separators are skipped, and the first
    // matching entry wins.
    if (!menu)
        return nullptr;
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && a->data().toInt() == station)
            return a;
    return nullptr;
}

// Double-clicks on a status bar picture, which has no signal of its own.
class DoubleClickFilter : public QObject
{
public:
    // The filter is owned by its parent, so it lives as long as the watched picture.
    DoubleClickFilter(QObject *parent, std::function<void()> handler) : QObject(parent), m_handler(std::move(handler))
    {}

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Returns false every time, so the double click still reaches the picture.
        if (e->type() == QEvent::MouseButtonDblClick)
            m_handler();
        return false;
    }

private:
    std::function<void()> m_handler;
};

} // namespace

void TMainFrm::buildEntryPoints()
{
    // Must run before buildMapControls, which hangs its map submenu in N14 before
    // Menu_EquipFinish.
    ClockImg->installEventFilter(new DoubleClickFilter(ClockImg, [this] { ClockImgDblClick(); }));
    LogImg->installEventFilter(new DoubleClickFilter(LogImg, [this] { LogImgDblClick(); }));
    N14 = menuBar()->addMenu(QStringLiteral("Перейти"));
    N14->setObjectName(QStringLiteral("N14"));
    Menu_CurntSttn = N14->addAction(QStringLiteral("ЗС неизвестна"));
    Menu_CurntSttn->setObjectName(QStringLiteral("Menu_CurntSttn"));
    // Data 0 means no current station. The station button and the per-type entries ignore numbers
    // of 0 or less.
    Menu_CurntSttn->setData(0);
    connect(Menu_CurntSttn, &QAction::triggered, this, [this] { ToolBtn_StationClick(); });
    SubMenuStation = N14->addMenu(QStringLiteral("Земные станции"));
    SubMenuStation->setObjectName(QStringLiteral("SubMenuStation"));
    N14->addSeparator();
    // The per-type entries go in before this separator.
    Menu_EquipFinish = N14->addSeparator();
    Menu_EquipFinish->setObjectName(QStringLiteral("Menu_EquipFinish"));

    QMenu *service = findChild<QMenu *>(QStringLiteral("ServiceMenu"));
    N6 = service->addAction(QStringLiteral("Запрос наименований"));
    N6->setObjectName(QStringLiteral("N6"));
    connect(N6, &QAction::triggered, this, [this] { N6Click(); });
    // Each opening of the service menu refreshes whether the name request can be started.
    connect(service, &QMenu::aboutToShow, this, [this] { N6MeasureItem(); });
    Menu_Grant = service->addAction(QStringLiteral("Запрос прав"));
    Menu_Grant->setObjectName(QStringLiteral("Menu_Grant"));
    connect(Menu_Grant, &QAction::triggered, this, [this] { Menu_GrantClick(); });

    ToolBar_Main->addSeparator();
    StationListMenu = new QMenu(this);
    StationListMenu->setObjectName(QStringLiteral("StationListMenu"));
    ToolBtn_Station = ToolBar_Main->addAction(QStringLiteral("Станция"));
    ToolBtn_Station->setObjectName(QStringLiteral("ToolBtn_Station"));
    ToolBtn_Station->setMenu(StationListMenu);
    // A split button: its click runs ToolBtn_StationClick and its arrow opens the station list.
    if (auto *b = qobject_cast<QToolButton *>(ToolBar_Main->widgetForAction(ToolBtn_Station)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    connect(ToolBtn_Station, &QAction::triggered, this, [this] { ToolBtn_StationClick(); });
    DiagListMenu = new QMenu(this);
    DiagListMenu->setObjectName(QStringLiteral("DiagListMenu"));
    ToolBtn_Diag = ToolBar_Main->addAction(QStringLiteral("Диагностика"));
    ToolBtn_Diag->setObjectName(QStringLiteral("ToolBtn_Diag"));
    // Its list is never filled, so it stays disabled and has no command.
    ToolBtn_Diag->setMenu(DiagListMenu);
    ToolBtn_Diag->setEnabled(false);
    // A drop-down button like the station's: its arrow beside the caption, not under it.
    if (auto *b = qobject_cast<QToolButton *>(ToolBar_Main->widgetForAction(ToolBtn_Diag)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    // Hidden in the form: these stay off the tool bar (a hidden action could not be enabled) until
    // the administrator's extended mode shows the object types button.
    ToolBtn_Objects = new QAction(QStringLiteral("Объекты"), this);
    ToolBtn_Objects->setObjectName(QStringLiteral("ToolBtn_Objects"));
    connect(ToolBtn_Objects, &QAction::triggered, this, [this] { ToolBtn_ObjectsClick(); });
    // Hidden until the administrator's double click on the clock.
    ToolBtn_Builder = new QAction(QStringLiteral("Конструктор"), this);
    ToolBtn_Builder->setObjectName(QStringLiteral("ToolBtn_Builder"));
    ToolBtn_Builder->setVisible(false);
    ToolBar_Main->addAction(ToolBtn_Builder);
    connect(ToolBtn_Builder, &QAction::triggered, this, [this] { ToolBtn_BuilderClick(); });
    // Both move actions start disabled and are not put on any tool bar here. moveSelectedNode sets
    // their state afterwards.
    ToolBtn_Up = new QAction(QStringLiteral("Переместить объект вверх"), this);
    ToolBtn_Up->setObjectName(QStringLiteral("ToolBtn_Up"));
    ToolBtn_Dn = new QAction(QStringLiteral("Переместить объект вниз"), this);
    ToolBtn_Dn->setObjectName(QStringLiteral("ToolBtn_Dn"));
    ToolBtn_Up->setEnabled(false);
    ToolBtn_Dn->setEnabled(false);
    connect(ToolBtn_Up, &QAction::triggered, this, [this] { ToolBtn_UpClick(); });
    connect(ToolBtn_Dn, &QAction::triggered, this, [this] { ToolBtn_DnClick(); });

    DiagLbl = new QLabel(ToolBar_Diag);
    DiagLbl->setObjectName(QStringLiteral("DiagLbl"));
    ToolBar_Diag->addWidget(DiagLbl);
}

void TMainFrm::N6MeasureItem()
{
    // Enabled only while no name thread exists.
    N6->setEnabled(!GetNameThread);
}

void TMainFrm::N6Click()
{
    // A second request is refused while a name thread is running. After a start, the item is
    // disabled again at once if the thread is set.
    if (GetNameThread)
        return;
    startObjectNames();
    N6MeasureItem();
}

void TMainFrm::Menu_GrantClick()
{
    // Nothing happens unless the start-up object and its hook exist. The grant table is asked for
    // the logged-in user.
    if (startup && startup->hooks.RequestUserGrantTable)
        startup->hooks.RequestUserGrantTable(m_transport.userName());
}

bool TMainFrm::extendedMode() const
{
    return ToolBtn_Builder && ToolBtn_Builder->isVisible();
}

void TMainFrm::ClockImgDblClick()
{
    // Users with role 0 cannot switch the mode.
    if (m_transport.UserRole.load() == 0)
        return;
    // The builder button's visibility is the extended mode.
    const bool on = !ToolBtn_Builder->isVisible();
    ToolBtn_Builder->setVisible(on);
    // The action stays as it is (menus may hold it); only its tool bar button comes and goes.
    if (on)
        ToolBar_Main->addAction(ToolBtn_Objects);
    else
        ToolBar_Main->removeAction(ToolBtn_Objects);
    // The alarm service tabs, the log tab and the extra tree pages follow the same switch, so a
    // second double click undoes every change.
    if (AlarmFrm)
        AlarmFrm->showServiceTabs(on);
    if (ConfigFrm)
        ConfigFrm->setLogTabVisible(on);
    if (TreeFrm)
        TreeFrm->showPages(on);
}

void TMainFrm::addStationEntries(EquipObject &station, bool first)
{
    const QString text = stationEntryText(station);
    const int32_t number = station.Number;
    // Each entry carries the station number as data and, when clicked, passes itself to
    // MenuStationClick.
    const auto make = [&](QMenu *menu) {
        QAction *a = menu->addAction(text);
        a->setToolTip(text);
        a->setData(number);
        // Only the Go menu's entries are checkable; the tool button's list shows no check marks.
        a->setCheckable(menu == SubMenuStation);
        connect(a, &QAction::triggered, this, [this, a] { MenuStationClick(a); });
        return a;
    };
    QAction *main = make(SubMenuStation);
    // first makes this station the checked and current one in the Go menu.
    if (first) {
        main->setChecked(true);
        Menu_CurntSttn->setText(main->text());
        Menu_CurntSttn->setData(number);
    }
    QAction *popup = make(StationListMenu);
    // The first entry ever added to the tool button's list also becomes current, whatever first
    // says. It also names the station in the button's hint.
    if (!stationToolItem) {
        Menu_CurntSttn->setText(popup->text());
        Menu_CurntSttn->setData(number);
        stationToolItem = popup;
        ToolBtn_Station->setData(number);
        ToolBtn_Station->setToolTip(msgText(MsgId::sShowMimic) + station.Name);
    }
}

void TMainFrm::removeStationEntries(int32_t station)
{
    // Deleting the action removes it from its menu. A missing entry gives a null pointer, which
    // delete ignores.
    delete entryOf(StationListMenu, station);
    delete entryOf(SubMenuStation, station);
}

void TMainFrm::renameStationEntries(const EquipObject &station)
{
    // The main menu's entry is renamed by the tree window.
    if (QAction *a = entryOf(StationListMenu, station.Number))
        a->setText(stationEntryText(station));
}

void TMainFrm::MenuStationClick(QAction *entry)
{
    if (!entry || !TreeFrm)
        return;
    const int32_t number = entry->data().toInt();
    // Choosing the station that is already current does nothing.
    if (number == Menu_CurntSttn->data().toInt())
        return;
    const EquipObjectPtr station = findStation(model, number);
    NetworkTreeModel &tree = TreeFrm->treeModel();
    const int node = station ? tree.nodeOf(station.get()) : -1;
    // A station that is unknown, has no tree node or has Access 0 is not selected.
    if (node < 0 || station->Access == 0)
        return;
    TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(node));
    Menu_CurntSttn->setText(entry->text());
    Menu_CurntSttn->setData(number);
    // The title reads, for example, Server: <address> User: <name> <station word>: Alpha #12.
    setWindowTitle(QStringLiteral("Server: ") + shell.settings.IniData.ServerIP + QStringLiteral(" User: ") +
                   m_transport.userName() + QLatin1Char(' ') + msgText(MsgId::sStation) + QStringLiteral(": ") +
                   station->Name + QStringLiteral(" #") + QString::number(number));
    ToolBtn_Station->setToolTip(msgText(MsgId::sShowMimic) + station->Name);
    // The diagnostics button is disabled on every station change.
    ToolBtn_Diag->setEnabled(false);
    for (QAction *a : SubMenuStation->actions())
        a->setChecked(a->data().toInt() == number);
    showNetworkPage();
    stationToolItem = entry;
}

void TMainFrm::showNetworkPage()
{
    // The diagnostics tool bar is disabled only when the page actually changes.
    if (!TreeFrm || TreeFrm->TreePageCntrl->currentWidget() == TreeFrm->NetworkSht)
        return;
    TreeFrm->selectNetworkPage();
    ToolBar_Diag->setEnabled(false);
}

void TMainFrm::ToolBtn_StationClick()
{
    const int32_t number = Menu_CurntSttn->data().toInt();
    if (!TreeFrm || number <= 0)
        return;
    const EquipObjectPtr station = findStation(model, number);
    NetworkTreeModel &tree = TreeFrm->treeModel();
    const int node = station ? tree.nodeOf(station.get()) : -1;
    if (node >= 0) {
        auto *mimic = qobject_cast<QWidget *>(station->clientFrm.data());
        // A second click on an already selected, accessible station with an open diagram brings
        // that window forward. Otherwise its node is only selected.
        if (tree.idOf(TreeFrm->NetworkTree->currentIndex()) == node && station->Access != 0 && mimic) {
            mimic->setVisible(true);
            if (mimic->isMinimized())
                mimic->showNormal();
            mimic->raise();
        } else {
            TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(node));
        }
    }
    // Past the first check, the network page is shown in every case, even when the station has no
    // node.
    showNetworkPage();
}

void TMainFrm::Menu_DiagArhClick(int32_t type)
{
    const int32_t number = Menu_CurntSttn->data().toInt();
    if (!TreeFrm || number <= 0)
        return;
    const EquipObjectPtr station = findStation(model, number);
    NetworkTreeModel &tree = TreeFrm->treeModel();
    const int node = station ? tree.nodeOf(station.get()) : -1;
    if (node < 0)
        return;
    // Only the station's first child carrying IMG_CUR_DIAG is searched; the loop breaks after it.
    for (int child : tree.childrenOf(node)) {
        const NetNode *diag = tree.node(child);
        if (!diag || diag->image != IMG_CUR_DIAG)
            continue;
        for (int entry : tree.childrenOf(child)) {
            const EquipObjectPtr o = tree.objectOf(entry);
            if (!o || o->TypeEQ != type)
                continue;
            // Every entry of the requested type is selected in turn, so with duplicates the last
            // one stays current.
            TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(entry));
            showNetworkPage();
        }
        break;
    }
}

void TMainFrm::syncGoMenu()
{
    for (const GoMenuItem &item : GoMenuItems) {
        QAction *existing = nullptr;
        // Looks only at plain Go-menu actions: the current-station entry, separators and submenus
        // are skipped. With several matches the last one is taken.
        for (QAction *a : N14->actions())
            if (a != Menu_CurntSttn && !a->isSeparator() && !a->menu() && a->data().toInt() == item.tag)
                existing = a;
        if (existing) {
            // An existing entry is only renamed; its enabled state is left as it was.
            existing->setText(item.caption);
            continue;
        }
        auto *a = new QAction(item.caption, N14);
        a->setData(item.tag);
        a->setEnabled(item.enabled);
        const int32_t type = item.tag;
        connect(a, &QAction::triggered, this, [this, type] { Menu_DiagArhClick(type); });
        // New per-type entries go before the Menu_EquipFinish separator, in the order of
        // GoMenuItems.
        N14->insertAction(Menu_EquipFinish, a);
    }
}

void TMainFrm::ToolBtn_ObjectsClick()
{
    if (!TreeFrm)
        return;
    // On another page the first click only switches pages. A click on the objects page in floating
    // mode shows the type viewer on top.
    if (TreeFrm->TreePageCntrl->currentWidget() != TreeFrm->ObjectsSht) {
        // The page's change handler opens the type viewer.
        TreeFrm->TreePageCntrl->setCurrentWidget(TreeFrm->ObjectsSht);
        return;
    }
    if (TreeFrm->TypeViewFrm && shell.settings.MainWin.ChildInClient == 0) {
        TreeFrm->TypeViewFrm->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        TreeFrm->TypeViewFrm->show();
    }
}

// A movable sibling: it carries an object, lies below level 1 and is no diagnostics entry.
bool TMainFrm::movableSibling(int node) const
{
    // False without a tree window or for a negative id.
    if (!TreeFrm || node < 0)
        return false;
    const NetworkTreeModel &tree = TreeFrm->treeModel();
    const NetNode *n = tree.node(node);
    return n && tree.objectOf(node) && tree.level(node) > 1 && n->image != IMG_CUR_DIAG_TYPE &&
           n->image != IMG_CUR_DIAG && n->image != IMG_ARH_DIAG;
}

void TMainFrm::moveSelectedNode(bool up)
{
    if (!TreeFrm)
        return;
    NetworkTreeModel &tree = TreeFrm->treeModel();
    const int node = tree.idOf(TreeFrm->NetworkTree->currentIndex());
    const NetNode *n = tree.node(node);
    if (!n)
        return;
    // Takes a copy of the sibling ids, or of the roots when the node has no parent. The swapped
    // copy is handed to reorderChildren.
    std::vector<int> order = n->parent >= 0 ? tree.childrenOf(n->parent) : tree.roots();
    const auto at = std::find(order.begin(), order.end(), node);
    if (at == order.end())
        return;
    const std::size_t i = std::size_t(at - order.begin());
    // The first sibling cannot move up and the last cannot move down.
    if (up ? i == 0 : i + 1 >= order.size())
        return;
    const std::size_t other = up ? i - 1 : i + 1;
    std::swap(order[i], order[other]);
    tree.reorderChildren(n->parent, order);
    // The moved node is selected again at its new place.
    TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(node));
    // The button stays enabled while the node can move on the same way.
    const std::size_t now = up ? i - 1 : i + 1;
    // For siblings [4, 7, 9] with 7 moved up, the order becomes [7, 4, 9]. Node 7 now sits at
    // index 0, so the up button is disabled. Only the button for the direction just moved is
    // updated.
    const bool more =
        up ? now > 0 && movableSibling(order[now - 1]) : now + 1 < order.size() && movableSibling(order[now + 1]);
    (up ? ToolBtn_Up : ToolBtn_Dn)->setEnabled(more);
}

void TMainFrm::ToolBtn_UpClick()
{
    moveSelectedNode(true);
}

void TMainFrm::ToolBtn_DnClick()
{
    moveSelectedNode(false);
}

} // namespace duve
