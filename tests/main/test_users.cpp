/*
 * Tests how UserReplies handles user administration answers. Grant tables become station access
 * levels and tree visibility. Each table goes to the users page or to the operator's own rights
 * depending on which request it answers. The file also covers the user list, add and delete
 * answers, and session errors. The fixture builds the log, packets, dispatcher and replies in that
 * order, because each takes the one before by reference. It then logs in, marks the session
 * registered and connected, and builds the demo network tree. deliver() feeds a raw answer through
 * the dispatcher and sends posted events, so the Recorder sees window messages at once.
 */
#include "main/users.h"
#include "main/views.h"
#include "model/test_names_fixture.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/recorder.h"

using namespace duve;
using duve::test::DemoNet;

namespace {

class Recorder : public QObject
{
public:
    std::vector<std::array<qintptr, 3>> got;

protected:
    // Every event whose type is at or above WM_USER is treated as a WindowMessageEvent and stored
    // as (message, wParam, lParam); other events go to QObject.
    bool event(QEvent *e) override
    {
        if (e->type() >= QEvent::Type(WM_USER)) {
            auto *m = static_cast<WindowMessageEvent *>(e);
            got.push_back({m->message(), m->wParam(), m->lParam()});
            return true;
        }
        return QObject::event(e);
    }
};

using test::i32s;

class Users : public ::testing::Test
{
protected:
    Users()
    {
        log = std::make_unique<Log>(state, logDir.path());
        packets = std::make_unique<TmiPacketList>(*log, state);
        dispatcher = std::make_unique<ReplyDispatcher>(state, *log, *packets);
        replies = std::make_unique<UserReplies>(*dispatcher, net.model, users, &window);
        // The tree pointer is set before install, so handlers can hide or grey station nodes from
        // the first answer on.
        replies->tree = &tree;
        replies->install();
        state.setLogin(QStringLiteral("Operator"), QStringLiteral("x"));
        state.flRegistered = true;
        state.flConnected = true;
        StartupViews v{net.model};
        v.tree = &tree;
        v.store.profileKey = net.profileKey;
        // The tree must already exist, because grant answers remove or restyle its station nodes.
        buildStartupViews(v);
    }

    // Queues a rights request for the user and returns its number.
    int32_t request(const QString &user)
    {
        const auto sent = RequestUserGrantTable(state, *log, GrantRequestLink{}, user);
        EXPECT_TRUE(sent.has_value());
        // A request that was not sent yields id 0, and the expectation above reports the failure.
        return sent ? sent->id() : 0;
    }
    // The 12-byte header is encoded by NetMessageHeader and the payload is appended. Nothing is
    // added to AwaitList here: the request function or pendingOf has already done that.
    void deliver(uint16_t code, int32_t id, int32_t result, const QByteArray &data = {})
    {
        QByteArray m(12, 0);
        NetMessageHeader h;
        h.code = code;
        h.id = id;
        h.result = result;
        h.encode(reinterpret_cast<uint8_t *>(m.data()));
        m += data;
        {
            std::lock_guard<std::mutex> g(state.csToRead);
            state.ToReadQueue.push_back(FROM_NET::fromBytes(m));
        }
        dispatcher->ReadTimerTimer();
        QCoreApplication::sendPostedEvents();
    }
    // Payload: a 32-bit row count, then one (station, read, write) triple per row. Passing count
    // overrides the announced number of rows.
    void grants(int32_t id, std::initializer_list<std::array<int32_t, 3>> rows, int32_t count = -1)
    {
        QByteArray data = i32s({count < 0 ? int32_t(rows.size()) : count});
        for (const auto &r : rows)
            data += i32s({r[0], r[1], r[2]});
        deliver(USER_GRANT_TABLE, id, 0, data);
    }
    QStringList logLines()
    {
        QStringList out;
        LOG_DATA l;
        while (log->takeListLine(l))
            out << l.text;
        return out;
    }

