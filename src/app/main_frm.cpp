#include "app/main_frm.h"
#include "settings/ui/config.h"

#include "app/plaintext.h"

#include "alarms/tickets.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/tickets_page.h"
#include "app/statusbar.h"
#include "archive/arhquery.h"
#include "archive/ui/arhiv.h"
#include "archive/ui/arhwindows.h"
#include "archive/ui/linkviews.h"
#include "control/controlreplies.h"
#include "control/ui/param_frm.h"
#include "main/filereplies.h"
#include "main/getname.h"
#include "main/names.h"
#include "main/netreplies.h"
#include "main/resultbox.h"
#include "main/users.h"
#include "model/objnames.h"
#include "model/rights.h"
#include "model/treeselect.h"
#include "model/ui/tree.h"
#include "model/ui/treemenu.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/winmsg.h"
#include "telemetry/ui/diag_valuelabel.h"
#include "transport/queue.h"
#include "transport/ui/identify_frm.h"
#include "transport/ui/session.h"
#include "views/ui/bufferwarm.h"
#include "views/ui/docking.h"
#include "views/ui/myTileMap.h"
#include "views/ui/wait.h"
#include "views/ui/wait_small.h"

#include <QAccessible>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace duve {

namespace {

QSize maximizedSize()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().size();
    return QSize(1280, 1024);
}

QWidget *panel(const char *name, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    return w;
}

} // namespace

TMainFrm::TMainFrm(TransportState &transport, MainFrmHooks hooks, QWidget *owner)
    : QMainWindow(owner), m_transport(transport), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(kAppTitle);
    // Names and texts from the server, the files and the operator never turn into markup.
    m_plainText = new PlainTextGuard(this);
    buildControls();
    // A window the size of the screen: its buffer's pages are made present before its first paint.
    warmWindowBufferOnFirstExpose(this);

    // The working folder comes first: the log file and the type files live there.
    shell.CurrentTm = {};
    const QDateTime now = QDateTime::currentDateTime();
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&t, &local))
        shell.CurrentTm = local;
    prepareFolders();
    m_log = std::make_unique<Log>(m_transport, shell.WorkFolder);
    model.equipmentDir = QDir(shell.WorkFolder).filePath(kEquipmentFolder);
    model.hooks.log = [this](int category, const QString &text) { m_log->line(category, text); };
    SaveDialogFolder = shell.WorkFolder;
    shell.CurrentDate = now.date();

    shell.resetForStart(m_transport);
    createSession();
    connectModel();
    createPoll();
    createAlarms();
    createControl();
    createTelemetry();
    m_log->line(LOG_LOADING, kAppLoading);

    MyData = new TMyData(this);
    MyData->isLoaded = [this] { return m_transport.flLoaded.load(); };
    MyData->makeProgress = [this](const QString &caption) -> std::unique_ptr<RecolorProgress> {
        return std::make_unique<TWaitFrm>(this, caption);
    };
    MyData->logLine = [this](const QString &text) { m_log->line(LOG_ERROR, text); };
    connect(MyData, &TMyData::imagesChanged, this, [this] {
        for (int k = 1; k <= 4; ++k)
            UpdateSeverityIcon(k);
    });
    createDiagTools();
    createParamWindows();
    Paramtr_Frm = newParamWindow();
    WaitingFrm = new TWaitingFrm();
    WaitingFrm->awaited = Control();

    shell.settings.MainWin.RegistryRoot = kRegistryMaker;
    TreeFrm = new TTreeFrm();
    createStartup();
    createMimic();
    wireLinks();
    connectStatusPanels();
    connectLiveDiagrams();
    // The login window fixes the profile; until it exists the edition's profile is taken here.
    if (shell.settings.MainWin.RegistryRoot == kRegistryMaker)
        shell.settings.MainWin.RegistryRoot += QLatin1Char('\\') + kDefaultProfile;
    // A second program on the same profile would write the same log and settings: it says so and
    // ends before it opens either.
    if (!m_closingAtStart) {
        m_profileLock = lockProfile(shell.WorkFolder, shell.settings.MainWin.RegistryRoot);
        if (!m_profileLock) {
            MsgRequest box;
            box.text = profileInUseText(shell.settings.MainWin.RegistryRoot);
            box.caption = kAtten;
            box.icon = MsgIcon::Warning;
            box.topMost = true;
            MessageBoxSeam::show(box);
            m_closingAtStart = true;
            m_transport.flClosing = true;
            return;
        }
    }

    try {
        LoadIniData(0);
        rebuildZoomMenu();
        ApplyWindowColors();
    } catch (const std::exception &e) {
        m_log->line(LOG_ERROR, QStringLiteral("Error LoadIniData Exception: ") + QString::fromUtf8(e.what()));
    }
    const TMainWin &mw = shell.settings.MainWin;
    applyWindowPlacement();
    attachTree();
    wireScripts();

    int login = LoginOk;
    if (m_closingAtStart)
        login = LoginCancelled;
    else if (m_hooks.runLogin)
        login = m_hooks.runLogin(*this);
    if (login != LoginOk || m_terminated) {
        m_transport.flClosing = true;
        m_transport.flLoaded = false;
        stopClientThread();
        m_closingAtStart = true;
        return;
    }
    if (TIdentifyFrm *w = Session->IdentifyFrm) {
        // The login window stays on as the start-up's progress window.
        w->LoadingMode = 1;
        w->SetPanelMode(1);
        w->AddLoadingStep(kAppConnect, 0);
        w->EndLoadingStep(0);
    }
    ToolBtn_Child->setChecked(mw.ChildInClient == 0);
    dockTree();
    mapWindow();
    ToolBtn_Property->setChecked(mw.PropertyVisible != 0);
    FormCreate();
    // Windows built but not shown yet are not polished: their labels are switched here.
    PlainTextGuard::makeAllPlain();
}

TMainFrm::~TMainFrm()
{
    // Chart windows that go with the main window's children must not reach its tool bar.
    diagHost.strip.printButton = nullptr;
    diagHost.strip.moveButtons = nullptr;
    clearAnswerWake(m_transport, this);
    // The dialog has no parent: it goes first, telling the archive readers to stop.
    delete ConfigFrm.data();
    // No reader step runs once the windows start to go.
    if (archiveQueries)
        archiveQueries->destroyAll();
    m_archiveWindows.reset();
    if (TreeFrm) {
        delete TreeFrm->ChannelFrm.data();
        delete TreeFrm->ArhivFrm.data();
        for (const QPointer<TArhivFrm> &w : TreeFrm->TArhivFrm_List)
            delete w.data();
        TreeFrm->TArhivFrm_List.clear();
    }
    FormDestroy();
    // The data module goes with the window, while the log it writes to still exists.
    delete MyData;
    MyData = nullptr;
}

namespace {

// The tool bars' own background while the colour scheme is on, and the main bar's double click.
class ToolBarPainter : public QObject
{
public:
    ToolBarPainter(TMainFrm *frm, QToolBar *bar) : QObject(bar), m_frm(frm), m_bar(bar) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched != m_bar)
            return false;
        if (e->type() == QEvent::MouseButtonDblClick && m_bar == m_frm->ToolBar_Main) {
            m_frm->ToolBar_MainDblClick();
            return true;
        }
        if (e->type() == QEvent::Paint && m_frm->shell.settings.OwnerDraw) {
            QPainter painter(m_bar);
            // Opened by its overflow arrow the bar runs over several rows: each row gets the
            // gradient of one, so that the buttons there read as well as in the first.
            const auto *more = m_bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
            const bool opened = more && more->isVisible() && more->isChecked();
            if (!opened || m_rowHeight <= 0)
                m_rowHeight = m_bar->height();
            const QRect r = m_bar->rect();
            for (int top = r.top(); top <= r.bottom(); top += m_rowHeight)
                TMainFrm::DrawBarGradient(
                    painter, QRect(r.left(), top, r.width(), std::min(m_rowHeight, r.bottom() - top + 1)),
                    m_bar->palette().color(QPalette::Window).rgb(), m_frm->ToolBar_Main->property("Tag").toInt() != 0);
            return true;
        }
        return false;
    }

private:
    TMainFrm *m_frm;
    QToolBar *m_bar;
    int m_rowHeight = 0;
};

} // namespace

