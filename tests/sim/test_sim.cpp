/*
 * Tests the simulator's user-file loader and its server over a real loopback socket: answers to
 * registration and keepalive, one block holder per device, scripted control results, and the
 * release of a session's blocks at logout or disconnect. Each server test starts a Simulator on a
 * folder, connects one or more RawClient instances to its port, sends framed requests and waits
 * until enough answers have been cut from the stream. SessionScript is installed before start().
 * The tests then check its holder table and the simulator's recorded requests against what the
 * answers claimed.
 */
#include "control/controlreq.h"
#include "platform/clock.h"
#include "sim/sim_session.h"
#include "sim/simulator.h"
#include "transport/framecutter.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>

using namespace duve;
using namespace duve::sim;

namespace {

// A bare client: writes request frames and cuts the answers with the workstation's cutter.
struct RawClient
{
    ClientSocket socket;
    std::vector<QByteArray> answers;
    FrameCutter cutter;

    explicit RawClient(quint16 port)
    {
        FrameCutter::Hooks h;
        // Every complete message the cutter finds is kept as bytes, in arrival order, so the tests
        // can match answers to requests by index.
        h.message = [this](FROM_NET &&m) { answers.push_back(m.toByteArray()); };
        cutter.setHooks(std::move(h));
        socket.open("127.0.0.1", port, 3000);
    }
    void send(const Control &c)
    {
        SocketStream s(socket, 3000);
        const QByteArray f = frameRequest(c);
        s.write(f.constData(), int(f.size()));
    }
    bool waitAnswers(std::size_t n)
    {
        SocketStream s(socket, 3000);
        // There are at most 50 rounds of waitForData(200). A round without data just tries again,
        // but a read of zero or fewer bytes ends the wait with false at once.
        for (int i = 0; i < 50 && answers.size() < n; ++i) {
            if (!s.waitForData(200))
                continue;
            // Bytes go straight into the cutter's own buffer; parse(got) then tells it how many
            // arrived and may fire the message hook zero or more times.
            const int got = s.read(cutter.readPointer(), FrameCutter::kReadSize);
            if (got <= 0)
                return false;
            cutter.parse(got);
        }
        // One read can hold several frames, so more than n answers may be collected.
        return answers.size() >= n;
    }
};

} // namespace

TEST(SimUsers, ReadsTheUsersFileAndRejectsMalformedLines)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("users.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only two lines count here: the comment line and blank line are skipped, extra spaces and the
    // trailing comment are ignored, and a UTF-8 Cyrillic name is read as such.
    f.write("# comment\n\n  petrov   pw1  0  # trailing\nСидоров пароль 1\n");
    f.close();
    QList<DemoUser> users;
    ASSERT_TRUE(loadUsers(dir.path(), users));
    ASSERT_EQ(users.size(), 2);
    EXPECT_EQ(users[0].name, "petrov");
    EXPECT_EQ(users[0].password, "pw1");
    EXPECT_EQ(users[0].role, 0);
    EXPECT_EQ(users[1].name, QStringLiteral("Сидоров"));
    EXPECT_EQ(users[1].role, 1);

    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("petrov pw1\n");
    f.close();
    QString error;
    EXPECT_FALSE(loadUsers(dir.path(), users, &error));
    EXPECT_TRUE(error.contains(":1:")) << qPrintable(error);

    // The demo network ships with its users.
    ASSERT_TRUE(loadUsers(DUVE_SOURCE_DIR "/demo", users));
    EXPECT_FALSE(users.isEmpty());
}

