/*
 * The login dialog of the client: it takes user, password and server address, tests and opens the
 * connection, then turns into a panel that lists the start-up's loading steps. ApplyBtnClick
 * stores the login and starts a connection test and TryConnect; the WM_PING_FINISHED event brings
 * PingFinished, which may ask the user and then opens the socket on another thread, with connected
 * reporting a failure. DataReceived switches to the loading panel, where AddLoadingStep,
 * UpdateLoadingStep and EndLoadingStep change the rows, and showNote lists them at most once a
 * frame. One one-second Timer drives both bars, and FormClose decides whether a close may go on.
 */
#include "transport/ui/identify_frm.h"

#include "main/settings.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "transport/identify.h"
#include "transport/loadingrows.h"
#include "transport/identify_dsn.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/progress_upd.h"
#include "transport/servr.h"
#include "transport/servr_ping.h"
#include "transport/state.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QThread>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace duve {

namespace {

// Range of the connect bar: TimerTimer adds 10 a tick, so an idle bar fills in 100 seconds;
// stepProgress wraps past it.
constexpr int kProgressMax = 1000;
// Range of the loading panel's timeout bar: TimerTimer adds 2 a second, so it fills after 80
// seconds and stops the timer.
constexpr int kTimeoutMax = 160;
// Pixels between the timeout bar and the repeat button.
constexpr int kRepeatGap = 20;
// Pause after stopping the client thread on a re-login, before the socket is checked and closed.
constexpr int kReloginWaitMs = 500;
// Pause after stopping the client thread on a confirmed quit, before AppTag is set and the
// application quits.
constexpr int kQuitWaitMs = 400;

// Font of every label in the login panel; 10 points unless a size is given.
QFont boldArial(int points = 10)
{
    QFont f(QStringLiteral("Arial"), points);
    f.setBold(true);
    return f;
}

// A 12 by 12 circle on a transparent ground, used as a loading row's state image: the constructor
// makes a grey one for index 0 and a green one for index 1.
QIcon stepIcon(const QColor &color)
{
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::darkGray);
    p.drawEllipse(1, 1, 10, 10);
    return QIcon(pm);
}

} // namespace

TIdentifyFrm::TIdentifyFrm(TransportState &state, Log &log, ServerLink &link, MainSettings &settings, QWidget *owner)
    : QDialog(owner), m_state(state), m_log(log), m_link(link), m_settings(settings)
{
    setObjectName(QStringLiteral("IdentifyFrm"));
    setWindowTitle(QStringLiteral("Регистрация пользователя"));
    LoadingImage[0] = stepIcon(QColor(0xC0, 0xC0, 0xC0));
    LoadingImage[1] = stepIcon(QColor(0x20, 0xB0, 0x20));
    // The widgets must exist before setImages, header() and fillFromSettings below use them.
    buildControls();
    LoadingRows->setImages(LoadingImage[0], LoadingImage[1]);
    LoadingMode = 0;
    AttemptCount = 0;
    LoadingList->header()->setVisible(true);
    fillFromSettings();
    ProgressBar->setMaximum(kProgressMax);
    // Only DataReceived sets Accepted; FormClose sets AppTag for any other result.
    setResult(QDialog::Rejected);
    Timer.setInterval(1000);
    // The single timer serves the connect bar and the timeout bar; TimerTimer picks which by what
    // is visible.
    connect(&Timer, &QTimer::timeout, this, &TIdentifyFrm::TimerTimer);
    FormCreate();
}

TIdentifyFrm::~TIdentifyFrm()
{
    // A connect still running is cancelled; its callback holds only a QPointer, so it does nothing
    // once the dialog is gone.
    m_link.cancelOpen();
}

