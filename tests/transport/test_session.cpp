// The login, the session and the reconnect against the simulator, with the windows offscreen and
// the questions answered through the message-box seam.

#include "main/settings.h"
#include "platform/clock.h"
#include "platform/icmp.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/winmsg.h"
#include "sim/sim_session.h"
#include "sim/simulator.h"
#include "transport/identify.h"
#include "transport/queue.h"
#include "transport/tcpthread.h"
#include "transport/ui/session.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace duve;
using duve::sim::SessionScript;
using duve::sim::Simulator;

namespace {

// Polls pred while the GUI thread keeps running events for up to 10 ms between checks, so timers,
// queued signals and windows work during the wait; returns false once timeoutMs passes with pred
// still false.
template <class Pred> bool waitUntil(Pred pred, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// An echo that always answers, optionally slowly, and counts its calls and their threads.
struct EchoScript
{
    // Returned by every echo; a test sets it to IP_REQ_TIMED_OUT to make the server unreachable.
    std::atomic<int> status{IP_SUCCESS};
    std::atomic<int> delayMs{0};
    std::atomic<int> calls{0};
    // Counts echoes made on the application object's thread; the reconnect test requires this to
    // stay zero.
    std::atomic<int> guiThreadCalls{0};
};

class FakeEcho : public IcmpEcho
{
public:
    explicit FakeEcho(EchoScript &s) : m_s(s) {}
    bool open() override { return true; }
    int sendEcho(const QString &, quint16, const QByteArray &, int) override
    {
        ++m_s.calls;
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            ++m_s.guiThreadCalls;
        if (m_s.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_s.delayMs.load()));
        return m_s.status;
    }

private:
    EchoScript &m_s;
};

// Stands in for the main window: records posted messages and hands the session's own to it.
class MainStub : public QObject
{
public:
    TSession *session = nullptr;
    std::vector<std::pair<int, qintptr>> received;
    // Counts recorded messages that have exactly this message and lParam pair.
    int count(int msg, qintptr lParam) const
    {
        return int(std::count(received.begin(), received.end(), std::make_pair(msg, lParam)));
    }

protected:
    bool event(QEvent *e) override
    {
        // Event types below WM_USER are ordinary Qt events; only types at or above it are treated
        // as WindowMessageEvent.
        if (int(e->type()) < WM_USER)
            return QObject::event(e);
        auto *m = static_cast<WindowMessageEvent *>(e);
        received.emplace_back(m->message(), m->lParam());
        // Hands socket errors and the re-registration message back to the session, so the
        // session's reactions to its own posted messages run as in the program.
        if (session && m->message() == WM_SOCK_ERROR)
            session->ReceiveSocketError(m->wParam(), m->lParam());
        if (session && m->message() == WM_USER_REGISTERTN)
            session->InvalidUserName();
        return true;
    }
};

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings are redirected into the temporary folder before the session can read or save
        // any.
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setRootFolder(dir.filePath(QStringLiteral("config")));
        MessageBoxSeam::reset();
        // The factory must be set before the session makes its echo, so every ping goes to
        // FakeEcho.
        IcmpEcho::setFactory([this] { return std::make_unique<FakeEcho>(echo); });
        ASSERT_TRUE(sim.start());
        script.install();
        settings.IniData.ServerIP = QStringLiteral("127.0.0.1");
        // The port is known only after the simulator has started.
        settings.IniData.ServerPort = sim.port();
        settings.IniData.TmiTimeout = 30;
        log = std::make_unique<Log>(state, dir.path());
        session = std::make_unique<TSession>(state, *log, socket, settings, QPointer<QObject>(&main));
        main.session = session.get();
        session->terminateApplication = [this] { ++terminated; };
        // Hooks are replaced: the data-source setup does nothing, and applyRole records the role
        // and title instead of changing windows.
        session->IdentifyFrm->hooks.setupOdbcDataSource = [] {};
        session->registration.hooks.applyRole = [this](int32_t role, const QString &title) {
            roles.push_back(role);
            this->title = title;
        };
        // Drives the session's periodic work every 20 ms, since no main window timer runs here.
        QObject::connect(&tick, &QTimer::timeout, [this] { session->ReadTimerTimer(); });
        tick.start(20);
        session->IdentifyFrm->show();
    }

    void TearDown() override
    {
        tick.stop();
        // Closing is marked before the client thread stops; a closing state also makes
        // ReconnectToServer refuse.
        state.flClosing = true;
        session->link.stopClientThread();
        session.reset();
        sim.stop();
        IcmpEcho::setFactory(nullptr);
        SettingsStore::setRootFolder(QString());
        MessageBoxSeam::reset();
    }

    void pressConnect(const QString &user, const QString &password)
    {
        TIdentifyFrm &w = *session->IdentifyFrm;
        w.UserEdt->setText(user);
        w.PswdEdt->setText(password);
        w.IpServerEdt->setText(QStringLiteral("127.0.0.1"));
        w.ApplyBtn->click();
    }

    // Waits for a request while the GUI thread goes on serving the windows and the dispatcher.
    std::optional<sim::ReceivedRequest> request(const std::function<bool(const sim::ReceivedRequest &)> &pred,
                                                std::size_t from = 0, int timeoutMs = 8000)
    {
        std::optional<sim::ReceivedRequest> found;
        // A zero timeout makes each look immediate, and waitUntil repeats it while serving events;
        // from skips requests received before that index.
        waitUntil([&] { return (found = sim.waitForRequest(pred, 0, from)).has_value(); }, timeoutMs);
        return found;
    }
    std::optional<sim::ReceivedRequest> request(int32_t code, std::size_t from = 0)
    {
        return request([code](const sim::ReceivedRequest &r) { return r.code == code; }, from);
    }

    bool loggedIn()
    {
        // Logged in means both a nonzero session id and the registered flag.
        return waitUntil([this] { return state.SessionID != 0 && state.flRegistered; });
    }

    std::vector<QString> listLines()
    {
        std::vector<QString> lines;
        LOG_DATA line;
        // Drains every line queued for the log's list.
        while (log->takeListLine(line))
            lines.push_back(line.text);
        return lines;
    }

    QTemporaryDir dir;
    EchoScript echo;
    Simulator sim{QStringLiteral(DUVE_SOURCE_DIR "/demo")};
    SessionScript script{sim};
    TransportState state;
    std::unique_ptr<Log> log;
    ClientSocket socket;
    MainSettings settings;
    MainStub main;
    std::unique_ptr<TSession> session;
    QTimer tick;
    int terminated = 0;
    std::vector<int32_t> roles;
    QString title;
};