void TMainFrm::buildControls()
{
    // The tree panel runs the full height beside Pnl_Total, which holds the client panel over the
    // alarm panel.
    SplitterTree = new QSplitter(Qt::Horizontal, this);
    SplitterTree->setObjectName(QStringLiteral("SplitterTree"));
    SplitterTree->setOpaqueResize(false);
    SplitterTree->setHandleWidth(4);
    Pnl_Tree = panel("Pnl_Tree", SplitterTree);
    Pnl_Tree->setMinimumSize(100, 200);
    Pnl_Total = panel("Pnl_Total", SplitterTree);
    Pnl_Total->setMinimumSize(200, 200);
    SplitterTree->addWidget(Pnl_Tree);
    SplitterTree->addWidget(Pnl_Total);
    SplitterTree->setStretchFactor(1, 1);
    SplitterTree->setChildrenCollapsible(false);
    Splitter_Alarm = new QSplitter(Qt::Vertical, Pnl_Total);
    Splitter_Alarm->setObjectName(QStringLiteral("Splitter_Alarm"));
    Splitter_Alarm->setOpaqueResize(false);
    Splitter_Alarm->setHandleWidth(4);
    Splitter_Alarm->setChildrenCollapsible(false);
    Pnl_Total->layout()->addWidget(Splitter_Alarm);
    Pnl_Client = panel("Pnl_Client", Splitter_Alarm);
    Pnl_Client->setMinimumSize(200, 200);
    Pnl_Alarm = panel("Pnl_Alarm", Splitter_Alarm);
    Pnl_Alarm->setMinimumSize(200, 226);
    Splitter_Alarm->addWidget(Pnl_Client);
    Splitter_Alarm->addWidget(Pnl_Alarm);
    Splitter_Alarm->setStretchFactor(0, 1);
    setCentralWidget(SplitterTree);

    ToolBar_Main = addToolBar(QStringLiteral("Главная"));
    ToolBar_Main->setObjectName(QStringLiteral("ToolBar_Main"));
    ToolBar_Main->setProperty("Tag", 1);
    // The chart bar's narrow face: with the extended mode's buttons the whole bar still fits a
    // 1600-pixel screen instead of hiding its last buttons behind the overflow arrow.
    QFont barFont(QStringLiteral("Arial"));
    barFont.setPixelSize(12);
    ToolBar_Main->setFont(barFont);
    const auto tool = [this](const char *name, const QString &text, bool checkable) {
        QAction *a = ToolBar_Main->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable);
        return a;
    };
    ToolBtn_User = tool("ToolBtn_User", QStringLiteral("Пользователь"), false);
    ToolBtn_User->setToolTip(QStringLiteral("Сменить/подтвердить пользователя"));
    ToolBtn_Tree = tool("ToolBtn_Tree", QStringLiteral("Дерево"), true);
    ToolBtn_Child = tool("ToolBtn_Child", QStringLiteral("Связи"), true);
    ToolBtn_Child->setToolTip(QStringLiteral("Закрепить в клиентской области"));
    ToolBtn_Alarm = tool("ToolBtn_Alarm", QStringLiteral("События"), true);
    // Hidden in the form: the parameter windows follow the tree's selection.
    ToolBtn_Property = new QAction(QStringLiteral("Свойства"), this);
    ToolBtn_Property->setObjectName(QStringLiteral("ToolBtn_Property"));
    ToolBtn_Property->setCheckable(true);
    ToolBtn_ArhDiag = tool("ToolBtn_ArhDiag", QStringLiteral("Архивы"), false);
    connect(ToolBtn_User, &QAction::triggered, this, [this] { ToolBtn_UserClick(); });
    connect(ToolBtn_Tree, &QAction::triggered, this, [this] { ToolBtn_TreeClick(); });
    connect(ToolBtn_Child, &QAction::triggered, this, [this] { ToolBtn_ChildClick(); });
    connect(ToolBtn_Alarm, &QAction::triggered, this, [this] { ToolBtn_AlarmClick(); });
    connect(ToolBtn_Property, &QAction::triggered, this, [this] { ToolBtn_PropertyClick(); });
    connect(ToolBtn_ArhDiag, &QAction::triggered, this, [this] { ToolBtn_ArhDiagClick(); });
    ToolBar_Main->addSeparator();
    ToolBtn_MapBig = tool("ToolBtn_MapBig", QStringLiteral("Увеличить"), false);
    Label_MapCurZ = new QLabel(ToolBar_Main);
    Label_MapCurZ->setObjectName(QStringLiteral("Label_MapCurZ"));
    ToolBar_Main->addWidget(Label_MapCurZ);
    ToolBtn_MapSmall = tool("ToolBtn_MapSmall", QStringLiteral("Уменьшить"), false);
    ToolBtn_BaseUpload = tool("ToolBtn_BaseUpload", QStringLiteral("Конфигурация"), false);
    ToolBtn_BaseUpload->setVisible(false);

    // The chart toolbar is wide: it takes a row of its own.
    addToolBarBreak();
    ToolBar_Diag = addToolBar(QStringLiteral("Графики"));
    ToolBar_Diag->setObjectName(QStringLiteral("ToolBar_Diag"));
    ToolBar_Diag->setEnabled(false);

    QMenu *service = menuBar()->addMenu(QStringLiteral("Сервис"));
    service->setObjectName(QStringLiteral("ServiceMenu"));
    QMenu *view = menuBar()->addMenu(QStringLiteral("Вид"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    ViewMenu = view;
    // The level menu goes under "Перейти" > "Карта сети" with the other map commands.
    MenuLevelSelect = new QMenu(QStringLiteral("Уровень"), this);
    MenuLevelSelect->setObjectName(QStringLiteral("MenuLevelSelect"));
    MenuLevelFirst = MenuLevelSelect->addAction(QStringLiteral("1"));
    MenuLevelFirst->setObjectName(QStringLiteral("MenuLevelFirst"));
    N1 = view->addMenu(QStringLiteral("Текущее время"));
    N1->setObjectName(QStringLiteral("N1"));
    auto *timeGroup = new QActionGroup(this);
    Menu_GmtTime = N1->addAction(QStringLiteral("Время сервера: UTC"));
    Menu_LocalTime = N1->addAction(QStringLiteral("Локальное"));
    Menu_GmtTime->setObjectName(QStringLiteral("Menu_GmtTime"));
    Menu_LocalTime->setObjectName(QStringLiteral("Menu_LocalTime"));
    for (QAction *a : {Menu_GmtTime, Menu_LocalTime}) {
        a->setCheckable(true);
        timeGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this] { Menu_GmtTimeClick(); });
    }
    connect(N1, &QMenu::aboutToShow, this, [this] { N1Click(); });
    QMenu *poll = menuBar()->addMenu(QStringLiteral("Опрос"));
    poll->setObjectName(QStringLiteral("PollMenu"));
    PollMenu = poll;
    auto *pollGroup = new QActionGroup(this);
    Request_On = poll->addAction(QStringLiteral("Включить"));
    Request_Off = poll->addAction(QStringLiteral("Выключить"));
    Request_On->setObjectName(QStringLiteral("Request_On"));
    Request_Off->setObjectName(QStringLiteral("Request_Off"));
    for (QAction *a : {Request_On, Request_Off}) {
        a->setCheckable(true);
        pollGroup->addAction(a);
    }
    Request_Off->setChecked(true);
    connect(Request_On, &QAction::triggered, this, [this] { EquipCheckTmr.start(); });
    connect(Request_Off, &QAction::triggered, this, [this] { EquipCheckTmr.stop(); });

    StatusPnl = new MainStatusBar(statusBar());
    ClockImg = StatusPnl->ClockImg;
    LogImg = StatusPnl->LogImg;
    for (int k = 1; k <= 4; ++k)
        SeverityImg[k] = StatusPnl->SeverityImg[k];
    CriticalLbl = StatusPnl->CriticalLbl;
    MagorLbl = StatusPnl->MagorLbl;
    MinorLbl = StatusPnl->MinorLbl;
    WarningLbl = StatusPnl->WarningLbl;

    ReadTimer.setInterval(20);
    EquipCheckTmr.setInterval(10000);
    StatusTmr.setInterval(1000);
    LoadTimer.setInterval(1000);
    connect(ReadTimer.timer(), &QTimer::timeout, this, [this] {
        // While work an answer left runs in shares, the wakes run them, one each time the event
        // loop turns: a timer tick beside them would run two shares back to back.
        if (laterWorkWakes()) {
            wakeDispatcher();
            return;
        }
        if (ReadTimerTimer)
            ReadTimerTimer();
        parkReadTimerWhenIdle();
    });
    ReadTimer.start();
    // Whatever queues a received message wakes the parked tick. Answers of the start-up are read
    // at once besides.
    setAnswerWake(m_transport, this, [this] {
        ReadTimer.wake();
        if (!m_transport.flLoaded.load())
            wakeDispatcher();
    });
    buildEntryPoints();
    buildMapControls();
    buildConfigCommands();
    buildCommands();
    buildLinkCommands();
    connectStatusHints();
    // The menu items follow their buttons, whoever sets them.
    connect(ToolBtn_Tree, &QAction::toggled, Menu_EqTreePnl, &QAction::setChecked);
    connect(ToolBtn_Child, &QAction::toggled, Menu_ModePnl, &QAction::setChecked);
    connect(ToolBtn_Alarm, &QAction::toggled, Menu_AlarmPnl, &QAction::setChecked);
    connect(ToolBtn_Property, &QAction::toggled, Menu_ProptyPnl, &QAction::setChecked);
    for (QToolBar *bar : {ToolBar_Main, ToolBar_Diag})
        bar->installEventFilter(new ToolBarPainter(this, bar));
}

void TMainFrm::parkReadTimerWhenIdle()
{
    // Nothing queued, no work left over and no handler inside a box: the tick sleeps until the
    // next message is queued. Looked at again after parking, for a message queued meanwhile.
    if (!Session || m_transport.flClosing.load() || !Session->dispatcher.idle())
        return;
    ReadTimer.park();
    if (!Session->dispatcher.idle())
        ReadTimer.wake();
}

void TMainFrm::prepareFolders()
{
    shell.StartFolder = QDir::currentPath();
    const QString local = m_hooks.localDataFolder
                              ? *m_hooks.localDataFolder
                              : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const WorkFolderResult r = prepareWorkFolder(shell.StartFolder, local);
    shell.WorkFolder = r.workFolder;
    if (m_hooks.changeCurrentFolder)
        QDir::setCurrent(shell.WorkFolder);
    if (!r.equipmentOk) {
        MsgRequest box;
        box.text = equipmentFolderErrorText(QDir(shell.WorkFolder).filePath(kEquipmentFolder));
        box.caption = kAtten;
        box.icon = MsgIcon::Warning;
        box.topMost = true;
        MessageBoxSeam::show(box);
        m_closingAtStart = true;
    }
}

void TMainFrm::LoadIniData(int mode)
{
    SettingsLoadContext ctx;
    ctx.flLoaded = m_transport.flLoaded;
    ctx.paramWindowExists = !Paramtr_Frm.isNull();
    ctx.maximizedSize = maximizedSize();
    ctx.workFolder = shell.WorkFolder;
    if (MyData)
        ctx.recolorAlarmImages = [this](int cls, uint32_t o, uint32_t n) { MyData->RecolorAlarmImages(cls, o, n); };
    MainSettings &s = shell.settings;
    const bool logOn = loadIniData(s, m_log->LogData, mode, ctx);
    // The diagrams' picture counter: a value read again never goes below the pictures already
    // copied this run, or the next copy would overwrite one of them.
    if (mimic)
        mimic->MaxImg = std::max(mimic->MaxImg, s.MainWin.MaxImg);
    refreshNameStores();

    if (TreeFrm) {
        TreeFrm->setWindowTitle(s.NetworkName);
        TreeFrm->BaseMenu->setVisible(s.ShowGetBase);
    }
    if (startup)
        startup->treeCaption = s.NetworkName;
    ToolBtn_BaseUpload->setVisible(s.ShowGetBase);
    // The built-in database login serves only until an operator's own login replaces it.
    if (MyData && mode <= 0 && !ctx.flLoaded && !m_transport.flRegistered)
        MyData->setLogin(s.IniData.DbUser, s.IniData.DbPassword);

    if (mode > 0) {
        applyLayout();
    } else {
        if (logOn)
            m_log->startWriter();
        LogImg->setVisible(m_log->LogData.on != 0);
        Menu_GmtTime->setChecked(true);
    }
    if (AlarmFrm) {
        AlarmFrm->hide();
        placeAlarmWindow(true);
        ToolBtn_Alarm->setChecked(s.MainWin.MsgVisible != 0);
        AlarmFrm->AlarmMsgTabCntrl->setVisible(true);
        AlarmFrm->AlarmMsgTabCntrl->setCurrentWidget(AlarmFrm->AlarmCurSheet);
    }
}

