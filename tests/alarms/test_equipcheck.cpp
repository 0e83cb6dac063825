/*
 * Drives EquipCheck's poll timer and indicator timer by hand against a small network model and a
 * manual clock, so alarm ages move only when the test advances seconds. A poll tick may put one
 * TMI_OBJECT state request on the write queue, or every 101st tick an alarm table request. It also
 * ages alarms and puts removal messages on the read queue, which ReplyDispatcher::ReadTimerTimer
 * then hands to the DelAlarm handler. The fixture builds state, log, packet list, dispatcher and
 * replies in member order. The last test sends the poll requests through a real client thread to
 * the simulator.
 */
#include "alarms/equipcheck.h"

#include "main/dispatch.h"
#include "main/replies.h"
#include "main/settings.h"
#include "platform/clock.h"
#include "sim/sim_poll.h"
#include "sim/simulator.h"
#include "transport/log.h"
#include "transport/queue.h"
#include "transport/state.h"
#include "transport/tcpthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace duve;

namespace {

using Target = std::tuple<int, int, int>; // station, type, number

// Waits for pred by running the Qt event loop in 10 ms slices with 5 ms sleeps. It returns false
// once QElapsedTimer shows more than timeoutMs, so the waits against the simulator use real time,
// not the manual clock.
template <class Pred> bool pollUntil(Pred pred, int timeoutMs = 10000)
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

// A small network: stations 1 and 2; types in list order 0, 5 (two objects), 700, 6 (no parameter
// descriptions), 7 (one object).
struct PollModel
{
    NetworkModel model;
    std::map<int, EquipObjectPtr> stations;

    // The station objects have Access 1 so the operator may watch them. They are kept by number so
    // that objects of later types can point at their station through sttnPT.
    PollModel()
    {
        ObjectType st;
        st.TypeNum = 0;
        ObjectTypePtr stationType = model.addType(st);
        for (int n : {1, 2}) {
            EquipObject o;
            o.Number = n;
            o.Station = n;
            o.Access = 1;
            o.Name = QStringLiteral("ЗС %1").arg(n);
            stations[n] = model.addObject(*stationType, std::move(o));
        }
        addType(5, true, {{1, 1}, {2, 1}});
        addType(kUnpolledType, true, {{1, 1}});
        addType(6, false, {{1, 1}});
        addType(7, true, {{1, 1}});
    }

    ObjectTypePtr addType(int number, bool described, std::vector<std::pair<int, int>> objects)
    {
        ObjectType t;
        t.TypeNum = number;
        t.Name = QStringLiteral("Тип %1").arg(number);
        // Kadrs and Objects are made present but empty. Params is set only for described types,
        // and the polls below never ask for the undescribed type 6.
        t.Kadrs.emplace();
        if (described)
            t.Params.emplace(ParameterList{std::make_shared<TParameter>()});
        ObjectTypePtr type = model.addType(t);
        type->Objects.emplace();
        // Each pair is (station, number). The station has to be 1 or 2, because stations[] adds an
        // empty pointer for any other number.
        for (auto [station, number2] : objects) {
            EquipObject o;
            o.Station = station;
            o.Number = number2;
            o.TypeEQ = number;
            o.sttnPT = stations[station];
            o.myType = type;
            model.addObject(*type, std::move(o));
        }
        return type;
    }
};

class EquipCheckTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so state, dir and net.model exist before log,
    // packets, dispatcher and check receive them. Reordering the members would hand out objects
    // that are not built yet.
    EquipCheckTest()
        : log(state, dir.path()), packets(log, state), dispatcher(state, log, packets), replies(dispatcher, nullptr),
          check(state, log, net.model, alarms)
    {
        state.flRegistered = true;
        state.flConnected = true;
        state.flLoaded = true;
        state.flAlarmTable = true;
        // With these settings an active alarm expires after 700 s, twice TmiTimeout, and an ended
        // alarm after 10 s. The alarm tests count their seconds from these two values.
        ini.TmiTimeout = 350;
        ini.AlarmTimeout = 10;
        check.IniData = &ini;
        check.attachTimers(&pollTmr, &statusTmr);
        // Installing the replies lets the dispatcher route read-queue messages to handlers such as
        // replies.DelAlarm.
        replies.install();
    }