void TIdentifyFrm::buildControls()
{
    // Two panels share one layout and only one of them is visible at a time; both carry this
    // dialog's event filter so a double click switches between them.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    LoginPnl = new QWidget(this);
    LoginPnl->setObjectName(QStringLiteral("LoginPnl"));
    LoginPnl->installEventFilter(this);
    auto *grid = new QGridLayout(LoginPnl);
    const auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, LoginPnl);
        l->setObjectName(QLatin1String(name));
        l->setFont(boldArial());
        return l;
    };
    UserLbl = label("UserLbl", QStringLiteral("Пользователь"));
    PswLbl = label("PswLbl", QStringLiteral("Пароль"));
    IpServerLbl = label("IpServerLbl", QStringLiteral("IP адрес"));
    PrmLoadLbl = label("PrmLoadLbl", QStringLiteral("Проект"));
    UserEdt = new QLineEdit(LoginPnl);
    UserEdt->setObjectName(QStringLiteral("UserEdt"));
    UserEdt->setMaxLength(16);
    PswdEdt = new QLineEdit(LoginPnl);
    PswdEdt->setObjectName(QStringLiteral("PswdEdt"));
    PswdEdt->setMaxLength(31);
    PswdEdt->setEchoMode(QLineEdit::Password);
    IpServerEdt = new QLineEdit(LoginPnl);
    IpServerEdt->setObjectName(QStringLiteral("IpServerEdt"));
    // Four groups of up to three digits; a blank stands for a position left empty.
    IpServerEdt->setMaxLength(15);
    IpServerEdt->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9 ]{0,3}(\\.[0-9 ]{0,3}){0,3}")), IpServerEdt));
    PrmLoadCmBx = new QComboBox(LoginPnl);
    PrmLoadCmBx->setObjectName(QStringLiteral("PrmLoadCmBx"));
    PrmLoadCmBx->setToolTip(QStringLiteral("Тип загрузки описаний параметров оборудования"));
    PrmLoadCmBx->setMaxVisibleItems(5);
    PrmLoadCmBx->setEditable(true);
    PrmLoadBtn = new QToolButton(LoginPnl);
    PrmLoadBtn->setObjectName(QStringLiteral("PrmLoadBtn"));
    PrmLoadBtn->setToolTip(QStringLiteral("Обновить локальные таблицы описаний"));
    PrmLoadBtn->setVisible(false);
    SaveCheckBox = new QCheckBox(QStringLiteral("Запомнить (имя, адрес)"), LoginPnl);
    SaveCheckBox->setObjectName(QStringLiteral("SaveCheckBox"));
    connect(SaveCheckBox, &QCheckBox::clicked, this, &TIdentifyFrm::SaveCheckBoxClick);
    // Shown only while the connection test runs; TimerTimer reads its visibility to pick the
    // connect bar.
    TestLbl = label("TestLbl", QStringLiteral("Проверка подключения к серверу..."));
    TestLbl->setVisible(false);
    ProgressBar = new QProgressBar(LoginPnl);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setVisible(false);
    ApplyBtn = new QPushButton(msgText(MsgId::sApply), LoginPnl);
    ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    ApplyBtn->setDefault(true);
    ApplyBtn->setAutoDefault(true);
    connect(ApplyBtn, &QPushButton::clicked, this, &TIdentifyFrm::ApplyBtnClick);
    CancelBtn = new QPushButton(QStringLiteral("Выйти"), LoginPnl);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    connect(CancelBtn, &QPushButton::clicked, this, &TIdentifyFrm::CancelBtnClick);

    grid->addWidget(PrmLoadLbl, 0, 0);
    grid->addWidget(PrmLoadCmBx, 0, 1);
    grid->addWidget(PrmLoadBtn, 0, 2);
    grid->addWidget(UserLbl, 1, 0);
    grid->addWidget(UserEdt, 1, 1, 1, 2);
    grid->addWidget(PswLbl, 2, 0);
    grid->addWidget(PswdEdt, 2, 1, 1, 2);
    grid->addWidget(IpServerLbl, 3, 0);
    grid->addWidget(IpServerEdt, 3, 1, 1, 2);
    grid->addWidget(SaveCheckBox, 4, 1, 1, 2);
    grid->addWidget(TestLbl, 5, 0, 1, 3);
    grid->addWidget(ProgressBar, 6, 0, 1, 3);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 7, 0, 1, 3);
    // The empty stretch row keeps the controls packed at the top when the dialog grows.
    grid->setRowStretch(8, 1);

    LoadingPnl = new QWidget(this);
    LoadingPnl->setObjectName(QStringLiteral("LoadingPnl"));
    LoadingPnl->installEventFilter(this);
    auto *lv = new QVBoxLayout(LoadingPnl);
    LoadingList = new QTreeView(LoadingPnl);
    LoadingList->setObjectName(QStringLiteral("LoadingList"));
    // The model is a child of the view, so it is freed with it.
    LoadingRows = new LoadingRowsModel(LoadingList);
    LoadingList->setModel(LoadingRows);
    // The header as an item list's: its sections take no clicks.
    LoadingList->header()->setSectionsClickable(false);
    LoadingList->setRootIsDecorated(false);
    // One line per row: scrolling to the newest of thousands of start-up rows stays cheap.
    LoadingList->setUniformRowHeights(true);
    LoadingList->setSelectionBehavior(QAbstractItemView::SelectRows);
    Note = new QLabel(LoadingPnl);
    Note->setObjectName(QStringLiteral("Note"));
    TimeoutBar = new QProgressBar(LoadingPnl);
    TimeoutBar->setObjectName(QStringLiteral("TimeoutBar"));
    TimeoutBar->setMaximum(kTimeoutMax);
    TimeoutBar->setTextVisible(false);
    Btn_Repeat = new QPushButton(QStringLiteral("Повторить"), LoadingPnl);
    Btn_Repeat->setObjectName(QStringLiteral("Btn_Repeat"));
    Btn_Repeat->setVisible(false);
    connect(Btn_Repeat, &QPushButton::clicked, this, &TIdentifyFrm::Btn_RepeatClick);
    auto *bar = new QHBoxLayout();
    bar->addWidget(TimeoutBar, 1);
    bar->addSpacing(kRepeatGap);
    bar->addWidget(Btn_Repeat);
    lv->addWidget(LoadingList, 1);
    lv->addWidget(Note);
    lv->addLayout(bar);

    outer->addWidget(LoginPnl);
    outer->addWidget(LoadingPnl);
    LoadingPnl->setVisible(false);
    resize(380, 200);
}

