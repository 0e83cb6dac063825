/*
 * Exercises the client transport thread and QueueRequest against an in-process simulator, or
 * against a raw socketpair when a peer that stops reading is needed. All of them share one
 * TransportState: requests go into ToWriteQueue or ToWriteBulkQueue under csToWrite or
 * csToWriteBulk, the thread writes them out, and it pushes answers into ToReadQueue under
 * csToRead. Lost connections reach a Recorder as posted window messages. A manual clock drives
 * time-based behaviour such as the keepalive. Because checks run on the test thread while the
 * thread runs, the tests poll with tcpWaitUntil.
 */
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "sim/simulator.h"
#include "transport/log.h"
#include "transport/queue.h"
#include "transport/tcpthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace duve;
using duve::sim::Fault;
using duve::sim::Simulator;

namespace {

template <class Pred> bool tcpWaitUntil(Pred pred, int timeoutMs = 10000)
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

// Stands in for the main window: records the posted window messages.
class Recorder : public QObject
{
public:
    struct Msg
    {
        int msg;
        qintptr w;
        qintptr l;
    };
    std::vector<Msg> received;

    int count(int msg) const
    {
        return int(std::count_if(received.begin(), received.end(), [msg](const Msg &m) { return m.msg == msg; }));
    }

protected:
    bool event(QEvent *e) override
    {
        // Every event type at or above WM_USER is treated as a WindowMessageEvent; the static_cast
        // relies on that. Lower types go to QObject as usual.
        if (e->type() >= QEvent::Type(WM_USER)) {
            auto *m = static_cast<WindowMessageEvent *>(e);
            received.push_back({m->message(), m->wParam(), m->lParam()});
            return true;
        }
        return QObject::event(e);
    }
};

// Drains the whole read queue under csToRead. A message whose header fails to decode adds no
// header, but its payload is still appended, so the two lists can differ in length when a decode
// fails.
QList<NetMessageHeader> takeHeaders(TransportState &st, std::vector<QByteArray> *payloads = nullptr)
{
    QList<NetMessageHeader> out;
    std::lock_guard<std::mutex> g(st.csToRead);
    while (!st.ToReadQueue.empty()) {
        const FROM_NET &m = st.ToReadQueue.front();
        NetMessageHeader h;
        if (NetMessageHeader::decode(m.buffer.get(), std::size_t(m.size), h))
            out << h;
        if (payloads)
            payloads->push_back(m.toByteArray());
        st.ToReadQueue.pop_front();
    }
    return out;
}

// Read under the lock because the transport thread pushes to this queue at the same time.
std::size_t readQueueSize(TransportState &st)
{
    std::lock_guard<std::mutex> g(st.csToRead);
    return st.ToReadQueue.size();
}

// A workstation's transport against an in-process simulator with one demo user.
class ClientThread : public ::testing::Test
{
protected:
    // Writes a users.txt with one demo user, then starts the simulator on the directory. The
    // simulator is started with port 0 and the tests then use sim->port(), not a fixed port.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile users(dir.filePath("users.txt"));
        ASSERT_TRUE(users.open(QIODevice::WriteOnly));
        users.write("ivanov  test-pass  1\n");
        users.close();
        sim = std::make_unique<Simulator>(dir.path());
        QString error;
        ASSERT_TRUE(sim->start(0, &error)) << qPrintable(error);
        log = std::make_unique<Log>(st, dir.path());
    }
    void TearDown() override
    {
        // The thread is released before the socket it uses is closed and before the simulator it
        // talks to stops.
        thread.reset();
        socket.close();
        sim->stop();
    }

    void connect(const QString &user = "Ivanov", const QString &password = "test-pass")
    {
        st.setLogin(user, password);
        QString error;
        ASSERT_TRUE(socket.open("127.0.0.1", sim->port(), 3000, &error)) << qPrintable(error);
        thread = clientSocketConnect(st, *log, socket, &window);
        ASSERT_TRUE(thread);
    }

