/*
 * Hosts the operator's network tree and the object-type tree of the main window, and turns a
 * change of the current network node into the matching window: station diagram, parameter window,
 * current or archive charts, satellite channels or the tile map. classifySelection decides the
 * kind of node and selectFromNode opens, reuses, docks or floats the window for it, tracking the
 * shown one in currentFrm. The main window's widgets, model and callbacks reach this form only
 * through the TreeHost given to attach, and each use checks them for null, because the constructor
 * already runs with an empty host. The type tree is filled on the first visit to its page and
 * lists the chosen type in a TTypeViewFrm.
 */
#include "model/ui/tree.h"

#include "archive/ui/arhiv.h"
#include "control/ui/param_frm.h"
#include "main/my_data.h"
#include "mimic/ui/frm_builder.h"
#include "model/treeselect.h"
#include "model/ui/type_view.h"
#include "platform/msgbox.h"
#include "telemetry/ui/diag_frm.h"
#include "transport/log.h"
#include "views/ui/docking.h"
#include "views/ui/myTileMap.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace duve {

namespace {

// Item data roles on the type tree's items: the type number (absent on folder nodes without a
// type), the image index, and the depth below the top level; fillTypeTree writes them and
// typeRowLook and TypeTreeChange read them back.
constexpr int TypeNumRole = Qt::UserRole + 1;
constexpr int TypeImageRole = Qt::UserRole + 2;
constexpr int TypeLevelRole = Qt::UserRole + 3;

// Adds an action with an object name; entries whose pointer is not kept in a member can be reached
// afterwards only through that name.
QAction *menuItem(QMenu *menu, const char *name, const QString &caption, bool enabled = true, bool visible = true)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(enabled);
    a->setVisible(visible);
    return a;
}

// Adds a submenu and names both the menu and its action alike; the caller keeps the action and
// reaches the entries through action->menu(), and visibility is set on the action so the whole
// submenu entry hides.
QAction *subMenu(QMenu *menu, const char *name, const QString &caption, bool visible = true)
{
    QMenu *m = menu->addMenu(caption);
    m->setObjectName(QLatin1String(name));
    m->menuAction()->setObjectName(QLatin1String(name));
    m->menuAction()->setVisible(visible);
    return m->menuAction();
}

// The palette's Base colour packed by colorRef from its red, green and blue parts, the form in
// which the colors fields are kept and qcolor turns back into a QColor.
uint32_t windowColor()
{
    const QColor c = QPalette().color(QPalette::Base);
    return colorRef(c.red(), c.green(), c.blue());
}

// Height of a window title bar as the current style reports it; showParamWindow staggers parameter
// windows by this amount.
int captionHeight(const QWidget *w)
{
    return w->style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

} // namespace