// The user name comes from the state when it has one, else from the settings; the password only
// ever comes from the state. Called again whenever the login panel returns, so unapplied edits are
// overwritten.
void TIdentifyFrm::fillFromSettings()
{
    const TIniData &ini = m_settings.IniData;
    UserEdt->setText(m_state.userName().isEmpty() ? ini.User : m_state.userName());
    PswdEdt->setText(m_state.password());
    IpServerEdt->setText(ini.ServerIP);
    SaveCheckBox->setChecked(ini.SaveIni);
}

// Checks the maker's registry file; if it cannot be opened a warning is shown and the rest is
// skipped, leaving the project combo and RegistryRoot as they were. Otherwise the project choice
// is hidden and RegistryRoot gets the profile name appended once: an empty root becomes
// kRegistryMaker + '\' + kProfileName, and a second call appends nothing.
void TIdentifyFrm::FormCreate()
{
    try {
        RegistryIniFile maker(kRegistryMaker);
        if (maker.writable() && !maker.sectionExists(QString()))
            maker.sync();
    } catch (const std::exception &) {
        MsgRequest box;
        box.text = QStringLiteral("TMainFrm::LoadIniData Error new TRegistryIniFile: ") + kRegistryMaker;
        box.caption = QStringLiteral("MSG");
        box.icon = MsgIcon::Warning;
        box.topMost = true;
        MessageBoxSeam::show(box);
        return;
    }
    PrmLoadCmBx->clear();
    PrmLoadCmBx->setVisible(false);
    PrmLoadLbl->setVisible(false);
    PrmLoadCmBx->setEditText(kProfileName);
    QString &root = m_settings.MainWin.RegistryRoot;
    if (root.isEmpty())
        root = kRegistryMaker;
    if (!root.endsWith(QLatin1Char('\\') + kProfileName))
        root += QLatin1Char('\\') + kProfileName;
}

// Mode 1 shows the loading panel with an empty note; any other mode shows the login panel with its
// fields refilled.
void TIdentifyFrm::SetPanelMode(int mode)
{
    if (mode == 1) {
        LoadingPnl->setVisible(true);
        LoginPnl->setVisible(false);
        Note->clear();
    } else {
        fillFromSettings();
        LoginPnl->setVisible(true);
        LoadingPnl->setVisible(false);
    }
}

QString TIdentifyFrm::serverAddressText() const
{
    // Short groups are right-aligned, as the masked field of the address shows them.
    QStringList groups = IpServerEdt->text().split(QLatin1Char('.'));
    for (QString &g : groups)
        g = g.rightJustified(3, QLatin1Char(' '));
    return normalizeServerAddress(groups.join(QLatin1Char('.')));
}

