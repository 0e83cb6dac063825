#pragma once
// The main window: owner of the server session, the reply dispatch timer and the start-up; it sets
// up the program-wide state, the auxiliary windows and the settings, and closes everything in order.

#include "alarms/alarmmonitor.h"
#include "alarms/equipcheck.h"
#include "main/links.h"
#include "main/main_frm.h"
#include "main/my_data.h"
#include "main/opermsg.h"
#include "main/smallreplies.h"
#include "main/startup.h"
#include "main/views.h"
#include "mimic/mimicstate.h"
#include "model/objtypes.h"
#include "platform/sockstream.h"
#include "platform/waketimer.h"
#include "telemetry/tmidata.h"
#include "telemetry/ui/diag_frm.h"
#include "transport/log.h"
#include "transport/tcpthread.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QPainter;
class QPrinter;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;

namespace duve {

class TTreeFrm;
struct ArchiveWindowsStep;
class TPrintFrm;
class TChannelPrint;
class TPreviewForm;
class DiagTools;
class TDiagnosticFrm;
class TAlarmFrm;
class PlainTextGuard;
class RegistryIniFile;
class TTicketPage;
class TroubleTickets;
class TParamtr_Frm;
class ControlReplies;
class TWaitingFrm;
class TAboutFrm;
struct ParamFrmHost;
enum class ParamCaller;
class TreeMenu;
class TSttnBuilderFrm;
class TMyTileMapForm;
struct MapHost;
class TSession;
class NetworkReplies;
class FileReplies;
class UserReplies;
class NameReplies;
class TGetObjectName;
class MainStatusBar;
struct QueueLink;

inline const QString kDefaultProfile = QStringLiteral("ОРБИЛОН-М");

class TMainFrm;

// What later windows plug in. Unset: no login dialog yet (the window opens without a session) and
// no start-up progress dialog.
struct MainFrmHooks
{
    std::function<int(TMainFrm &)> runLogin;
    std::function<void(TMainFrm &)> runStartUp;
    // The user's local data folder; unset: the XDG data home.
    std::optional<QString> localDataFolder;
    bool changeCurrentFolder = true;
};

class ArchiveQueries;
class TConfigFrm;
struct ConfigHost;

class TMainFrm : public QMainWindow
{
    Q_OBJECT
public:
    enum LoginResult { LoginCancelled = 0, LoginOk = 1 };

    using Hooks = MainFrmHooks;

    explicit TMainFrm(TransportState &transport, MainFrmHooks hooks = MainFrmHooks(), QWidget *owner = nullptr);
    ~TMainFrm() override; // FormDestroy

    // The constructor ended the program (login cancelled or no working folder): do not run it.
    bool closingAtStart() const { return m_closingAtStart; }
    // The program was told to end (a fatal start-up step, a No to a time-out question ...); the
    // message loop then ends at once, also when it has not started yet.
    bool terminated() const { return m_terminated; }
    // The program entry's farewell box "Приложение будет закрыто." is due at the end of the run.
    bool farewellDue() const;
    void terminateApplication();
    // The login window as the modal progress dialog until the start-up's final phase closes it.
    void runStartUpDialog();

    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    void LoadIniData(int mode);
    void SaveIniData();
    void AppException(const QString &message);
    void UpdateSeverityIcon(int severity);
    void ApplyMainFont();
    void ApplyWindowColors();
    // The switch between server time (UTC) and local time, and the caption of the local item
    // with the zone as it is when the menu opens.
    void Menu_GmtTimeClick();
    void N1Click();
    // The mode label L: "Время: UTC", " (UTC+3:00)" with the zone's bias (UTC = local + bias), or
    // "Время: undef." when the zone cannot be read.
    static QString timeModeLabel(bool gmt, bool known, int biasMinutes);
    void MenuLevelFirstClick(int level);
    void N6Click();
    void N6MeasureItem();
    void Menu_GrantClick();
    void MenuStationClick(QAction *entry);
    void ToolBtn_StationClick();
    void Menu_DiagArhClick(int32_t type);
    void ToolBtn_ObjectsClick();
    // The administrator's extended mode: the object types button and the alarm window's
    // message and telemetry tabs with its check panel, on and off together.
    void ClockImgDblClick();
    // The diagram editor ("Конструктор"), shown by the administrator's builder button.
    void ToolBtn_BuilderClick();
    TSttnBuilderFrm *builderWindow() const;
    // The diagram windows' shared state (the editor, the picture counter ...).
    std::unique_ptr<MimicState> mimic;
    void ToolBtn_UpClick();
    void ToolBtn_DnClick();