// Builds both trees on their pages, wires the views to shared form state, creates the popup menu
// and ends with FormCreate, which takes the network tree off the page control again. The host is
// still empty at this point, so attach has to follow before any host-dependent action does
// anything.
TTreeFrm::TTreeFrm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TreeFrm"));
    resize(285, 570);
    m_tree = new NetworkTreeModel(this);
    m_types = new QStandardItemModel(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TreePageCntrl = new QTabWidget(this);
    TreePageCntrl->setObjectName(QStringLiteral("TreePageCntrl"));
    TreePageCntrl->setTabPosition(QTabWidget::South);
    NetworkSht = new QWidget;
    NetworkSht->setObjectName(QStringLiteral("NetworkSht"));
    new QVBoxLayout(NetworkSht);
    NetworkSht->layout()->setContentsMargins(0, 0, 0, 0);
    ObjectsSht = new QWidget;
    ObjectsSht->setObjectName(QStringLiteral("ObjectsSht"));
    new QVBoxLayout(ObjectsSht);
    ObjectsSht->layout()->setContentsMargins(0, 0, 0, 0);
    TreePageCntrl->addTab(NetworkSht, QStringLiteral("Сеть ЗС"));
    TreePageCntrl->addTab(ObjectsSht, QStringLiteral("Объекты"));
    layout->addWidget(TreePageCntrl);

    NetworkTree = new NetTreeView(NetworkSht);
    NetworkTree->setObjectName(QStringLiteral("NetworkTree"));
    NetworkTree->setModel(m_tree);
    NetworkSht->layout()->addWidget(NetworkTree);
    TypeTree = new NetTreeView(ObjectsSht);
    TypeTree->setObjectName(QStringLiteral("TypeTree"));
    TypeTree->setModel(m_types);
    TypeTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ObjectsSht->layout()->addWidget(TypeTree);

    // Both views read this form's colours, pressed node and hover index through pointers rather
    // than copies, so a change to those members shows in the next paint of either view; owner
    // drawing is on only while the form's toggle and the OwnerDraw setting are both set.
    // Collapsing goes to the same handler as expanding, since either changes the rows below.
    for (NetTreeView *v : {NetworkTree, TypeTree}) {
        v->colors = &colors;
        v->pressed = &PressedNode;
        v->hover = &m_hover;
        v->ownerDraw = [this] { return m_customDraw && settings().OwnerDraw; };
        connect(v, &QTreeView::expanded, this, [this, v](const QModelIndex &i) { NetworkTreeExpanded(v, i); });
        connect(v, &QTreeView::collapsed, this, [this, v](const QModelIndex &i) { NetworkTreeExpanded(v, i); });
    }
    // Only the network tree gets a stripe model and node ids; the type tree's rows take their look
    // from the item data roles instead.
    NetworkTree->stripeModel = m_tree;
    NetworkTree->nodeId = [this](const QModelIndex &i) { return m_tree->idOf(i); };
    NetworkTree->look = [this](const QModelIndex &i) { return networkRowLook(i); };
    TypeTree->look = [this](const QModelIndex &i) { return typeRowLook(i); };
    // currentChanged fires for keyboard moves and for setCurrentIndex as well as for clicks; the
    // programmatic move made by followParamWindow is kept out of the selection logic by
    // m_followingWindow.
    connect(NetworkTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { NetworkTreeChange(current); });
    connect(TypeTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { TypeTreeChange(current); });
    connect(TreePageCntrl, &QTabWidget::currentChanged, this, [this] { TreePageCntrlChange(); });

    // Every entry starts disabled or hidden except the name submenu; no handler is connected to
    // any of them here.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PropertyMenu = menuItem(PopupMenu, "PropertyMenu", QStringLiteral("Параметры..."), false);
    ToUpMenu = menuItem(PopupMenu, "ToUpMenu", QStringLiteral("Переместить вверх"), false);
    ToDownMenu = menuItem(PopupMenu, "ToDownMenu", QStringLiteral("Переместить вниз"), false);
    BaseMenu = subMenu(PopupMenu, "BaseMenu", QStringLiteral("Синхронизация"), false);
    menuItem(BaseMenu->menu(), "BaseDownload", QStringLiteral("Загрузить с ЗС"), true, false);
    menuItem(BaseMenu->menu(), "BaseUpload", QStringLiteral("Активизировать"));
    EqFilesMenu = subMenu(PopupMenu, "EqFilesMenu", QStringLiteral("Файлы описаний"), false);
    menuItem(EqFilesMenu->menu(), "EqFilesDownload", QStringLiteral("Загрузить с ЗС"));
    menuItem(EqFilesMenu->menu(), "EqFilesUpload", QStringLiteral("Загрузить на ЗС"));
    ScriptsMenu = menuItem(PopupMenu, "ScriptsMenu", QStringLiteral("Циклограммы..."), true, false);
    SortMenu = subMenu(PopupMenu, "SortMenu", QStringLiteral("Сортировать"), false);
    menuItem(SortMenu->menu(), "SortName", QStringLiteral("По имени"))->setCheckable(true);
    QAction *byIndex = menuItem(SortMenu->menu(), "SortIndex", QStringLiteral("По индексу"));
    byIndex->setCheckable(true);
    byIndex->setChecked(true);
    RedundChnMenu = subMenu(PopupMenu, "RedundChnMenu", QStringLiteral("Резервный канал"), false);
    QMenu *redund = RedundChnMenu->menu();
    menuItem(redund, "RedundCreateMenu", QStringLiteral("Организовать"));
    menuItem(redund, "RedundCloseMenu", QStringLiteral("Закрыть"), false);
    redund->addSeparator()->setObjectName(QStringLiteral("N1"));
    menuItem(redund, "RedundNumbrMenu", QStringLiteral("Номер:"));
    menuItem(redund, "RedundSetMenu", QStringLiteral("Изменить..."));
    menuItem(redund, "RedundUpdateMenu", QStringLiteral("Запросить"));
    ServerMenu = subMenu(PopupMenu, "ServerMenu", QStringLiteral("Сервер сети"), false);
    menuItem(ServerMenu->menu(), "ServerRestartMenu", QStringLiteral("Перезагрузить"));
    NameMenu = subMenu(PopupMenu, "NameMenu", QStringLiteral("Наименование"));
    menuItem(NameMenu->menu(), "NameCurMenu", QStringLiteral("Текущее"));
    menuItem(NameMenu->menu(), "NameSetMenu", QStringLiteral("Изменить..."));

    QFont design(QStringLiteral("MS Sans Serif"));
    design.setPixelSize(11);
    design.setBold(true);
    setFont(design);
    QFont tabs(QStringLiteral("Arial"));
    tabs.setPixelSize(15);
    tabs.setBold(true);
    TreePageCntrl->setFont(tabs);

    // An invalid index means no row is drawn as pressed.
    PressedNode = QPersistentModelIndex();
    setWindowTitle(QStringLiteral("Сеть ЗС"));
    // The shaded stripe colour is derived from the same Base colour by ShadeColor.
    colors.RowColor = windowColor();
    colors.WindowColor = colors.RowColor;
    colors.RowShadeColor = ShadeColor(colors.RowColor);
    FormCreate();
}

// Windows kept in m_created and the type view are deleted here; a QPointer gives null for any
// window already destroyed, and deleting null does nothing.
TTreeFrm::~TTreeFrm()
{
    for (QPointer<QWidget> &w : m_created)
        delete w.data();
    delete TypeViewFrm.data();
}

// Takes over the host, hands its image list to both views and reruns FormCreate so the main font
// and the background colour from the settings apply now that the host exists.
void TTreeFrm::attach(const TreeHost &h)
{
    host = h;
    NetworkTree->images = host.images;
    TypeTree->images = host.images;
    FormCreate();
}

// With custom drawing the views get the Button colour as background, otherwise the Base colour;
// each viewport is repainted at once so the change shows without waiting for another event.
void TTreeFrm::toggleCustomDraw()
{
    m_customDraw = !m_customDraw;
    const QColor back = QPalette().color(m_customDraw ? QPalette::Button : QPalette::Base);
    for (NetTreeView *v : {NetworkTree, TypeTree}) {
        QPalette p = v->palette();
        p.setColor(QPalette::Base, back);
        v->setPalette(p);
        v->viewport()->update();
    }
}