    // Takes the queued requests: the targets of the state requests, and every code in order.
    std::vector<Target> takeStateRequests(std::vector<int> *codes = nullptr)
    {
        std::vector<Target> out;
        std::lock_guard<std::mutex> lock(state.csToWrite);
        // A state request carries station, type and number in the words at 12, 16 and 20. Clearing
        // the queue makes each call see only what came in since the last one.
        for (const Control &c : state.ToWriteQueue) {
            if (codes)
                codes->push_back(c.code());
            if (c.code() == TMI_OBJECT)
                out.emplace_back(c.i32At(12), c.i32At(16), c.i32At(20));
        }
        state.ToWriteQueue.clear();
        return out;
    }
    std::vector<QByteArray> readQueue()
    {
        std::vector<QByteArray> out;
        std::lock_guard<std::mutex> lock(state.csToRead);
        for (const FROM_NET &m : state.ToReadQueue)
            out.push_back(m.toByteArray());
        return out;
    }
    // An endTime of 0 marks the alarm as still active, and a nonzero endTime ends it. The tests
    // keep the returned reference to read Age and removalQueued later.
    ALARM_DATA &addAlarm(AlarmKey key, int32_t endTime = 0)
    {
        ALARM_DATA a;
        a.Alarm.numzs = key.station;
        a.Alarm.typeeq = key.type;
        a.Alarm.numeq = key.number;
        a.Alarm.type = key.event;
        a.e_utime = endTime;
        return alarms.add(a);
    }
    // The same handler serves both timers and tells them apart by the timer passed in.
    void pollTick() { check.EquipCheckTmrTimer(&pollTmr); }

    ScopedManualClock clock;
    QTemporaryDir dir;
    TransportState state;
    Log log;
    TmiPacketList packets;
    ReplyDispatcher dispatcher;
    SessionReplies replies;
    PollModel net;
    AlarmDataList alarms;
    TIniData ini;
    QTimer pollTmr;
    QTimer statusTmr;
    EquipCheck check;
};

TEST_F(EquipCheckTest, PollsOneObjectPerTickInTurnAndNeverType700)
{
    // One entry per tick: the object asked for, or none (the tick after a type's last object).
    const std::vector<std::optional<Target>> expected = {
        Target{1, 5, 1}, Target{2, 5, 1}, std::nullopt, Target{1, 7, 1}, std::nullopt, Target{1, 5, 1}, Target{2, 5, 1},
    };
    for (std::size_t tick = 0; tick < expected.size(); ++tick) {
        pollTick();
        const std::vector<Target> sent = takeStateRequests();
        if (expected[tick]) {
            ASSERT_EQ(sent.size(), 1u) << "tick " << tick;
            EXPECT_EQ(sent[0], *expected[tick]) << "tick " << tick;
        } else {
            EXPECT_TRUE(sent.empty()) << "tick " << tick;
        }
    }
    EXPECT_EQ(check.interval(), kPollIntervalStartMs);
}

TEST_F(EquipCheckTest, HundredAndFirstTickAsksForTheAlarmTableInsteadOfPolling)
{
    // The hook stands in for the window's refresh and sends the table request itself, so the code
    // shows up in the write queue.
    int refreshes = 0;
    check.hooks.refreshAlarmTable = [&] {
        ++refreshes;
        replies.GetAlarmTable();
    };
    std::vector<int> codes;
    for (int i = 0; i < 100; ++i)
        pollTick();
    takeStateRequests(&codes);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), kAlarmTableCode), 0);
    EXPECT_EQ(refreshes, 0);

    // The 101st tick sends only the table request, no state request, and resets AlarmRefreshCount
    // to 0.
    codes.clear();
    pollTick();
    EXPECT_TRUE(takeStateRequests(&codes).empty());
    EXPECT_EQ(codes, std::vector<int>{kAlarmTableCode});
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(check.AlarmRefreshCount, 0);

    // The count starts again and the poll goes on where it stood.
    pollTick();
    EXPECT_EQ(takeStateRequests(), std::vector<Target>{Target(1, 5, 1)});
}

TEST_F(EquipCheckTest, AlarmsOnAStationOrAnUnansweringObjectStopItsPollingButTheCursorMovesOn)
{
    // The station alarm stops every object of station 2; event 99 stops object 1/7/1.
    addAlarm({2, 0, 2, 0});
    addAlarm({1, 7, 1, 99});
    // An alarm with another event on the same object does not.
    addAlarm({1, 5, 1, 3});
    // Over six ticks, 2/5/1 is skipped because of the station 2 alarm and 1/7/1 because of event
    // 99. Each skipped object still uses its tick, so only the first and sixth ticks send, both
    // for 1/5/1.
    std::vector<Target> sent;
    for (int i = 0; i < 6; ++i) {
        pollTick();
        for (const Target &t : takeStateRequests())
            sent.push_back(t);
    }
    EXPECT_EQ(sent, (std::vector<Target>{{1, 5, 1}, {1, 5, 1}}));

    // A station the operator may not watch is not polled either.
    alarms.clear();
    // With station 1 closed to the operator and the alarms gone, one round of five ticks asks only
    // for 2/5/1.
    net.stations[1]->Access = 0;
    sent.clear();
    for (int i = 0; i < 5; ++i) { // one round
        pollTick();
        for (const Target &t : takeStateRequests())
            sent.push_back(t);
    }
    EXPECT_EQ(sent, std::vector<Target>{Target(2, 5, 1)});
}

