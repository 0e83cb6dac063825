/*
 * Drives the connection test through a scripted echo. The fixture swaps in a factory, so each
 * IcmpEcho the code under test creates is a FakeEcho. FakeEcho answers from EchoScript and records
 * what it was sent. TryConnect runs three echoes and writes one report line per echo into the
 * transport state. It sets the shared ping state from the third answer and posts a finish message,
 * which Receiver counts once the main thread processes events. TConnectionTest steps a progress
 * callback on the window's thread until that state leaves -1 or the ping thread ends. The last
 * tests use the real system echo on loopback and check the reply parser on hand-built datagrams.
 */
#include "platform/icmp.h"

#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/progress_upd.h"
#include "transport/servr_ping.h"
#include "transport/state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <vector>

using namespace duve;

namespace {

// Answers echoes from a script of statuses; records what it was sent.
struct EchoScript
{
    // When false, open() fails, so the connection test runs with no echo handle at all.
    bool opens = true;
    // Statuses are consumed from the front, one per sendEcho; once the deque is empty, every
    // further echo reports a timeout.
    std::deque<int> statuses;
    // data and addresses record each send in order, across every echo made from this script.
    QList<QByteArray> data;
    QStringList addresses;
};

class FakeEcho : public IcmpEcho
{
public:
    // Holds a reference, so the script must outlive every echo the factory makes; the fixture owns
    // both.
    explicit FakeEcho(EchoScript &script) : m_script(script) {}
    bool open() override { return m_script.opens; }
    int sendEcho(const QString &address, quint16, const QByteArray &data, int timeoutMs) override
    {
        // Every send in these tests must use a 5000 ms timeout.
        EXPECT_EQ(timeoutMs, 5000);
        m_script.addresses << address;
        m_script.data << data;
        if (m_script.statuses.empty())
            return IP_REQ_TIMED_OUT;
        const int s = m_script.statuses.front();
        m_script.statuses.pop_front();
        return s;
    }

private:
    EchoScript &m_script;
};

// Stands in for the login window: it counts finish messages whose wParam and lParam are both zero.
class Receiver : public QObject
{
public:
    int finished = 0;

protected:
    bool event(QEvent *e) override
    {
        if (auto *m = dynamic_cast<WindowMessageEvent *>(e)) {
            if (m->message() == WM_PING_FINISHED && m->wParam() == 0 && m->lParam() == 0)
                ++finished;
            // Any window message counts as handled, so none of them reaches QObject's default
            // handling.
            return true;
        }
        return QObject::event(e);
    }
};

class PingTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so dir and state already exist when log takes the
    // path and the state.
    PingTest() : log(state, dir.path())
    {
        // From now on, every echo the code under test creates reads this fixture's script; the
        // lambda captures this, so it is valid only while the fixture lives.
        IcmpEcho::setFactory([this] { return std::make_unique<FakeEcho>(script); });
    }
    // The factory is cleared so that later tests, such as the real-echo ones, get the system echo
    // again.
    ~PingTest() override { IcmpEcho::setFactory(nullptr); }

    void runTest()
    {
        TryConnect thread(state, log, pingState, QStringLiteral("10.0.0.7"), 3002, &loginWindow);
        // The call is qualified because TryConnect also has a static start that creates and runs
        // the thread by itself.
        thread.QThread::start();
        ASSERT_TRUE(thread.wait(10000));
        // The finish message is posted to loginWindow, which lives on this thread, so it is
        // counted only once events are processed here.
        QCoreApplication::processEvents();
    }
    QStringList listLines()
    {
        QStringList out;
        LOG_DATA d;
        // Drains the log's queue, so a call also throws away lines left by an earlier run.
        while (log.takeListLine(d))
            out << d.text;
        return out;
    }

    QTemporaryDir dir;
    TransportState state;
    Log log;
    std::atomic<int32_t> pingState{-1};
    EchoScript script;
    Receiver loginWindow;
};