// Safe to run more than once: the tree is moved into this form's layout only when it is not
// already there. With OwnerDraw set the background is the root band colour, otherwise the
// palette's Base colour.
void TTreeFrm::FormCreate()
{
    ApplyMainFont();
    const uint32_t background = settings().OwnerDraw ? colors.RootBandColor : windowColor();
    for (NetTreeView *v : {NetworkTree, TypeTree}) {
        QPalette p = v->palette();
        p.setColor(QPalette::Base, qcolor(background));
        v->setPalette(p);
        v->viewport()->update();
    }
    // The page tabs are never shown: the network tree is the window's whole content and the type
    // tree lives on in the hidden page, where the "Объекты" button selects it.
    TreePageCntrl->hide();
    if (NetworkTree->parentWidget() != this) {
        NetworkTree->setParent(this);
        layout()->addWidget(NetworkTree);
    }
    NetworkTree->show();
}

// Switches between the two layouts: on puts the network tree back on its page and shows the tabs,
// off gives the same layout as FormCreate.
void TTreeFrm::showPages(bool on)
{
    // Moving the tree keeps its model, so its nodes and selection stay.
    if (on) {
        if (NetworkTree->parentWidget() != NetworkSht) {
            NetworkTree->setParent(NetworkSht);
            NetworkSht->layout()->addWidget(NetworkTree);
        }
        NetworkTree->show();
        TreePageCntrl->show();
    } else {
        TreePageCntrl->hide();
        if (NetworkTree->parentWidget() != this) {
            NetworkTree->setParent(this);
            layout()->addWidget(NetworkTree);
        }
        NetworkTree->show();
    }
}

// Applies only when both a positive size and a font name are set; otherwise the fonts from the
// constructor stay. QFont's second argument is a point size, while the constructor's fonts are
// sized in pixels.
void TTreeFrm::ApplyMainFont()
{
    const TMainWin &mw = settings().MainWin;
    if (mw.MainFontSize <= 0 || mw.MainFont.isEmpty())
        return;
    QFont f(mw.MainFont, mw.MainFontSize);
    f.setBold(mw.MainFontBold != 0);
    setFont(f);
    TreePageCntrl->setFont(f);
    NetworkTree->setFont(f);
    TypeTree->setFont(f);
}

void TTreeFrm::selectNetworkPage()
{
    TreePageCntrl->setCurrentWidget(NetworkSht);
}

// Unchecks the main window's tree button so that it matches the hidden window.
void TTreeFrm::FormClose()
{
    if (host.ToolBtn_Tree)
        host.ToolBtn_Tree->setChecked(false);
}

// The close is refused and the window only hidden, so the form, its trees and its windows survive
// and the tree button can show it again.
void TTreeFrm::closeEvent(QCloseEvent *event)
{
    FormClose();
    hide();
    event->ignore(); // hidden, not destroyed
}

bool TTreeFrm::IsObjectNode(const QModelIndex &index) const
{
    return duve::IsObjectNode(*m_tree, m_tree->idOf(index));
}

bool TTreeFrm::IsChannelNode(const QModelIndex &index) const
{
    return duve::IsChannelNode(*m_tree, m_tree->idOf(index));
}

// level counts ancestors, so the root is 0. Top and second-level nodes and nodes with an even
// number of children return early, as does the last visible row, which has nothing below to shift.
// Example: expanding a level-2 node with three children moves every row below by three, flipping
// their stripe parity, so the whole viewport is repainted.
void TTreeFrm::NetworkTreeExpanded(NetTreeView *sender, const QModelIndex &index)
{
    // The stripes alternate per visible row: an odd number of rows appearing or going shifts
    // every row below, which the view alone would not repaint.
    int level = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++level;
    if (level < 2 || sender->model()->rowCount(index) % 2 == 0)
        return;
    if (!sender->indexBelow(index).isValid())
        return;
    sender->viewport()->update();
}

// Without a node the default look is returned; non-object nodes keep their own image. An object
// with a live type shows the type's image instead. Only nodes with children get an alarm band, and
// only for a positive AlarmLevel. Any nonzero AlarmLevel colours the mark, capped at 4, so level 7
// uses the colour of level 4; without alarm, equipment with TypeEQ from 1 up to below TYPE_NETWORK
// and Mode other than 1 gets the ST_ABSENT colour.
RowLook TTreeFrm::networkRowLook(const QModelIndex &index) const
{
    RowLook r;
    const int id = m_tree->idOf(index);
    const NetNode *n = m_tree->node(id);
    if (!n)
        return r;
    r.level = m_tree->level(id);
    r.nodeImage = n->image;
    r.icon = n->image;
    if (!duve::IsObjectNode(*m_tree, id))
        return r;
    const EquipObjectPtr o = n->object.lock();
    if (!o)
        return r;
    const MainSettings &s = settings();
    if (!n->children.empty() && o->AlarmLevel > 0) {
        r.alarm = o->AlarmLevel;
        r.alarmColor = statusMarkColor(s.StatusColors, s.StatusTextColors, std::min(o->AlarmLevel, 4));
    }
    if (const ObjectTypePtr t = o->myType.lock())
        r.icon = t->ImageIndex;
    if (o->AlarmLevel != 0)
        r.mark = statusMarkColor(s.StatusColors, s.StatusTextColors, std::min(o->AlarmLevel, 4));
    else if (o->TypeEQ >= 1 && o->TypeEQ < TYPE_NETWORK && o->Mode != 1)
        r.mark = statusMarkColor(s.StatusColors, s.StatusTextColors, ST_ABSENT);
    return r;
}

// All three values come from the item data roles written by fillTypeTree; node image and icon are
// the same here.
RowLook TTreeFrm::typeRowLook(const QModelIndex &index) const
{
    RowLook r;
    r.level = index.data(TypeLevelRole).toInt();
    r.nodeImage = index.data(TypeImageRole).toInt();
    r.icon = r.nodeImage;
    return r;
}

// ---- selection ----

void TTreeFrm::trace(const QString &node, const QString &suffix) const
{
    // Every selection step logs through this with the NetworkTreeChange prefix; nothing is logged
    // while the host reports it is closing or when it has no log callback.
    if (host.closing && host.closing())
        return;
    if (host.log)
        host.log(LOG_TMI, QStringLiteral("TTreeFrm::NetworkTreeChange Node: ") + node + suffix);
}

