// The simulator's user administration: an administrator's session adds, re-passwords and removes
// users and sets their rights; the new user can log in; an operator's session is refused; no
// password reaches the trace.

#include "settings/userpage.h"
#include "sim/sim_names.h"
#include "sim/sim_users.h"
#include "sim/simulator.h"
#include "transport/framecutter.h"
#include "transport/state.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

using namespace duve;
using namespace duve::sim;

namespace {

// A blocking test client on one socket. The cutter's hook appends every framed message to answers,
// and ask reads the answer that arrives after its own request.
struct UserClient
{
    ClientSocket socket;
    // Every message cut from the socket, in arrival order. It is never cleared, so ask finds its
    // answer by the index it records before sending.
    std::vector<QByteArray> answers;
    FrameCutter cutter;
    TransportState state; // request numbers

    explicit UserClient(quint16 port)
    {
        FrameCutter::Hooks h;
        h.message = [this](FROM_NET &&m) { answers.push_back(m.toByteArray()); };
        cutter.setHooks(std::move(h));
        socket.open("127.0.0.1", port, 3000);
    }
    // Sends the request and returns the result of its answer (1 when none came).
    int32_t ask(const Control &c, QByteArray *answer = nullptr)
    {
        // Any answer added after this index belongs to this request. Earlier ones are not looked
        // at again.
        const std::size_t before = answers.size();
        {
            // The writing stream lives only in this block, and a separate stream is made below for
            // reading.
            SocketStream s(socket, 3000);
            const QByteArray f = frameRequest(c);
            s.write(f.constData(), int(f.size()));
        }
        SocketStream s(socket, 3000);
        // At most 50 calls of waitForData(200). The loop ends as soon as one new answer has been
        // cut.
        for (int i = 0; i < 50 && answers.size() <= before; ++i) {
            if (!s.waitForData(200))
                continue;
            // The bytes go straight into the cutter's buffer, and parse(got) then cuts frames and
            // fires the hook. A read of zero or less ends the wait with result 1.
            const int got = s.read(cutter.readPointer(), FrameCutter::kReadSize);
            if (got <= 0)
                return 1;
            cutter.parse(got);
        }
        if (answers.size() <= before)
            return 1;
        if (answer)
            *answer = answers[before];
        // The result is the 32-bit word at byte 8 of the answer.
        return getI32(reinterpret_cast<const uint8_t *>(answers[before].constData()) + 8);
    }
    int32_t login(const QString &user, const QString &password)
    {
        // Registration goes over this client's own socket, so a later ask on the same client runs
        // as this user.
        return ask(makeRegistration(user, password, 0, false));
    }
};

// The row count is the word at byte 12, and each row is three words, 12 bytes apart, from byte 16.
// With a count of 2, the rows are read from bytes 16/20/24 and 28/32/36.
QList<std::array<int32_t, 3>> rowsOf(const QByteArray &answer)
{
    QList<std::array<int32_t, 3>> out;
    const auto *p = reinterpret_cast<const uint8_t *>(answer.constData());
    for (int32_t i = 0; i < getI32(p + 12); ++i)
        out.append({getI32(p + 16 + 12 * i), getI32(p + 20 + 12 * i), getI32(p + 24 + 12 * i)});
    return out;
}

// The users file gives chief the flag 1 and worker the flag 0. The "*" entry in
// installUserHandlers supplies the common row {1, 1, 0} for any user who has no rows of their own.
TEST(SimUserBook, AdministratorsChangeItOperatorsOnlyReadTheirOwnRights)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("users.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("chief chief-pw 1\nworker worker-pw 0\n");
    f.close();
    Simulator sim(dir.path());
    std::mutex lock;
    QStringList trace;
    // The lock guards trace between the simulator's calls of this callback and the check at the
    // end of the test.
    sim.setTrace([&](const QString &line) {
        std::lock_guard<std::mutex> guard(lock);
        trace << line;
    });
    installUserHandlers(sim, {{QStringLiteral("*"), {{1, 1, 0}}}});
    ASSERT_TRUE(sim.start());

    UserClient admin(sim.port());
    ASSERT_EQ(admin.login(QStringLiteral("chief"), QStringLiteral("chief-pw")), 0);
    TransportState &s = admin.state;
    EXPECT_EQ(admin.ask(makeAddUser(s, QStringLiteral("newbie"), QStringLiteral("first-pw"), false)), 0);
    // User names compare without regard to case, so NEWBIE collides with newbie.
    EXPECT_EQ(admin.ask(makeAddUser(s, QStringLiteral("NEWBIE"), QStringLiteral("other-pw"), false)), kExistingUser);
    EXPECT_EQ(admin.ask(makeChangePassword(s, QStringLiteral("newbie"), QStringLiteral("second-pw"))), 0);
    EXPECT_EQ(admin.ask(makeSetUserGrant(s, QStringLiteral("newbie"), 7, false, true)), 0);
    EXPECT_EQ(admin.ask(makeSetUserGrant(s, QStringLiteral("ghost1"), 7, true, false)), kUnknownUser);
    QByteArray answer;
    ASSERT_EQ(admin.ask(makeUserGrantTable(s, QStringLiteral("newbie")), &answer), 0);
    // Only the row just set is listed. Once newbie has a row of its own, the common "*" row no
    // longer appears in its table.
    EXPECT_EQ(rowsOf(answer), (QList<std::array<int32_t, 3>>{{7, 1, 1}}));
    ASSERT_EQ(admin.ask(makeUserTable(s), &answer), 0);
    // Three users are listed here: chief and worker from the file, plus newbie.
    EXPECT_EQ(getI32(reinterpret_cast<const uint8_t *>(answer.constData()) + 12), 3);

    // The new user logs in with the new password only, and may not administer.
    UserClient newbie(sim.port());
    // The first password stops working once it has been changed.
    EXPECT_EQ(newbie.login(QStringLiteral("newbie"), QStringLiteral("first-pw")), -101);
    EXPECT_EQ(newbie.login(QStringLiteral("newbie"), QStringLiteral("second-pw")), 0);
    ASSERT_EQ(newbie.ask(makeUserGrantTable(newbie.state, QStringLiteral("newbie")), &answer), 0);
    EXPECT_EQ(rowsOf(answer).size(), 1);
    // A user who is not an administrator may read their own rights, but not another user's.
    EXPECT_EQ(newbie.ask(makeUserGrantTable(newbie.state, QStringLiteral("chief"))), kPermissionDenied);
    // Each administrative request must be refused. The request code is printed if one is not.
    for (const Control &c : {makeAddUser(newbie.state, QStringLiteral("sneaky1"), QStringLiteral("pw1234"), true),
                             makeChangePassword(newbie.state, QStringLiteral("chief"), QStringLiteral("pw1234")),
                             makeDelUser(newbie.state, QStringLiteral("chief")),
                             makeSetUserGrant(newbie.state, QStringLiteral("newbie"), 1, true, true)})
        EXPECT_EQ(newbie.ask(c), kPermissionDenied) << c.code();
    // findUser looks at the simulator's user book directly, which shows the refused requests
    // changed nothing.
    EXPECT_TRUE(sim.findUser(QStringLiteral("chief")).has_value());
    EXPECT_FALSE(sim.findUser(QStringLiteral("sneaky1")).has_value());

    // An unlisted user keeps the common rows; a removed one is gone.
    ASSERT_EQ(admin.ask(makeUserGrantTable(s, QStringLiteral("worker")), &answer), 0);
    EXPECT_EQ(rowsOf(answer), (QList<std::array<int32_t, 3>>{{1, 1, 0}}));
    // Removal also ignores case, and a second removal of the same user finds no one.
    EXPECT_EQ(admin.ask(makeDelUser(s, QStringLiteral("Newbie"))), 0);
    EXPECT_EQ(admin.ask(makeDelUser(s, QStringLiteral("newbie"))), kUnknownUser);
    EXPECT_FALSE(sim.findUser(QStringLiteral("newbie")).has_value());
    // The simulator is stopped first, so the trace is complete by the time it is searched.
    sim.stop();

    std::lock_guard<std::mutex> guard(lock);
    // No password may appear in any trace line, including other-pw from the refused duplicate.
    for (const QString &line : trace)
        for (const char *pw : {"chief-pw", "first-pw", "second-pw", "other-pw"})
            EXPECT_FALSE(line.contains(QLatin1String(pw))) << qPrintable(line);
}

} // namespace