TEST(SimServer, AnswersRegistrationAndKeepalive)
{
    // A manual clock makes `now` predictable, and a successful registration answers with it as its
    // session.
    ScopedManualClock clock;
    QTemporaryDir dir;
    QFile f(dir.filePath("users.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("admin a-pass 1\noper o-pass 0\n");
    f.close();
    Simulator sim(dir.path());
    ASSERT_TRUE(sim.start());

    struct Case
    {
        QString user, password;
        int32_t result, session, role;
    };
    const int32_t now = int32_t(clock.clock().unixTime());
    // A right password gives result 0, session now and the user's role. A wrong password or an
    // unknown user gives -101 with session and role 0. The "OPER" case shows the name matches
    // without regard to case.
    const Case cases[] = {
        {"admin", "a-pass", 0, now, 1},
        {"OPER", "o-pass", 0, now, 0}, // a re-registration keeps the typed case
        {"oper", "a-pass", -101, 0, 0},
        {"nobody", "o-pass", -101, 0, 0},
    };
    RawClient client(sim.port());
    int id = 10;
    for (const Case &c : cases)
        client.send(makeRegistration(c.user, c.password, id++, false));
    client.send(makeKeepalive(id, now));
    ASSERT_TRUE(client.waitAnswers(5));
    for (int i = 0; i < 4; ++i) {
        const auto *p = reinterpret_cast<const uint8_t *>(client.answers[i].constData());
        // A registration answer is five int32 fields: code 2, request id, result, session, role.
        ASSERT_EQ(client.answers[i].size(), 20);
        EXPECT_EQ(getI32(p), 2);
        EXPECT_EQ(getI32(p + 4), 10 + i);
        EXPECT_EQ(getI32(p + 8), cases[i].result) << qPrintable(cases[i].user);
        EXPECT_EQ(getI32(p + 12), cases[i].session) << qPrintable(cases[i].user);
        EXPECT_EQ(getI32(p + 16), cases[i].role) << qPrintable(cases[i].user);
    }
    EXPECT_EQ(client.answers[4], Simulator::message(1, id, 0));

    const auto got = sim.requests();
    ASSERT_EQ(got.size(), 5u);
    // The recorded request keeps the name as typed, not as the users file spells it.
    EXPECT_EQ(got[1].text(12, 16), "OPER");
    EXPECT_EQ(got[4].code, 1);
    EXPECT_EQ(got[4].record.size(), 108);
    sim.stop();
}

TEST(SimServer, KeepsOneBlockHolderPerDeviceAndAnswersResultsOnDemand)
{
    QTemporaryDir dir;
    Simulator sim(dir.path());
    SessionScript script(sim);
    script.install();
    ASSERT_TRUE(sim.start());
    RawClient client(sim.port());

    EquipObject device;
    device.Station = 1;
    device.TypeEQ = 2;
    device.Number = 1;
    struct Step
    {
        int32_t code, session, result, holderAfter;
    };
    // Session 900 holds device 1/2/1 before the first step, standing in for another client.
    script.holdBlock(1, 2, 1, 900);
    // Code 4 asks for the block and code 5 frees it; holderAfter is the holder table after the
    // step. Traced: 111 is refused twice while 900 holds, 900 frees it, 111 takes it and may ask
    // again, 222 is refused, and 111 frees it.
    const Step steps[] = {
        {4, 111, -102, 900},                                     // another client holds it
        {5, 111, -102, 900},                                     // and only the holder frees it
        {5, 900, 0, 0},      {4, 111, 0, 111}, {4, 111, 0, 111}, // the holder may ask again
        {4, 222, -102, 111}, {5, 111, 0, 0},
    };
    int id = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << s.code << " by " << s.session);
        client.send(makeBlockRequest(s.code, ++id, s.session, QStringLiteral("oper"), QStringLiteral("p"), device));
        ASSERT_TRUE(client.waitAnswers(std::size_t(id)));
        const auto *p = reinterpret_cast<const uint8_t *>(client.answers.back().constData());
        EXPECT_EQ(getI32(p + 8), s.result);
        // Every block answer echoes the device's station, type and number.
        EXPECT_EQ((std::array<int32_t, 3>{getI32(p + 12), getI32(p + 16), getI32(p + 20)}),
                  (std::array<int32_t, 3>{1, 2, 1}));
        EXPECT_EQ(script.blockHolder(1, 2, 1), s.holderAfter);
    }

    // Queued results go out once each, in order; a silent code is recorded and not answered.
    script.queueResult(7, -4);
    // Two results are queued for 7, so the three control requests get -4, then -108, then 0 once
    // the queue is empty.
    script.queueResult(7, -108);
    for (int32_t expected : {-4, -108, 0}) {
        client.send(makeControlRequest(++id, 111, device, 21));
        ASSERT_TRUE(client.waitAnswers(std::size_t(id)));
        EXPECT_EQ(getI32(reinterpret_cast<const uint8_t *>(client.answers.back().constData()) + 8), expected);
    }
    // Once 7 is silent the control request gets no answer, so only id - 1 answers are awaited. The
    // last answer is then the block release's (code 5, its id), while requests() still counts
    // both.
    script.setSilent(7, true);
    client.send(makeControlRequest(++id, 111, device, 21));
    client.send(makeBlockRequest(5, ++id, 111, QStringLiteral("oper"), QStringLiteral("p"), device));
    ASSERT_TRUE(client.waitAnswers(std::size_t(id - 1)));
    const auto *last = reinterpret_cast<const uint8_t *>(client.answers.back().constData());
    EXPECT_EQ(getI32(last), 5);
    EXPECT_EQ(getI32(last + 4), id);
    EXPECT_EQ(sim.requests().size(), std::size_t(id));
    sim.stop();
}