void TTreeFrm::setDiagLabel(const QString &text)
{
    if (host.DiagLbl)
        host.DiagLbl->setText(text);
}

void TTreeFrm::setDiagToolBar(bool enabled)
{
    if (host.ToolBar_Diag)
        host.ToolBar_Diag->setEnabled(enabled);
}

// The previous window is hidden only in docked mode, where the windows share the client panel;
// floating windows stay open next to the new one.
void TTreeFrm::showAsCurrent(QWidget *w)
{
    if (currentFrm && currentFrm != w && childInClient())
        currentFrm->hide();
    currentFrm = w;
    w->show();
}

// In docked mode the window goes into the client panel. A window with a parent is floated at
// floatPlace for its size; a parentless window without the stay-on-top flag is floated again at
// its own geometry.
void TTreeFrm::dockOrFloat(QWidget *w, bool shown)
{
    if (childInClient() && host.Pnl_Client) {
        dockForm(w, host.Pnl_Client);
        return;
    }
    // A window already floating stays where the operator put it.
    if (w->parentWidget() || !(w->windowFlags() & Qt::WindowStaysOnTopHint))
        floatForm(w, w->parentWidget() ? floatPlace(w, w->size()) : w->geometry(), shown);
    else
        w->setVisible(shown);
}

// Negative left or top become 50. Then, while the window overruns the screen, left moves in steps
// of 50 and only then the width shrinks by 50, neither going to 50 or below; the same follows for
// top and height. Example: screen width 1280, left 900, width 600: left goes 900, 850, ... 650,
// where 650 + 600 fits, and the width stays. The full screen geometry is used, or 1280×1024 when
// there is no screen.
void TTreeFrm::fitIntoScreen(QWidget *w)
{
    QRect g = w->geometry();
    int left = g.left() < 0 ? 50 : g.left();
    int top = g.top() < 0 ? 50 : g.top();
    int width = g.width();
    int height = g.height();
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->geometry() : QRect(0, 0, 1280, 1024);
    while (work.width() < left + width && left > 50)
        left -= 50;
    while (work.width() < left + width && width > 50)
        width -= 50;
    while (work.height() < top + height && top > 50)
        top -= 50;
    while (work.height() < top + height && height > 50)
        height -= 50;
    w->setGeometry(left, top, width, height);
    w->show();
    w->raise();
}

void TTreeFrm::FillDiagListMenu(int32_t station)
{
    Q_UNUSED(station); // the diagram list menu keeps its entries
}

// The title is built by stationCaption from the host's server, user and role, with empty strings
// and role 0 where a callback is absent. The diagram button is enabled only while the diagram list
// menu has entries, and then shows the first entry's text as tooltip.
void TTreeFrm::setStationCaption(const QString &prefix, const EquipObject &station)
{
    const QString server = host.serverAddress ? host.serverAddress() : QString();
    const QString user = host.userName ? host.userName() : QString();
    const int32_t role = host.userRole ? host.userRole() : 0;
    if (host.mainWindow)
        host.mainWindow->setWindowTitle(stationCaption(prefix, server, user, role, station));
    if (host.ToolBtn_Station)
        host.ToolBtn_Station->setToolTip(QStringLiteral("Показать структуру ЗС ") + station.Name);
    if (host.ToolBtn_Diag) {
        const QList<QAction *> items = host.DiagListMenu ? host.DiagListMenu->actions() : QList<QAction *>();
        host.ToolBtn_Diag->setEnabled(!items.isEmpty());
        if (!items.isEmpty())
            host.ToolBtn_Diag->setToolTip(items.first()->text());
    }
}

// Checks each station entry whose data equals the number and unchecks all others; a match also
// becomes the current-station entry and, when a prefix is given, retitles the main window. When no
// entry matches, all end unchecked and the current-station entry keeps its old text and number.
void TTreeFrm::selectStation(int32_t station, const QString *prefix)
{
    if (!host.SubMenuStation)
        return;
    for (QAction *item : host.SubMenuStation->actions()) {
        if (item->data().toInt() != station) {
            item->setChecked(false);
            continue;
        }
        item->setChecked(true);
        if (host.Menu_CurntSttn) {
            host.Menu_CurntSttn->setText(item->text());
            host.Menu_CurntSttn->setData(station);
        }
        if (prefix && host.model)
            if (const EquipObjectPtr s = findStation(*host.model, station))
                setStationCaption(*prefix, *s);
        FillDiagListMenu(station);
    }
}

// The window stored in the station's clientFrm is reused when it is a station diagram; otherwise a
// new tracked one is made and stored there, so each station has one diagram. Every call puts it in
// live mode and shows the station by number. Group nodes pass true for both flags, stations and
// equipment false.
TSttnBuilderFrm *TTreeFrm::openStationDiagram(const EquipObjectPtr &station, bool makeVisibleFirst, bool alwaysRaise)
{
    auto *w = dynamic_cast<TSttnBuilderFrm *>(station->clientFrm.data());
    if (!w) {
        w = track(new TSttnBuilderFrm(host.mimic));
        w->move(100, 100);
        station->clientFrm = w;
    }
    w->SetLiveMode(true);
    w->ShowStation(nullptr, station->Number);
    if (makeVisibleFirst)
        w->show();
    dockOrFloat(w, true);
    if (w->isMinimized() || alwaysRaise) {
        if (w->isMinimized())
            w->showNormal();
        w->raise();
    }
    return w;
}

void TTreeFrm::hideParamWindow()
{
    // A window with unsent edits or a block of this session stays on the screen: only there can
    // the operator send or undo them.
    TParamtr_Frm *w = paramFrm();
    if (!w || w->keepsControl())
        return;
    w->hide();
    // Put away, it lets its device go as a move to another device does.
    if (w->cycle)
        w->cycle->leave();
}