    DemoNet net;
    NetworkTreeModel tree;
    QAbstractItemModelTester tester{&tree, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QTemporaryDir logDir;
    TransportState state;
    std::unique_ptr<Log> log;
    std::unique_ptr<TmiPacketList> packets;
    std::unique_ptr<ReplyDispatcher> dispatcher;
    QStringList users;
    Recorder window;
    std::unique_ptr<UserReplies> replies;
};

} // namespace

TEST_F(Users, RightsBecomeStationLevels)
{
    // Role 0 drops unreadable stations from the tree. Role 1 keeps them, with the station image
    // plus 5 and grey text.
    for (int role : {0, 1}) {
        SCOPED_TRACE(role);
        state.UserRole = role;
        tree.hiddenStations.clear();
        StartupViews v{net.model};
        v.tree = &tree;
        v.store.profileKey = net.profileKey;
        // hiddenStations is cleared above so the rebuild puts back the nodes that the previous
        // role removed.
        buildStartupViews(v); // puts back what the last round took away
        logLines();
        // Station 3 twice (the first row decides), 200 write only, 7 not readable, 1 missing.
        grants(request("operator"), {{3, 1, 1}, {3, 0, 0}, {200, 0, 1}, {7, 0, 0}});

        // GrantList keeps every row received, the ignored duplicate included.
        EXPECT_EQ(replies->GrantList.size(), 4u);
        EXPECT_EQ(net.station(3)->Access, 11);
        EXPECT_EQ(net.station(200)->Access, 10);
        EXPECT_EQ(net.station(7)->Access, 0);
        EXPECT_EQ(net.station(1)->Access, 0);
        const QStringList lines = logLines();
        EXPECT_TRUE(lines.contains("Пользователь operator ЗС #3 ЗС 3 права: ПРОСМОТР УПРАВЛЕНИЕ"));
        EXPECT_TRUE(lines.contains("Пользователь operator ЗС #1 ЗС 1 права: "));
        // The ignored duplicate row of station 3 still gets a log line of its own.
        EXPECT_TRUE(lines.contains(">> ЗС 3 | чтение 0 | запись 0"));

        const int st3 = tree.nodeOf(net.station(3).get());
        ASSERT_GE(st3, 0);
        EXPECT_EQ(tree.node(st3)->image, net.stations->ImageIndex);
        for (int32_t unreadable : {200, 7, 1}) {
            const int node = tree.nodeOf(net.station(unreadable).get());
            if (role == 0) {
                EXPECT_EQ(node, -1) << unreadable;
                // For an operator the station's equipment goes too; the modem numbered 1 at that
                // station has no node.
                EXPECT_EQ(tree.nodeOf(net.modem->findObject(unreadable, 1).get()), -1) << unreadable;
            } else {
                ASSERT_GE(node, 0) << unreadable;
                EXPECT_EQ(tree.node(node)->image, net.stations->ImageIndex + 5);
                EXPECT_EQ(tree.data(tree.indexOf(node), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::gray));
            }
        }
    }
}

TEST_F(Users, AStationTakenFromAnOperatorStaysAway)
{
    state.UserRole = 0;
    grants(request("operator"), {{1, 1, 1}, {200, 1, 1}, {3, 1, 1}, {7, 0, 0}});
    // Station 7 arrives without rights, so an operator's tree loses it here.
    ASSERT_EQ(tree.nodeOf(net.station(7).get()), -1);
    grants(request("operator"), {{1, 1, 1}, {200, 1, 1}, {3, 1, 1}, {7, 1, 1}});
    EXPECT_EQ(net.station(7)->Access, 11);
    // Access is restored, but the node does not return.
    EXPECT_EQ(tree.nodeOf(net.station(7).get()), -1);
    // Not even a second final phase after a re-registration brings it back.
    StartupViews v{net.model};
    v.tree = &tree;
    v.store.profileKey = net.profileKey;
    buildStartupViews(v);
    EXPECT_EQ(tree.nodeOf(net.station(7).get()), -1);
    EXPECT_EQ(tree.nodeOf(net.conv->findObject(7, 2).get()), -1);
    EXPECT_GE(tree.nodeOf(net.station(3).get()), 0);
}

TEST_F(Users, TablesGoWhereTheirRequestCameFrom)
{
    UsersPage page;
    replies->page = &page;
    QSignalSpy shown(&page, &UsersPage::grantsReceived);

    // The dialog asks for another user, the operator for himself; both wait at once.
    const int32_t dialogId = request("dispatcher");
    // The page keeps a copy of the dialog's awaited request; answers are matched to it by id.
    page.pending = state.AwaitList.back();
    const int32_t ownId = request("operator");

    // The operator's own table is applied to GrantList and Access, and the page sees none of it.
    grants(ownId, {{1, 1, 1}, {200, 1, 1}, {3, 1, 1}, {7, 1, 1}});
    EXPECT_EQ(replies->GrantList.size(), 4u);
    EXPECT_EQ(net.station(7)->Access, 11);
    EXPECT_TRUE(page.waitsFor(USER_GRANT_TABLE)); // still waiting for its own
    EXPECT_EQ(shown.count(), 0);

    grants(dialogId, {{7, 0, 0}});
    EXPECT_EQ(shown.count(), 1);
    ASSERT_EQ(page.grants.size(), 1u);
    EXPECT_EQ(page.grants[0].station, 7);
    EXPECT_FALSE(page.waitsFor(USER_GRANT_TABLE));
    // The dialog's table of another user changes neither the operator's rights nor the tree.
    EXPECT_EQ(replies->GrantList.size(), 4u);
    EXPECT_EQ(net.station(7)->Access, 11);
    EXPECT_GE(tree.nodeOf(net.station(7).get()), 0);

    // The dialog closed before another user's table came: it is dropped, not applied to the operator.
    const int32_t orphan = request("dispatcher");
    // With no page, the table for another user is dropped and logged with "отброшена", and station
    // 1 keeps its rights.
    replies->page = nullptr;
    grants(orphan, {{1, 0, 0}});
    EXPECT_EQ(net.station(1)->Access, 11);
    EXPECT_FALSE(logLines().filter("отброшена").isEmpty());

    // An invalid session re-registers; other errors change nothing.
    deliver(USER_GRANT_TABLE, request("operator"), -103);
    deliver(USER_GRANT_TABLE, request("operator"), -104);
    ASSERT_EQ(window.got.size(), 1u);
    EXPECT_EQ(window.got[0][0], WM_USER_REGISTERTN);
    EXPECT_EQ(net.station(1)->Access, 11);
}

TEST_F(Users, UserListAndAdministrationAnswers)
{
    UsersPage page;
    replies->page = &page;
    QSignalSpy listChanged(&page, &UsersPage::userListChanged);
    // Makes an awaited request carrying the name "petrov" in the 16 bytes at offset 12, pushes it
    // onto AwaitList and returns a copy.
    const auto pendingOf = [this](int32_t code) {
        Control c = newRequest(state, code);
        c.setText(12, 16, "petrov");
        {
            std::lock_guard<std::mutex> g(state.csToWrite);
            state.AwaitList.push_back(c);
        }
        return c;
    };

    // Three names announced, two fit wholly.
    QByteArray names = i32s({3});
    for (const char *n : {"admin", "operator"}) {
        QByteArray f(16, 0);
        f.replace(0, int(strlen(n)), n);
        names += f;
    }
    names += QByteArray(10, 'x');
    Control c14 = pendingOf(USER_TABLE);
    deliver(USER_TABLE, c14.id(), 0, names);
    EXPECT_EQ(users, (QStringList{"admin", "operator"}));
    c14 = pendingOf(USER_TABLE);
    // A count of 0 empties the list; each of the two tables emits userListChanged once.
    deliver(USER_TABLE, c14.id(), 0, i32s({0}));
    EXPECT_TRUE(users.isEmpty());
    EXPECT_EQ(listChanged.count(), 2);

    page.pending = pendingOf(ADD_USER);
    // A successful ADD_USER adds the name from the page's request; DEL_USER below removes it
    // again.
    deliver(ADD_USER, page.pending.id(), 0);
    EXPECT_EQ(users, QStringList{"petrov"});
    EXPECT_FALSE(page.waitsFor(ADD_USER));

    page.pending = pendingOf(DEL_USER);
    deliver(DEL_USER, page.pending.id(), 0);
    EXPECT_TRUE(users.isEmpty());

    // A right set for another request number is not this page's: its request stays.
    Control set = pendingOf(SET_USER_GRANT);
    // Station 3 is written at offset 28 and 1 at offset 32; grantSet later carries (3, true,
    // false).
    set.setI32At(28, 3);
    set.setI32At(32, 1);
    page.pending = set;
    QSignalSpy grantSet(&page, &UsersPage::grantSet);
    Control other = pendingOf(SET_USER_GRANT);
    // The answer's id is that of the other request, so it is not the page's and the page keeps
    // waiting.
    deliver(SET_USER_GRANT, other.id(), 0);
    EXPECT_EQ(grantSet.count(), 0);
    EXPECT_TRUE(page.waitsFor(SET_USER_GRANT));
    {
        std::lock_guard<std::mutex> g(state.csToWrite);
        state.AwaitList.push_back(set);
    }
    deliver(SET_USER_GRANT, set.id(), 0);
    ASSERT_EQ(grantSet.count(), 1);
    EXPECT_EQ(grantSet[0][0].toInt(), 3);
    EXPECT_TRUE(grantSet[0][1].toBool());
    EXPECT_FALSE(grantSet[0][2].toBool());

    // Administration errors reach the main window as a result text.
    window.got.clear();
    // An ADD_USER error posts WM_CNTRLEQ_RECEIVE with wParam -1 and the result -104 as lParam.
    deliver(ADD_USER, pendingOf(ADD_USER).id(), -104);
    ASSERT_EQ(window.got.size(), 1u);
    EXPECT_EQ(window.got[0], (std::array<qintptr, 3>{WM_CNTRLEQ_RECEIVE, -1, -104}));
}