    // Connects and takes the registration answer as the dispatcher would: session and flRegistered.
    void login()
    {
        connect();
        NetMessageHeader h;
        std::vector<QByteArray> payloads;
        ASSERT_TRUE(tcpWaitUntil([&] { return readQueueSize(st) > 0; }));
        takeHeaders(st, &payloads);
        ASSERT_EQ(payloads.size(), 1u);
        st.SessionID = getI32(reinterpret_cast<const uint8_t *>(payloads[0].constData()) + 12);
        st.flRegistered = true;
        ASSERT_NE(st.SessionID, 0);
    }

    // Declared first, so it is destroyed last: members go in reverse order, and the thread at the
    // end of the list is destroyed first.
    ScopedManualClock clock;
    QTemporaryDir dir;
    TransportState st;
    std::unique_ptr<Log> log;
    std::unique_ptr<Simulator> sim;
    ClientSocket socket;
    Recorder window;
    std::unique_ptr<TClientTCPThread> thread;
};

} // namespace

// With a session of 42 and the counter starting from a fresh state, three calls number the
// requests 1, 2 and 3. The hook is shown the queue length after each push, and every request goes
// into both ToWriteQueue and AwaitList.
TEST(QueueRequest, NumbersRequestsAndShowsTheQueueLength)
{
    TransportState st;
    st.flConnected = true;
    st.SessionID = 42;
    std::vector<int> shown;
    QueueLink link;
    link.showQueueLength = [&](int n) { shown.push_back(n); };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(QueueRequest(st, newRequest(st, 13), link));
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(st.ToWriteQueue.size(), 3u);
    ASSERT_EQ(st.AwaitList.size(), 3u);
    int id = 1;
    for (const Control &c : st.ToWriteQueue) {
        EXPECT_EQ(c.id(), id++);
        EXPECT_EQ(c.sessionId(), 42);
    }
}

// The request argument is built before QueueRequest calls reconnect, yet it leaves with session
// 77. That shows the session is stamped inside QueueRequest after a reconnect succeeds.
TEST(QueueRequest, ReconnectsFirstAndDropsSilentlyWhenThatFails)
{
    TransportState st;
    int reconnects = 0;
    bool reconnectWorks = false;
    QueueLink link;
    link.connected = [] { return false; };
    link.reconnect = [&] {
        ++reconnects;
        if (reconnectWorks)
            st.SessionID = 77; // the new connection's session
        return reconnectWorks;
    };
    bool shown = false;
    link.showQueueLength = [&](int) { shown = true; };

    // The first reconnect fails: the call returns false, nothing is queued, and the length is
    // never shown.
    EXPECT_FALSE(QueueRequest(st, newRequest(st, 13), link));
    EXPECT_EQ(reconnects, 1);
    EXPECT_TRUE(st.ToWriteQueue.empty());
    EXPECT_TRUE(st.AwaitList.empty());
    EXPECT_FALSE(shown);

    reconnectWorks = true;
    EXPECT_TRUE(QueueRequest(st, newRequest(st, 13), link));
    ASSERT_EQ(st.ToWriteQueue.size(), 1u);
    EXPECT_EQ(st.ToWriteQueue.front().sessionId(), 77);
    EXPECT_EQ(st.AwaitList.front().sessionId(), 77);

    // A builder that needs a session counts an unregistered connection as down.
    link.connected = [] { return true; };
    reconnectWorks = false;
    // The fourth argument marks a builder that needs a session. Because flRegistered is still
    // false, the connection counts as down and a third reconnect is tried, which fails.
    EXPECT_FALSE(QueueRequest(st, newRequest(st, 13), link, true));
    EXPECT_EQ(reconnects, 3);
}