TEST_F(SessionTest, LoginSendsTheExactRegistrationAndTitlesByTheAnswer)
{
    pressConnect(QStringLiteral("Admin"), QStringLiteral("demo-admin"));
    ASSERT_TRUE(loggedIn());

    const auto reg = sim.waitForCode(2, 1000);
    ASSERT_TRUE(reg);
    // 108-byte record: code at 0, the lower-cased name at 12, the password at 28, which is 16
    // bytes into the text area.
    QByteArray expected(108, '\0');
    expected[0] = 2; // code 2, id 0, session 0
    expected.replace(12, 5, "admin");
    expected.replace(28, 10, "demo-admin");
    EXPECT_EQ(reg->record, expected);

    // Role 1 is the administrator, and applyRole runs exactly once.
    EXPECT_EQ(state.UserRole, 1);
    ASSERT_EQ(roles, std::vector<int32_t>{1});
    EXPECT_TRUE(title.endsWith(
        QStringLiteral(" [Клиент системы ОРБИЛОН: 127.0.0.1 Пользователь: Admin Статус: Администратор]")))
        << title.toStdString();
    // The modal login ended with OK and the window now shows the progress panel.
    EXPECT_EQ(session->IdentifyFrm->result(), QDialog::Accepted);
    EXPECT_TRUE(session->IdentifyFrm->LoadingPnl->isVisibleTo(session->IdentifyFrm));
    EXPECT_EQ(session->IdentifyFrm->AttemptCount, 0);
}