// The window is held by QPointer because it may be gone when the timer fires; nothing happens when
// it shows no object or that object has no node in the tree.
void TTreeFrm::followParamWindow(TParamtr_Frm *w)
{
    // After the click that chose the other node has been handled to its end, so that its own
    // selection does not come after this one.
    QTimer::singleShot(0, this, [this, window = QPointer<TParamtr_Frm>(w)] {
        const EquipObjectPtr shown = window ? window->shownObject() : nullptr;
        if (!shown)
            return;
        const QModelIndex at = m_tree->indexOf(m_tree->nodeOf(shown.get()));
        if (!at.isValid())
            return;
        // Only the node moves: the window and the diagram stay as they are.
        const QScopedValueRollback<bool> quiet(m_followingWindow, true);
        NetworkTree->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    });
}

// Three steps: a pinned window already showing the object is raised and nothing else changes;
// otherwise the shared window is used, after being pinned into ParamtrFrmList and replaced by a
// new one when it holds unsent commands. Returns false when the shared window is blocked or
// refuses the new object, true when it shows it.
bool TTreeFrm::showParamWindow(const EquipObjectPtr &o, const QString &node)
{
    for (const QPointer<TParamtr_Frm> &w : ParamtrFrmList) {
        if (w && w->shownObject() == o) {
            w->show();
            if (w->isMinimized())
                w->showNormal();
            w->raise();
            trace(node, QStringLiteral(" Paramtr_Frm: ") + w->windowTitle());
            return true;
        }
    }
    // The neighbour is the most recently pinned window that is not minimized, searched from the
    // list's end.
    TParamtr_Frm *neighbour = nullptr;
    for (auto it = ParamtrFrmList.rbegin(); it != ParamtrFrmList.rend(); ++it)
        if (*it && !(*it)->isMinimized()) {
            neighbour = *it;
            break;
        }
    QPointer<TParamtr_Frm> &shared = paramFrm();
    if (shared && !shared->IsCommandListEmpty()) {
        // Unsent edits stay with their object in a window of their own, on the screen, where the
        // operator can send or undo them; the next window opens one caption below it.
        TParamtr_Frm *pinned = shared;
        pinned->SetWindowImgClick();
        if (std::find(ParamtrFrmList.begin(), ParamtrFrmList.end(), pinned) == ParamtrFrmList.end())
            ParamtrFrmList.emplace_back(pinned);
        shared = nullptr;
        pinned->show();
        if (!pinned->isMinimized())
            neighbour = pinned;
    }
    if (!shared) {
        shared = track(host.newParamFrm ? host.newParamFrm() : new TParamtr_Frm());
        const int caption = captionHeight(shared);
        // Example: neighbour at y 900, caption 30, window height 300, screen height 1024: top 930
        // would overrun, so it becomes 1024 − 300 = 724. Without a neighbour the window goes to
        // the main window's right edge, two captions below its top.
        if (neighbour) {
            int top = neighbour->y() + caption;
            const QScreen *screen = QGuiApplication::primaryScreen();
            const int screenH = screen ? screen->geometry().height() : 1024;
            if (top + shared->height() > screenH)
                top = std::max(0, screenH - shared->height());
            shared->move(neighbour->x(), top);
        } else if (host.mainWindow) {
            const QRect m = host.mainWindow->frameGeometry();
            shared->move(m.left() + m.width() - shared->width(), m.top() + 2 * caption);
        }
    }
    if (shared->blockedForChoice()) {
        MsgRequest box;
        box.text = QStringLiteral("Ранее выбранный Вами объект заблокирован для управления.");
        box.caption = QStringLiteral("Внимание");
        box.icon = MsgIcon::Information;
        box.topMost = true;
        MessageBoxSeam::show(box);
        shared->show();
        followParamWindow(shared);
        return false;
    }
    // While the window is in edit mode, the edit button's handler runs first, before the object
    // changes.
    if (shared->isEditing())
        shared->Edit_BtnClick();
    if (!shared->SetObjectType(o)) {
        // The operator kept the edits: the window stays with their device, and so does the tree.
        shared->show();
        shared->raise();
        followParamWindow(shared);
        return false;
    }
    // The control bar shows only when the object's station has Access above 10; with no station it
    // keeps its state.
    if (const EquipObjectPtr s = o->sttnPT.lock(); s && shared->Edit_ControlBar)
        shared->Edit_ControlBar->setVisible(s->Access > 10);
    shared->show();
    shared->raise();
    trace(node, QStringLiteral(" Paramtr_Frm: ") + shared->windowTitle());
    return true;
}

// Creates the chart window hidden, with the OwnerDraw colour or the Button colour as background,
// and links window and object both ways, so the next selection of the object finds it through
// TmiDiagFrm instead of making another.
TDiagnosticFrm *TTreeFrm::makeChartWindow(const QString &caption, const EquipObjectPtr &object)
{
    auto *w = track(new TDiagnosticFrm(nullptr, host.diag));
    w->setWindowTitle(caption);
    dockOrFloat(w, false);
    const MainSettings &s = settings();
    QPalette p = w->palette();
    p.setColor(QPalette::Window, s.OwnerDraw ? qcolor(s.OwnerDrColor) : QPalette().color(QPalette::Button));
    w->setPalette(p);
    w->setAutoFillBackground(true);
    w->hide();
    w->object = object;
    object->TmiDiagFrm = w;
    return w;
}