    // The settings dialog, made at the start-up's end or by the first opener; and its openers.
    QPointer<TConfigFrm> ConfigFrm;
    TConfigFrm *ensureConfigFrm();
    // Makes the next part of the settings dialog (the dialog, then its pages one by one); true
    // once ConfigFrm is set, which happens only when the dialog is whole.
    bool configFrmStep();
    void addConfigUsersPage(TConfigFrm &frm); // the users page, fed by the user answers
    void Menu_SetClick();
    // The chart and archive query pages of the dialog (main_frm_chartcfg.cpp), the chart
    // settings command and the grids of new strips.
    void addChartAndQueryPages(TConfigFrm &frm);
    void connectChartSettings();
    void DiagCnfgTlBtnClick(TDiagnosticFrm &frm);
    void Menu_SetDiagClick(QAction *item);
    void Config_TMIClick(QAction *item);
    void ToolBtn_Config1Click();
    void Admin_UserClick(QAction *item);
    void Admin_ChannelClick(QAction *item);
    void Admin_ScriptsClick(QAction *item);
    void ToolBtn_ConfigClick();
    void LogImgDblClick();
    // The alarm pages' way to the alarm window, and the alarm window's to the dialog.
    void connectAlarmPages(ConfigHost &h);
    void connectAlarmWindowToConfig();
    // The administrator's extended mode (the clock's double click): the builder button shows it.
    bool extendedMode() const;
    QMenu *Menu_Set = nullptr; // "Настройки"
    QAction *Menu_SetDiag = nullptr;
    QAction *Menu_SetSound = nullptr;
    QAction *Menu_SetAlrmArh = nullptr;
    QAction *Menu_SetFiltrAlrm = nullptr;
    QAction *Menu_MaskAlrm = nullptr;
    QAction *Menu_SetCommndArh = nullptr;
    QAction *Menu_SetProtcl = nullptr;
    QAction *Menu_UserCfg = nullptr;
    QAction *Menu_Channel = nullptr;
    QAction *Menu_Scripts = nullptr;
    QMenu *ConfigMenu = nullptr;
    QAction *ToolBtn_Config1 = nullptr;
    QPointer<QAction> config1Item; // ToolBtn_Config1's item: the operator page chosen last
    QMenu *ConfigAdminMenu = nullptr;
    QAction *ToolBtn_Config = nullptr;
    QPointer<QAction> configItem; // ToolBtn_Config's item: the administrator page chosen last
    QAction *Admin_User = nullptr;
    QAction *Admin_Channel = nullptr;
    QAction *Admin_Scripts = nullptr;
    // The satellite links (main_frm_links.cpp): the start-up's link window with its tree nodes,
    // the link table answer's presentation, the "Каналы" command.
    void UpdateChannelsView();
    bool DeleteChannelView(CHANNEL &link);
    void ToolBtn_ChannelsClick();
    QAction *ToolBtn_Channels = nullptr; // "Каналы"
    // Layout and docking: the docking switch and the panel toggles.
    void ToolBtn_ChildClick();
    void Menu_ModePnlClick();
    void ToolBtn_TreeClick();
    void ToolBtn_AlarmClick();
    void ToolBtn_PropertyClick();
    void Menu_NavTPnlClick();
    void Menu_StatusPnlClick();
    // The archive diagnostics node, the object types, the login window.
    void ToolBtn_ArhDiagClick();
    void Menu_TypesClick();
    void ToolBtn_UserClick();
    // The status bar's immediate hint of an item at a point of it.
    void CriticalLblMouseMove(QWidget *item, const QPoint &at);
    static void DrawBarGradient(QPainter &painter, const QRect &rect, QRgb colour, bool lightAbove);
    void ToolBar_MainDblClick();
    void RebindTreeNodes();
    // Commands.
    void Menu_QuitClick();
    void Menu_AlarnCurClick(QAction *sender);
    void Menu_AlarnSndBlockClick();
    void Menu_AlarnSndNoCurClick();
    void Menu_AlarnUpdateClick();
    void ToolBtn_SoundBlockClick();
    void ToolBtn_AlarmSoundClick();
    void ToolBtn_UpdateClick();
    void N59Click();
    void Menu_HelpClick();
    void N9Click();
    void N12Click();
    // The satellite link charts as a list or a table; the button repeats its item.
    void ChListMenuClick(QAction *item);
    void ChTableMenuClick(QAction *item);
    void ChannelsTBClick();
    // The hooks of the core objects this window composes that are unset now, as
    // "<struct>.<field>"; after the start-up only those of the waiting table may be.
    QStringList unsetHooks();