TEST_F(ClientThread, ConnectReplacesEarlierRequestsByTheRegistration)
{
    // The counter is set to 50 and three stale code-25 requests are queued. After connect,
    // AwaitList holds only the registration, code 2 with id 0, and the next requests are numbered
    // 1 to 3, not 51 and up.
    st.RequestCounter = 50;
    for (int i = 0; i < 3; ++i) {
        Control stale = newRequest(st, 25);
        st.ToWriteQueue.push_back(stale);
        st.AwaitList.push_back(stale);
    }
    connect("Ivanov");
    {
        std::lock_guard<std::mutex> g(st.csToWrite);
        ASSERT_EQ(st.AwaitList.size(), 1u);
        EXPECT_EQ(st.AwaitList.front().code(), 2);
        EXPECT_EQ(st.AwaitList.front().id(), 0);
    }
    EXPECT_TRUE(st.flConnected);

    QueueLink link;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(QueueRequest(st, newRequest(st, 13), link));

    // Waiting for id 3 means all four writes have arrived. The registration goes out with session
    // 0, and name and password sit in 16-byte fields at offsets 12 and 28.
    ASSERT_TRUE(sim->waitForRequest([](const auto &r) { return r.code == 13 && r.id == 3; }, 10000));
    const auto got = sim->requests();
    ASSERT_EQ(got.size(), 4u) << "stale requests must not go out";
    EXPECT_EQ(got[0].code, 2);
    EXPECT_EQ(got[0].id, 0);
    EXPECT_EQ(got[0].session, 0);
    EXPECT_EQ(got[0].text(12, 16), QStringLiteral("ivanov"));
    EXPECT_EQ(got[0].text(28, 16), QStringLiteral("test-pass"));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(got[i].code, 13);
        EXPECT_EQ(got[i].id, i);
    }
}

TEST_F(ClientThread, RegistrationAnswersReachTheReadQueue)
{
    connect("Ivanov", "test-pass");
    ASSERT_TRUE(tcpWaitUntil([&] { return readQueueSize(st) == 1; }));
    std::vector<QByteArray> payloads;
    const auto heads = takeHeaders(st, &payloads);
    ASSERT_EQ(heads.size(), 1);
    EXPECT_EQ(heads[0].code, 2);
    EXPECT_EQ(heads[0].id, 0);
    EXPECT_EQ(heads[0].result, 0);
    // 20 bytes in all: the 12-byte header, the server time at offset 12, and at offset 16 the
    // value 1.
    ASSERT_EQ(payloads[0].size(), 20);
    const auto *p = reinterpret_cast<const uint8_t *>(payloads[0].constData());
    EXPECT_EQ(getI32(p + 12), int32_t(clock.clock().unixTime())); // the server's time
    EXPECT_EQ(getI32(p + 16), 1);

    // Released and closed in the same order as TearDown before connecting again with a wrong
    // password; the rejection comes back as result -101 with a zero time field.
    thread.reset();
    socket.close();
    connect("Ivanov", "wrong");
    ASSERT_TRUE(tcpWaitUntil([&] { return readQueueSize(st) == 1; }));
    payloads.clear();
    const auto rejected = takeHeaders(st, &payloads);
    EXPECT_EQ(rejected[0].result, -101);
    EXPECT_EQ(getI32(reinterpret_cast<const uint8_t *>(payloads[0].constData()) + 12), 0);
}

TEST_F(ClientThread, KeepaliveGoesOutOnceTwentySecondsHavePassed)
{
    login();
    const std::size_t seen = sim->requests().size();
    // After 19 s of manual time, no code-1 request may appear within 1.5 s of real time. The seen
    // index makes the wait ignore requests recorded before this point.
    clock.clock().advanceSeconds(19);
    EXPECT_FALSE(sim->waitForCode(1, 1500, seen)) << "too early";

    // Changed before the 20th second, so the log line checked below shows the value read when the
    // keepalive was sent, 3.
    st.ServerCheckTime = 3;
    clock.clock().advanceSeconds(1);
    const auto keepalive = sim->waitForCode(1, 10000, seen);
    ASSERT_TRUE(keepalive);
    EXPECT_EQ(keepalive->session, st.SessionID);
    // The keepalive takes the latest request id. Its record is 108 bytes and is all zero after
    // offset 18.
    EXPECT_EQ(keepalive->id, st.RequestCounter);
    EXPECT_EQ(keepalive->text(12, 16), QStringLiteral("Kalmor"));
    EXPECT_EQ(keepalive->record.mid(18), QByteArray(108 - 18, '\0'));
    {
        std::lock_guard<std::mutex> g(st.csToWrite);
        EXPECT_TRUE(st.AwaitList.empty() || st.AwaitList.back().code() != 1) << "keepalives await no answer";
    }
    // The server's keepalive answer is queued like any message.
    ASSERT_TRUE(tcpWaitUntil([&] { return readQueueSize(st) == 1; }));
    EXPECT_EQ(takeHeaders(st)[0].code, 1);

    bool logged = false;
    LOG_DATA line;
    // Every log line is drained, so the check finds the keepalive line wherever it sits in the
    // list.
    while (log->takeListLine(line))
        logged = logged || line.text == QStringLiteral("Проверка соединения с сервером. [Таймаут:3]");
    EXPECT_TRUE(logged);
}