void TIdentifyFrm::ApplyBtnClick()
{
    // The button's text doubles as the state: it reads sStop only while PingFinished's connect is
    // running.
    if (ApplyBtn->text() == msgText(MsgId::sStop)) {
        // Cancels the connect in progress; the socket is left as it is.
        ApplyBtn->setText(msgText(MsgId::sApply));
        ProgressBar->setVisible(false);
        ProgressBar->setValue(0);
        Timer.stop();
        m_link.cancelOpen();
        m_link.stopClientThread();
        return;
    }
    // From here on a new attempt: the address is read before the state or settings change.
    ++AttemptCount;
    LoadingMode = 0;
    ProgressBar->setValue(0);
    const QString address = serverAddressText();

    // Re-login over a loaded, live connection: the client thread is stopped, given time to end,
    // the socket closed and the registration cleared.
    if (m_state.flLoaded && m_link.socket().active()) {
        Tag = 1;
        if (m_link.hasClientThread()) {
            m_link.stopClientThread();
            QThread::msleep(kReloginWaitMs);
            if (m_link.socket().active())
                m_link.socket().close();
            m_state.flRegistered = false;
        }
    }
    // Settings are loaded first when TmiTimeout is still zero and a loader hook is set.
    if (m_settings.IniData.TmiTimeout == 0 && hooks.loadSettings)
        hooks.loadSettings();

    m_state.setLogin(UserEdt->text(), PswdEdt->text());
    m_settings.IniData.User = UserEdt->text();
    m_settings.IniData.ServerIP = address;
    m_settings.IniData.SaveIni = SaveCheckBox->isChecked();
    // Any connection still open is closed, so TryConnect starts on a closed socket with a zero
    // request counter.
    if (m_link.socket().active())
        m_link.closeSocket();
    m_state.RequestCounter = 0;

    // Reset before the test writes its result; PingFinished takes 0 as no reply and connected uses
    // it to word the failure.
    m_link.PingState = -1;
    QPointer<TIdentifyFrm> self(this);
    const QPointer<QObject> window(this);
    // The progress thread ticks stepProgress through a QPointer, so ticks after the dialog is
    // destroyed are dropped.
    QThread *progress = TConnectionTest::start(m_link.PingState, window, [self] {
        if (self)
            self->stepProgress();
    });
    m_testing = true;
    TestLbl->setVisible(true);
    ProgressBar->setValue(0);
    ProgressBar->setVisible(true);
    Timer.start();
    // The project choice is hidden during the test; PrmLoadLblTag makes PingFinished show it
    // again.
    if (PrmLoadLbl->isVisible()) {
        PrmLoadLblTag = 1;
        PrmLoadLbl->setVisible(false);
        PrmLoadCmBx->setVisible(false);
    }
    // Disabled until PingFinished re-enables it, so a second test cannot start meanwhile.
    ApplyBtn->setText(QStringLiteral("Ждем"));
    ApplyBtn->setEnabled(false);
    TryConnect::start(m_state, m_log, m_link.PingState, address, m_link.serverPort(), window, progress);
}

// One step per tick of the test thread; past the maximum it wraps to 1, e.g. 1000 becomes 1, so
// the bar keeps moving however long the test takes.
void TIdentifyFrm::stepProgress()
{
    TestLbl->setVisible(true);
    int position = ProgressBar->value() + 1;
    if (position > ProgressBar->maximum())
        position = 1;
    ProgressBar->setValue(position);
}

// The test is over: the button and labels return to idle first, so a "No" below leaves a ready
// login panel.
void TIdentifyFrm::PingFinished()
{
    m_testing = false;
    Timer.stop();
    ApplyBtn->setText(msgText(MsgId::sApply));
    ApplyBtn->setEnabled(true);
    ProgressBar->setVisible(false);
    TestLbl->setVisible(false);
    if (PrmLoadLblTag) {
        PrmLoadLbl->setVisible(true);
        PrmLoadCmBx->setVisible(true);
    }
    const QString address = m_settings.IniData.ServerIP;
    // Without a reply the user decides; any answer but Yes ends the attempt here.
    if (m_link.PingState == 0) {
        MsgRequest box;
        box.text = QStringLiteral("IP-адрес ") + address + QStringLiteral(" не отвечает.\r\r") +
                   m_state.connectErrorText() +
                   QStringLiteral("\r\rВы хотите попытаться подключиться к данному серверу?");
        box.caption = msgText(MsgId::sAtten);
        box.buttons = MB_YESNO;
        box.icon = MsgIcon::Information;
        box.defaultButton = IDNO;
        if (MessageBoxSeam::show(box) != IDYES)
            return;
    }
    Timer.start();
    ProgressBar->setVisible(true);
    ProgressBar->setValue(ProgressBar->value() + 1);
    // From now on a click on the button cancels the connect through ApplyBtnClick.
    ApplyBtn->setText(msgText(MsgId::sStop));
    // The connect runs on a thread of its own; the window stays live and "Стоп" cancels it.
    QPointer<TIdentifyFrm> self(this);
    m_link.openAsync(address, m_link.serverPort(), [self](bool ok, const QString &) {
        if (self)
            self->connected(ok);
    });
}