    // Handlers of the window messages the main window takes (the reply issues set them).
    std::function<void()> InvalidUserName;
    std::function<void(qintptr, qintptr)> WmMessageReceive;
    std::function<void(qintptr, qintptr)> ReceiveSocketError;
    std::function<void(qintptr, qintptr)> WmPropertyLoadEnd;
    // Called every 20 ms by ReadTimer (the reply dispatcher) while messages or left work wait.
    std::function<void()> ReadTimerTimer;

    // A telemetry frame from the dispatcher, and the chart feed that the chart windows and the
    // archive loader share with it.
    void ReceiveTmiData(const uint8_t *data, int32_t size);
    SeriesRef AddChartValue(TmiChart *chart, const QString &chartTitle, double x, double y, uint32_t colour);
    std::unique_ptr<TmiReceiver> tmiReceiver;
    // What the chart windows use of this window; the objects' live charts; the chart window
    // activated last.
    LiveCharts liveCharts;
    DiagHost diagHost;
    // The archive readers, started by the archive query pages.
    std::unique_ptr<ArchiveQueries> archiveQueries;
    QPointer<QWidget> ActiveChartForm;
    // The print layout dialog of the chart print command, made on first use; and the chart
    // windows' print and picture hooks set from this window.
    QPointer<TPrintFrm> PrintFrm;
    void bindChartPrint();
    // The system printer: one for the whole run, so that a printer and orientation chosen in a
    // dialog reach the job. Without installed printers it writes PDF files.
    std::shared_ptr<QPrinter> SystemPrinter;
    QPrinter *printer();
    // Readies the system printer for a job. A printer prints as chosen; without one the job is a
    // PDF file that the operator names (the working folder proposed), and a file that is there
    // already is replaced only when the operator says so. False: no job.
    bool preparePrintJob(QPrinter &printer);
    // After a job: where it went to a file, the status bar says where.
    void printJobDone(QPrinter &printer);
    // The file question of a job without a printer: the proposed path in, the chosen one out
    // (empty: cancelled). Tests answer it.
    std::function<QString(const QString &proposed)> PrintFileDialog;
    // The list report and its preview, made at program entry: bound to the alarm window, the
    // login's user name, the system printer and the chart tools' pictures.
    void bindListPrint(TChannelPrint *report, TPreviewForm *preview);
    // Makes the program's report forms and binds them (bindListPrint) when they are not made yet:
    // the program makes them in turns of their own after the main window shows, and at once when
    // a print command needs them earlier. Unset (tests): the forms are bound by the test.
    std::function<void()> makeListPrint;
    // The chart toolbar's buttons and commands (on ToolBar_Diag).
    DiagTools *diagTools = nullptr;