// Only the third status sets the result: 0,0,timeout gives state 0, while timeout,timeout,0 gives
// 1. Each echo adds one report line.
TEST_F(PingTest, ThirdEchoDecidesTheResult)
{
    const QString ok = QStringLiteral("Тест соединения (ping): статус  - выполнен успешно\r");
    const QString timeout = QStringLiteral("Тест соединения (ping): статус  - таймаут ожидания ответа\r");
    struct Case
    {
        std::deque<int> statuses;
        int pingState;
        QString report;
    };
    const Case cases[] = {
        {{0, 0, 0}, 1, ok + ok + ok},
        {{0, 0, 11010}, 0, ok + ok + timeout},
        {{11010, 11010, 0}, 1, timeout + timeout + ok},
        {{11010, 11010, 11010}, 0, timeout + timeout + timeout},
        {{11003, 4242, 11010},
         0,
         QStringLiteral("Тест соединения (ping): статус  - заданный узел недоступен\r"
                        "Тест соединения (ping): статус  - UNDEFINED STATUS\r") +
             timeout},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.report.toStdString());
        // Reset for each case, so a state left at 1 or 0 by the previous case cannot let this one
        // pass.
        pingState = -1;
        loginWindow.finished = 0;
        // Seeded with old text to show that the report replaces the error text rather than adding
        // to it.
        state.setConnectErrorText(QStringLiteral("старый текст"));
        script.statuses = c.statuses;
        // Cleared for each case, so after the loop data holds only the last case's three sends.
        script.data.clear();
        // Throws away lines logged by earlier cases, so the count below covers only this run.
        listLines();

        runTest();
        EXPECT_EQ(pingState.load(), c.pingState);
        EXPECT_EQ(state.connectErrorText(), c.report);
        EXPECT_EQ(loginWindow.finished, 1);
        const QStringList lines = listLines();
        // The same send line is logged before each of the three echoes.
        EXPECT_EQ(lines.filter(QStringLiteral("Отправлено 1-e тестовое сообщение к 10.0.0.7 (ждём 5 сек.)")).size(), 3);
    }
    ASSERT_EQ(script.data.size(), 3);
    // The payload is 40 bytes: the 15-character marker followed by 25 zero bytes.
    QByteArray expected("Connection Test");
    expected.append(QByteArray(25, '\0'));
    EXPECT_EQ(script.data[0], expected);
    EXPECT_EQ(script.addresses.last(), QStringLiteral("10.0.0.7"));
}

// Without a handle, all three attempts fail to open and each one logs it. The state stays -1 and
// the error text stays empty, yet the window still gets its finish message.
TEST_F(PingTest, NoEchoHandleLeavesTheStateAndStillEndsTheTest)
{
    script.opens = false;
    runTest();
    EXPECT_EQ(pingState.load(), -1);
    EXPECT_EQ(loginWindow.finished, 1);
    EXPECT_TRUE(state.connectErrorText().isEmpty());
    EXPECT_EQ(listLines().filter(QStringLiteral("TryConnect: Unable to open ICMP handle.")).size(), 3);
}

TEST_F(PingTest, ProgressStepsOnTheWindowThreadUntilTheResultIsKnown)
{
    // Positions run from 1 to 1000 and then wrap back to 1.
    EXPECT_EQ(nextProgressPosition(0), 1);
    EXPECT_EQ(nextProgressPosition(999), 1000);
    EXPECT_EQ(nextProgressPosition(1000), 1);

    int position = 0;
    int steps = 0;
    bool offThread = false;
    // The callback must run on the window's thread; offThread records any call made anywhere else.
    TConnectionTest progress(pingState, &loginWindow, [&] {
        offThread |= QThread::currentThread() != loginWindow.thread();
        position = nextProgressPosition(position);
        ++steps;
    });
    progress.QThread::start();
    QElapsedTimer timer;
    timer.start();
    // Lets the posted steps run here until 50 have arrived or five seconds have passed.
    while (steps < 50 && timer.elapsed() < 5000)
        QCoreApplication::processEvents();
    // A known result should stop the progress thread.
    pingState = 1;
    while (!progress.isFinished() && timer.elapsed() < 10000)
        QCoreApplication::processEvents();
    ASSERT_TRUE(progress.wait(1000));
    EXPECT_GE(steps, 50);
    // position started at 0 and every step added one without reaching the wrap, so it must equal
    // steps.
    EXPECT_EQ(position, steps);
    EXPECT_FALSE(offThread);
}

TEST_F(PingTest, ProgressStopsWhenThePingThreadEndsWithoutAResult)
{
    script.opens = false;
    int steps = 0;
    // The static start creates the thread on the heap; the thread later deletes itself, which the
    // QPointer detects.
    TConnectionTest *progress = TConnectionTest::start(pingState, &loginWindow, [&] { ++steps; });
    QPointer<QThread> watched(progress);
    // With no echo handle, the ping thread ends and leaves the state at -1, so the progress thread
    // must stop on that thread's end alone.
    TryConnect::start(state, log, pingState, QStringLiteral("10.0.0.7"), 3002, &loginWindow, progress);
    QElapsedTimer timer;
    timer.start();
    while (watched && timer.elapsed() < 10000) {
        QCoreApplication::processEvents();
        // Deferred deletions are sent explicitly so the self-freeing thread object can go away
        // while this loop polls.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(watched.isNull()); // ended and freed itself
    EXPECT_EQ(pingState.load(), -1);
    EXPECT_EQ(loginWindow.finished, 1);
}

// Whichever method the system echo picks, a loopback echo must succeed; the listening server gives
// the TCP fallback a port to reach.
TEST(IcmpTest, RealEchoOrConnectFallbackAnswersOnLoopback)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray data = connectionTestData();

    SystemIcmpEcho echo;
    ASSERT_TRUE(echo.open());
    EXPECT_NE(echo.method(), SystemIcmpEcho::Method::None);
    EXPECT_EQ(echo.sendEcho(QStringLiteral("127.0.0.1"), server.serverPort(), data, 5000), IP_SUCCESS)
        << "method " << int(echo.method());
    // Text that is not an address is rejected as a bad destination.
    EXPECT_EQ(echo.sendEcho(QStringLiteral("not an address"), server.serverPort(), data, 5000), IP_BAD_DESTINATION);

    // The fallback alone: a listening port answers, a closed one does not.
    SystemIcmpEcho tcp(false);
    ASSERT_TRUE(tcp.open());
    EXPECT_EQ(tcp.method(), SystemIcmpEcho::Method::TcpConnect);
    EXPECT_EQ(tcp.sendEcho(QStringLiteral("127.0.0.1"), server.serverPort(), data, 5000), IP_SUCCESS);
    // The port is saved before close, since a server that no longer listens reports port 0.
    const quint16 port = server.serverPort();
    server.close();
    EXPECT_EQ(tcp.sendEcho(QStringLiteral("127.0.0.1"), port, data, 5000), IP_DEST_PORT_UNREACHABLE);
}