// Docked, the window is docked again; floating, a minimized window is restored and any other is
// fitted into the screen, which also shows and raises it.
void TTreeFrm::placeChartWindow(TDiagnosticFrm *w, const QString &node)
{
    Q_UNUSED(node);
    if (childInClient() && host.Pnl_Client) {
        dockOrFloat(w, false);
    } else if (w->isMinimized()) {
        w->showNormal();
    } else {
        fitIntoScreen(w);
    }
}

// Nothing happens while closing, for an invalid index or during the move made by
// followParamWindow. Exceptions from the selection are logged as errors here so none leaves
// through the signal.
void TTreeFrm::NetworkTreeChange(const QModelIndex &index)
{
    if ((host.closing && host.closing()) || !index.isValid() || m_followingWindow)
        return;
    const QString text = index.data().toString();
    trace(text, QStringLiteral(" IN..."));
    try {
        selectFromNode(index);
    } catch (const std::exception &e) {
        trace(text, QStringLiteral(" Error"));
        if (host.log)
            host.log(LOG_ERROR, QStringLiteral("Error TTreeFrm::NetworkTreeChange ") + QString::fromUtf8(e.what()));
    }
}

// For nodes from level 2 down that are not diagram nodes, Up is enabled unless the row is first
// and Down unless it is last: row 0 of 3 gives Up off, Down on. A static empty model lets
// classification run before attach; the closing check is repeated after it because the
// classification's log lines may run long.
void TTreeFrm::selectFromNode(const QModelIndex &index)
{
    const int id = m_tree->idOf(index);
    const NetNode *n = m_tree->node(id);
    if (!n)
        return;
    const QString text = n->text;
    const int level = m_tree->level(id);
    if (level >= 2 && n->image != IMG_ARH_DIAG_TYPE && n->image != IMG_CUR_DIAG && n->image != IMG_CUR_DIAG_TYPE) {
        if (host.ToolBtn_Up)
            host.ToolBtn_Up->setEnabled(index.row() > 0);
        if (host.ToolBtn_Dn)
            host.ToolBtn_Dn->setEnabled(index.row() + 1 < m_tree->rowCount(index.parent()));
    }
    static NetworkModel emptyModel;
    const NetworkModel &model = host.model ? *host.model : emptyModel;
    const SelectTarget t = classifySelection(*m_tree, model, id);
    for (const QString &line : t.droppedLog)
        trace(text, line);
    if (host.closing && host.closing())
        return;

    // Cases that return skip the closing "Finally OUT" trace; those that break reach it.
    switch (t.kind) {
    case SelectKind::LinkGroups:
        trace(text, QStringLiteral(" IN выравнивание канальных граф.объектов"));
        if (ChannelFrm) {
            showAsCurrent(ChannelFrm);
            ChannelFrm->DiagFrm->ShowDiagnosticTools();
            setDiagLabel(QStringLiteral(" ") + ChannelFrm->windowTitle());
            trace(text, QStringLiteral(" ChannelFrm: ") + ChannelFrm->windowTitle());
            ChannelFrm->DiagFrm->UpdateChannelsPosition();
        }
        trace(text, QStringLiteral(" OUT выравнивание канальных граф.объектов"));
        trace(text, QStringLiteral(" OUT"));
        return;

    // The label reads "ЗС <station> : <type>" with placeholders, traced as errors, when either
    // link is broken. The chart window is reused from the object or made with the label in its
    // caption; a positive station number checks the station's menu entry without retitling the
    // main window.
    case SelectKind::CurrentDiag: {
        const EquipObjectPtr &o = t.object;
        QString label = QStringLiteral("ЗС ");
        if (t.station) {
            label += t.station->Name;
        } else {
            label += QStringLiteral("неопределена");
            trace(text, QStringLiteral("*** Текущая ТМИ - ошибочный objct->sttnPT"));
        }
        label += QStringLiteral(" : ");
        if (const ObjectTypePtr ot = o->myType.lock()) {
            label += ot->Name;
        } else {
            label += QStringLiteral("тип неопределен");
            trace(text, QStringLiteral("*** Текущая ТМИ - ошибочный objct->myType"));
        }
        setDiagLabel(label);
        auto *w = dynamic_cast<TDiagnosticFrm *>(o->TmiDiagFrm.data());
        if (!w)
            w = makeChartWindow(QStringLiteral("Текущая диагностика> ") + label, o);
        placeChartWindow(w, text);
        if (o->Station > 0)
            selectStation(o->Station, nullptr);
        showAsCurrent(w);
        w->ShowDiagnosticTools();
        trace(text, QStringLiteral("Переходим к ТМИ: ") + w->windowTitle());
        return;
    }

    case SelectKind::ArchiveDiag: {
        const ObjectTypePtr &type = t.type;
        // A type without charted parameters or objects leaves the switch and ends with the final
        // trace; the break inside the loop below only ends the loop.
        if (!type->TmiPrm || !type->Objects)
            break;
        // archiveWindows lets the host finish its list first; only the first window of the same
        // type number is shown.
        for (const QPointer<TArhivFrm> &w : archiveWindows()) {
            const ObjectTypePtr wt = w ? w->type.lock() : nullptr;
            if (!wt || wt->TypeNum != type->TypeNum)
                continue;
            if (currentFrm && currentFrm != w && childInClient())
                currentFrm->hide();
            currentFrm = w.data();
            if (childInClient()) {
                w->show();
            } else {
                dockOrFloat(w, true);
                w->raise();
            }
            trace(text, QStringLiteral(" TArhivFrm_List: ") + w->windowTitle());
            break;
        }
        trace(text, QStringLiteral(" GO OUT"));
        return;
    }

    // The warning names the user and the station; no window opens.
    case SelectKind::GroupNoGrant: {
        MsgRequest box;
        box.text = QStringLiteral("Пользователь'") + (host.userName ? host.userName() : QString()) +
                   QStringLiteral("' не имеет прав доступа к ЗС ") + t.station->Name;
        box.caption = QStringLiteral("Внимание");
        box.icon = MsgIcon::Warning;
        box.topMost = true;
        MessageBoxSeam::show(box);
        trace(text, QStringLiteral("No Grant for Station, GO OUT"));
        return;
    }

    // The diagram is shown and raised even when minimized, the main window's title gets the server
    // prefix, and the parameter window is put away.
    case SelectKind::Group: {
        TSttnBuilderFrm *w = openStationDiagram(t.station, true, true);
        const QString prefix = QStringLiteral("[Сервер: ");
        selectStation(t.station->Number, &prefix);
        showAsCurrent(w);
        hideParamWindow();
        trace(text, QStringLiteral(" TSttnBuilderFrm: ") + w->windowTitle());
        return;
    }

    // Only the diagram tool bar is disabled and the refusal traced; no window changes.
    case SelectKind::StationNoAccess:
        setDiagToolBar(false);
        trace(text, QStringLiteral(" can't go to TSttnBuilderFrm: NO GRANT STATION ") + t.station->Name);
        return;

    case SelectKind::Station: {
        setDiagToolBar(false);
        TSttnBuilderFrm *w = openStationDiagram(t.station, false, false);
        // The title is rebuilt only when another station is current, so selecting the same station
        // again leaves it as it is.
        if (!host.Menu_CurntSttn || host.Menu_CurntSttn->data().toInt() != t.station->Number) {
            const QString prefix = QStringLiteral("[АРМ СД: ");
            selectStation(t.station->Number, &prefix);
        }
        showAsCurrent(w);
        hideParamWindow();
        FillDiagListMenu(t.station->Number);
        trace(text, QStringLiteral(" TSttnBuilderFrm: ") + w->windowTitle());
        return;
    }

    case SelectKind::Equipment: {
        setDiagToolBar(false);
        TSttnBuilderFrm *w = openStationDiagram(t.station, false, false);
        w->HighlightEquipment(t.object.get());
        selectStation(t.station->Number, nullptr);
        showAsCurrent(w);
        hideParamWindow();
        // hideParamWindow ran just before, so with PropertyVisible off the shared window stays put
        // away, and with it on the window is brought back for the newly chosen equipment.
        if (settings().MainWin.PropertyVisible != 0)
            showParamWindow(t.object, text);
        return;
    }

    case SelectKind::Root: {
        setDiagToolBar(false);
        // currentFrm is cleared even when the host gives no map, so no window counts as current
        // then.
        QPointer<TMyTileMapForm> map = host.KartaFrm ? host.KartaFrm() : nullptr;
        m_kartaFrm = map;
        if (currentFrm && currentFrm != map.data() && childInClient())
            currentFrm->hide();
        currentFrm = nullptr;
        if (map) {
            // The map always lives in the client panel, whatever the docking setting says.
            if (host.Pnl_Client && map->parentWidget() != host.Pnl_Client) {
                map->setParent(host.Pnl_Client);
                map->setWindowFlags(Qt::Widget);
                if (host.Pnl_Client->layout())
                    host.Pnl_Client->layout()->addWidget(map);
            }
            currentFrm = map.data();
            map->show();
            trace(text, QStringLiteral(" KartaFrm:") + map->windowTitle());
        }
        break;
    }

    case SelectKind::LinksBranch: {
        // The channel window is made and loaded once; later selections only bring it forward. This
        // is the only kind of node that enables the diagram tool bar.
        if (!ChannelFrm) {
            ChannelFrm = track(new TArhivFrm());
            ChannelFrm->hide();
            ChannelFrm->setWindowTitle(QStringLiteral("Спутниковые тракты"));
            dockOrFloat(ChannelFrm, false);
            ChannelFrm->EquipCmBoxChange();
            ChannelFrm->CollectChannelParameters();
            ChannelFrm->LoadChannels();
        }
        showAsCurrent(ChannelFrm);
        if (ChannelFrm->isMinimized())
            ChannelFrm->showNormal();
        setDiagToolBar(true);
        ChannelFrm->raise();
        setDiagLabel(QStringLiteral(" ") + ChannelFrm->windowTitle());
        ChannelFrm->DiagFrm->UpdateChannelsPosition();
        trace(text, QStringLiteral(" ChannelFrm:") + ChannelFrm->windowTitle());
        break;
    }

    case SelectKind::ArchiveBranch: {
        // The archive window is made once, inside the client panel; later a minimized one is
        // restored, a docked one shown and a floating one placed by dockOrFloat.
        if (!ArhivFrm) {
            ArhivFrm = track(new TArhivFrm(host.Pnl_Client, host.diag, host.model));
            ArhivFrm->setWindowTitle(QStringLiteral("Архивная диагностика"));
            if (host.Pnl_Client && host.Pnl_Client->layout())
                host.Pnl_Client->layout()->addWidget(ArhivFrm);
            ArhivFrm->show();
        }
        setDiagLabel(QStringLiteral(" Архивная диагностика"));
        if (ArhivFrm->isMinimized())
            ArhivFrm->showNormal();
        else if (childInClient())
            ArhivFrm->show();
        else
            dockOrFloat(ArhivFrm, true);
        showAsCurrent(ArhivFrm);
        trace(text, QStringLiteral(" ArhivFrm:") + ArhivFrm->windowTitle());
        break;
    }

    case SelectKind::GroupCurrentDiag: {
        const EquipObjectPtr &o = t.object;
        // The label comes from the upper object; a new chart window's caption takes the type name
        // and the text of the node's grandparent, with empty text where either is missing.
        if (t.upper)
            setDiagLabel(QStringLiteral(" ") + t.upper->Name + QStringLiteral(" #") + QString::number(t.upper->Number));
        auto *w = dynamic_cast<TDiagnosticFrm *>(o->TmiDiagFrm.data());
        if (!w) {
            const ObjectTypePtr ot = o->myType.lock();
            const NetNode *parent = m_tree->node(n->parent);
            const NetNode *upper = parent ? m_tree->node(parent->parent) : nullptr;
            w = makeChartWindow(QStringLiteral("Текущая диагностика: ") + (ot ? ot->Name : QString()) +
                                    QStringLiteral(" :: ЗС ") + (upper ? upper->text : QString()),
                                o);
        }
        placeChartWindow(w, text);
        if (o->Station > 0)
            selectStation(o->Station, nullptr);
        showAsCurrent(w);
        trace(text, QStringLiteral(" old TmiDiagFrm:") + w->windowTitle());
        break;
    }

    case SelectKind::Nothing:
        break;
    }
    trace(text, QStringLiteral(" Finally OUT"));
}