TEST_F(ClientThread, StopWritesTheLogoutWhenRegistered)
{
    login();
    // Stopping and joining a registered thread makes it write a logout (code 3) with the session.
    // The name goes out as typed, unlike the lower-cased one in the registration.
    thread->stop();
    thread->join();
    const auto logout = sim->waitForCode(3, 10000);
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->session, st.SessionID);
    EXPECT_EQ(logout->text(12, 16), QStringLiteral("Ivanov")) << "as typed, not lower-cased";
    EXPECT_EQ(logout->text(28, 16), QStringLiteral("test-pass"));
}

TEST_F(ClientThread, QueuedLogoutEndsTheThreadWithoutASecondOne)
{
    login();
    {
        std::lock_guard<std::mutex> g(st.csToWrite);
        // Pushed to the front so it is the next item the thread takes. Taking it ends the thread:
        // flClosing is set, flRegistered is cleared and AppTag becomes 1.
        st.ToWriteQueue.push_front(makeLogout(st.nextRequestId(), st.SessionID, "Ivanov", "test-pass"));
    }
    ASSERT_TRUE(tcpWaitUntil([&] { return thread->finished(); }));
    EXPECT_TRUE(st.flClosing);
    EXPECT_FALSE(st.flRegistered);
    EXPECT_EQ(st.AppTag, 1);
    // This pause gives any second logout time to arrive before the count of code-3 requests is
    // checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto got = sim->requests();
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const auto &r) { return r.code == 3; }), 1);
    EXPECT_EQ(window.count(WM_SOCK_ERROR), 0);
}

// The releases handed over at the close go out right before the logout, in the same write,
// whether the thread's pass takes the queued logout or the stopped thread writes it last; once.
TEST_F(ClientThread, TheClosesReleasesGoOutRightBeforeTheLogout)
{
    // Both ways the close can end are run in turn; the state a previous run changed is reset
    // before each login. Each release is a code-5 request with its number at offset 52.
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "thread stopped" : "logout queued");
        thread.reset();
        socket.close();
        st.flClosing = false;
        st.AppTag = 0;
        login();
        const std::size_t from = sim->requests().size();
        std::vector<Control> releases;
        for (int32_t number : {3, 4}) {
            Control r = Control::make(5, st.nextRequestId(), st.SessionID);
            r.setI32At(52, number);
            releases.push_back(r);
        }
        const auto bytes = [](const Control &r) {
            return QByteArray(reinterpret_cast<const char *>(r.bytes.data()), Control::kSize);
        };
        const Control logout = makeLogout(st.nextRequestId(), st.SessionID, "Ivanov", "test-pass");
        {
            std::lock_guard<std::mutex> g(st.csToWrite);
            st.ClosingReleases = releases;
            if (!stopped)
                st.ToWriteQueue.push_front(logout);
        }
        if (stopped) {
            // Stopped at the close before a pass took a logout: the last act writes one.
            st.flClosing = true;
            thread->stop();
            thread->join();
        } else {
            // In the queued case the thread is told of the new item and ends by itself. In the
            // stopped case flClosing is set first, so the last write the stopped thread makes is
            // the closing logout.
            st.requestQueued();
            ASSERT_TRUE(tcpWaitUntil([&] { return thread->finished(); }));
        }
        ASSERT_TRUE(sim->waitForCode(3, 10000, from));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto got = sim->requests();
        // Exactly three new requests: the two releases, byte for byte and in order, then the
        // logout. The list being emptied afterwards shows the releases were handed over only once.
        ASSERT_EQ(got.size(), from + 3);
        EXPECT_EQ(got[from].record, bytes(releases[0]));
        EXPECT_EQ(got[from + 1].record, bytes(releases[1]));
        EXPECT_EQ(got[from + 2].code, 3);
        EXPECT_EQ(st.AppTag, 1);
        std::lock_guard<std::mutex> g(st.csToWrite);
        EXPECT_TRUE(st.ClosingReleases.empty());
    }
}