// End to end with the real echo: three successes on loopback give state 1 and three success lines.
TEST(IcmpTest, RealPingThreadAgainstLoopback)
{
    QTemporaryDir dir;
    TransportState state;
    Log log(state, dir.path());
    std::atomic<int32_t> pingState{-1};
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    Receiver window;
    TryConnect thread(state, log, pingState, QStringLiteral("127.0.0.1"), server.serverPort(), &window);
    thread.QThread::start();
    ASSERT_TRUE(thread.wait(20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(pingState.load(), 1);
    EXPECT_EQ(window.finished, 1);
    EXPECT_EQ(state.connectErrorText().count(QStringLiteral("выполнен успешно")), 3);
}

} // namespace

// Parses answers to echo kId/kSeq sent to kServer; raw datagrams start with an IP head, and plain
// ones start with the ICMP head.
TEST(IcmpTest, EchoReplyParserTakesOnlyAnswersAndErrorsAboutOurEcho)
{
    constexpr quint32 kServer = 0x0100007f;
    constexpr quint16 kId = 0x1234;
    constexpr quint16 kSeq = 7;
    // Builds an 8-byte ICMP head with a zero checksum and the id and sequence in big-endian order:
    // kId 0x1234 gives the bytes 0x12, 0x34.
    const auto icmp = [](quint8 type, quint8 code, quint16 id, quint16 seq) {
        return std::vector<quint8>{type, code, 0, 0, quint8(id >> 8), quint8(id), quint8(seq >> 8), quint8(seq)};
    };
    const auto ipHead = [](quint8 protocol) {
        // Builds a 20-byte IPv4 head: 0x45 means version 4 with five 32-bit words, and byte 9 is
        // the protocol, 1 for ICMP.
        std::vector<quint8> h(20, 0);
        h[0] = 0x45;
        h[9] = protocol;
        return h;
    };
    const auto cat = [](std::vector<quint8> a, const std::vector<quint8> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Type 0 is an echo reply.
    const std::vector<quint8> reply = icmp(0, 0, kId, kSeq);
    // An error quoting our request: IP head, ICMP head, the quoted IP head and echo head.
    const std::vector<quint8> unreachable =
        cat(cat(ipHead(1), icmp(3, 1, 0, 0)), cat(ipHead(1), icmp(8, 0, kId, kSeq)));
    std::vector<quint8> badHeader = cat(ipHead(1), reply);
    badHeader[0] = 0x4F; // a 60-byte IP head in a 28-byte datagram
    struct Case
    {
        const char *name;
        std::vector<quint8> datagram;
        bool raw;
        quint32 from;
        int expected;
    };
    // Each case checks one thing the parser must verify: sender, sequence, id, enough bytes for
    // each head, and the quoted request. The truncated error is cut at 40 of its 56 bytes, inside
    // the quoted IP head.
    const Case cases[] = {
        {"datagram reply", reply, false, kServer, IP_SUCCESS},
        {"reply from another host", reply, false, kServer + 1, kNotOurEcho},
        {"reply to another sequence", icmp(0, 0, kId, kSeq + 1), false, kServer, kNotOurEcho},
        {"raw reply", cat(ipHead(1), reply), true, kServer, IP_SUCCESS},
        {"raw reply of another id", cat(ipHead(1), icmp(0, 0, kId + 1, kSeq)), true, kServer, kNotOurEcho},
        {"host unreachable", unreachable, true, kServer, IP_DEST_HOST_UNREACHABLE},
        {"short datagram", std::vector<quint8>(reply.begin(), reply.begin() + 7), false, kServer, kNotOurEcho},
        {"IP head longer than the datagram", badHeader, true, kServer, kNotOurEcho},
        {"error cut inside the quote", std::vector<quint8>(unreachable.begin(), unreachable.begin() + 40), true,
         kServer, kNotOurEcho},
        {"empty", {}, true, kServer, kNotOurEcho},
    };
    for (const Case &c : cases)
        EXPECT_EQ(echoReplyStatus(c.datagram.data(), c.datagram.size(), c.raw, c.from, kServer, kId, kSeq), c.expected)
            << c.name;
}