void TMainFrm::applyLayout()
{
    const TMainWin &mw = shell.settings.MainWin;
    applyWindowPlacement();
    if (TreeFrm) {
        Pnl_Tree->resize(mw.TreeWidth, Pnl_Tree->height());
        if (mw.ChildInClient != 0) {
            dockTree();
        } else {
            TreeFrm->setParent(nullptr);
            TreeFrm->setWindowFlags(Qt::Window);
            TreeFrm->resize(mw.TreeWidth, TreeFrm->height());
            TreeFrm->move(0, TreeFrm->y());
            Pnl_Tree->hide();
            TreeFrm->hide();
        }
        TreeFrm->selectNetworkPage();
    }
    ToolBtn_Property->setChecked(mw.PropertyVisible != 0);
    ToolBtn_Alarm->setChecked(mw.MsgVisible != 0);
}

void TMainFrm::applyWindowPlacement()
{
    const TMainWin &mw = shell.settings.MainWin;
    if (mw.Maximize) {
        // The full work area also without a window manager that would maximise it.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableGeometry());
        setWindowState(Qt::WindowMaximized);
    } else {
        setWindowState(Qt::WindowNoState);
        // A place saved on a screen that is gone (a monitor removed, a smaller resolution) is
        // brought back onto one, as the floating windows' places are.
        setGeometry(insideScreen(QRect(mw.X, mw.Y, mw.W, mw.H)));
    }
}

void TMainFrm::dockTree()
{
    if (!TreeFrm)
        return;
    const TMainWin &mw = shell.settings.MainWin;
    dockForm(TreeFrm, Pnl_Tree);
    TreeFrm->show();
    SplitterTree->setSizes({mw.TreeWidth, std::max(1, width() - mw.TreeWidth)});
    Pnl_Tree->show();
    TreeFrm->selectNetworkPage();
    shell.settings.MainWin.TreeVisible = 1;
    ToolBtn_Tree->setChecked(true);
    ToolBtn_Alarm->setChecked(mw.MsgVisible != 0);
}

void TMainFrm::placeAlarmWindow(bool sizeable)
{
    Q_UNUSED(sizeable);
    if (!AlarmFrm)
        return;
    const TMainWin &mw = shell.settings.MainWin;
    if (mw.ChildMsgInClient != 0) {
        dockForm(AlarmFrm, Pnl_Alarm);
        AlarmFrm->show();
        Pnl_Alarm->setVisible(mw.MsgVisible != 0);
        const int total = std::max(Splitter_Alarm->height(), mw.MsgHeight + 1);
        Splitter_Alarm->setSizes({total - mw.MsgHeight, mw.MsgHeight});
    } else {
        floatForm(AlarmFrm, QRect(mw.MsgLeft, mw.MsgTop, mw.MsgWidth, mw.MsgHeight), false);
        Pnl_Alarm->hide();
    }
}

void TMainFrm::rebuildZoomMenu()
{
    const TMainWin &mw = shell.settings.MainWin;
    const QList<QAction *> items = MenuLevelSelect->actions();
    for (int i = 1; i < items.size(); ++i) {
        MenuLevelSelect->removeAction(items[i]);
        delete items[i];
    }
    for (int level = mw.minZ; level <= mw.maxZ; ++level) {
        QAction *item = level == mw.minZ ? MenuLevelFirst : MenuLevelSelect->addAction(QString());
        item->setText(QString::number(level));
        item->setData(level);
        item->setCheckable(true);
        item->setChecked(level == mw.CurrentZ);
        item->disconnect(this);
        connect(item, &QAction::triggered, this, [this, level] { MenuLevelFirstClick(level); });
    }
}

void TMainFrm::UpdateSeverityIcon(int severity)
{
    if (!MyData || severity < 1 || severity > 4)
        return;
    SeverityImg[severity]->setPixmap(QPixmap::fromImage(MyData->AlarmImg_Tree.image(severity)));
}

void TMainFrm::FormCreate()
{
    if (m_transport.flClosing)
        return;
    try {
        const TMainWin &mw = shell.settings.MainWin;
        Label_MapCurZ->setText(QString::number(mw.CurrentZ));
        ToolBtn_MapBig->setToolTip(
            QStringLiteral("Текущий уровень %1\r\nМаксимальный уровень %2").arg(mw.CurrentZ).arg(mw.maxZ));
        ToolBtn_MapSmall->setToolTip(
            QStringLiteral("Текущий уровень %1\r\nМинимальный уровень %2").arg(mw.CurrentZ).arg(mw.minZ));
        ApplyMainFont();

        // The alarm window's parts follow in the start-up's first turns, ahead of any answer.
        m_alarmWindowQueued = true;
        if (!m_alarmWindowWhole)
            Session->dispatcher.continueLater([this](int &budget) {
                budget = 0;
                return makeAlarmWindowPart();
            });
        Session->dispatcher.continueLater([this](int &budget) {
            budget = 0;
            return drawMapAheadPart();
        });

        static const uint32_t fixed[5] = {0, 0xFF8000, 0x00F4F4, 0, 0x8080FF};
        for (int k = 1; k <= 4; ++k) {
            if (shell.settings.StatusColors[k] != fixed[k])
                UpdateSeverityIcon(k);
        }

        ToolBar_Diag->setEnabled(false);
        if (Request_On->isChecked()) {
            EquipCheckTmr.start();
            Request_Off->setChecked(false);
        } else {
            EquipCheckTmr.stop();
            Request_Off->setChecked(true);
        }
        if (m_hooks.runStartUp)
            m_hooks.runStartUp(*this);
    } catch (const std::exception &e) {
        m_log->line(LOG_ERROR, QStringLiteral("TMainFrm::FormCreate: ") + QString::fromUtf8(e.what()));
    }
    // However the start-up's loop ended, the main window leaves its construction with the whole
    // alarm window.
    ensureAlarmWindow();
}

bool TMainFrm::makeAlarmWindowPart()
{
    if (m_alarmWindowWhole)
        return true;
    try {
        if (!AlarmFrm) {
            createAlarmWindow();
            placeAlarmWindow(false);
            return false;
        }
        createTickets();
        connectAlarmLists();
        m_alarmWindowWhole = true;
        const TMainWin &mw = shell.settings.MainWin;
        ToolBtn_Alarm->setChecked(mw.MsgVisible != 0);
        AlarmFrm->AlarmMsgTabCntrl->setVisible(true);
        AlarmFrm->AlarmMsgTabCntrl->setCurrentWidget(AlarmFrm->AlarmCurSheet);
        AlarmFrm->startAlarmSound();
        const std::tm &tm = shell.CurrentTm;
        const QDate &d = shell.CurrentDate;
        if (QAbstractItemModel *messages = AlarmFrm->MsgListView->model())
            messages->setHeaderData(0, Qt::Horizontal,
                                    QStringLiteral("Время [%1.%2.%3 %4:%5]")
                                        .arg(d.day(), 2, 10, QLatin1Char('0'))
                                        .arg(d.month(), 2, 10, QLatin1Char('0'))
                                        .arg(d.year())
                                        .arg(tm.tm_hour, 2, 10, QLatin1Char('0'))
                                        .arg(tm.tm_min, 2, 10, QLatin1Char('0')));
    } catch (const std::exception &e) {
        m_alarmWindowWhole = true;
        m_log->line(LOG_ERROR, QStringLiteral("TMainFrm::FormCreate: ") + QString::fromUtf8(e.what()));
    }
    return true;
}

bool TMainFrm::drawMapAheadPart()
{
    TMyTileMapForm *map = KartaFrm;
    if (!map || isVisible() || m_mapAheadStep >= kMapAheadSteps)
        return true;
    ++m_mapAheadStep;
    // Each pixel depends on its place on the map alone, and a grown map keeps what it drew: a
    // band of new rows a step, the map's real size set by the layout when the window shows.
    const QSize whole = size();
    const QSize next(std::max(map->width(), whole.width()),
                     std::max(map->height(), whole.height() * m_mapAheadStep / kMapAheadSteps));
    if (next != map->size()) {
        map->resize(next);
        map->Relayout(true, true);
    }
    return m_mapAheadStep >= kMapAheadSteps;
}

void TMainFrm::ensureAlarmWindow()
{
    // Before the login's end the main window has no alarm window yet.
    if (!m_alarmWindowQueued)
        return;
    while (!makeAlarmWindowPart()) {
    }
}

bool TMainFrm::event(QEvent *e)
{
    const int type = int(e->type());
    if (type > WM_USER && type <= WM_MAP_ZOOM_OUT) {
        const auto *m = static_cast<WindowMessageEvent *>(e);
        // What the messages start (a box, the start-up's next phase, a reconnect) finds the alarm
        // window whole, as the answers the dispatcher holds back behind its parts do.
        if (type == WM_USER_REGISTERTN || type == WM_CNTRLEQ_RECEIVE || type == WM_SOCK_ERROR ||
            type == WM_PROPLOAD_END)
            ensureAlarmWindow();
        const auto call = [&](const std::function<void(qintptr, qintptr)> &handler) {
            if (handler)
                handler(m->wParam(), m->lParam());
        };
        switch (type) {
        case WM_USER_REGISTERTN:
            if (InvalidUserName)
                InvalidUserName();
            return true;
        case WM_CNTRLEQ_RECEIVE:
            call(WmMessageReceive);
            return true;
        case WM_SOCK_ERROR:
            call(ReceiveSocketError);
            return true;
        case WM_PROPLOAD_END:
            call(WmPropertyLoadEnd);
            return true;
        default:
            break;
        }
    }
    return QMainWindow::event(e);
}

bool TMainFrm::FormCloseQuery()
{
    MsgRequest box;
    box.text = kAppClose;
    box.caption = kAtten;
    box.buttons = MB_YESNO;
    box.icon = MsgIcon::Question;
    box.topMost = true;
    if (MessageBoxSeam::show(box) != IDYES)
        return false;
    try {
        // Nothing may send or reconnect behind the logout.
        stopSenders();
        // The blocks this session holds go back with the logout, in the client thread's last write.
        ControlReplies::CloseReleases releases;
        if (controlReplies)
            releases = controlReplies->closeReleases();
        m_closeReleases = releases.devices;
        queueLogout(m_transport, std::move(releases.requests));
        if (AlarmFrm && AlarmFrm->isWindow()) {
            TMainWin &mw = shell.settings.MainWin;
            const QRect g = AlarmFrm->geometry();
            mw.MsgHeight = g.height();
            mw.MsgWidth = g.width();
            mw.MsgLeft = g.x();
            mw.MsgTop = g.y();
        }
    } catch (const std::exception &e) {
        m_log->line(LOG_ERROR, QStringLiteral("TMainFrm::FormCloseQuery: ") + QString::fromUtf8(e.what()));
    }
    return true;
}