TEST_F(ClientThread, DroppedConnectionPostsSockErrorOnceAndEndsTheThread)
{
    login();
    // After the drop, exactly one WM_SOCK_ERROR arrives with wParam and lParam 0, even after a
    // further 300 ms pause. The last request the simulator saw is still the registration, so no
    // logout was tried.
    ASSERT_TRUE(sim->inject(Fault::DropConnection));
    ASSERT_TRUE(tcpWaitUntil([&] { return window.count(WM_SOCK_ERROR) > 0 && thread->finished(); }));
    tcpWaitUntil([] { return false; }, 300);
    ASSERT_EQ(window.count(WM_SOCK_ERROR), 1);
    EXPECT_EQ(window.received[0].w, 0);
    EXPECT_EQ(window.received[0].l, 0);
    EXPECT_FALSE(st.flRegistered);
    EXPECT_FALSE(st.connectErrorText().isEmpty());
    EXPECT_EQ(sim->requests().back().code, 2) << "no logout on a dead connection";
}

TEST_F(ClientThread, BrokenFramesOnTheWireAreSkippedAndTheStreamGoesOn)
{
    login();
    // Four faults are injected around two good messages. Only the two good messages reach the read
    // queue, FrameSkipCount ends at 2, and no socket error is posted. The body starts after the
    // 12-byte header.
    ASSERT_TRUE(sim->inject(Fault::ZeroLength));
    ASSERT_TRUE(sim->inject(Fault::BadEndMark));
    ASSERT_TRUE(sim->send(Simulator::message(19, 0, 0, "after-bad-tail")));
    ASSERT_TRUE(sim->inject(Fault::HugeLength));
    ASSERT_TRUE(sim->inject(Fault::SplitFrame));
    ASSERT_TRUE(sim->send(Simulator::message(25, 7, 0, QByteArray(300, 's'))));
    ASSERT_TRUE(tcpWaitUntil([&] { return readQueueSize(st) == 2; }));
    std::vector<QByteArray> payloads;
    const auto heads = takeHeaders(st, &payloads);
    EXPECT_EQ(heads[0].code, 19);
    EXPECT_EQ(payloads[0].mid(12), QByteArray("after-bad-tail"));
    EXPECT_EQ(heads[1].code, 25);
    EXPECT_EQ(payloads[1].mid(12), QByteArray(300, 's'));
    EXPECT_EQ(st.FrameSkipCount, 2);
    EXPECT_EQ(window.count(WM_SOCK_ERROR), 0);
}

TEST_F(ClientThread, UploadsAreFramedFromTheirImage)
{
    login();
    // The image is 8 zero bytes, then the payload, then 4 zero bytes. The simulator receives only
    // the payload, whose first four bytes are the little-endian 33 waited for below. The 8-byte
    // item before it is passed over without a socket error.
    const QByteArray payload = QByteArray("\x21\x00\x00\x00", 4) + QByteArray("packed-file");
    QByteArray image(8, '\0');
    image += payload + QByteArray(4, '\0');
    {
        std::lock_guard<std::mutex> g(st.csToWriteBulk);
        st.ToWriteBulkQueue.push_back(FROM_NET::fromBytes(QByteArray(8, '\0'))); // too small for a frame
        st.ToWriteBulkQueue.push_back(FROM_NET::fromBytes(image));
    }
    const auto upload = sim->waitForCode(33, 10000);
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->record, payload);
    EXPECT_EQ(window.count(WM_SOCK_ERROR), 0);
}