// On success ClientSocketConnect takes over and the dialog waits for DataReceived; a failed open
// or a refused ClientSocketConnect resets the connect bar and explains it, blaming the server's
// refusal when the ping answered and its absence when it did not.
void TIdentifyFrm::connected(bool ok)
{
    if (ok && m_link.ClientSocketConnect())
        return;
    ApplyBtn->setText(msgText(MsgId::sApply));
    ProgressBar->setVisible(false);
    ProgressBar->setValue(0);
    Timer.stop();
    MsgRequest box;
    box.text = msgText(MsgId::sIdnt1) + m_settings.IniData.ServerIP + QStringLiteral("\r") +
               (m_link.PingState != 0
                    ? QStringLiteral("Сервер отверг запрос на подключение.\rВозможно комплект задач не запущен.")
                    : QStringLiteral("Сервер недоступен."));
    box.caption = msgText(MsgId::sAtten);
    box.icon = MsgIcon::Warning;
    box.topMost = true;
    MessageBoxSeam::show(box);
}

// Once a second: during the test the connect bar grows by 10; on the loading panel the timeout bar
// grows by 2 and the repeat button shows once the load wait count reaches half the request timeout
// (60 when unset, so at 30); otherwise the connect bar grows and, a tick after reaching its
// maximum, the timer stops and the bar hides.
void TIdentifyFrm::TimerTimer()
{
    if (TestLbl->isVisible() || m_testing) {
        ProgressBar->setValue(std::min(ProgressBar->maximum(), ProgressBar->value() + 10));
    } else if (LoadingPnl->isVisible()) {
        TimeoutBar->setValue(std::min(kTimeoutMax, TimeoutBar->value() + 2));
        if (TimeoutBar->value() >= TimeoutBar->maximum()) {
            Timer.stop();
            ApplyBtn->setText(msgText(MsgId::sApply));
        }
        const int timeout = m_settings.IniData.RequestTimeout > 0 ? m_settings.IniData.RequestTimeout : 60;
        const int waited = hooks.loadWaitCount ? hooks.loadWaitCount() : 0;
        if (waited >= timeout / 2)
            Btn_Repeat->setVisible(true);
        else if (Btn_Repeat->isVisible())
            Btn_Repeat->setVisible(false);
    } else {
        if (ProgressBar->value() >= ProgressBar->maximum()) {
            Timer.stop();
            ProgressBar->setVisible(false);
            ApplyBtn->setEnabled(true);
        }
        ProgressBar->setValue(std::min(ProgressBar->maximum(), ProgressBar->value() + 10));
    }
}

// Re-sends the last pending request with the current session ID after the user agrees; nothing
// pending or a "No" does nothing. The wait count and timeout bar restart so the button waits a new
// half time-out; any exception is swallowed.
void TIdentifyFrm::Btn_RepeatClick()
{
    try {
        std::optional<Control> copy = lastPending(m_state);
        if (!copy)
            return;
        copy->setSessionId(m_state.SessionID);
        MsgRequest box;
        box.text = repeatQuestion(*copy);
        box.caption = msgText(MsgId::sAtten);
        box.buttons = MB_YESNO;
        box.icon = MsgIcon::Question;
        box.defaultButton = IDNO;
        if (MessageBoxSeam::show(box) != IDYES)
            return;
        const Control sent = repeatRequest(m_state, *copy);
        m_log.PutMsgInReport(1 << LOG_COMMAND, QStringLiteral("Таймаут ответа серсера на запрос ID:") +
                                                   QString::number(sent.id()) + QStringLiteral(" повтор запроса."));
        if (hooks.setLoadWaitCount)
            hooks.setLoadWaitCount(1);
        Btn_Repeat->setVisible(false);
        TimeoutBar->setValue(1);
    } catch (...) {
    }
}