void TMainFrm::SaveIniData()
{
    SettingsSaveContext ctx;
    // The profile the login window shows: the maker key keeps it as the current project.
    if (const TIdentifyFrm *login = Session ? Session->IdentifyFrm.data() : nullptr; login && login->PrmLoadCmBx)
        ctx.profileText = login->PrmLoadCmBx->currentText();
    ctx.geometry = geometry();
    ctx.maximized = isMaximized();
    if (TreeFrm)
        ctx.treeSize = TreeFrm->isWindow() ? TreeFrm->size() : TreeFrm->parentWidget()->size();
    else
        ctx.treeSize = Pnl_Tree->size();
    const QWidget *alarm =
        AlarmFrm ? (AlarmFrm->isWindow() ? static_cast<QWidget *>(AlarmFrm.data()) : Pnl_Alarm) : Pnl_Alarm;
    ctx.msgHeight = alarm->height();
    ctx.msgVisible = alarm->isVisible();
    // The map has no scroll bars: its place is its centre.
    ctx.mapPos = QPoint(0, 0);
    saveModelSettings(ctx);
    if (mimic)
        shell.settings.MainWin.MaxImg = mimic->MaxImg;
    saveIniData(shell.settings, m_log->LogData, m_transport.flLoaded, ctx);
}

void TMainFrm::FormClose()
{
    try {
        SaveIniData();
    } catch (const std::exception &e) {
        m_log->line(LOG_ERROR, QStringLiteral("TMainFrm::FormClose: ") + QString::fromUtf8(e.what()));
    }
    ReadTimer.stop();
    EquipCheckTmr.stop();
    StatusTmr.stop();
    LoadTimer.stop();
    // The client thread writes the queued logout as its last act and, once it is written, sets
    // flClosing. Without a connection it is given up (nothing reconnects once flClosing is set);
    // a write the server did not take loses it too.
    stopClientThread();
    if (!m_transport.flClosing)
        m_log->line(LOG_CLOSING, kLogoutNotSent);
    // Without a connection the server ends the session, and its blocks, by itself: one line for
    // them all, no question per device.
    if (takeUnwrittenReleases(m_transport) > 0)
        m_log->line(LOG_CLOSING, kReleasesNotSent + m_closeReleases.join(QStringLiteral(", ")));
    m_closeReleases.clear();
    m_transport.flClosing = true;
}

void TMainFrm::stopSenders()
{
    // The diagram editor's save and upload need the server's answers: it closes first.
    closeDiagramWindows();
    ReadTimer.stop();
    EquipCheckTmr.stop();
    StatusTmr.stop();
    LoadTimer.stop();
    if (GetNameThread) {
        GetNameThread->stop();
        GetNameThread->wait();
        GetNameThread.reset();
    }
    if (startup)
        startup->connectionLost();
    if (Session) {
        Session->link.cancelOpen();
        // Its timer reconnects, and a window of its own would keep the program running.
        Session->hideServerDisconnect();
    }
}

void TMainFrm::closeEvent(QCloseEvent *e)
{
    if (m_closeConfirmed || m_closingAtStart || m_terminated) {
        e->accept();
        return;
    }
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    m_closeConfirmed = true;
    FormClose();
    e->accept();
    // Closing the main window ends the program, whatever other window is still open: each is asked
    // to close as the loop ends, the settings dialog without keeping its unapplied changes, and one
    // that still refuses does not keep the program running with nothing left to end it by.
    if (ConfigFrm)
        ConfigFrm->programEnds();
    QCoreApplication::quit();
    // Only a running loop: outside one, the exit would end the next loop as soon as it started.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

bool TMainFrm::laterWorkWakes() const
{
    // Not inside a handler's or the left work's own modal box: its ticks only wait there.
    if (!Session || m_transport.flClosing.load())
        return false;
    const ReplyDispatcher &d = Session->dispatcher;
    return d.hasLaterWork() && d.flReading == 0 && !d.runningLaterWork();
}

void TMainFrm::wakeDispatcher()
{
    // One wake waits in the event queue at a time.
    if (m_readWakePending.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_readWakePending = false;
            // Inside a tick's modal box the timer's own busy count decides, not the wakes.
            if (ReadTimerTimer && ReadTimer.isActive() && !m_transport.flClosing.load() && Session &&
                Session->dispatcher.flReading == 0)
                ReadTimerTimer();
        },
        Qt::QueuedConnection);
}

void TMainFrm::createSession()
{
    Session = std::make_unique<TSession>(m_transport, *m_log, clientSocket, shell.settings, QPointer<QObject>(this));
    ServerLinkHooks &link = Session->link.hooks;
    link.setClientThread = [this](std::unique_ptr<TClientTCPThread> thread) { setClientThread(std::move(thread)); };
    link.stopClientThread = [this] { stopClientThread(); };
    link.hasClientThread = [this] { return hasClientThread(); };
    // The start-up goes back to the station list with its timer off and its loader stopped.
    link.stopLoadTimer = [this] {
        if (startup)
            startup->connectionLost();
        else
            LoadTimer.stop();
    };
    link.stopNameThread = [this] {
        if (GetNameThread)
            GetNameThread->stop();
    };
    link.suspendNameThread = [this] {
        if (GetNameThread)
            GetNameThread->Suspend();
        return true;
    };
    link.resumeNameThread = [this] {
        if (GetNameThread)
            GetNameThread->Resume();
    };
    link.enableEquipPoll = [this] {
        EquipCheckTmr.start();
        Request_On->setChecked(true);
        Request_Off->setChecked(false);
    };
    Session->registration.LoadState = &shell.LoadState;
    Session->registration.flSoundAlarm = &shell.flSoundAlarm;
    Session->registration.hooks.applyRole = [this](int32_t, const QString &title) {
        setWindowTitle(title);
        QApplication::setApplicationName(title);
    };
    Session->registration.hooks.setDatabaseLogin = [this](const QString &user, const QString &password) {
        if (MyData)
            MyData->setLogin(user, password);
    };
    Session->terminateApplication = [this] { terminateApplication(); };
    // Work an answer left (the tree's build, the stations' rights) runs its next share once the
    // event loop has turned, not a timer interval later.
    ReadTimerTimer = [this] {
        Session->ReadTimerTimer();
        if (laterWorkWakes())
            wakeDispatcher();
    };
    // Work left outside a tick (the start-up's last phase) must not wait for a parked tick.
    Session->dispatcher.laterWorkQueued = [this] {
        ReadTimer.wake();
        if (laterWorkWakes())
            wakeDispatcher();
    };
    ReceiveSocketError = [this](qintptr w, qintptr l) {
        Session->ReceiveSocketError(w, l);
        // The session is gone with the connection: what the parameter windows wait for ends.
        if (w == 0 && controlReplies && m_transport.flLoaded.load() && !m_transport.flClosing.load())
            controlReplies->connectionLost();
    };
    WmMessageReceive = [this](qintptr w, qintptr l) { showResultNotice(w, l); };
    InvalidUserName = [this] { Session->InvalidUserName(); };
    connectServiceRows();
}

void TMainFrm::createTelemetry()
{
    tmiReceiver =
        std::make_unique<TmiReceiver>(m_transport, *m_log, Session->packets, model, shell, QPointer<QObject>(this));
    tmiReceiver->GmtTime = &shell.settings.IniData.GmtTime;
    tmiReceiver->feed.TmiTimeout = &shell.settings.IniData.TmiTimeout;
    // The header, and the state frame's or a table frame's own fields, are checked by the receiver.
    Session->dispatcher.tmiMinSize = tmi::kHeaderSize;
    Session->dispatcher.ReceiveTmiData = [this](const uint8_t *data, int32_t size) { ReceiveTmiData(data, size); };

    diagHost.settings = &shell.settings;
    diagHost.CurrentDate = &shell.CurrentDate;
    diagHost.feed = &tmiReceiver->feed;
    diagHost.log = m_log.get();
    diagHost.state = &m_transport;
    diagHost.liveCharts = &liveCharts;
    diagHost.ActiveChartForm = &ActiveChartForm;
    // The application's help is the help file the "Помощь" menu opens. The desktop's viewer takes
    // the file alone and opens it at its contents, whatever the command and data asked for.
    diagHost.HelpCommand = [this](int, int) { Menu_HelpClick(); };
    // The login window makes the data source match the login before each archive read.
    diagHost.CheckDataSource = [this] {
        if (Session && Session->IdentifyFrm)
            Session->IdentifyFrm->SetupOdbcDataSource();
    };
    {
        ArchiveReadEnv env;
        env.log = m_log.get();
        env.state = &m_transport;
        env.model = &model;
        env.TmiRecCount = &shell.settings.IniData.TmiRecCount;
        env.CheckDataSource = diagHost.CheckDataSource;
        archiveQueries = std::make_unique<ArchiveQueries>(std::move(env));
    }
    bindChartPrint();
    wireDiagStrips();
    TmiHooks &tmi = tmiReceiver->hooks;
    tmi.liveChart = [this](const EquipObject &o) -> TmiChart * { return liveCharts.find(o); };
    tmi.SeriesAfterAdd = [](TmiChart *chart, int series) {
        auto *c = dynamic_cast<TDiagChart *>(chart);
        for (QWidget *w = c ? c->parentWidget() : nullptr; w; w = w->parentWidget())
            if (auto *frm = qobject_cast<TDiagnosticFrm *>(w)) {
                frm->SeriesAfterAdd(c, series);
                return;
            }
    };
}

void TMainFrm::ReceiveTmiData(const uint8_t *data, int32_t size)
{
    tmiReceiver->ReceiveTmiData(data, size);
}

SeriesRef TMainFrm::AddChartValue(TmiChart *chart, const QString &chartTitle, double x, double y, uint32_t colour)
{
    return tmiReceiver->feed.AddChartValue(chart, chartTitle, x, y, colour);
}