TEST(ClientThreadWrite, FailedWriteIsALostConnection)
{
    int fds[2];
    // A socketpair gives a raw peer. Shutting only fds[0]'s sending side makes the queued
    // registration's write the step that errors, and this must count as a lost connection: one
    // WM_SOCK_ERROR, flRegistered cleared, and an error text.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    QTemporaryDir dir;
    TransportState st;
    st.flRegistered = true;
    Log log(st, dir.path());
    ClientSocket socket;
    socket.adopt(fds[0]);
    Recorder window;
    TClientTCPThread thread(st, log, socket, &window);
    // The peer stays silent; only our own sending side is shut, so the write is what fails.
    ::shutdown(fds[0], SHUT_WR);
    thread.start();
    {
        std::lock_guard<std::mutex> g(st.csToWrite);
        st.ToWriteQueue.push_back(makeRegistration("user", "secret"));
    }
    ASSERT_TRUE(tcpWaitUntil([&] { return window.count(WM_SOCK_ERROR) == 1 && thread.finished(); }));
    EXPECT_FALSE(st.flRegistered);
    EXPECT_FALSE(st.connectErrorText().isEmpty());
    ::close(fds[1]);
}

TEST(ClientThreadWrite, StalledWriteLosesOnlyThatRequest)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // Send and receive buffers of 4096 bytes mean the 1 MiB upload fills them while the peer reads
    // nothing.
    const int small = 4096;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    QTemporaryDir dir;
    TransportState st;
    st.flRegistered = true;
    Log log(st, dir.path());
    ClientSocket socket;
    socket.adopt(fds[0]);
    Recorder window;
    std::atomic<int> passes{0};
    TClientTCPThread thread(st, log, socket, &window);
    // The 50 ms stream timeout lets a write against full buffers end well within the polling
    // windows.
    thread.setStreamTimeoutMs(50);
    // A direct connection runs the slot on the thread that emits the signal, which is why passes
    // is atomic.
    QObject::connect(
        &thread, &TClientTCPThread::BlinkReadImage, &thread, [&] { ++passes; }, Qt::DirectConnection);
    // Queues an item and waits until the pass that took it has finished writing.
    const auto writeOut = [&](auto &queue, std::mutex &lock, auto item) {
        {
            std::lock_guard<std::mutex> g(lock);
            queue.push_back(std::move(item));
        }
        EXPECT_TRUE(tcpWaitUntil([&] {
            std::lock_guard<std::mutex> g(lock);
            return queue.empty();
        }));
        // Each pass signals after its writes, so the next signal means that write has ended.
        const int seen = passes;
        EXPECT_TRUE(tcpWaitUntil([&] { return passes > seen; }));
    };

    // An upload far larger than both socket buffers, then a request, to a peer that reads nothing.
    const int uploadSize = 1 << 20;
    thread.start();
    // The upload and then the registration each stall against the full buffers; neither stall may
    // raise a socket error.
    writeOut(st.ToWriteBulkQueue, st.csToWriteBulk, FROM_NET::fromBytes(QByteArray(uploadSize, 'u')));
    const Control stalled = makeRegistration("first", "secret");
    writeOut(st.ToWriteQueue, st.csToWrite, stalled);
    EXPECT_EQ(window.count(WM_SOCK_ERROR), 0);

    // The peer reads again: the next request arrives whole, the two stalled ones never do.
    const Control next = makeRegistration("second", "secret");
    {
        std::lock_guard<std::mutex> g(st.csToWrite);
        st.ToWriteQueue.push_back(next);
    }
    QByteArray got;
    ASSERT_TRUE(tcpWaitUntil([&] {
        char buf[65536];
        // MSG_DONTWAIT keeps each poll from blocking, so tcpWaitUntil's timeout still applies.
        const ssize_t n = ::recv(fds[1], buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0)
            got.append(buf, int(n));
        return got.contains(frameRequest(next));
    }));
    // Less than the upload arrives and the stalled registration never arrives whole, while the
    // later one does. The connection, the registration flag and the thread all stay up.
    EXPECT_LT(got.size(), uploadSize);
    EXPECT_FALSE(got.contains(frameRequest(stalled)));
    EXPECT_EQ(window.count(WM_SOCK_ERROR), 0);
    EXPECT_TRUE(socket.connected());
    EXPECT_TRUE(st.flRegistered);
    EXPECT_FALSE(thread.finished());
    thread.stop();
    thread.join();
    ::close(fds[1]);
}