TEST_F(SessionTest, PasswordIsNeitherLoggedNorStored)
{
    // With saving on and the box ticked the name must reach a settings file; every file under
    // config is then scanned for the password.
    settings.IniData.SaveIni = true;
    session->IdentifyFrm->SaveCheckBox->setChecked(true);
    pressConnect(QStringLiteral("operator"), QStringLiteral("demo-oper"));
    ASSERT_TRUE(loggedIn());
    EXPECT_EQ(roles, std::vector<int32_t>{0});

    for (const QString &line : listLines())
        EXPECT_FALSE(line.contains(QStringLiteral("demo-oper"))) << line.toStdString();
    QDirIterator it(dir.filePath(QStringLiteral("config")), QDir::Files, QDirIterator::Subdirectories);
    bool userSaved = false;
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_FALSE(text.contains("demo-oper")) << f.fileName().toStdString();
        // The user name must appear in at least one file.
        userSaved = userSaved || text.contains("operator");
    }
    EXPECT_TRUE(userSaved);
}

TEST_F(SessionTest, ThirdRejectedLoginEndsTheProgram)
{
    for (int attempt = 1; attempt <= 3; ++attempt) {
        pressConnect(QStringLiteral("operator"), QStringLiteral("wrong"));
        if (attempt < 3) {
            // Each rejection posts WM_CNTRLEQ_RECEIVE with lParam -101, so after attempt n the
            // count is n.
            ASSERT_TRUE(waitUntil([&] { return main.count(WM_CNTRLEQ_RECEIVE, -101) == attempt; })) << attempt;
            EXPECT_EQ(session->IdentifyFrm->ApplyBtn->text(), QStringLiteral("Применить"));
            EXPECT_EQ(terminated, 0);
        }
    }
    // The third rejection calls terminateApplication and shows a warning box.
    ASSERT_TRUE(waitUntil([&] { return terminated == 1; }));
    const QList<MsgRequest> boxes = MessageBoxSeam::shown();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text, QStringLiteral("Пользователь трижды ввел некорректные параметры регистрации.\r"
                                                "Приложение будет закрыто."));
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Внимание"));
    EXPECT_EQ(state.SessionID, 0);
}

TEST_F(SessionTest, InvalidSessionKeepaliveRegistersAgainWithTheNameAsTyped)
{
    // A manual clock lets the test step 21 seconds at once to trigger the keepalive.
    ScopedManualClock clock;
    pressConnect(QStringLiteral("Operator"), QStringLiteral("demo-oper"));
    ASSERT_TRUE(loggedIn());
    const std::size_t before = sim.requests().size();
    // The simulator will answer the next keepalive as an invalid session.
    script.invalidateNextKeepalive();
    clock.clock().advanceSeconds(21);

    // The repeat registration has id 1 and session 0 and keeps the name's capital letter, unlike
    // the first registration.
    const auto again = request([](const sim::ReceivedRequest &r) { return r.code == 2 && r.id == 1; }, before);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->session, 0);
    EXPECT_EQ(again->text(12, 16), QStringLiteral("Operator"));
    EXPECT_EQ(again->text(28, 16), QStringLiteral("demo-oper"));
    // One WM_USER_REGISTERTN is posted, and MainStub routes it to InvalidUserName.
    EXPECT_EQ(main.count(WM_USER_REGISTERTN, 0), 1);
    // The answer is accepted like the first one.
    ASSERT_TRUE(waitUntil([&] { return roles.size() == 2; }));
}

TEST_F(SessionTest, ServerRestartShowsTheLostWindowAndRegistersAgain)
{
    pressConnect(QStringLiteral("operator"), QStringLiteral("demo-oper"));
    ASSERT_TRUE(loggedIn());
    // flLoaded makes the loss take the after-start-up path, which opens the lost-connection
    // window.
    state.flLoaded = true; // the start-up has finished
    const int32_t firstSession = state.SessionID;

    script.goDown();
    ASSERT_TRUE(waitUntil([&] { return !session->ServerDisconnect.isNull(); }));
    EXPECT_TRUE(session->ServerDisconnect->isVisible());
    EXPECT_FALSE(state.flRegistered);
    EXPECT_EQ(state.SessionID, 0);

    // With the server still away the window's retry fails and the window stays.
    for (int i = 0; i < 11; ++i)
        session->ServerDisconnect->TimerTimer();
    // TimerTimer is called directly, with no waiting; with the server down the socket stays
    // closed.
    EXPECT_FALSE(socket.active());
    EXPECT_FALSE(session->ServerDisconnect.isNull());

    ASSERT_TRUE(script.comeBack());
    const std::size_t before = sim.requests().size();
    for (int i = 0; i < 11; ++i)
        session->ServerDisconnect->TimerTimer();

    // The server comes back, and the window's retry sends registration (code 2), then code 13 with
    // the user name, then code 103.
    const auto reg = request(2, before);
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->id, 0);
    EXPECT_EQ(reg->text(12, 16), QStringLiteral("operator"));
    const auto rights = request(13, before);
    ASSERT_TRUE(rights);
    EXPECT_EQ(rights->text(12, 16), QStringLiteral("operator"));
    ASSERT_TRUE(request(103, before));
    // Once the window's retry succeeds the window closes.
    EXPECT_TRUE(waitUntil([&] { return session->ServerDisconnect.isNull(); }));
    EXPECT_TRUE(state.flRegistered);
    EXPECT_NE(state.SessionID, 0);
    Q_UNUSED(firstSession);
}

