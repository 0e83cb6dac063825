// The users page's core: the checks of a new user's name and password, the bytes of the user
// administration requests, and their queueing without the password in anything but the request.

#include "main/users.h"
#include "settings/userpage.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// The table fixes the order of the checks: a password that differs from its repeat is refused even
// when the name and password are also too short, then the name's length is checked, then the
// password's. The accepted range is 6 to 15 bytes after conversion to cp1251, so "abcde" (5) is
// short, 15 bytes pass and 16 are refused rather than cut. A character with no cp1251 byte gets
// its own refusal for the name or the password.
TEST(UserChecks, MismatchFirstThenNameThenPassword)
{
    // Each row holds the three strings typed into the dialog and the single refusal expected for
    // them.
    struct Case
    {
        const char *name;
        const char *password;
        const char *repeated;
        UserRefusal expected;
    } cases[] = {
        {"abcde", "12345", "54321", UserRefusal::PasswordsDiffer}, // the mismatch before the lengths
        {"abcde", "123456", "123456", UserRefusal::NameShort},     // 5 characters
        {"abcdef", "12345", "12345", UserRefusal::PasswordShort},
        {"abcdef", "123456", "123456", UserRefusal::None},                            // exactly 6 each
        {"abcdefghijklmno", "123456789012345", "123456789012345", UserRefusal::None}, // 15 bytes
        {"abcdefghijklmnop", "123456", "123456", UserRefusal::NameLong},              // 16 bytes: not cut
        {"abcdef", "1234567890123456", "1234567890123456", UserRefusal::PasswordLong},
        {"оператор", "пароль1", "пароль1", UserRefusal::None}, // Cyrillic: one cp1251 byte each
        {"user\u4e2d\u6587ab", "123456", "123456", UserRefusal::NameNotCp1251},
        {"abcdef", "pass\u4e2dword", "pass\u4e2dword", UserRefusal::PasswordNotCp1251},
    };
    // The rows are written as UTF-8 literals and converted here, and the name and password are
    // streamed after the check so a failing row can be told apart in the output.
    for (const Case &c : cases)
        EXPECT_EQ(checkNewUser(QString::fromUtf8(c.name), QString::fromUtf8(c.password), QString::fromUtf8(c.repeated)),
                  c.expected)
            << c.name << " / " << c.password;
    // checkNewPassword keeps the same order without the name: the mismatch comes first, then the
    // length, with 6 characters the lowest accepted.
    EXPECT_EQ(checkNewPassword(QStringLiteral("123456"), QStringLiteral("123457")), UserRefusal::PasswordsDiffer);
    EXPECT_EQ(checkNewPassword(QStringLiteral("12345"), QStringLiteral("12345")), UserRefusal::PasswordShort);
    EXPECT_EQ(checkNewPassword(QStringLiteral("123456"), QStringLiteral("123456")), UserRefusal::None);
    // The refusal text joins its two sentences with a carriage return, not a newline.
    EXPECT_EQ(userRefusalText(UserRefusal::NameShort),
              QStringLiteral(
                  "Наименование пользователя должно содержать не менее 6 символов.\rПовторите ввод пользователя."));
}

// Text fields in a request are 16 bytes wide, which is why the name sits at 12, the password at 28
// and the next field at 44.
QString field(const Control &c, int at)
{
    return c.text(at, 16);
}

// Returns true only when every byte in [from, to) is zero, so an empty range counts as zeros;
// callers keep the range within Control::kSize.
bool zeros(const Control &c, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (c.bytes[std::size_t(i)] != 0)
            return false;
    return true;
}