// The close's logout, with the releases of the blocks held, meets a peer that takes nothing: that
// write is lost, and the releases it carried stay for the main window's "not sent" line. The
// logout the stopped thread writes last, once the peer reads again, is the close's: it ends the
// session in order, and goes without the releases, which the lost write may have put out in part.
TEST(ClientThreadWrite, ALostLogoutKeepsItsReleasesAndTheLastLogoutEndsTheClose)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const int small = 4096;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    QTemporaryDir dir;
    TransportState st;
    st.flRegistered = true;
    // The peer again reads nothing, with the same small buffers and 50 ms timeout as the test
    // above; the session is fixed at 77 for the requests built below.
    st.SessionID = 77;
    Log log(st, dir.path());
    ClientSocket socket;
    socket.adopt(fds[0]);
    Recorder window;
    std::atomic<int> passes{0};
    TClientTCPThread thread(st, log, socket, &window);
    thread.setStreamTimeoutMs(50);
    QObject::connect(
        &thread, &TClientTCPThread::BlinkReadImage, &thread, [&] { ++passes; }, Qt::DirectConnection);
    // Queues an item and waits until the pass that took it has finished writing.
    const auto writeOut = [&](auto &queue, std::mutex &lock, auto item) {
        {
            std::lock_guard<std::mutex> g(lock);
            queue.push_back(std::move(item));
        }
        st.requestQueued();
        EXPECT_TRUE(tcpWaitUntil([&] {
            std::lock_guard<std::mutex> g(lock);
            return queue.empty();
        }));
        const int seen = passes;
        EXPECT_TRUE(tcpWaitUntil([&] { return passes > seen; }));
    };
    thread.start();
    // An upload that fills both socket buffers: the peer reads nothing.
    writeOut(st.ToWriteBulkQueue, st.csToWriteBulk, FROM_NET::fromBytes(QByteArray(1 << 20, 'u')));

    std::vector<Control> releases;
    for (int32_t number : {3, 4}) {
        Control r = Control::make(5, st.nextRequestId(), st.SessionID);
        r.setI32At(52, number);
        releases.push_back(r);
    }
    {
        std::lock_guard<std::mutex> g(st.csToWrite);
        st.ClosingReleases = releases;
    }
    writeOut(st.ToWriteQueue, st.csToWrite, makeLogout(st.nextRequestId(), st.SessionID, "Ivanov", "test-pass"));
    // The stalled logout did not end the close: AppTag and flClosing are unchanged, and both
    // releases are still held.
    EXPECT_EQ(st.AppTag, 0);
    EXPECT_FALSE(st.flClosing);
    {
        std::lock_guard<std::mutex> g(st.csToWrite);
        EXPECT_EQ(st.ClosingReleases.size(), 2u);
    }

    // The peer reads again, and the thread is stopped as the close stops it.
    QByteArray got;
    // The blocking reader runs on its own thread so the stopped thread's final write can drain
    // while stop and join wait.
    std::thread reader([&] {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fds[1], buf, sizeof(buf), 0);
            if (n <= 0)
                break;
            got.append(buf, int(n));
        }
    });
    thread.stop();
    thread.join();
    socket.close(); // the end of the stream ends the reader
    reader.join();

    // The final 120 bytes are one frame that begins with the same leading bytes checked here, and
    // its code field at offset 8 holds 3, the logout. No release frame appears whole anywhere in
    // what was read.
    ASSERT_GE(got.size(), 120);
    const QByteArray last = got.right(120);
    EXPECT_TRUE(last.startsWith(QByteArray("\xFC\xFD\xFE\xFF", 4)));
    EXPECT_EQ(getI32(reinterpret_cast<const uint8_t *>(last.constData()) + 8) & 0xFFFF, 3);
    for (const Control &r : releases)
        EXPECT_FALSE(got.contains(frameRequest(r)));
    EXPECT_EQ(st.AppTag, 1);
    EXPECT_TRUE(st.flClosing);
    EXPECT_FALSE(st.flRegistered);
    std::lock_guard<std::mutex> g(st.csToWrite);
    EXPECT_EQ(st.ClosingReleases.size(), 2u);
    ::close(fds[1]);
}