void TMainFrm::createPoll()
{
    equipCheck = std::make_unique<EquipCheck>(m_transport, *m_log, model, AlarmData);
    equipCheck->IniData = &shell.settings.IniData;
    EquipCheckHooks &poll = equipCheck->hooks;
    poll.connectionUp = [this] { return m_transport.flRegistered.load() && Session->connectedTest(); };
    // Queued, so the tick never waits for the server.
    poll.startReconnect = [this] {
        if (!Session->link.reconnecting())
            QMetaObject::invokeMethod(
                &Session->link, [link = &Session->link] { link->ReconnectToServer(); }, Qt::QueuedConnection);
    };
    poll.closeIdleDatabase = [this] {
        if (MyData && MyData->TmiDB().isOpen() && MyData->Tag < 1) {
            MyData->Tag = 0;
            MyData->closeTmiDB();
        }
    };
    poll.hideLogImg = [this] {
        if (LogImg && LogImg->isVisible())
            LogImg->setVisible(false);
    };
    equipCheck->attachTimers(&EquipCheckTmr, &StatusTmr);

    linkReplies = std::make_unique<LinkReplies>(Session->dispatcher, model, QPointer<QObject>(this));
    linkReplies->LoadState = &shell.LoadState;
    linkReplies->install();
    smallReplies = std::make_unique<SmallReplies>(Session->dispatcher, model, QPointer<QObject>(this));
    smallReplies->install();
    operatorMessages = std::make_unique<OperatorMessages>(Session->dispatcher, QPointer<QObject>(this));
    operatorMessages->install();
    OperatorMessageHooks &om = operatorMessages->hooks;
    om.addServerMessage = [this](const QString &time, const QString &text) {
        if (!AlarmFrm)
            return false;
        AlarmFrm->addServerMessage(time, text);
        return true;
    };
    om.serverTabShown = [this] {
        return AlarmFrm && AlarmFrm->AlarmMsgTabCntrl->currentWidget() == AlarmFrm->MailSheet;
    };
    om.makeTimeText = [this](int64_t time, QString &text) {
        std::tm tm{};
        return MakeTimeText(time, text, &tm, shell.settings.IniData.GmtTime) != 0;
    };
}

void TMainFrm::createAlarms()
{
    alarms = std::make_unique<AlarmMonitor>(m_transport, *m_log, model, shell.settings, alarmLists);
    alarms->packets = &Session->packets;
    alarms->ChannelListPT = &linkReplies->ChannelListPT;
    alarms->AlarmFiltrList = &shell.AlarmFiltrList;
    alarms->ToArhFiltrList = &shell.ToArhFiltrList;
    alarms->flSoundAlarm = &shell.flSoundAlarm;
    alarms->AlarmCounters = &shell.AlarmCounters;
    AlarmHooks &h = alarms->hooks;
    h.alarmWindow = [this] { return QPointer<QObject>(AlarmFrm.data()); };
    h.showCounters = [this](const AlarmSevCount &c) {
        CriticalLbl->setText(QString::number(c[CNT_CRITICAL]));
        MagorLbl->setText(QString::number(c[CNT_MAJOR]));
        MinorLbl->setText(QString::number(c[CNT_MINOR]));
        WarningLbl->setText(QString::number(c[CNT_WARNING]));
        if (AlarmFrm)
            AlarmFrm->showCounters(c);
    };
    // Every added or removed event changes the rows: the list takes them once per burst.
    h.currentRowsChanged = [this] {
        if (AlarmFrm)
            AlarmFrm->scheduleCurrentRefresh();
    };
    h.clearedRowsChanged = [this] {
        if (AlarmFrm)
            AlarmFrm->refreshClearedRows();
    };
    h.hideValueLabels = [this] {
        if (AlarmFrm && !AlarmFrm->AlarmListView->selectionModel()->hasSelection())
            AlarmFrm->hideValueLabels();
    };
    h.showMaskCount = [this](int count) {
        if (AlarmFrm)
            AlarmFrm->showMaskCount(count);
    };
    h.showClearedTitle = [this](const QString &text) {
        if (AlarmFrm)
            AlarmFrm->showClearedTitle(text);
    };
    h.connectionUp = [this] { return Session->connectedTest() && hasClientThread(); };
    h.reconnect = [this] { return Session->ReconnectToServer(); };
    h.serverNow = [this] {
        const QDateTime at = Session->registration.RegisterTime;
        const int64_t since = at.isValid() ? at.secsTo(Clock::current()->now()) : 0;
        return int64_t(m_transport.SessionID.load()) + since;
    };
    h.makeTimeText = [this](int64_t time, QString &text) {
        std::tm tm{};
        return MakeTimeText(time, text, &tm, shell.settings.IniData.GmtTime) != 0;
    };
    // The parameter windows showing an object, once the control subsystem tells the dispatcher.
    // The alarm status goes to the shared window when it shows the object, and to the first of the
    // bound windows that shows it.
    h.paramWindows = [this](int station, int type, int number) {
        const auto &showing = Session->dispatcher.paramWindowsShowing;
        const QList<QPointer<QObject>> windows = showing ? showing(type, station, number) : QList<QPointer<QObject>>();
        const bool shared =
            !windows.isEmpty() && Paramtr_Frm && windows.front().data() == static_cast<QObject *>(Paramtr_Frm.data());
        return windows.mid(0, shared ? 2 : 1);
    };
    // An object's live chart shows its alarm level in the title's colours, and so does its strip
    // in the satellite-link window with the strip's value box; the refresh's reset is level 0.
    h.chartStatus = [this](const EquipObject &o, int level) {
        if (TDiagChart *chart = liveCharts.find(o))
            ChartTitleStatus(*chart, level, &shell.settings);
        if (TreeFrm && TreeFrm->ChannelFrm && TreeFrm->ChannelFrm->DiagFrm)
            LinkChartStatus(*TreeFrm->ChannelFrm->DiagFrm, o, level, &shell.settings);
    };
    // The alarm window's lists and labels, the diagram editor, the map and the satellite link
    // window fill the others (the wiring check's waiting table lists them).

    Session->dispatcher.ReceiveAlarmTable = [this](const uint8_t *data, int32_t size) {
        alarms->ReceiveAlarmTable(data, size);
    };
    alarms->continueLater = [this](std::function<bool(int &)> work) {
        Session->dispatcher.continueLater(std::move(work));
    };
    Session->replies.AddAlarm = [this](const uint8_t *record, int32_t size) { alarms->AddAlarm(record, size); };
    Session->replies.DelAlarm = [this](const uint8_t *record, int32_t size) { alarms->DelAlarm(record, size); };
    Session->replies.GetAlarmTable = [this] { alarms->GetAlarmTable(); };
    // A registration asks for the table once the types are loaded (a re-registration).
    Session->replies.objectTypeCount = [this] { return int(model.ObjectTypeList.size()); };
    // The refresh of the alarm window (QueryBtnClick), also every hundred poll ticks and after a
    // re-registration.
    equipCheck->hooks.refreshAlarmTable = [this] { refreshAlarmWindow(); };
    Session->registration.hooks.refreshAlarmWindow = [this] {
        if (m_transport.flRegistered)
            refreshAlarmWindow();
    };
}

void TMainFrm::refreshAlarmWindow()
{
    if (AlarmFrm)
        AlarmFrm->QueryBtnClick();
    else
        alarms->GetAlarmTable();
}

void TMainFrm::createAlarmWindow()
{
    AlarmFrmContext ctx;
    ctx.monitor = alarms.get();
    ctx.shell = &shell;
    ctx.transport = &m_transport;
    ctx.log = m_log.get();
    ctx.model = &model;
    ctx.data = MyData;
    AlarmFrm = new TAlarmFrm(ctx);
    AlarmFrmHooks &h = AlarmFrm->hooks;
    h.equipCheckTick = [this] { equipCheck->EquipCheckTmrTimer(&EquipCheckTmr); };
    h.selectTreeNode = [this](const EquipObjectPtr &object) {
        if (!TreeFrm)
            return;
        NetworkTreeModel &tree = TreeFrm->treeModel();
        const int node = tree.nodeOf(object.get());
        if (node >= 0)
            TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(node));
    };
    h.showParameters = [this](const EquipObjectPtr &object) { showAlarmParameters(object); };
    h.dockWindow = [this](int clientHeight) {
        shell.settings.MainWin.MsgHeight = clientHeight;
        Pnl_Alarm->show();
        dockForm(AlarmFrm, Pnl_Alarm);
        const int total = std::max(Splitter_Alarm->height(), clientHeight + 1);
        Splitter_Alarm->setSizes({total - clientHeight, clientHeight});
        AlarmFrm->show();
    };
    h.floatWindow = [this](const QRect &frame) {
        Pnl_Alarm->hide();
        floatForm(AlarmFrm, frame, true);
    };
    h.floatingClosed = [this] { ToolBtn_Alarm->setChecked(false); };
    h.toggleTreeDrawing = [this] {
        if (TreeFrm)
            TreeFrm->toggleCustomDraw();
    };
    h.soundBlockChanged = [this](bool blocked, const QString &hint) { showSoundBlock(blocked, hint); };
}

void TMainFrm::createTickets()
{
    TIniData &ini = shell.settings.IniData;
    Tickets = new TroubleTickets(MyData, model, ini.TTicketLevel, ini.TmiRecCount, this);
    TicketHooks &t = Tickets->hooks;
    t.userName = [this] { return m_transport.userName(); };
    t.hostAddress = [this] { return clientSocket.localAddress(); };
    t.serverNow = alarms->hooks.serverNow;
    t.makeTimeText = alarms->hooks.makeTimeText;
    t.gmtTime = [this] { return shell.settings.IniData.GmtTime; };
    Log *log = m_log.get();
    t.log = [log](const QString &text) { log->line(LOG_ERROR, text); };
    Tickets->ChannelListPT = &linkReplies->ChannelListPT;

    TicketPage = new TTicketPage(*Tickets, shell.settings, MyData, AlarmFrm->TTicket_Sheet, AlarmFrm->AlarmMsgTabCntrl,
                                 AlarmFrm->MenuClearing);
    TicketPage->showParameters = [this](const ALARM_DATA &event) {
        if (const EquipObjectPtr object = event.equipPT.lock())
            showAlarmParameters(object);
    };
    // The alarm intake posts keys of the copies it keeps; the page takes its copy with the key.
    AlarmFrm->WmTTicketCreate = [this](qintptr, qintptr key) {
        if (const std::optional<ALARM_DATA> alarm = alarms->takeTicketAlarm(key))
            Tickets->WmTTicketCreate(*alarm);
    };
    AlarmFrm->WmTTicketClear = [this](qintptr, qintptr key) {
        if (const std::optional<ALARM_DATA> alarm = alarms->takeTicketAlarm(key))
            Tickets->WmTTicketClear(*alarm);
    };
    AlarmFrm->WmTTicketUpdate = [this](qintptr, qintptr) { Tickets->WmTTicketUpdate(); };
    AlarmFrm->ticketRefreshAllowed = [this] { return !TicketPage || TicketPage->ticketRefreshAllowed(); };
    AlarmFrm->needListPrint = [this] {
        if (makeListPrint)
            makeListPrint();
    };
    // The sound button and the mask count open the dialog on their page, dropping unapplied changes.
    AlarmFrm->showSettingsPage = [this](int page) {
        TConfigFrm *c = ConfigFrm;
        if (!c)
            return;
        if (c->ChangeFlags != 0) {
            c->CancelBtnClick();
            c->ChangeFlags = 0;
        }
        const int target = page == 0    ? int(PAGE_SOUND)
                           : page == 2  ? int(PAGE_ARHIV)
                           : page == -1 ? int(PAGE_MASK)
                                        : c->PageControl->currentIndex();
        c->showOperatorPage(target);
    };
    connectAlarmWindowToConfig();
}