// ---- the object types page ----

void TTreeFrm::fillTypeTree()
{
    // Node ids are grouped under their parent id and the tree is built from parent −1 down, so a
    // node whose chain of parents never reaches −1 is not shown. Clearing first drops the current
    // item and the expansion state.
    m_types->clear();
    if (!host.model)
        return;
    const duve::TypeTree &tree = host.model->typeTree;
    std::map<int, std::vector<int>> children;
    for (int id = 0; id < tree.size(); ++id)
        children[tree.node(id)->parent].push_back(id);
    // TypeTreeCompare: siblings by their texts, case-insensitively.
    for (auto &[parent, ids] : children)
        std::stable_sort(ids.begin(), ids.end(), [&tree](int a, int b) {
            return tree.node(a)->text.compare(tree.node(b)->text, Qt::CaseInsensitive) < 0;
        });
    // Recursion depth equals the depth of the type tree. A node with a type number whose type
    // exists shows the type's image, others the node's own.
    const std::function<void(int, QStandardItem *, int)> add = [&](int parent, QStandardItem *into, int level) {
        const auto it = children.find(parent);
        if (it == children.end())
            return;
        for (int id : it->second) {
            const TypeTreeNode *n = tree.node(id);
            auto *item = new QStandardItem(n->text);
            item->setEditable(false);
            int32_t image = n->imageIndex;
            if (n->typeNum) {
                item->setData(*n->typeNum, TypeNumRole);
                if (const ObjectTypePtr t = host.model->FindType(*n->typeNum))
                    image = t->ImageIndex;
            }
            item->setData(image, TypeImageRole);
            item->setData(level, TypeLevelRole);
            into->appendRow(item);
            add(id, item, level + 1);
        }
    };
    add(-1, m_types->invisibleRootItem(), 0);
}