TEST_F(EquipCheckTest, IntervalGrowsWhenTheCursorWrapsPastATypeWithoutObjectsUpToOneMinute)
{
    // The only type cannot be polled (no parameter descriptions, no objects): after ten steps the
    // tick takes it anyway, finds no object and wraps.
    NetworkModel model;
    ObjectType t;
    t.TypeNum = 9;
    t.Kadrs.emplace();
    model.addType(t)->Objects.emplace();
    EquipCheck lone(state, log, model, alarms);
    QTimer timer;
    lone.attachTimers(&timer, nullptr);
    std::vector<int> intervals;
    for (int i = 0; i < 7; ++i) {
        lone.EquipCheckTmrTimer(&timer);
        intervals.push_back(timer.interval());
    }
    EXPECT_EQ(intervals, (std::vector<int>{20000, 30000, 40000, 50000, 60000, 60000, 60000}));
    EXPECT_TRUE(takeStateRequests().empty());
}

TEST_F(EquipCheckTest, ExpiredAlarmIsQueuedForRemovalOnceAndReachesTheHandlerOnce)
{
    std::vector<AlarmKey> removed;
    // The handler checks that word 0 of the record is nonzero, which marks a removal by ageing. It
    // reads the key from the words at 8 to 20 and removes the alarm, as a real handler would.
    replies.DelAlarm = [&](const uint8_t *record, int32_t size) {
        ASSERT_GE(size, 24);
        EXPECT_NE(getI32(record), 0) << "marked as a removal by ageing";
        const AlarmKey key{getI32(record + 8), getI32(record + 12), getI32(record + 16), getI32(record + 20)};
        removed.push_back(key);
        alarms.remove(key);
    };
    // The main window's dispatcher sleeps while nothing is queued: each removal queued wakes it.
    struct Wakes
    {
        TransportState &state;
        int count = 0;
        explicit Wakes(TransportState &s) : state(s)
        {
            // The wake callback is registered under this object's address and removed in the
            // destructor, so state is never left holding a callback into a destroyed object.
            setAnswerWake(state, this, [this] { ++count; });
        }
        ~Wakes() { clearAnswerWake(state, this); }
    } wakes(state);
    const AlarmKey ended{1, 5, 1, 4};
    const AlarmKey active{2, 5, 1, 3};
    addAlarm(ended, 1700000000);
    addAlarm(active);

    // An alarm with an end time goes after the alarm time-out (10 s).
    clock.clock().advanceSeconds(9);
    pollTick();
    EXPECT_TRUE(readQueue().empty());
    EXPECT_EQ(wakes.count, 0);
    clock.clock().advanceSeconds(1);
    pollTick();
    const std::vector<QByteArray> queued = readQueue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(wakes.count, 1);
    EXPECT_EQ(queued[0], ageingRemovalMessage(ended));
    EXPECT_EQ(queued[0].size(), kReceivedBufferSize);
    dispatcher.ReadTimerTimer();
    EXPECT_EQ(removed, std::vector<AlarmKey>{ended});

    // The active one after twice the telemetry time-out (700 s).
    clock.clock().advanceSeconds(689);
    pollTick();
    EXPECT_TRUE(readQueue().empty());
    clock.clock().advanceSeconds(1);
    pollTick();
    // Until the handler has taken it, the next ticks queue it no more.
    pollTick();
    pollTick();
    // The alarm's removalQueued flag keeps the two extra ticks from queueing it again.
    ASSERT_EQ(readQueue().size(), 1u);
    for (int i = 0; i < 3; ++i)
        dispatcher.ReadTimerTimer();
    EXPECT_EQ(removed, (std::vector<AlarmKey>{ended, active}));
    EXPECT_TRUE(alarms.empty());
    EXPECT_EQ(wakes.count, 2);
}