// The server answered the login: the database login is passed on even on a re-login, which then
// ends here with its panels untouched.
void TIdentifyFrm::DataReceived()
{
    try {
        Timer.stop();
        ApplyBtn->setText(msgText(MsgId::sApply));
        if (hooks.setDatabaseLogin)
            hooks.setDatabaseLogin(m_state.userName(), m_state.password());
        if (m_state.flLoaded)
            return;
        // Only ends exec when the dialog runs modally and is shown; the result is set either way
        // below.
        if (isModal() && isVisible())
            done(QDialog::Accepted); // ends the modal login
        setResult(QDialog::Accepted);
        SetupOdbcDataSource();
        ApplyBtn->setEnabled(true);
        Timer.stop();
        // A non-zero load state means the start-up runs: its first row is added; otherwise the
        // list starts empty.
        if ((hooks.loadState ? hooks.loadState() : 0) != 0)
            AddLoadingStep(msgText(MsgId::sIdnt2), 0);
        else
            LoadingRows->clear();
        LoadingPnl->setVisible(true);
        LoginPnl->setVisible(false);
        setWindowTitle(msgText(MsgId::sIdnt3));
    } catch (...) {
    }
}

// Adds a row for a new start-up step and restarts the step's time-out, so each step gets the full
// 80 seconds before the timer stops.
void TIdentifyFrm::AddLoadingStep(const QString &caption, int total)
{
    try {
        // The first column takes two thirds of the list; it is set only when it differs, as
        // setting it lays the view out again.
        const int width = LoadingList->width() * 2 / 3;
        if (LoadingList->columnWidth(0) != width)
            LoadingList->setColumnWidth(0, width);
        // Listed at the next frame with the other new rows.
        const QString status = loadingStepStatus(total);
        LoadingRows->add(caption, status, total);
        showNote(caption + QLatin1Char(' ') + status);
        TimeoutBar->setValue(0);
        Timer.start();
        Btn_Repeat->setVisible(false);
    } catch (...) {
    }
}

void TIdentifyFrm::showNote(const QString &text)
{
    // A large network adds thousands of rows in a few seconds: selecting and scrolling to the
    // newest row lays the whole list out again, and a new note lays out the window. Both follow
    // at most once a frame, showing the latest row and note.
    m_pendingNote = text;
    // A frame is already scheduled: only the text it will show is replaced, so 500 calls within
    // one frame give one listing, one scroll and the last note.
    if (m_framePending)
        return;
    m_framePending = true;
    // Tied to this dialog as context, the shot is dropped if the dialog is destroyed first.
    QTimer::singleShot(kFrameMs, this, [this] {
        m_framePending = false;
        LoadingRows->listNew();
        Note->setText(m_pendingNote);
        const int n = LoadingRows->listed();
        // An empty list has no row to select or scroll to.
        if (n == 0)
            return;
        const QModelIndex last = LoadingRows->index(n - 1, LoadingRowsModel::EventColumn);
        if (LoadingList->currentIndex() != last)
            LoadingList->setCurrentIndex(last);
        LoadingList->scrollTo(last);
    });
}

void TIdentifyFrm::hideEvent(QHideEvent *e)
{
    // Rows still waiting for the next frame are listed before the dialog hides.
    LoadingRows->listNew();
    QDialog::hideEvent(e);
}

// Shows the progress of the newest step; with no rows it does nothing. The row's image flips
// between grey and green on each call, so the row blinks while the step runs.
void TIdentifyFrm::UpdateLoadingStep(int done)
{
    try {
        if (LoadingRows->size() == 0)
            return;
        const QString status = loadingStepProgress(done, LoadingRows->lastTotal());
        LoadingRows->setLast(status, LoadingRows->lastImage() == 0 ? 1 : 0);
        showNote(loadingNote(LoadingRows->lastEvent(), status));
    } catch (...) {
    }
}

// Gives the newest step its final status and the green image; with no rows it does nothing.
void TIdentifyFrm::EndLoadingStep(int result)
{
    try {
        if (LoadingRows->size() == 0)
            return;
        const QString status = loadingStepEnd(LoadingRows->lastTotal(), result);
        LoadingRows->setLast(status, 1);
        showNote(loadingNote(LoadingRows->lastEvent(), status));
    } catch (...) {
    }
}

void TIdentifyFrm::showIfHidden()
{
    if (isHidden())
        show();
}

void TIdentifyFrm::SaveCheckBoxClick()
{
    // Stored at once; ApplyBtnClick stores it again from the same box.
    m_settings.IniData.SaveIni = SaveCheckBox->isChecked();
}