    // Stops the client thread and waits for it; a queued logout is written as its last act.
    void stopClientThread();
    void setClientThread(std::unique_ptr<TClientTCPThread> thread);
    bool hasClientThread() const { return m_clientThread != nullptr; }

    // The server session: reply dispatch, reconnect, registration, login and connection-lost windows.
    std::unique_ptr<TSession> Session;
    // The alarm lists (AlarmData ...) and their handling, the state poll on EquipCheckTmr and
    // StatusTmr, the link, script and phone answers.
    AlarmLists alarmLists;
    AlarmDataList &AlarmData = alarmLists.AlarmData;
    std::unique_ptr<AlarmMonitor> alarms;
    std::unique_ptr<EquipCheck> equipCheck;
    std::unique_ptr<LinkReplies> linkReplies;
    std::unique_ptr<SmallReplies> smallReplies;
    std::unique_ptr<OperatorMessages> operatorMessages;
    // Switches every label to plain text and escapes tooltips that look like markup.
    PlainTextGuard *m_plainText = nullptr;
    // The block, unblock and control answers.
    std::unique_ptr<ControlReplies> controlReplies;
    // The start-up on LoadTimer and the replies that build the model, the files, the users and names.
    std::unique_ptr<Startup> startup;
    std::unique_ptr<NetworkReplies> networkReplies;
    std::unique_ptr<FileReplies> fileReplies;
    std::unique_ptr<UserReplies> userReplies;
    std::unique_ptr<NameReplies> nameReplies;
    std::unique_ptr<TGetObjectName> GetNameThread;
    std::vector<GoMenuItem> GoMenuItems; // the "Перейти" menu's type entries
    // The per-type archive windows the start-up leaves to the dispatcher's following ticks, made
    // now (the tree and the settings ask for them at once).
    void finishArchiveWindows();

    TransportState &transport() { return m_transport; }
    // The parameter windows that show a device: Paramtr_Frm first, then the bound ones.
    QList<QPointer<QObject>> paramWindowsShowing(int station, int type, int number) const;
    Log &log() { return *m_log; }
    ShellState shell;
    NetworkModel model;
    ClientSocket clientSocket; // ClientSocket

    TMyData *MyData = nullptr;
    QPointer<TTreeFrm> TreeFrm;
    // The tree window's popup menu and commands; goes with the tree window.
    QPointer<TreeMenu> treeMenu;
    QPointer<TAlarmFrm> AlarmFrm;
    // The trouble-ticket page's core with its database workers, and the page in the alarm window.
    TroubleTickets *Tickets = nullptr;
    QPointer<TTicketPage> TicketPage;
    QPointer<TParamtr_Frm> Paramtr_Frm;
    // What every parameter window is connected to.
    std::shared_ptr<ParamFrmHost> paramHost;
    TParamtr_Frm *newParamWindow();
    // The alarm and chart windows' way to a parameter window of an object.
    TParamtr_Frm *ShowParamWindow(const EquipObjectPtr &object, ParamCaller caller);
    QPointer<TWaitingFrm> WaitingFrm;
    // The network map, made once after the login and docked in the client panel.
    QPointer<TMyTileMapForm> KartaFrm;
    TMyTileMapForm *mapWindow();
    // Map commands and displays.
    void ToolBtn_MapClick();
    void ToolBtn_MapBigClick();
    void ToolBtn_MapSmallClick();
    void Menu_MapClick();
    void Menu_SatClick();
    void ShowMapZoom(int level);
    void ShowMapCoords(double lon, double lat);
    // FormMouseWheelUp (up) and FormMouseWheelDown: a turn over the map, at a screen point.
    void FormMouseWheel(QPoint global, bool up);
    QAction *ToolBtn_Map = nullptr;
    QAction *ToolBtn_MapStretch = nullptr;
    QMenu *PopupMenuMap = nullptr;
    QAction *Menu_Map = nullptr;
    QAction *Menu_Sat = nullptr;
    QMenu *Menu_NetMap = nullptr;
    QMenu *NetMapShow = nullptr;
    QAction *N16 = nullptr;
    QAction *N17 = nullptr;
    QAction *NetMapToBig = nullptr;
    QAction *NetMapToSmall = nullptr;
    QAction *NetMapSet = nullptr;
    QAction *NetMapLoad = nullptr;
    QLabel *CoordLbl = nullptr;
    QPointer<TAboutFrm> AboutFrm;