void TMainFrm::showAlarmParameters(const EquipObjectPtr &object)
{
    ShowParamWindow(object, ParamCaller::Alarm);
}

void TMainFrm::createStartup()
{
    startup = std::make_unique<Startup>(m_transport, *m_log, model, shell.LoadState);
    startup->attachTimer(&LoadTimer);
    startup->steps = Session->IdentifyFrm.data();
    WmPropertyLoadEnd = [this](qintptr w, qintptr l) { startup->WmPropertyLoadEnd(w, l); };

    StartupHooks &h = startup->hooks;
    h.reconnect = [this] { return Session->ReconnectToServer(); };
    h.socketActive = [this] { return Session->link.socket().active(); };
    h.closeApplication = [this] {
        stopClientThread();
        terminateApplication();
    };
    h.showLoginWindow = [this] {
        if (Session->IdentifyFrm)
            Session->IdentifyFrm->showIfHidden();
    };
    h.beforeStationList = [this] {
        ToolBar_Diag->setEnabled(false);
        stationToolItem = nullptr;
        ToolBtn_Diag->setEnabled(false);
    };
    h.buildViews = [this] { buildViews(); };
    h.buildViewsInShares = [this](std::function<void(bool)> done) { buildViewsInShares(std::move(done)); };
    h.clearLoadingMode = [this] {
        if (Session->IdentifyFrm)
            Session->IdentifyFrm->LoadingMode = 0;
    };
    h.RequestUserGrantTable = [this](const QString &user) {
        GrantRequestLink link;
        link.queue = queueLink();
        link.showMsgName = [this](const QString &text) { StatusPnl->showMsgName(text); };
        RequestUserGrantTable(m_transport, *m_log, link, user);
    };
    h.alarmListEmpty = [this] { return AlarmData.empty(); };
    h.GetAlarmTable = [this] {
        if (Session->replies.GetAlarmTable)
            Session->replies.GetAlarmTable();
    };
    h.refreshAlarmWindow = [this] { refreshAlarmWindow(); };
    h.startPolls = [this] {
        equipCheck->startPolls();
        Request_On->setChecked(true);
    };
    h.closeLoginWindow = [this] { closeLoginWindow(); };
    h.startObjectNames = [this] { startObjectNames(); };
    h.showAlarmWindow = [this] {
        if (AlarmFrm && AlarmFrm->isWindow()) {
            AlarmFrm->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            AlarmFrm->show();
        }
    };

    UserRegistration &reg = Session->registration;
    reg.LoadWaitCount = &startup->LoadWaitCount;
    RegistrationHooks &rh = reg.hooks;
    rh.typeLoaderExists = [this] { return startup->PropLoadThread() != nullptr; };
    rh.startTypeLoader = [this] {
        startup->createLoader(false);
        return startup->PropLoadThread() != nullptr;
    };
    rh.loadTimerRunning = [this] { return startup->timerOn(); };
    rh.postPropLoadEnd = [this] {
        if (!PostMessage(QPointer<QObject>(this), WM_PROPLOAD_END, 0, 0)) {
            m_log->line(LOG_ERROR, QStringLiteral("TMainFrm::ReceiveRegUserMsg >> PostMessage WM_PROPLOAD_END, "
                                                  "LastError: ") +
                                       QString::number(GetLastError()));
            SetLastError(0);
        }
    };
    rh.startFinalPhase = [this] {
        startup->enterFinalPhase();
        startup->setTimerOn(true);
    };
    rh.alarmDataEmpty = [this] { return AlarmData.empty(); };
    rh.alarmWindowExists = [this] { return !AlarmFrm.isNull(); };
    rh.clearArchiveLists = [this] {
        if (AlarmFrm)
            AlarmFrm->clearArchiveLists();
    };
    rh.clearAlarmData = [this] { alarms->clearCurrent(); };
    rh.restartLoadingWindows = [this] { ToolBar_Diag->setVisible(false); };

    IdentifyHooks &ih = Session->IdentifyFrm->hooks;
    ih.askQuit = [this](const QString &text) { return WaitingFrm && WaitingFrm->askQuestion(text); };
    ih.loadSettings = [this] { LoadIniData(0); };
    ih.setDatabaseLogin = [this](const QString &user, const QString &password) {
        if (MyData)
            MyData->setLogin(user, password);
    };
    ih.loadState = [this] { return int(shell.LoadState.load()); };
    ih.loadWaitCount = [this] { return int(startup->LoadWaitCount.load()); };
    ih.setLoadWaitCount = [this](int n) { startup->LoadWaitCount = n; };

    linkReplies->hooks.enterFinalPhase = [this] {
        startup->enterFinalPhase();
        startup->LoadWaitCount = 0;
    };
    linkReplies->hooks.endLoadingStep = [this] {
        if (Session->IdentifyFrm)
            Session->IdentifyFrm->EndLoadingStep(0);
    };

    networkReplies = std::make_unique<NetworkReplies>(Session->dispatcher, model, *startup);
    NetworkHooks &nh = networkReplies->hooks;
    nh.LoadStationCoord = [this](EquipObject &station, int32_t count) {
        LoadStationCoord(nameStore(), &station, count, stationCoordLink());
    };
    nh.ReadObjectRegName = [this](EquipObject &object, int32_t &orderIndex) {
        const ObjectTypePtr type = object.myType.lock();
        if (!type)
            return false;
        // During the start-up every object reads the same file: it stays open (parsed once) until
        // the start-up is done; later single reads open it afresh.
        bool stored = false;
        if (m_transport.flLoaded.load()) {
            m_nameReader.reset();
            stored = ReadObjectRegName(nameStore(), &object, *type);
        } else {
            const QString &profileKey = shell.settings.MainWin.RegistryRoot;
            if (!m_nameReader || m_nameReader->registryPath() != profileKey) {
                m_nameReader = std::make_unique<RegistryIniFile>(profileKey);
                m_nameReader->keepSectionList();
            }
            stored = ReadObjectRegName(*m_nameReader, &object, *type);
        }
        if (!stored)
            return false;
        orderIndex = object.OrderIndex;
        return true;
    };
    // A station or object that leaves the network takes its tree node with it.
    const auto dropNode = [this](EquipObject &object) {
        if (!TreeFrm)
            return;
        NetworkTreeModel &tree = TreeFrm->treeModel();
        const int node = tree.nodeOf(&object);
        if (node >= 0)
            tree.removeNode(node);
    };
    // The map is there before any station: the station list may come while the login still shows.
    nh.createStationMarks = [this](EquipObject &station) { mapWindow()->createStationMarks(station); };
    nh.stationCreated = [this](EquipObject &station, bool first) {
        stationMarksCreated(station);
        addStationEntries(station, first);
        if (networkReplies->StationCount == 1)
            hideSingleStationMap();
    };
    nh.stationRemoving = [this, dropNode](EquipObject &station) {
        dropNode(station);
        if (KartaFrm)
            KartaFrm->removeStationMarks(station);
        removeStationEntries(station.Number);
        // Each type's archive window stops its load and lists its stations again once the
        // station's objects are gone.
        if (TreeFrm)
            for (const QPointer<TArhivFrm> &w : TreeFrm->TArhivFrm_List)
                if (w) {
                    if (w->DiagFrm && w->DiagFrm->tmiLoad)
                        w->DiagFrm->tmiLoad->stop();
                    QTimer::singleShot(0, w.data(), [w] {
                        if (w)
                            w->EquipCmBoxChange();
                    });
                }
    };
    nh.objectRemoving = dropNode;
    nh.singleStation = [this] { singleStationLayout(); };
    nh.closeApplication = h.closeApplication;
    networkReplies->install();

    fileReplies = std::make_unique<FileReplies>(Session->dispatcher, QPointer<QObject>(this), shell.WorkFolder);
    fileReplies->requesters.typeLoader = [this](int32_t state) { startup->setLoaderAnswer(state); };
    fileReplies->requesters.endLoadingStep = linkReplies->hooks.endLoadingStep;
    fileReplies->maxFileSize = [this] { return shell.settings.IniData.MaxFileSize; };
    fileReplies->install();

    userReplies = std::make_unique<UserReplies>(Session->dispatcher, model, shell.UserList, QPointer<QObject>(this));
    userReplies->install();

    nameReplies = std::make_unique<NameReplies>(Session->dispatcher, model, QPointer<QObject>(this));
    nameReplies->nameThread = [this] { return GetNameThread.get(); };
    nameReplies->install();
}

QueueLink TMainFrm::queueLink()
{
    QueueLink link;
    link.connected = [this] { return Session->connectedTest(); };
    link.reconnect = [this] { return Session->ReconnectToServer(); };
    link.showQueueLength = [this](int length) { StatusPnl->showQueueLength(length); };
    return link;
}