// On the type page the tree is filled only while empty and the model has nodes, and the view is
// created once. Docked, it joins the client panel on the parameters tab; floating, it becomes a
// stay-on-top window kept at its current screen position.
void TTreeFrm::TreePageCntrlChange()
{
    if (TreePageCntrl->currentWidget() == ObjectsSht) {
        if (host.model && m_types->rowCount() == 0 && host.model->typeTree.size() > 0)
            fillTypeTree();
        if (!TypeViewFrm) {
            TypeViewFrm = new TTypeViewFrm(settings());
            TypeViewFrm->FormCreate();
        }
        if (childInClient() && host.Pnl_Client) {
            TypeViewFrm->setParent(host.Pnl_Client);
            TypeViewFrm->setWindowFlags(Qt::Widget);
            if (host.Pnl_Client->layout())
                host.Pnl_Client->layout()->addWidget(TypeViewFrm);
            TypeViewFrm->PageControl1->setCurrentWidget(TypeViewFrm->TabSheetPrm);
        } else {
            const QPoint origin = TypeViewFrm->mapToGlobal(QPoint(0, 0));
            const QSize size = TypeViewFrm->size();
            TypeViewFrm->setParent(nullptr);
            TypeViewFrm->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
            TypeViewFrm->setGeometry(QRect(origin, size));
        }
        TypeViewFrm->show();
        if (!TypeTree->currentIndex().isValid() && m_types->rowCount() > 0)
            TypeTree->setCurrentIndex(m_types->index(0, 0)); // lists through the tree's change event
        // Resetting CurrentType makes the call below list the current type even when it is the one
        // listed last.
        CurrentType.reset();
        TypeTreeChange(TypeTree->currentIndex());
        return;
    }
    // Leaving the page deletes a visible docked view after clearing its lists; a floating view
    // stays open.
    if (TypeViewFrm && TypeViewFrm->isVisible() && childInClient()) {
        TypeViewFrm->clearLists();
        delete TypeViewFrm.data();
    }
}

// Folder nodes without a type number, types the model does not know and the type already listed
// are skipped, so clicking the same type again does not list it anew.
void TTreeFrm::TypeTreeChange(const QModelIndex &index)
{
    if (!TypeViewFrm || !index.isValid() || !host.model)
        return;
    const QVariant num = index.data(TypeNumRole);
    if (!num.isValid())
        return;
    const ObjectTypePtr t = host.model->FindType(num.toInt());
    if (!t)
        return;
    const ObjectTypePtr current = CurrentType.lock();
    if (current && current->TypeNum == t->TypeNum)
        return;
    CurrentType = t;
    TypeViewFrm->listType(*t);
}

// Runs the host's finishArchiveWindows callback, when set, before handing out the list.
const std::vector<QPointer<TArhivFrm>> &TTreeFrm::archiveWindows()
{
    if (host.finishArchiveWindows)
        host.finishArchiveWindows();
    return TArhivFrm_List;
}

// Null once the map form is destroyed, since it is held by QPointer.
TMyTileMapForm *TTreeFrm::kartaFrm() const
{
    return m_kartaFrm.data();
}

} // namespace duve