TEST_F(EquipCheckTest, AlarmAgeIsTimeSinceItEnteredNotTicks)
{
    // A handler that does not remove the alarm: it stays listed and keeps ageing.
    int removals = 0;
    // This handler leaves the alarm in the list, so the alarm keeps its removalQueued mark and is
    // never queued a second time.
    replies.DelAlarm = [&](const uint8_t *, int32_t) { ++removals; };
    ALARM_DATA &alarm = addAlarm({1, 5, 1, 3});

    // Many ticks in little time (the acknowledge button runs extra ticks) expire nothing.
    for (int i = 0; i < 150; ++i)
        pollTick();
    // Age counts ticks, 150 here, while expiry goes by clock time since the alarm was added, so
    // the ticks alone queue nothing.
    EXPECT_EQ(alarm.Age, 150);
    EXPECT_TRUE(readQueue().empty());

    // Time alone does: one tick after 700 s.
    clock.clock().advanceSeconds(700);
    pollTick();
    for (int i = 0; i < 5; ++i) {
        pollTick();
        dispatcher.ReadTimerTimer();
    }
    EXPECT_EQ(removals, 1);
    EXPECT_TRUE(alarm.removalQueued);
}

TEST_F(EquipCheckTest, ConnectionDownStartsAReconnectAndEndsTheTickWithoutWaiting)
{
    bool up = false;
    int reconnects = 0;
    check.hooks.connectionUp = [&] { return up; };
    check.hooks.startReconnect = [&] { ++reconnects; };
    ALARM_DATA &alarm = addAlarm({1, 5, 1, 3});

    // While the hook reports the link as down, each tick only starts a reconnect. It sends nothing
    // and does not age the alarm.
    pollTick();
    pollTick();
    EXPECT_EQ(reconnects, 2);
    EXPECT_TRUE(takeStateRequests().empty());
    EXPECT_EQ(alarm.Age, 0) << "no ageing without a connection";

    up = true;
    pollTick();
    EXPECT_EQ(reconnects, 2);
    EXPECT_EQ(takeStateRequests().size(), 1u);
    EXPECT_EQ(alarm.Age, 1);
}

TEST_F(EquipCheckTest, IndicatorTickBlinksLogTelemetryAndServerPanels)
{
    // Every panel starts grey (0x808080), and the setter records each colour the checker sets.
    std::map<StatusPanel, uint32_t> colours{{StatusPanel::StatusPnl, 0x808080}};
    check.hooks.panelColor = [&](StatusPanel p) { return colours.count(p) ? colours[p] : 0x808080u; };
    check.hooks.setPanelColor = [&](StatusPanel p, uint32_t c) { colours[p] = c; };
    log.LogData.on = 1;
    state.TmiCheckTime = 350;
    state.ServerCheckTime = 60;

    // An open log, a nonzero TmiCheckTime and a nonzero ServerCheckTime make the first tick colour
    // the panels yellow, yellow and red and set StatusBlink to 3.
    check.EquipCheckTmrTimer(&statusTmr);
    EXPECT_EQ(colours[StatusPanel::LogPnl], kIndicatorYellow);
    EXPECT_EQ(colours[StatusPanel::StatusTmiPnl], kIndicatorYellow);
    EXPECT_EQ(colours[StatusPanel::StatusServerPnl], kIndicatorRed);
    EXPECT_EQ(state.StatusBlink.load(), 3);

    // The next tick puts the same panels back to grey, so a condition that holds shows as
    // blinking.
    check.EquipCheckTmrTimer(&statusTmr);
    EXPECT_EQ(colours[StatusPanel::LogPnl], 0x808080u);
    EXPECT_EQ(colours[StatusPanel::StatusTmiPnl], 0x808080u);
    EXPECT_EQ(colours[StatusPanel::StatusServerPnl], 0x808080u);

    // Telemetry and keepalive answers zero the counters: steady normal colours, telemetry bit cleared.
    int hidden = 0;
    check.hooks.hideLogImg = [&] { ++hidden; };
    log.LogData.on = 0;
    state.TmiCheckTime = 0;
    state.ServerCheckTime = 0;
    // With the log closed and both counters zero, the log image is hidden once. StatusBlink drops
    // from 3 to 1, which clears the telemetry bit and leaves the server bit.
    check.EquipCheckTmrTimer(&statusTmr);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(colours[StatusPanel::LogPnl], 0x808080u);
    EXPECT_EQ(colours[StatusPanel::StatusServerPnl], 0x808080u);
    EXPECT_EQ(state.StatusBlink.load(), 1) << "the server bit is the keepalive answer's to clear";
}