void TIdentifyFrm::CancelBtnClick()
{
    // With a session the dialog only hides and the application runs on.
    if (m_state.SessionID != 0) {
        hide();
        return;
    }
    if (hooks.quitApplication)
        hooks.quitApplication();
    // The qualified call reaches QDialog::reject directly, not this class's reject, so FormClose's
    // question is not asked.
    QDialog::reject();
}

// A double click on the login panel shows the loading panel with its timer stopped and the timeout
// bar full, so no repeat prompt appears.
void TIdentifyFrm::LoginPnlDblClick()
{
    SetPanelMode(1);
    Timer.stop();
    TimeoutBar->setValue(TimeoutBar->maximum());
    Note->setText(QStringLiteral(" "));
}

void TIdentifyFrm::LoadingPnlDblClick()
{
    SetPanelMode(0);
}

void TIdentifyFrm::SetupOdbcDataSource()
{
    // A hook, when set, replaces the built-in set-up entirely.
    if (hooks.setupOdbcDataSource) {
        hooks.setupOdbcDataSource();
        return;
    }
    const OdbcSetupResult r = duve::SetupOdbcDataSource(m_settings.IniData.ServerIP);
    // An empty problem text logs nothing.
    if (!r.problem.isEmpty())
        m_log.line(LOG_ERROR, r.problem);
}

// Returns to an idle login panel with the test flag cleared, so TimerTimer no longer takes the
// test branch.
void TIdentifyFrm::resetToLogin()
{
    m_testing = false;
    SetPanelMode(0);
    ApplyBtn->setText(msgText(MsgId::sApply));
    ApplyBtn->setEnabled(true);
    ProgressBar->setVisible(false);
    ProgressBar->setValue(0);
    Timer.stop();
}

// Shows the current login read-only and on top; the fields stay disabled after this call.
void TIdentifyFrm::showCurrentLogin()
{
    SetPanelMode(0);
    UserEdt->setEnabled(false);
    PswdEdt->setEnabled(false);
    IpServerEdt->setEnabled(false);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
    raise();
}

bool TIdentifyFrm::event(QEvent *e)
{
    // The ping test's result arrives as this event number to the window handed to TConnectionTest
    // and TryConnect.
    if (int(e->type()) == WM_PING_FINISHED) {
        PingFinished();
        return true;
    }
    return QDialog::event(e);
}

bool TIdentifyFrm::eventFilter(QObject *watched, QEvent *e)
{
    // Only double clicks on the panels themselves are taken; all other events go on as usual.
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (watched == LoginPnl) {
            LoginPnlDblClick();
            return true;
        }
        if (watched == LoadingPnl) {
            LoadingPnlDblClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Decides whether a close may go on. During loading with a client thread, load state 0 or 7 closes
// without a question; otherwise the user is asked, and on Yes the client thread is stopped and the
// application quits. Outside that, a close without an accepted login sets AppTag and keeps the
// result Rejected.
bool TIdentifyFrm::FormClose()
{
    if (LoadingMode == 1 && m_link.hasClientThread()) {
        const int state = hooks.loadState ? hooks.loadState() : 0;
        if (state == 0 || state == 7)
            return true;
        bool quit = false;
        if (hooks.askQuit) {
            quit = hooks.askQuit(msgText(MsgId::sQuit));
        } else {
            MsgRequest box;
            box.text = msgText(MsgId::sQuit);
            box.caption = msgText(MsgId::sAtten);
            box.buttons = MB_YESNO;
            box.icon = MsgIcon::Question;
            box.defaultButton = IDNO;
            quit = MessageBoxSeam::show(box) == IDYES;
        }
        if (!quit)
            return false;
        m_state.flClosing = true;
        m_state.flLoaded = false;
        m_link.stopClientThread();
        QThread::msleep(kQuitWaitMs);
        m_state.AppTag = 1;
        if (hooks.quitApplication)
            hooks.quitApplication();
        return true;
    }
    if (result() != QDialog::Accepted) {
        m_state.AppTag = 1;
        setResult(QDialog::Rejected);
    }
    return true;
}

void TIdentifyFrm::closeEvent(QCloseEvent *e)
{
    // A refused close is ignored, so the window stays open.
    if (!FormClose()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TIdentifyFrm::reject()
{
    // Escape and the title bar's close come here: the same rules as closing.
    if (FormClose())
        QDialog::reject();
}

} // namespace duve