// Every status panel the core objects write: the queue counters, the request texts, the session
// time, the indicators and the wait window that an answer ends.
void TMainFrm::connectStatusPanels()
{
    MainStatusBar *bar = StatusPnl;
    DispatchPanels &panels = Session->dispatcher.panels;
    panels.showReadCount = [bar](const QString &text) { bar->showReadCount(text); };
    panels.setReadColors = [bar](int state) { bar->setReadColors(state); };
    panels.showWriteCount = [bar](const QString &text) { bar->showWriteCount(text); };
    panels.resetTmiIndicator = [bar] { bar->resetIndicator(StatusPanel::StatusTmiPnl); };
    panels.stopReadTimer = [this] { ReadTimer.stop(); };
    panels.hideWaitingFor = [this](int code) {
        if (WaitingFrm && WaitingFrm->isVisible() && WaitingFrm->awaited.code() == code)
            WaitingFrm->hide();
    };

    const auto showMsgName = [bar](const QString &text) { bar->showMsgName(text); };
    const auto resetServer = [bar] { bar->resetIndicator(StatusPanel::StatusServerPnl); };
    Session->link.hooks.showMsgName = showMsgName;
    Session->link.hooks.resetServerIndicator = resetServer;
    Session->replies.showMsgName = showMsgName;
    Session->replies.resetServerIndicator = resetServer;
    RegistrationHooks &reg = Session->registration.hooks;
    reg.showDataLabel = [bar](const QString &text, const QString &hint) { bar->showDataLabel(text, hint); };
    reg.showQueueLength = [bar](int length) { bar->showQueueLength(length); };

    EquipCheckHooks &poll = equipCheck->hooks;
    poll.showWriteCount = [bar](int length) { bar->showQueueLength(length); };
    poll.panelColor = [bar](StatusPanel panel) { return bar->panelColor(panel); };
    poll.setPanelColor = [bar](StatusPanel panel, uint32_t colour) { bar->setPanelColor(panel, colour); };

    TmiHooks &tmi = tmiReceiver->hooks;
    tmi.showMsgName = showMsgName;
    tmi.showDataLabel = reg.showDataLabel;
    tmi.resetTmiIndicator = panels.resetTmiIndicator;
}

void TMainFrm::showResultNotice(qintptr wParam, qintptr lParam)
{
    const bool trace = !m_transport.flClosing.load();
    if (trace)
        m_log->fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::WmMessageReceive GO INTO..."));
    try {
        ResultNoticeContext context;
        context.lookup = modelReturnCodes(model);
        context.station = [this](int32_t number) { return findStation(model, number); };
        if (wParam == kOperatorMessageNotice && lParam == 0 && operatorMessages) {
            // One box at a time, however many messages flood in.
            operatorMessages->showNotices();
            if (trace)
                m_log->fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::WmMessageReceive GO OUT..."));
            return;
        }
        if (const std::optional<MsgRequest> box = resultNotice(wParam, lParam, context))
            MessageBoxSeam::show(*box);
    } catch (const std::exception &) {
        if (!m_transport.flClosing.load())
            m_log->fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::WmMessageReceive Error..."));
        return;
    }
    if (trace)
        m_log->fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::WmMessageReceive GO OUT..."));
}

void TMainFrm::attachTree()
{
    if (!TreeFrm)
        return;
    TreeHost host;
    host.mainWindow = this;
    host.Pnl_Client = Pnl_Client;
    diagHost.Pnl_Client = Pnl_Client;
    host.diag = &diagHost;
    host.mimic = mimic.get();
    host.ToolBar_Diag = ToolBar_Diag;
    host.ToolBtn_Tree = ToolBtn_Tree;
    host.DiagLbl = DiagLbl;
    host.SubMenuStation = SubMenuStation;
    host.Menu_CurntSttn = Menu_CurntSttn;
    host.ToolBtn_Station = ToolBtn_Station;
    host.ToolBtn_Diag = ToolBtn_Diag;
    host.DiagListMenu = DiagListMenu;
    host.ToolBtn_Up = ToolBtn_Up;
    host.ToolBtn_Dn = ToolBtn_Dn;
    host.Paramtr_Frm = &Paramtr_Frm;
    host.newParamFrm = [this] { return newParamWindow(); };
    host.KartaFrm = [this] { return mapWindow(); };
    host.model = &model;
    host.settings = &shell.settings;
    host.images = MyData ? &MyData->ImgLst_NetworkTree : nullptr;
    host.closing = [this] { return m_transport.flClosing.load(); };
    host.serverAddress = [this] { return shell.settings.IniData.ServerIP; };
    host.userName = [this] { return m_transport.userName(); };
    host.userRole = [this] { return int32_t(m_transport.UserRole); };
    host.log = [this](int category, const QString &text) { m_log->line(category, text); };
    host.finishArchiveWindows = [this] { finishArchiveWindows(); };
    TreeFrm->attach(host);
    alarms->tree = &TreeFrm->treeModel();
    userReplies->tree = &TreeFrm->treeModel();
    // The archive windows' device panels list the stations the operator may see now.
    userReplies->rightsApplied = [this] {
        if (!TreeFrm)
            return;
        if (TreeFrm->ArhivFrm)
            TreeFrm->ArhivFrm->rightsChanged();
        for (const QPointer<TArhivFrm> &w : TreeFrm->TArhivFrm_List)
            if (w)
                w->rightsChanged();
    };
    tmiReceiver->tree = &TreeFrm->treeModel();
    nameReplies->tree = &TreeFrm->treeModel();

    TreeCmdHost cmd;
    cmd.state = &m_transport;
    cmd.log = m_log.get();
    cmd.queue = queueLink();
    cmd.showMsgName = [this](const QString &text) { StatusPnl->showMsgName(text); };
    cmd.channels = &linkReplies->ChannelListPT;
    cmd.channelsReordered = [this] { channelsReordered(); };
    cmd.clientThreadExists = [this] { return hasClientThread(); };
    cmd.inputQuery = [this](const QString &caption, const QString &prompt,
                            const QString &value) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(TreeFrm ? static_cast<QWidget *>(TreeFrm.data()) : this, caption,
                                                   prompt, QLineEdit::Normal, value, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };
    cmd.store = nameStore();
    cmd.objectRenamed = [this](EquipObject &object) {
        // The current alarm rows that show the station or the device.
        if (alarms)
            alarms->renameInRows(object);
        if (Tickets)
            Tickets->renameInRows(object);
        if (ConfigFrm)
            ConfigFrm->UpdateObjectsName();
        // The device panels of the link window and the archive windows.
        if (TreeFrm) {
            for (TArhivFrm *w : {TreeFrm->ChannelFrm.data(), TreeFrm->ArhivFrm.data()})
                if (w)
                    w->objectRenamed(object);
            for (const QPointer<TArhivFrm> &w : TreeFrm->TArhivFrm_List)
                if (w)
                    w->objectRenamed(object);
        }
        // The titles of the live charts and of the link window's strips name the device and its
        // station.
        if (object.TypeEQ != 0) {
            if (TDiagChart *chart = liveCharts.find(object))
                retitleStrip(*chart, object);
        } else {
            for (const ObjectTypePtr &t : model.ObjectTypeList)
                if (t && t->TypeNum != 0 && t->Objects)
                    for (const EquipObjectPtr &o : *t->Objects)
                        if (o && o->sttnPT.lock().get() == &object)
                            if (TDiagChart *chart = liveCharts.find(*o))
                                retitleStrip(*chart, *o);
        }
        if (TreeFrm && TreeFrm->ChannelFrm && TreeFrm->ChannelFrm->DiagFrm)
            retitleStrips(TreeFrm->ChannelFrm->DiagFrm->chartList, object);
        LinkViews links = linkViews();
        renameInLinkViews(links, object);
        if (object.TypeEQ != 0)
            return;
        renameStationEntries(object);
        if (KartaFrm)
            KartaFrm->renameStation(object, nodeText(nameStore(), object));
    };
    cmd.baseUploadVisible = [this] { return ToolBtn_BaseUpload->isVisible(); };
    cmd.requestRights = [this] {
        if (startup && startup->hooks.RequestUserGrantTable)
            startup->hooks.RequestUserGrantTable(m_transport.userName());
    };
    treeMenu = new TreeMenu(TreeFrm, std::move(cmd));
    treeMenu->WaitingFrm = WaitingFrm;
    smallReplies->hooks = treeMenu->phoneHooks();
    connect(ToolBtn_BaseUpload, &QAction::triggered, treeMenu.data(), [this] {
        if (treeMenu)
            treeMenu->ToolBtn_BaseUploadClick();
    });
}

StationCoordLink TMainFrm::stationCoordLink()
{
    StationCoordLink link;
    link.settingsSection = &shell.settings.MainWin.LayoutSection;
    link.loadOwnLayout = [this](int32_t number) { LoadIniData(number); };
    link.placeOnMap = [this](EquipObject &station) {
        if (KartaFrm)
            KartaFrm->placeLoaded(station);
    };
    return link;
}

NameStore TMainFrm::nameStore() const
{
    NameStore store;
    store.profileKey = shell.settings.MainWin.RegistryRoot;
    store.showNumbers = shell.settings.ShowNumbers;
    store.closing = [this] { return m_transport.flClosing.load(); };
    store.logList = [this](const QString &text) { m_log->line(LOG_ERROR, text); };
    return store;
}

void TMainFrm::buildViews()
{
    StartupViews v = startupViews();
    buildStartupViews(v);
    finishViews();
}

void TMainFrm::buildViewsInShares(std::function<void(bool ok)> done)
{
    auto build = std::make_shared<StartupViewsBuild>(startupViews());
    // After the views' last share, each part of the settings dialog, of the rest of the views and
    // the rest of the phase take a tick of their own.
    auto next = std::make_shared<int>(0);
    // Then the main window's buffer is written once, a part a tick, and its accessible interfaces
    // are made in shares, before the window shows.
    auto prewarm = std::make_shared<WindowBufferPrewarm>(this, 4);
    auto accessible = std::make_shared<std::pair<std::vector<QPointer<QWidget>>, std::size_t>>();
    Session->dispatcher.continueLater([this, build, next, prewarm, accessible, done](int &budget) {
        try {
            if (*next == 0 && !build->run(budget))
                return false;
            if (*next <= kFinishViewsSteps) {
                if (*next > 0)
                    finishViewsStep(*next - 1);
                ++*next;
                budget = 0;
                return false;
            }
            if (!prewarm->step() || !makeAccessibleShare(accessible->first, accessible->second)) {
                budget = 0;
                return false;
            }
        } catch (const std::exception &e) {
            m_log->line(LOG_ERROR,
                        QStringLiteral("Error TMainFrm::LoadTimerTimer: ") + QString::fromLocal8Bit(e.what()));
            done(false);
            return true;
        } catch (...) {
            done(false);
            throw;
        }
        // The phase's end closes the progress dialog and the main window shows after this tick:
        // the work queued behind it (the archive windows) waits for the next.
        budget = 0;
        done(true);
        return true;
    });
}

