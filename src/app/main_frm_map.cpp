// The main window's side of the network map: the map window itself (made once, docked in the client
// panel), its tool buttons and menus, the level and coordinate displays, the wheel zoom, and the
// links through which the station list, the alarms, the rights and the coordinate answers reach the
// station markers.

#include "app/main_frm.h"

#include "alarms/alarmmonitor.h"
#include "app/statusbar.h"
#include "main/getname.h"
#include "main/netreplies.h"
#include "main/users.h"
#include "model/objnames.h"
#include "model/ui/tree.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "transport/queue.h"
#include "views/tilemap.h"
#include "views/ui/myTileMap.h"

#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace duve {

// Needs N14 and Menu_EquipFinish from buildEntryPoints, plus MenuLevelSelect, so it runs after the
// Go menu is built.
void TMainFrm::buildMapControls()
{
    // On the main tool bar, in front of the level buttons.
    PopupMenuMap = new QMenu(this);
    PopupMenuMap->setObjectName(QStringLiteral("PopupMenuMap"));
    Menu_Map = PopupMenuMap->addAction(QStringLiteral("Карта"));
    Menu_Map->setObjectName(QStringLiteral("Menu_Map"));
    // Each map-type entry carries its type constant, and mapType keeps the two check marks
    // exclusive.
    Menu_Map->setData(tilemap::kMapTerrain);
    Menu_Sat = PopupMenuMap->addAction(QStringLiteral("Спутник"));
    Menu_Sat->setObjectName(QStringLiteral("Menu_Sat"));
    Menu_Sat->setData(tilemap::kMapSatellite);
    for (QAction *a : {Menu_Map, Menu_Sat})
        a->setCheckable(true);
    connect(Menu_Map, &QAction::triggered, this, [this] { Menu_MapClick(); });
    connect(Menu_Sat, &QAction::triggered, this, [this] { Menu_SatClick(); });

    ToolBtn_Map = new QAction(QStringLiteral("Карта"), this);
    ToolBtn_Map->setObjectName(QStringLiteral("ToolBtn_Map"));
    ToolBtn_Map->setToolTip(QStringLiteral("Перейти к просмотру карты сети"));
    ToolBtn_Map->setMenu(PopupMenuMap);
    ToolBar_Main->insertAction(ToolBtn_MapBig, ToolBtn_Map);
    // A split button: its click runs ToolBtn_MapClick and its arrow opens the map-type menu.
    if (auto *b = qobject_cast<QToolButton *>(ToolBar_Main->widgetForAction(ToolBtn_Map)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    connect(ToolBtn_Map, &QAction::triggered, this, [this] { ToolBtn_MapClick(); });
    ToolBtn_MapBig->setText(QStringLiteral("Увеличить"));
    ToolBtn_MapSmall->setText(QStringLiteral("Уменьшить"));
    connect(ToolBtn_MapBig, &QAction::triggered, this, [this] { ToolBtn_MapBigClick(); });
    connect(ToolBtn_MapSmall, &QAction::triggered, this, [this] { ToolBtn_MapSmallClick(); });
    Label_MapCurZ->setToolTip(QStringLiteral("Текущий уровень отображения"));
    Label_MapCurZ->setAlignment(Qt::AlignCenter);
    Label_MapCurZ->setMinimumSize(25, 22);
    QFont bold = Label_MapCurZ->font();
    bold.setBold(true);
    Label_MapCurZ->setFont(bold);
    ToolBtn_MapStretch = new QAction(QStringLiteral("Растянуть"), this);
    ToolBtn_MapStretch->setObjectName(QStringLiteral("ToolBtn_MapStretch"));
    // These three steps leave the stretch action directly after the zoom-out button. The stretch
    // action first goes in front of zoom-out, then zoom-out is moved in front of it.
    ToolBar_Main->insertAction(ToolBtn_MapSmall, ToolBtn_MapStretch);
    ToolBar_Main->removeAction(ToolBtn_MapSmall);
    ToolBar_Main->insertAction(ToolBtn_MapStretch, ToolBtn_MapSmall);
    // Hidden, and given no handler here.
    ToolBtn_MapStretch->setVisible(false);

    // "Перейти" > "Карта сети".
    Menu_NetMap = new QMenu(QStringLiteral("Карта сети"), this);
    Menu_NetMap->setObjectName(QStringLiteral("Menu_NetMap"));
    N14->insertMenu(Menu_EquipFinish, Menu_NetMap);
    NetMapShow = Menu_NetMap->addMenu(QStringLiteral("Вид"));
    NetMapShow->setObjectName(QStringLiteral("NetMapShow"));
    N16 = NetMapShow->addAction(QStringLiteral("Карта"));
    N16->setObjectName(QStringLiteral("N16"));
    N17 = NetMapShow->addAction(QStringLiteral("Спутник"));
    N17->setObjectName(QStringLiteral("N17"));
    connect(N16, &QAction::triggered, this, [this] { Menu_MapClick(); });
    connect(N17, &QAction::triggered, this, [this] { Menu_SatClick(); });
    // Opening the View submenu also runs ToolBtn_MapClick, which selects the tree's first row and
    // fits the map to the stations.
    connect(NetMapShow, &QMenu::aboutToShow, this, [this] { ToolBtn_MapClick(); });
    Menu_NetMap->addSeparator();
    NetMapToBig = Menu_NetMap->addAction(QStringLiteral("Увеличить"));
    NetMapToBig->setObjectName(QStringLiteral("NetMapToBig"));
    NetMapToSmall = Menu_NetMap->addAction(QStringLiteral("Уменьшить"));
    NetMapToSmall->setObjectName(QStringLiteral("NetMapToSmall"));
    connect(NetMapToBig, &QAction::triggered, this, [this] { ToolBtn_MapBigClick(); });
    connect(NetMapToSmall, &QAction::triggered, this, [this] { ToolBtn_MapSmallClick(); });
    NetMapSet = Menu_NetMap->addAction(QStringLiteral("Растянуть"));
    NetMapSet->setObjectName(QStringLiteral("NetMapSet"));
    NetMapSet->setVisible(false);
    NetMapLoad = Menu_NetMap->addAction(QStringLiteral("Загрузить..."));
    NetMapLoad->setObjectName(QStringLiteral("NetMapLoad"));
    NetMapLoad->setVisible(false);
    Menu_NetMap->addMenu(MenuLevelSelect);

    // Starts with empty coordinates. ShowMapCoords rewrites it whenever the map reports a point.
    CoordLbl = new QLabel(QStringLiteral("  X:  Y:  "), statusBar());
    CoordLbl->setObjectName(QStringLiteral("CoordLbl"));
    CoordLbl->setToolTip(QStringLiteral("Географические координаты точки, на которуюуказывает курсор"));
    statusBar()->addWidget(CoordLbl);
}

MapHost TMainFrm::mapHost()
{
    // The map window's callbacks into this window, handed over once when mapWindow creates it.
    MapHost h;
    h.settings = &shell.settings;
    h.model = &model;
    h.startDir = shell.StartFolder;
    h.ShowMapCoords = [this](double lon, double lat) { ShowMapCoords(lon, lat); };
    h.ShowMapZoom = [this](int level) { ShowMapZoom(level); };
    h.activeHint = [this] { return shell.flActiveHint; };
    h.SaveStationCoord = [this](EquipObject &station) {
        // When there are no network replies, the station count passed is 0.
        SaveStationCoord(nameStore(), &station, nullptr, networkReplies ? networkReplies->StationCount : 0,
                         shell.settings.MainWin.LayoutSection);
    };
    h.hasTreeNode = [this](const EquipObject &station) {
        return TreeFrm && TreeFrm->treeModel().nodeOf(&station) >= 0;
    };
    h.openStation = [this](EquipObject &station) {
        if (!TreeFrm)
            return;
        NetworkTreeModel &tree = TreeFrm->treeModel();
        const int node = tree.nodeOf(&station);
        if (node < 0)
            return;
        const QModelIndex index = tree.indexOf(node);
        // Setting the same index again would not signal a change, so the change handler is called
        // directly in that case. The node is then expanded either way.
        if (TreeFrm->NetworkTree->currentIndex() == index)
            TreeFrm->NetworkTreeChange(index);
        else
            TreeFrm->NetworkTree->setCurrentIndex(index);
        TreeFrm->NetworkTree->expand(TreeFrm->NetworkTree->currentIndex());
    };
    h.putCoord = [this](int32_t station, double lon, double lat) {
        // Each request takes the next request id and the session id and goes through the normal
        // queue. The queue's answer is returned.
        const Control request =
            tilemap::makePutCoord(m_transport.nextRequestId(), m_transport.SessionID, station, lon, lat);
        return QueueRequest(m_transport, request, queueLink());
    };
    h.userName = [this] { return m_transport.userName(); };
    // Any positive delta counts as wheel up.
    h.mouseWheel = [this](QPoint global, int delta) { FormMouseWheel(global, delta > 0); };
    return h;
}

TMyTileMapForm *TMainFrm::mapWindow()
{
    // Made on first use from the saved centre, zoom and map type. It is docked in the client
    // panel's layout and wired to the model, and later calls return the same window.
    if (!KartaFrm) {
        const TMainWin &mw = shell.settings.MainWin;
        KartaFrm = new TMyTileMapForm(Pnl_Client, mw.CenterLon, mw.CenterLat, mw.CurrentZ, mw.MapCacheType, mapHost());
        Pnl_Client->layout()->addWidget(KartaFrm);
        KartaFrm->show();
        connectMap();
    }
    return KartaFrm;
}

// Every place the model reaches the station markers through.
void TMainFrm::connectMap()
{
    // Every hook captures a guarded pointer, so once the map window is destroyed they skip the
    // map. The station refresh still redraws the station diagram.
    const QPointer<TMyTileMapForm> map = KartaFrm;
    nameReplies->placeStation = [map](EquipObject &station) {
        if (map)
            map->PlaceStationMarker(&station);
    };
    userReplies->marks.colour = [map](EquipObject &station, int picture, int frame, int label) {
        if (map)
            map->colourStation(station, picture, frame, label);
    };
    userReplies->marks.hide = [map](EquipObject &station) {
        if (map)
            map->hideStation(station);
    };
    alarms->hooks.mapMarker = [map](const EquipObject &station, int level) {
        // The alarm level picks the picture, the frame and the label alike.
        if (map)
            map->colourStation(const_cast<EquipObject &>(station), level, level, level);
    };
    NetworkHooks &nh = networkReplies->hooks;
    nh.stationRefreshed = [this, map](EquipObject &station) {
        if (map)
            map->refreshStation(station);
        refreshStationDiagram(station);
    };
}

void TMainFrm::ShowMapZoom(int level)
{
    try {
        TMainWin &mw = shell.settings.MainWin;
        // The level is saved in the settings first, then the label, both hints and the level menu
        // follow. For level 7 the label shows 7, and only the level entry whose data is 7 is
        // checked.
        mw.CurrentZ = level;
        Label_MapCurZ->setText(QString::number(level));
        ToolBtn_MapBig->setToolTip(
            QStringLiteral("Текущий уровень %1\r\nМаксимальный уровень %2").arg(mw.CurrentZ).arg(mw.maxZ));
        ToolBtn_MapSmall->setToolTip(
            QStringLiteral("Текущий уровень %1\r\nМинимальный уровень %2").arg(mw.CurrentZ).arg(mw.minZ));
        for (QAction *a : MenuLevelSelect->actions())
            a->setChecked(a->data().toInt() == level);
    } catch (...) {
    }
}

void TMainFrm::ShowMapCoords(double lon, double lat)
{
    const QLocale locale;
    // Uses five decimals in the current locale's format, so a longitude of 37.6 appears as
    // 37.60000 with that locale's decimal separator.
    CoordLbl->setText(QStringLiteral(" Д: ") + locale.toString(lon, 'f', 5) + QStringLiteral("°  Ш: ") +
                      locale.toString(lat, 'f', 5) + QStringLiteral("° "));
}

void TMainFrm::ToolBtn_MapClick()
{
    try {
        // Selects the tree's first row, then fits the map to the stations at the current zoom.
        if (TreeFrm && TreeFrm->treeModel().rowCount() > 0)
            TreeFrm->NetworkTree->setCurrentIndex(TreeFrm->treeModel().index(0, 0));
        if (KartaFrm)
            KartaFrm->ZoomToStations(KartaFrm->zoom());
    } catch (...) {
    }
}

void TMainFrm::mapZoomButton(bool in)
{
    if (!KartaFrm)
        return;
    in ? KartaFrm->ZoomIn() : KartaFrm->ZoomOut();
    TMainWin &mw = shell.settings.MainWin;
    // The new centre is stored, so the next map window starts there.
    mw.CenterLon = KartaFrm->centerLon();
    mw.CenterLat = KartaFrm->centerLat();
    // Also at the limit: the label and hints are written again with the unchanged level.
    ShowMapZoom(KartaFrm->zoom());
}

void TMainFrm::ToolBtn_MapBigClick()
{
    mapZoomButton(true);
}

void TMainFrm::ToolBtn_MapSmallClick()
{
    mapZoomButton(false);
}

void TMainFrm::mapType(int type)
{
    TMainWin &mw = shell.settings.MainWin;
    // Any type other than terrain checks the satellite entry. The map is told only when its type
    // differs.
    mw.MapCacheType = type;
    Menu_Map->setChecked(type == tilemap::kMapTerrain);
    Menu_Sat->setChecked(type != tilemap::kMapTerrain);
    ToolBtn_Map->setText(type == tilemap::kMapTerrain ? Menu_Map->text() : Menu_Sat->text());
    if (KartaFrm && KartaFrm->GetMapType() != mw.MapCacheType)
        KartaFrm->SetMapType(mw.MapCacheType);
}

void TMainFrm::Menu_MapClick()
{
    mapType(tilemap::kMapTerrain);
}

void TMainFrm::Menu_SatClick()
{
    mapType(tilemap::kMapSatellite);
}

void TMainFrm::MenuLevelFirstClick(int level)
{
    if (!KartaFrm)
        return;
    KartaFrm->SetZoom(level);
    // The display changes only if the map accepted the level. A level it refuses leaves the label
    // and menu as they were.
    if (KartaFrm->zoom() == level)
        ShowMapZoom(level);
}

void TMainFrm::FormMouseWheel(QPoint global, bool up)
{
    try {
        const int64_t now = Clock::current()->unixTime();
        // Each direction has its own time stamp, so wheelPasses judges up and down turns
        // separately, together with the map's idle state.
        int64_t &stamp = m_wheelStamp[up ? 1 : 0];
        if (KartaFrm && tilemap::wheelPasses(now, stamp, KartaFrm->idle())) {
            KartaFrm->wheelPoint = global;
            // The zoom is posted to the map window as a message carrying the pointer's global x
            // and y, instead of being done in this call. The point is also stored on the map.
            PostMessage(QPointer<QObject>(KartaFrm.data()), up ? WM_MAP_ZOOM_IN : WM_MAP_ZOOM_OUT, global.x(),
                        global.y());
        }
    } catch (...) {
    }
}

void TMainFrm::stationMarksCreated(EquipObject &station)
{
    // Skipped when no map window exists yet.
    if (KartaFrm)
        KartaFrm->createStationLabel(station);
}

void TMainFrm::hideSingleStationMap()
{
    // Hides every map control: the four tool actions and the Go menu's map submenu.
    for (QAction *a : {ToolBtn_Map, ToolBtn_MapBig, ToolBtn_MapSmall, ToolBtn_MapStretch})
        a->setVisible(false);
    Menu_NetMap->menuAction()->setVisible(false);
}

} // namespace duve