TEST_F(SessionTest, ReconnectKeepsTheWindowLiveAndNeverRunsOnAWorker)
{
    echo.delayMs = 300;
    state.flLoaded = true;
    // Counts 10 ms ticks during ReconnectToServer; more than five shows the event loop ran while
    // the echo and the connect were pending.
    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(10);
    EXPECT_TRUE(session->ReconnectToServer());
    beat.stop();
    EXPECT_GT(ticks, 5); // the GUI thread went on while the echo and the connect ran
    EXPECT_EQ(echo.guiThreadCalls, 0);
    ASSERT_TRUE(request(2));

    // From a worker the request is given up and the main thread reconnects later.
    session->link.ClientSocketDisconnect();
    const int callsBefore = echo.calls;
    bool result = true;
    std::thread([&] { result = session->ReconnectToServer(); }).join();
    EXPECT_FALSE(result);
    EXPECT_EQ(echo.calls, callsBefore);
    EXPECT_FALSE(socket.active());
    EXPECT_TRUE(waitUntil([&] { return socket.active(); }));
}

TEST_F(SessionTest, ReconnectRefusedWhileClosingOrReloggingIn)
{
    // Tag 1 on the login window refuses a reconnect, and so does a closing state, before any echo
    // is sent.
    session->IdentifyFrm->Tag = 1;
    EXPECT_FALSE(session->ReconnectToServer());
    session->IdentifyFrm->Tag = 0;
    state.flClosing = true;
    EXPECT_FALSE(session->ReconnectToServer());
    EXPECT_EQ(echo.calls, 0);
    state.flClosing = false;
    // A timed-out echo costs exactly one ping, and the socket stays closed.
    echo.status = IP_REQ_TIMED_OUT;
    EXPECT_FALSE(session->ReconnectToServer());
    EXPECT_EQ(echo.calls, 1);
    EXPECT_FALSE(socket.active());
}

TEST_F(SessionTest, AllocationFailureAfterStartUpOnlyReports)
{
    pressConnect(QStringLiteral("operator"), QStringLiteral("demo-oper"));
    ASSERT_TRUE(loggedIn());
    state.flLoaded = true;
    QString shown;
    session->link.hooks.showMsgName = [&](const QString &t) { shown = t; };
    // The error text and lParam 7 make up the reported line "alloc drop=7".
    state.setConnectErrorText(QStringLiteral("alloc"));
    session->ReceiveSocketError(1, 7);
    EXPECT_EQ(shown, QStringLiteral("Ошибка канала связи: alloc drop=7"));
    // After start-up this error is only reported: the ping state resets, the check time is 62, no
    // lost-connection window opens, and the link and registration stay.
    EXPECT_EQ(session->link.PingState, 0);
    EXPECT_EQ(state.ServerCheckTime, 62);
    EXPECT_TRUE(session->ServerDisconnect.isNull());
    EXPECT_TRUE(socket.active());
    EXPECT_TRUE(state.flRegistered);
}

TEST_F(SessionTest, BrokenConnectionDuringLoginReturnsToTheLoginPanel)
{
    // An empty reply list leaves the registration unanswered, so the button stays on "Стоп" until
    // the connection drops.
    sim.setHandler(2, [](const sim::ReceivedRequest &) { return QList<QByteArray>{}; });
    pressConnect(QStringLiteral("operator"), QStringLiteral("demo-oper"));
    ASSERT_TRUE(request(2));
    ASSERT_TRUE(waitUntil([&] { return session->IdentifyFrm->ApplyBtn->text() == QStringLiteral("Стоп"); }));
    ASSERT_TRUE(script.dropConnection());
    ASSERT_TRUE(waitUntil([&] { return !MessageBoxSeam::shown().isEmpty(); }));
    EXPECT_TRUE(MessageBoxSeam::shown().last().text.startsWith(QStringLiteral("Ошибка канала связи: ")));
    EXPECT_EQ(session->IdentifyFrm->ApplyBtn->text(), QStringLiteral("Применить"));
    EXPECT_TRUE(session->IdentifyFrm->LoginPnl->isVisibleTo(session->IdentifyFrm));
    EXPECT_TRUE(session->ServerDisconnect.isNull());
}