bool TMainFrm::makeAccessibleShare(std::vector<QPointer<QWidget>> &widgets, std::size_t &at)
{
    if (!QAccessible::isActive() || isVisible())
        return true;
    if (widgets.empty()) {
        widgets.emplace_back(this);
        for (QWidget *w : findChildren<QWidget *>())
            if (w->isVisibleTo(this))
                widgets.emplace_back(w);
    }
    // Made and kept by the accessibility cache as the show would; a widget gone meanwhile is passed.
    const std::size_t end = std::min(widgets.size(), at + kAccessibleShare);
    for (; at < end; ++at)
        if (QWidget *w = widgets[at])
            QAccessible::queryAccessibleInterface(w);
    return at >= widgets.size();
}

StartupViews TMainFrm::startupViews()
{
    ToolBar_Main->show();
    StartupViews v{model};
    v.tree = TreeFrm ? &TreeFrm->treeModel() : nullptr;
    v.store = nameStore();
    v.goMenu = &GoMenuItems;
    const QPointer<TIdentifyFrm> login = Session->IdentifyFrm;
    v.addLoadingStep = [login](const QString &text) {
        if (login)
            login->AddLoadingStep(text, 0);
    };
    v.endLoadingStep = [login](int result) {
        if (login)
            login->EndLoadingStep(result);
    };
    v.logList = [this](const QString &text) { m_log->line(LOG_ERROR, text); };
    TMainWin &mw = shell.settings.MainWin;
    v.treePanelShown = !Pnl_Tree->isHidden();
    v.ChildInClient = mw.ChildInClient;
    v.ChildMsgInClient = mw.ChildMsgInClient;
    v.MsgVisible = &mw.MsgVisible;
    v.showTree = [this](bool shown) {
        if (TreeFrm)
            TreeFrm->setVisible(shown);
    };
    v.showAlarmWindow = [this](bool shown) {
        ToolBtn_Alarm->setChecked(shown);
        if (!AlarmFrm)
            return;
        if (AlarmFrm->isWindow())
            AlarmFrm->setVisible(shown);
        else
            Pnl_Alarm->setVisible(shown);
    };
    v.satelliteLinks = [this] { buildSatelliteLinks(); };
    v.archiveWindows = [this] {
        if (!TreeFrm)
            return;
        m_archiveWindows = std::make_shared<ArchiveWindowsStep>(
            ArchiveWindowsStep{model, &TreeFrm->treeModel(), &diagHost, TreeFrm->ArhivFrm, TreeFrm->TArhivFrm_List});
        ArchiveWindowsStep &s = *m_archiveWindows;
        s.owner = this;
        // The docking rule: in the client panel, or floating on top; hidden either way.
        s.dock = [this](QWidget *w) {
            if (shell.settings.MainWin.ChildInClient && Pnl_Client) {
                w->setParent(Pnl_Client);
                w->setWindowFlags(Qt::Widget);
                if (Pnl_Client->layout())
                    Pnl_Client->layout()->addWidget(w);
            } else {
                w->setParent(nullptr);
                w->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
            }
            w->hide();
        };
        s.selectedNode = [this] { return TreeFrm->treeModel().idOf(TreeFrm->NetworkTree->currentIndex()); };
        s.selectNode = [this](int id) { TreeFrm->NetworkTree->setCurrentIndex(TreeFrm->treeModel().indexOf(id)); };
        // The per-type windows are made one a tick after the start-up: each takes milliseconds,
        // and a large network has dozens of types.
        s.later = true;
        buildArchiveWindows(s);
        const std::weak_ptr<ArchiveWindowsStep> step = m_archiveWindows;
        if (s.pending.empty())
            return;
        Session->dispatcher.continueLater([this, step](int &budget) {
            const std::shared_ptr<ArchiveWindowsStep> s = step.lock();
            if (!s || !TreeFrm)
                return true;
            if (buildNextArchiveWindow(*s))
                budget = 0;
            // A window being made (a box of its own ticks meanwhile) counts as left work.
            return s->pending.empty() && !s->building;
        });
    };
    return v;
}

void TMainFrm::finishViews()
{
    for (int step = 0; step < kFinishViewsSteps; ++step)
        finishViewsStep(step);
}

void TMainFrm::finishViewsStep(int step)
{
    // The settings dialog, a part a step; whole after the last of them.
    if (step >= 1 && step < kConfigFrmSteps) {
        configFrmStep();
        return;
    }
    if (step == kConfigFrmSteps) {
        ensureConfigFrm();
        return;
    }
    if (step == kConfigFrmSteps + 1) {
        // The links page lists the links the start-up knows.
        if (linkReplies->hooks.FillLinkCombos)
            linkReplies->hooks.FillLinkCombos();
        return;
    }
    if (step == kConfigFrmSteps + 2) {
        // The mask tree marked from the stored masks, and the alarm window's count of them.
        ensureConfigFrm()->FillMaskPage(false);
        if (AlarmFrm)
            AlarmFrm->showMaskCount(int(shell.settings.AlarmMaskList.size()));
        return;
    }
    if (step > kConfigFrmSteps + 2) {
        ToolBar_Diag->show();
        syncGoMenu();
        refreshNameStores();
        return;
    }
    // The links and archive branches end the tree, in that order.
    if (TreeFrm) {
        NetworkTreeModel &tree = TreeFrm->treeModel();
        const int root = tree.firstNode();
        for (int32_t image : {int32_t(IMG_LINKS), int32_t(IMG_ARH_DIAG)}) {
            if (root < 0)
                break;
            std::vector<int> order = tree.childrenOf(root);
            const auto it = std::find_if(order.begin(), order.end(),
                                         [&](int id) { return tree.node(id) && tree.node(id)->image == image; });
            if (it == order.end())
                continue;
            const int node = *it;
            order.erase(it);
            order.push_back(node);
            tree.reorderChildren(root, order);
        }
    }
    showLinkCommands();
}

void TMainFrm::finishArchiveWindows()
{
    if (m_archiveWindows && TreeFrm)
        while (buildNextArchiveWindow(*m_archiveWindows)) {
        }
}

void TMainFrm::refreshNameStores()
{
    // The profile is fixed at login and ShowNumbers may change with the settings: renames and names
    // from the server are stored and shown by the current ones.
    const NameStore store = nameStore();
    if (nameReplies)
        nameReplies->store = store;
    if (treeMenu)
        treeMenu->commands().host.store = store;
}

void TMainFrm::startObjectNames()
{
    if (GetNameThread)
        return;
    NameThreadLink link;
    link.queue = queueLink();
    // From the name thread: the status bar takes the texts on its own thread.
    link.showMsgName = [this](const QString &text) { StatusPnl->showMsgName(text); };
    link.clientThreadExists = [this] { return hasClientThread(); };
    // ServerReachable: the last echo answered. A live connection also counts, since a server may
    // take connections without answering echoes.
    link.serverReachable = [this] { return Session->link.PingState != 0 || Session->connectedTest(); };
    GetNameThread = std::make_unique<TGetObjectName>(m_transport, *m_log, model, this, std::move(link));
    // Dropped on the main thread once the walk has ended; the callback runs after the worker's last step.
    GetNameThread->setOnFinished([this] {
        QTimer::singleShot(0, this, [this] {
            if (GetNameThread && GetNameThread->finished())
                GetNameThread.reset();
            N6MeasureItem();
        });
    });
    GetNameThread->start();
    N6MeasureItem();
}

void TMainFrm::closeLoginWindow()
{
    TIdentifyFrm *w = Session ? Session->IdentifyFrm.data() : nullptr;
    if (!w)
        return;
    // Ends the modal progress dialog, or hides the window when it was shown without one.
    w->done(QDialog::Accepted);
}

void TMainFrm::runStartUpDialog()
{
    const QPointer<TIdentifyFrm> w = Session ? Session->IdentifyFrm : nullptr;
    if (!w || m_transport.flLoaded || m_terminated || m_transport.flClosing)
        return;
    // Shown without modality by the registration answer: modality only takes on a fresh show. A
    // registration after a lost connection ends the dialog and shows the window again: go on
    // waiting. The operator's hide lets the main window open while the loading goes on.
    do {
        w->hide();
        w->exec();
    } while (w && w->isVisible() && !m_transport.flLoaded && !m_terminated && !m_transport.flClosing);
}

bool TMainFrm::farewellDue() const
{
    // The program ends without its logout having been written: tell the operator so.
    return m_transport.AppTag.load() == 0;
}

void TMainFrm::terminateApplication()
{
    m_terminated = true;
    m_transport.flClosing = true;
    QCoreApplication::exit(0);
}

void TMainFrm::setClientThread(std::unique_ptr<TClientTCPThread> thread)
{
    stopClientThread();
    m_clientThread = std::move(thread);
}

void TMainFrm::stopClientThread()
{
    if (!m_clientThread)
        return;
    m_clientThread->stop();
    m_clientThread->join();
    m_clientThread.reset();
}

void TMainFrm::AppException(const QString &message)
{
    m_log->line(LOG_ERROR, QStringLiteral("TMainFrm::AppException: ") + message);
}

void TMainFrm::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_log->fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::FormDestroy GO IN..."));
    m_transport.flClosing = true;
    ReadTimer.stop();
    EquipCheckTmr.stop();
    StatusTmr.stop();
    LoadTimer.stop();
    GetNameThread.reset();
    closeDiagramWindows();
    destroyDiagramEditor();
    // The loader reports into the login window, which goes with the session.
    startup.reset();
    stopClientThread();
    // The archive loaders see the closing and end without touching a window; they use the log
    // and the chart feed until then.
    TmiLoadLink::waitAllEnded(5000);
    Session.reset();
    clientSocket.close();
    drainReceived(m_transport);
    model.ObjectTypeList.clear();
    m_log->fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::FormDestroy GO OUT..."));
    m_log->LogData.on = 0;
    m_log->stopWriter();
    for (int i = 0; i < 9 && m_log->queueExists() && m_log->queueSize() > 0; ++i)
        QThread::msleep(300);
    detachParamWindows();
    delete AlarmFrm.data();
    // Its workers end before the data module whose sessions they use.
    delete Tickets;
    Tickets = nullptr;
    delete TreeFrm.data();
    delete Paramtr_Frm.data();
    delete WaitingFrm.data();
}

} // namespace duve