TEST_F(EquipCheckTest, ClosingStopsBothTimersAndSendsNothing)
{
    pollTmr.start(60000);
    statusTmr.start(60000);
    // One poll tick with flClosing set stops both attached timers before anything is sent.
    state.flClosing = true;
    pollTick();
    EXPECT_FALSE(pollTmr.isActive());
    EXPECT_FALSE(statusTmr.isActive());
    EXPECT_TRUE(takeStateRequests().empty());
}

// The poll against the simulator: the requests go out through the client thread and each is
// answered with the object's state frame.
TEST(EquipCheckSim, StateRequestsReachTheServerInTurnAndFramesComeBack)
{
    ScopedManualClock clock;
    QTemporaryDir dir;
    QFile users(dir.filePath("users.txt"));
    ASSERT_TRUE(users.open(QIODevice::WriteOnly));
    // The simulator reads this user file, and the client logs in below with the same name and
    // password.
    users.write("ivanov  test-pass  1\n");
    users.close();
    sim::Simulator server(dir.path());
    QString error;
    // Port 0 lets the system pick a free port, which server.port() then reports to the client.
    ASSERT_TRUE(server.start(0, &error)) << qPrintable(error);
    sim::installPollHandlers(server, sim::PollData{});

    TransportState state;
    state.flLoaded = true; // telemetry is taken in only once the start-up is done
    Log log(state, dir.path());
    ClientSocket socket;
    QObject window;
    state.setLogin("ivanov", "test-pass");
    ASSERT_TRUE(socket.open("127.0.0.1", server.port(), 3000, &error)) << qPrintable(error);
    std::unique_ptr<TClientTCPThread> thread = clientSocketConnect(state, log, socket, &window);
    ASSERT_TRUE(thread);
    const auto readCount = [&] {
        std::lock_guard<std::mutex> lock(state.csToRead);
        return state.ToReadQueue.size();
    };
    // The first message read back is the login reply. Its word at offset 12 is kept as the session
    // id, which the requests below have to carry.
    ASSERT_TRUE(pollUntil([&] { return readCount() == 1; }));
    {
        std::lock_guard<std::mutex> lock(state.csToRead);
        state.SessionID = getI32(state.ToReadQueue.front().buffer.get() + 12);
        state.ToReadQueue.clear();
    }
    state.flRegistered = true;

    PollModel net;
    AlarmDataList alarms;
    EquipCheck check(state, log, net.model, alarms);
    QTimer pollTmr;
    check.attachTimers(&pollTmr, nullptr);
    // Five ticks make one round of the model, so the server should receive exactly the three state
    // requests, in poll order.
    for (int i = 0; i < 5; ++i)
        check.EquipCheckTmrTimer(&pollTmr);

    std::vector<Target> asked;
    std::vector<int32_t> askedIds;
    ASSERT_TRUE(pollUntil([&] {
        asked.clear();
        askedIds.clear();
        for (const sim::ReceivedRequest &r : server.requests())
            if (r.code == TMI_OBJECT) {
                const auto *p = reinterpret_cast<const uint8_t *>(r.record.constData());
                asked.emplace_back(getI32(p + 12), getI32(p + 16), getI32(p + 20));
                askedIds.push_back(r.id);
                EXPECT_EQ(r.session, state.SessionID.load());
            }
        return asked.size() >= 3 && readCount() >= 3;
    }));
    EXPECT_EQ(asked, (std::vector<Target>{{1, 5, 1}, {2, 5, 1}, {1, 7, 1}}));

    // Each state frame (code 100, frame 0) answers its request by number, so the dispatcher matches it.
    std::vector<Target> framed;
    std::vector<int32_t> framedIds;
    {
        std::lock_guard<std::mutex> lock(state.csToRead);
        // A frame carries TMI_OBJECT at offset 0, the request id at 4, frame number 0 at 8 and the
        // target at 12 to 20, so both the order and the ids can be matched against the requests.
        for (const FROM_NET &m : state.ToReadQueue) {
            ASSERT_GE(m.size, 40);
            const uint8_t *p = m.buffer.get();
            EXPECT_EQ(getI32(p), TMI_OBJECT);
            EXPECT_EQ(getI32(p + 8), 0);
            framedIds.push_back(getI32(p + 4));
            framed.emplace_back(getI32(p + 12), getI32(p + 16), getI32(p + 20));
        }
    }
    EXPECT_EQ(framed, asked);
    EXPECT_EQ(framedIds, askedIds);

    // The client thread is stopped first, then its socket is closed, and the server is stopped
    // last.
    thread.reset();
    socket.close();
    server.stop();
}

} // namespace