// Checks each request's byte layout, where code, id and session come first and the fields start at
// 12. Each make call takes the next id from the same TransportState, so the add gets 1 and the
// password change 2.
TEST(UserRequests, FieldsStandWhereTheServerReadsThem)
{
    TransportState state;
    // The session id set here is copied into each request made afterwards, so 77 is expected in
    // the add.
    state.SessionID = 77;
    const Control add = makeAddUser(state, QStringLiteral("newuser"), QStringLiteral("secret1"), true);
    EXPECT_EQ(add.code(), ADD_USER);
    EXPECT_EQ(add.id(), 1);
    EXPECT_EQ(add.sessionId(), 77);
    EXPECT_EQ(field(add, 12), QStringLiteral("newuser"));
    EXPECT_EQ(field(add, 28), QStringLiteral("secret1"));
    // The admin flag is written as an int32, true giving 1, and nothing is written after byte 48.
    EXPECT_EQ(add.i32At(44), 1);
    EXPECT_TRUE(zeros(add, 48, Control::kSize));

    const Control pw = makeChangePassword(state, QStringLiteral("operator"), QStringLiteral("newpass"));
    EXPECT_EQ(pw.code(), CHANGE_PASSWORD);
    EXPECT_EQ(pw.id(), 2);
    EXPECT_EQ(field(pw, 12), QStringLiteral("operator"));
    // A password change leaves the 16 bytes at 28 empty and writes the new password at 44, so
    // withoutPassword must clear a different range for each request code.
    EXPECT_TRUE(zeros(pw, 28, 44)); // the new password is at 44, not at 28
    EXPECT_EQ(field(pw, 44), QStringLiteral("newpass"));

    // Write without read: read goes as 1 all the same.
    const Control grant = makeSetUserGrant(state, QStringLiteral("operator"), 200, false, true);
    EXPECT_EQ(grant.code(), SET_USER_GRANT);
    // The grant request carries the station number at 28, the read right at 32 and the write right
    // at 36.
    EXPECT_EQ(grant.i32At(28), 200);
    EXPECT_EQ(grant.i32At(32), 1);
    EXPECT_EQ(grant.i32At(36), 1);
    // Read without write keeps write at 0, so only the write flag forces read on.
    const Control readOnly = makeSetUserGrant(state, QStringLiteral("operator"), 3, true, false);
    EXPECT_EQ(readOnly.i32At(32), 1);
    EXPECT_EQ(readOnly.i32At(36), 0);

    // Names are copied as given, upper case included, into the field at 12.
    EXPECT_EQ(field(makeDelUser(state, QStringLiteral("dispatcher")), 12), QStringLiteral("dispatcher"));
    EXPECT_EQ(field(makeUserGrantTable(state, QStringLiteral("Dispatcher")), 12), QStringLiteral("Dispatcher"));
    const Control table = makeUserTable(state);
    EXPECT_EQ(table.code(), USER_TABLE);
    // The user table request carries no fields, so everything after the header stays zero.
    EXPECT_TRUE(zeros(table, 12, Control::kSize));

    // withoutPassword clears only the password's own field: 28 to 44 for an add, 44 to 60 for a
    // password change. The name and admin flag stay, and a grant, which has no password, comes
    // back byte for byte.
    EXPECT_TRUE(zeros(withoutPassword(add), 28, 44));
    EXPECT_EQ(field(withoutPassword(add), 12), QStringLiteral("newuser"));
    EXPECT_EQ(withoutPassword(add).i32At(44), 1);
    EXPECT_TRUE(zeros(withoutPassword(pw), 44, 60));
    EXPECT_EQ(withoutPassword(grant).bytes, grant.bytes);
}

// Records what the queueing calls and in which order, so the tests can check that the waiting text
// comes before the reconnect.
class UserQueue : public ::testing::Test
{
protected:
    // Builds an AwaitLink whose connection state is fixed. Its reconnect records itself, sets
    // session 99 so a new session can be seen in the queued request, and reports the given result.
    // showWaiting records itself along with the request and the text it was shown.
    AwaitLink link(bool connected, bool reconnects)
    {
        AwaitLink l;
        l.queue.connected = [connected] { return connected; };
        l.queue.reconnect = [this, reconnects] {
            order << QStringLiteral("reconnect");
            state.SessionID = 99;
            return reconnects;
        };
        l.clientThread = [] { return true; };
        l.showWaiting = [this](const Control &c, const QString &text) {
            order << QStringLiteral("wait");
            shown = c;
            shownText = text;
        };
        return l;
    }
    // Drains the log's list lines, so each call returns only the lines written since the previous
    // one.
    QStringList logLines()
    {
        QStringList out;
        LOG_DATA d;
        while (log.takeListLine(d))
            out << d.text;
        return out;
    }

    // Members are built in declaration order, so dir and state must stay above log, which takes
    // both in its constructor.
    QTemporaryDir dir;
    TransportState state;
    Log log{state, dir.path()};
    QStringList order;
    Control shown;
    QString shownText;
};