    QWidget *Pnl_Total = nullptr;
    QSplitter *Splitter_Alarm = nullptr;
    QSplitter *SplitterTree = nullptr;
    QWidget *Pnl_Tree = nullptr;
    QWidget *Pnl_Client = nullptr;
    QWidget *Pnl_Alarm = nullptr;
    // The status bar with its panels; ClockImg, LogImg and SeverityImg are its own.
    MainStatusBar *StatusPnl = nullptr;
    QLabel *ClockImg = nullptr;
    QLabel *LogImg = nullptr;
    QLabel *SeverityImg[5] = {};
    // The severity counters beside their images: CriticalLbl, MagorLbl, MinorLbl, WarningLbl.
    QLabel *CriticalLbl = nullptr;
    QLabel *MagorLbl = nullptr;
    QLabel *MinorLbl = nullptr;
    QLabel *WarningLbl = nullptr;
    QToolBar *ToolBar_Main = nullptr;
    QToolBar *ToolBar_Diag = nullptr;
    QAction *ToolBtn_Child = nullptr;
    QAction *ToolBtn_Tree = nullptr;
    QAction *ToolBtn_Alarm = nullptr;
    QAction *ToolBtn_Property = nullptr;
    QAction *ToolBtn_MapBig = nullptr;
    QAction *ToolBtn_MapSmall = nullptr;
    QAction *ToolBtn_BaseUpload = nullptr;
    QLabel *Label_MapCurZ = nullptr;
    QMenu *MenuLevelSelect = nullptr;
    QAction *MenuLevelFirst = nullptr;
    QAction *Request_On = nullptr;
    QAction *Request_Off = nullptr;
    QMenu *N1 = nullptr; // "Текущее время"
    QAction *Menu_GmtTime = nullptr;
    QAction *Menu_LocalTime = nullptr;
    // The "Перейти" menu: the current station, one entry per station, the per-type entries.
    QMenu *N14 = nullptr;
    QAction *Menu_CurntSttn = nullptr; // data: the current station's number, 0 while none
    QMenu *SubMenuStation = nullptr;
    QAction *Menu_EquipFinish = nullptr;
    QAction *N6 = nullptr;         // "Запрос наименований"
    QAction *Menu_Grant = nullptr; // "Запрос прав"
    QMenu *StationListMenu = nullptr;
    QAction *ToolBtn_Station = nullptr;
    QPointer<QAction> stationToolItem; // ToolBtn_Station's menu item: the station entry chosen last
    QAction *ToolBtn_Diag = nullptr;
    QMenu *DiagListMenu = nullptr;
    QAction *ToolBtn_Objects = nullptr;
    QAction *ToolBtn_Builder = nullptr;
    QAction *ToolBtn_Up = nullptr;
    QAction *ToolBtn_Dn = nullptr;
    QAction *ToolBtn_ArhDiag = nullptr;
    QAction *ToolBtn_User = nullptr;
    QAction *ToolBtn_AlarmsRefresh = nullptr;
    QAction *ToolBtn_SoundBlock = nullptr;
    QAction *ToolBtn_AlarmSound = nullptr;
    QAction *ToolBtn_Update = nullptr;
    // The menus: "Вид", "Опрос", "Инструменты" and their items.
    QMenu *ViewMenu = nullptr;
    QMenu *PollMenu = nullptr;
    QMenu *N59 = nullptr;
    QAction *Menu_UserReg = nullptr;
    QAction *Menu_Quit = nullptr;
    QAction *Menu_ModePnl = nullptr;
    QAction *Menu_EqTreePnl = nullptr;
    QAction *Menu_AlarmPnl = nullptr;
    QAction *Menu_ProptyPnl = nullptr;
    QAction *Menu_NavTPnl = nullptr;
    QAction *Menu_StatusPnl = nullptr;
    QAction *N12 = nullptr; // "Активная подсказка"
    QAction *Menu_DiagArh = nullptr;
    QAction *Menu_AlarnCur = nullptr;
    QAction *Menu_AlarnDel = nullptr;
    QAction *Menu_AlarnArh = nullptr;
    QAction *Menu_CommndArh = nullptr;
    QAction *Menu_AlarnSndBlock = nullptr;
    QAction *Menu_AlarnSndNoCur = nullptr;
    QAction *Menu_AlarnUpdate = nullptr;
    QAction *Menu_Types = nullptr;
    QAction *Menu_TypesAfter = nullptr;
    QAction *Menu_Help = nullptr;
    QAction *N9 = nullptr; // "О себе..."
    QLabel *DiagLbl = nullptr;
    // The dispatcher's tick: parked while nothing waits, woken by what queues a message.
    WakeTimer ReadTimer;
    QTimer EquipCheckTmr;
    QTimer StatusTmr;
    QTimer LoadTimer;
    QString SaveDialogFolder;

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // The start-up's archive step while per-type windows are still to be made.
    std::shared_ptr<ArchiveWindowsStep> m_archiveWindows;
    // The chart windows' strip menu in the main window: toolbar buttons, parameter window, alarms.
    void wireDiagStrips();
    void buildControls();
    void buildEntryPoints();
    void buildConfigCommands();
    // The scripts page: the answers' and the tree's hooks, and the page in a new settings dialog.
    void wireScripts();
    void addScriptsPageTo(TConfigFrm &frm);
    // Admin_Channel and Menu_Channel follow the network's link equipment.
    void showLinkCommands();
    void buildLinkCommands();
    void wireLinks();
    class TLinksPage *linksPage() const;
    void addLinksPageTo(TConfigFrm &frm);
    void buildSatelliteLinks();
    void channelsReordered();
    struct LinkViews linkViews();
    void buildCommands();
    // The status bar items' immediate hints.
    void connectStatusHints();
    // One station: everything docked, the network's controls hidden, the tree panel too.
    void singleStationLayout();
    // The sound block's state on this window's menu item and button.
    void showSoundBlock(bool blocked, const QString &hint);
    void addStationEntries(EquipObject &station, bool first);
    void removeStationEntries(int32_t station);
    void renameStationEntries(const EquipObject &station);
    void showNetworkPage();
    void syncGoMenu();
    bool movableSibling(int node) const;
    void moveSelectedNode(bool up);
    void refreshNameStores();
    void connectModel();
    void freeBlockedDevices();
    void saveModelSettings(SettingsSaveContext &ctx);
    void createSession();
    void createPoll();
    void createAlarms();
    void createControl();
    void createStartup();
    void createMimic();
    void connectLiveDiagrams();
    TSttnBuilderFrm *diagramWindowOf(int32_t station, bool saving) const;
    // At the close: the editor closes, every diagram window's threads stop and end.
    void closeDiagramWindows();
    void destroyDiagramEditor();
    void refreshStationDiagram(EquipObject &station);
    void connectStatusPanels();
    // The request link of the main window: connected, the reconnect and ToWritePnl.
    QueueLink queueLink();
    void showResultNotice(qintptr wParam, qintptr lParam);
    void createTelemetry();
    void createDiagTools();
    void createParamWindows();
    void detachParamWindows();
    void attachTree();
    NameStore nameStore() const;
    StationCoordLink stationCoordLink();
    // The final phase's views: at once, or in shares of the dispatcher's work (the start-up's way).
    void buildViews();
    void buildViewsInShares(std::function<void(bool ok)> done);
    // While an assistive tool is active, showing a window makes the accessible interface of each
    // widget it shows, all in the show's turn: the start-up's end makes those of the main window
    // ahead, kAccessibleShare a tick, before it shows. True once done.
    static constexpr std::size_t kAccessibleShare = 400;
    bool makeAccessibleShare(std::vector<QPointer<QWidget>> &widgets, std::size_t &at);
    StartupViews startupViews();
    void finishViews();
    // The settings dialog takes kConfigFrmSteps of them, one part a turn.
    static constexpr int kConfigFrmSteps = 5;
    static constexpr int kFinishViewsSteps = 4 + kConfigFrmSteps;
    // The settings dialog while its parts are made, and the next part's number.
    QPointer<TConfigFrm> m_configBuilding;
    int m_configStep = 0;
    void finishViewsStep(int step);
    void startObjectNames();
    void closeLoginWindow();
    void prepareFolders();
    void placeAlarmWindow(bool sizeable);
    void createAlarmWindow();
    void createTickets();
    // The alarm window is made in two turns of the start-up's loop, as left work of the reply
    // dispatcher (answers wait behind it): the window with its lists, then its ticket page, the
    // lists' wiring and what the start shows on it. makeAlarmWindowPart() makes the next part and
    // is true once the window is whole; ensureAlarmWindow() makes what is left at once, for
    // whoever needs the window first.
    bool makeAlarmWindowPart();
    void ensureAlarmWindow();
    bool m_alarmWindowQueued = false;
    bool m_alarmWindowWhole = false;
    // The map's first view drawn ahead, a band a turn, for the size of the whole main window: the
    // map's own place in it is known only once the window shows, and the show then copies what
    // was drawn instead of reading the tiles in its own turn. True once done (or shown meanwhile).
    static constexpr int kMapAheadSteps = 3;
    bool drawMapAheadPart();
    int m_mapAheadStep = 0;
    // The alarm window's connection and check lists, the ticket clearing and the list report.
    void connectAlarmLists();
    // The connection and check rows of the session; those that come before the alarm window wait.
    void connectServiceRows();
    struct ServiceRow
    {
        bool check = false;
        QString caption;
        QString text;
    };
    std::vector<ServiceRow> m_earlyServiceRows;
    void refreshAlarmWindow();
    void showAlarmParameters(const EquipObjectPtr &object);
    void dockTree();
    void rebuildZoomMenu();
    void applyLayout();
    void applyWindowPlacement();
    void FormDestroy();
    void buildMapControls();
    MapHost mapHost();
    void connectMap();
    void mapZoomButton(bool in);
    void mapType(int type);
    void stationMarksCreated(EquipObject &station);
    void hideSingleStationMap();
    int64_t m_wheelStamp[2] = {0, 0};
    // At a confirmed close: every worker and timer that can send or reconnect is stopped.
    void stopSenders();

    TransportState &m_transport;
    std::atomic<bool> m_readWakePending{false};
    void parkReadTimerWhenIdle();
    // A dispatcher tick as soon as the event loop turns.
    void wakeDispatcher();
    // Whether ticks of left work come from wakes instead of the timer.
    bool laterWorkWakes() const;
    std::unique_ptr<RegistryIniFile> m_nameReader; // the settings file while the start-up reads names
    Hooks m_hooks;
    std::unique_ptr<Log> m_log;
    std::unique_ptr<TClientTCPThread> m_clientThread;
    bool m_closingAtStart = false;
    bool m_terminated = false;
    bool m_closeConfirmed = false;
    // The devices whose releases were handed to the client thread with the logout.
    QStringList m_closeReleases;
    bool m_destroyed = false;
    std::unique_ptr<QLockFile> m_profileLock;
};

} // namespace duve