TEST_F(SessionTest, ServerThatRefusesTheConnectIsReported)
{
    // With the simulator stopped the same port refuses the connect.
    const quint16 port = sim.port();
    sim.stop();
    settings.IniData.ServerPort = port;
    pressConnect(QStringLiteral("operator"), QStringLiteral("demo-oper"));
    ASSERT_TRUE(waitUntil([&] { return !MessageBoxSeam::shown().isEmpty(); }));
    EXPECT_EQ(MessageBoxSeam::shown().last().text,
              QStringLiteral("Нет связи с сервером: 127.0.0.1\rСервер отверг запрос на подключение.\r"
                             "Возможно комплект задач не запущен."));
    EXPECT_EQ(session->IdentifyFrm->ApplyBtn->text(), QStringLiteral("Применить"));
}

TEST_F(SessionTest, RepeatReplacesThePendingCopy)
{
    // A pending copy with id 5 and session 0 is queued while the counter stands at 9 and the
    // current session is 77.
    state.SessionID = 77;
    Control late = Control::make(26, 5, 0);
    late.setI32At(Control::kParams, 3);
    {
        std::lock_guard<std::mutex> g(state.csToWrite);
        state.ToWriteQueue.push_back(late);
        state.AwaitList.push_back(late);
    }
    state.RequestCounter = 9;
    MessageBoxSeam::setNextAnswer(IDYES);
    session->IdentifyFrm->Btn_RepeatClick();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text, QStringLiteral("Таймаут ожидания ответа на\rзапрос состава станции 3."
                                                              "\r\rВы хотите повторить этот запрос?"));
    std::lock_guard<std::mutex> g(state.csToWrite);
    // After a yes the copy is replaced in both lists by one with the next id, 10, and the current
    // session.
    ASSERT_EQ(state.AwaitList.size(), 1u);
    EXPECT_EQ(state.AwaitList.back().id(), 10);
    EXPECT_EQ(state.AwaitList.back().sessionId(), 77);
    ASSERT_EQ(state.ToWriteQueue.size(), 1u);
    EXPECT_EQ(state.ToWriteQueue.back().id(), 10);
}

TEST(SessionTexts, ServerAddressBlanksAndProgressRows)
{
    // Per these cases, leading blanks are dropped, a blank after a digit counts as 0 ("1 " gives
    // 10), and an all-blank field gives 0.
    const std::pair<const char *, const char *> addresses[] = {
        {" 10. 1 .  5.  7", "10.10.5.7"},
        {"10.   .1.2", "10.0.1.2"},
        {"1 .2.3.4", "10.2.3.4"},
        {"127.  0.  0.  1", "127.0.0.1"},
    };
    for (const auto &[typed, address] : addresses)
        EXPECT_EQ(normalizeServerAddress(QString::fromLatin1(typed)), QString::fromLatin1(address)) << typed;

    // A count of 0 gives an empty status, and a result of -1 gives only the error text.
    EXPECT_EQ(loadingStepStatus(0), QString());
    EXPECT_EQ(loadingStepStatus(12), QStringLiteral("0 - 12"));
    EXPECT_EQ(loadingStepProgress(3, 12), QStringLiteral("3 - 12"));
    EXPECT_EQ(loadingStepProgress(3, 0), QStringLiteral("3"));
    EXPECT_EQ(loadingStepEnd(12, 0), QStringLiteral("12 - Успешно"));
    EXPECT_EQ(loadingStepEnd(0, -1), QStringLiteral("Ошибка"));
    // The note loses its "\r\n" and is joined to the progress by one space.
    EXPECT_EQ(loadingNote(QStringLiteral("Файл\r\n"), QStringLiteral("1 - 2")), QStringLiteral("Файл 1 - 2"));
}

} // namespace