// The write queue and the await list must hold the full request so that it can be sent and later
// resent. The pending copy, the waiting display and the log line must carry the request without
// its password.
TEST_F(UserQueue, TheQueuedRequestKeepsThePasswordAndNothingElseDoes)
{
    state.SessionID = 5;
    Control pending;
    const Control add = makeAddUser(state, QStringLiteral("newuser"), QStringLiteral("secret1"), false);
    // With a connected link the request is queued at once and no reconnect is recorded.
    EXPECT_EQ(queueUserRequest(state, log, link(true, true), add, pending), AwaitResult::Queued);
    ASSERT_EQ(state.ToWriteQueue.size(), 1u);
    ASSERT_EQ(state.AwaitList.size(), 1u);
    EXPECT_EQ(state.ToWriteQueue.front().bytes, add.bytes);
    EXPECT_EQ(state.AwaitList.front().bytes, add.bytes); // a repeat resends the awaited copy
    EXPECT_EQ(pending.bytes, withoutPassword(add).bytes);
    EXPECT_EQ(shown.bytes, withoutPassword(add).bytes);
    EXPECT_EQ(shownText, QStringLiteral("Запрос создания нового пользователя"));
    // The add was made with admin false, so the log line shows admin[0] next to the name and the
    // request id.
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("Запрос создания нового пользователя[newuser] admin[0] [ID:1]")});

    const Control pw = makeChangePassword(state, QStringLiteral("newuser"), QStringLiteral("other22"));
    // A second request is appended behind the first, and pending is overwritten with the new
    // request's passwordless copy.
    EXPECT_EQ(queueUserRequest(state, log, link(true, true), pw, pending), AwaitResult::Queued);
    EXPECT_EQ(state.ToWriteQueue.back().bytes, pw.bytes);
    EXPECT_TRUE(zeros(pending, 44, 60));
    EXPECT_TRUE(zeros(shown, 44, 60));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QStringLiteral("Запрос изменения пароля пользователя [newuser] [ID:2]"));
    // The new password appears nowhere in the log line, which names only the user and the id.
    EXPECT_FALSE(lines[0].contains(QStringLiteral("other22")));
}

// With the link down, each request first shows its waiting text, then tries to reconnect. A failed
// reconnect returns NotReconnected and queues nothing.
TEST_F(UserQueue, ListRightsAndDeletionShowTheirWaitBeforeTheReconnect)
{
    struct Case
    {
        Control request;
        QString line;
        QString wait;
    };
    state.SessionID = 5;
    const Control table = makeUserTable(state);
    const Control rights = makeUserGrantTable(state, QStringLiteral("operator"));
    const Control del = makeDelUser(state, QStringLiteral("operator"));
    // The three make calls above take ids 1 to 3 in that order; only the table and deletion lines
    // show their id, and only the deletion puts it first.
    const Case cases[] = {
        {table, QStringLiteral("Запрос списка пользователей [ID:1]"), QStringLiteral("Запрос списка пользователей")},
        {rights, QStringLiteral("Запрос прав пользователя operator"),
         QStringLiteral("Запрос прав пользователя operator")},
        {del, QStringLiteral("[ID:3] Запрос удаления пользователя'operator'."),
         QStringLiteral("[ID:3] Запрос удаления пользователя'operator'.")},
    };
    for (const Case &c : cases) {
        // order is cleared for each case so that the recorded order belongs to that request alone.
        order.clear();
        Control pending;
        EXPECT_EQ(queueUserRequest(state, log, link(false, false), c.request, pending), AwaitResult::NotReconnected);
        EXPECT_EQ(order, (QStringList{QStringLiteral("wait"), QStringLiteral("reconnect")}));
        EXPECT_EQ(shownText, c.wait);
        EXPECT_EQ(logLines(), QStringList{c.line});
        // These requests carry no password, so the pending copy equals the request itself.
        EXPECT_EQ(pending.bytes, c.request.bytes);
    }
    // None of the three refused cases left anything in the write queue or the await list.
    EXPECT_TRUE(state.ToWriteQueue.empty());
    EXPECT_TRUE(state.AwaitList.empty());

    // A reconnect gives the request the new session.
    Control pending;
    order.clear();
    // After a successful reconnect the stub's session 99 replaces the 5 the request was made with,
    // both in the queued copy and in pending.
    EXPECT_EQ(queueUserRequest(state, log, link(false, true), rights, pending), AwaitResult::Queued);
    ASSERT_EQ(state.ToWriteQueue.size(), 1u);
    EXPECT_EQ(state.ToWriteQueue.front().sessionId(), 99);
    EXPECT_EQ(pending.sessionId(), 99);
}

} // namespace