// A session's blocks end with it, at its logout or when its connection closes, so that another
// client can take the device; another client's blocks, a test's held ones among them, stay.
TEST(SimServer, ASessionsBlocksEndWithItsLogoutOrItsConnection)
{
    QTemporaryDir dir;
    Simulator sim(dir.path());
    SessionScript script(sim);
    script.install();
    ASSERT_TRUE(sim.start());
    const auto device = [](int32_t number) {
        EquipObject d;
        d.Station = 1;
        d.TypeEQ = 2;
        d.Number = number;
        return d;
    };
    int id = 0;
    // Asks for the block of device 1/2/number as the session and returns the result.
    const auto block = [&](RawClient &client, int32_t session, int32_t number) {
        client.send(makeBlockRequest(4, ++id, session, QStringLiteral("oper"), QStringLiteral("p"), device(number)));
        const std::size_t n = client.answers.size() + 1;
        EXPECT_TRUE(client.waitAnswers(n));
        // With no answer this returns 1, so the equality checks against 0 fail instead of reading
        // past the answers.
        return client.answers.size() >= n
                   ? getI32(reinterpret_cast<const uint8_t *>(client.answers.back().constData()) + 8)
                   : 1;
    };
    const auto freed = [&](int32_t number) {
        // Polls up to 500 times, 10 ms apart, because the server frees the block on its own side
        // after the logout or close.
        for (int i = 0; i < 500 && script.blockHolder(1, 2, number) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return script.blockHolder(1, 2, number) == 0;
    };
    // Device 1/2/2 stays held by 900 through both ways; ending another session must not free it.
    script.holdBlock(1, 2, 2, 900);

    struct Way
    {
        const char *name;
        bool logout; // else the connection closes without one
    };
    const Way ways[] = {{"logout", true}, {"connection closed", false}};
    int32_t session = 100;
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        // Each way uses a fresh pair of sessions: 101 and 102, then 103 and 104.
        const int32_t first = ++session, second = ++session;
        // The holder lives on the heap so that the closing way can destroy it in the middle of the
        // loop.
        auto holder = std::make_unique<RawClient>(sim.port());
        RawClient other(sim.port());
        ASSERT_EQ(block(*holder, first, 1), 0);
        ASSERT_EQ(block(other, second, 1), kInvalidBlocking);
        if (way.logout) {
            holder->send(makeLogout(++id, first, QStringLiteral("oper"), QStringLiteral("p")));
        } else {
            holder->socket.close();
            holder.reset();
        }
        ASSERT_TRUE(freed(1));
        EXPECT_EQ(block(other, second, 1), 0);
        EXPECT_EQ(script.blockHolder(1, 2, 1), second);
        // The held block of another client is not the ended session's.
        EXPECT_EQ(block(other, second, 2), kInvalidBlocking);
        EXPECT_EQ(script.blockHolder(1, 2, 2), 900);
        // The other client frees device 1 and waits for the answer, so the next way starts with
        // the device free and the answer counts in step.
        other.send(makeBlockRequest(5, ++id, second, QStringLiteral("oper"), QStringLiteral("p"), device(1)));
        ASSERT_TRUE(other.waitAnswers(other.answers.size() + 1));
    }
    sim.stop();
}
