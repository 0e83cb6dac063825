/*
 * Tests for ReplyDispatcher, whose ReadTimerTimer tick takes replies from the read queue in
 * TransportState, matches each against the requests in AwaitList by code and number, and then
 * hands it to a route handler or to the alarm-table or telemetry hook, or drops it. Each test
 * fills the queue with push and the pending list with pending, runs one or more ticks, then checks
 * what reached the handlers, what is left in both lists, the rows of TmiPacketList and the list
 * lines of Log. ScopedManualClock holds time still, so only a handler's advanceMs spends a tick's
 * time budget. MessageBoxSeam's handler plays the part of a modal box's event loop by running
 * nested ticks.
 */
#include "main/dispatch.h"

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <stdexcept>

using namespace duve;

namespace {

// Builds a reply of `size` bytes with the 12-byte header encoded at its start and zeros after it;
// a size below 12 keeps only the first `size` header bytes, so a short message carries a cut
// header. The buffer holds at least one byte even for size 0 or less, while FROM_NET records the
// requested size, e.g. makeMessage(1, 0, 0, 3) gives a 3-byte message in a 3-byte buffer.
FROM_NET makeMessage(int code, int id, int result = 0, int size = 24, int frame = 0)
{
    auto buffer = std::make_unique<uint8_t[]>(std::size_t(std::max(size, 1)));
    std::memset(buffer.get(), 0, std::size_t(std::max(size, 1)));
    uint8_t head[12];
    NetMessageHeader h;
    h.code = uint16_t(code);
    h.frame = uint16_t(frame);
    h.id = id;
    h.result = result;
    h.encode(head);
    // Copying at most `size` bytes keeps the buffer exactly as long as the message, so any read
    // beyond a short message's declared end falls outside the allocation.
    std::memcpy(buffer.get(), head, std::size_t(std::min(size, 12)));
    return FROM_NET(size, std::move(buffer));
}

// Wires one dispatcher to its own state, log and packet list, with the log kept under a temporary
// directory created for each test.
class DispatchTest : public ::testing::Test
{
protected:
    // This list relies on the declaration order of the members below: dir and state exist before
    // log, log before packets, and all of them before dispatcher, because each constructor takes
    // the ones built before it.
    DispatchTest() : log(state, dir.path()), packets(log, state), dispatcher(state, log, packets)
    {
        packets.viewExists = true;
        // The telemetry test clears this flag to show that telemetry is held back until it is set.
        state.flLoaded = true;
        // One step per tick: the rules of a single step. The budget has its own tests.
        dispatcher.readBudgetMs = 0;
    }

    void push(FROM_NET message)
    {
        std::lock_guard<std::mutex> lock(state.csToRead);
        state.ToReadQueue.push_back(std::move(message));
    }
    void pending(int code, int id, int station = 0)
    {
        // The station goes into the 32-bit field at offset 12, which lets a test tell apart two
        // entries that share a code and number.
        Control c = Control::make(code, id, 0);
        c.setI32At(12, station);
        std::lock_guard<std::mutex> lock(state.csToWrite);
        state.AwaitList.push_back(c);
    }
    std::size_t readQueueSize()
    {
        std::lock_guard<std::mutex> lock(state.csToRead);
        return state.ToReadQueue.size();
    }
    std::vector<std::pair<int, int>> awaiting()
    {
        std::lock_guard<std::mutex> lock(state.csToWrite);
        std::vector<std::pair<int, int>> out;
        for (const Control &c : state.AwaitList)
            out.emplace_back(c.code(), c.id());
        return out;
    }
    // The received-packet line of the tick (the oldest of its two rows, or the only one).
    QStringList packetTexts()
    {
        // Rows come newest first, and prepending each one reverses them, so index 0 here is the
        // first message taken.
        QStringList out;
        for (const TmiRow &row : packets.rows())
            out.prepend(row.text);
        return out;
    }
    QStringList listLines()
    {
        QStringList out;
        // Drains every list line written so far; tests call it once before a tick to discard older
        // lines, so that the next call returns only that tick's lines.
        LOG_DATA d;
        while (log.takeListLine(d))
            out << d.text;
        return out;
    }
    // Records which codes reached a handler.
    void recordRoute(int code, std::vector<int> &seen, int minSize = 12)
    {
        // The third field is the one the throwing-handler test calls guarded, and "T" is the
        // route's name. The lambda keeps a reference to `seen`, so the route must be replaced or
        // cleared before `seen` goes out of scope.
        dispatcher.setRoute(code, {[&seen](Reply &r) { seen.push_back(r.head.code); }, minSize, true, "T"});
    }

    // Declaration order is construction order, which the constructor's initializer list depends
    // on.
    QTemporaryDir dir;
    TransportState state;
    Log log;
    TmiPacketList packets;
    ReplyDispatcher dispatcher;
};

TEST_F(DispatchTest, UnrequestedRepliesAreDroppedExceptServerMessages)
{
    struct Case
    {
        int code;
        bool dispatched;
    };
    // With no pending request, codes 1, 17, 18 and 19 still reach their routes, while 2, 4, 25 and
    // 73 are dropped; 100, 103 and 150 reach the telemetry or alarm-table hook.
    const Case cases[] = {{25, false}, {19, true}, {73, false}, {4, false},  {2, false}, {1, true},
                          {17, true},  {18, true}, {103, true}, {100, true}, {150, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<int> seen;
        bool alarmTable = false;
        int tmi = 0;
        // Codes from 100 up get no route, so they can only reach the two hooks set below.
        if (c.code < 100)
            recordRoute(c.code, seen);
        dispatcher.ReceiveAlarmTable = [&](const uint8_t *, int32_t) { alarmTable = true; };
        dispatcher.ReceiveTmiData = [&](const uint8_t *, int32_t) { ++tmi; };
        // Number 500 matches no request, and 120 bytes is above every minimum size used, so only
        // the drop rule decides.
        push(makeMessage(c.code, 500, 0, 120));
        dispatcher.ReadTimerTimer();

        const bool reached = !seen.empty() || alarmTable || tmi > 0;
        EXPECT_EQ(reached, c.dispatched);
        EXPECT_EQ(readQueueSize(), 0u);
        // flReading back at zero shows that the tick released its busy guard.
        EXPECT_EQ(dispatcher.flReading, 0);
        const QList<TmiRow> rows = packets.rows();
        // Newest first: the packet line is below the answer line when one was written.
        const QString packetLine = c.dispatched ? rows.at(1).text : rows.at(0).text;
        // The packet row names the code, frame, number and length, here code c, frame 0, number
        // 500 and length 120.
        EXPECT_TRUE(
            packetLine.startsWith(QStringLiteral("Получены данные с типом [%1] кадр[0] ИД[500] длина=120").arg(c.code)))
            << packetLine.toStdString();
        EXPECT_EQ(packetLine.endsWith(QStringLiteral(" БУДУТ ОТБРОШЕНЫ")), !c.dispatched) << packetLine.toStdString();
        // A dispatched reply also writes an answer row at index 0, distinct from its packet row.
        if (c.dispatched) {
            EXPECT_TRUE(rows.at(0).text.startsWith(QStringLiteral("Получены данные ")))
                << rows.at(0).text.toStdString();
            EXPECT_NE(rows.at(0).text, packetLine);
        }
        // Clearing the route drops its reference to this iteration's `seen` before the next case.
        if (c.code < 100)
            dispatcher.setRoute(c.code, {});
    }
}

TEST_F(DispatchTest, DroppedReplyDoesNotStopTheNextOne)
{
    std::vector<int> seen;
    // The route exists, so only matching decides: number 8 has no pending entry, number 9 has one.
    recordRoute(25, seen);
    pending(25, 9);
    push(makeMessage(25, 8));
    push(makeMessage(25, 9));

    // With readBudgetMs at 0 a tick takes one message; this one is dropped and the pending entry
    // stays.
    dispatcher.ReadTimerTimer();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(dispatcher.flReading, 0);
    EXPECT_TRUE(packets.rows().at(0).text.endsWith(QStringLiteral(" БУДУТ ОТБРОШЕНЫ")));
    EXPECT_EQ(awaiting().size(), 1u);

    dispatcher.ReadTimerTimer();
    EXPECT_EQ(seen, std::vector<int>{25});
    // The packet row of a matched answer gets the on-request ending and sits under its answer row.
    EXPECT_TRUE(packets.rows().at(1).text.endsWith(QStringLiteral(" по запросу пользователя")));
    EXPECT_TRUE(awaiting().empty());
}

TEST_F(DispatchTest, QueueIndicatorFollowsThresholdsAndRecolorsOnChangeOnly)
{
    std::vector<int> colors;
    QString shown;
    dispatcher.panels.setReadColors = [&](int s) { colors.push_back(s); };
    dispatcher.panels.showReadCount = [&](const QString &t) { shown = t; };

    struct Case
    {
        int left;
        int state;
    };
    for (const Case c : {Case{100, 0}, Case{101, 1}, Case{299, 1}, Case{300, 2}}) {
        SCOPED_TRACE(c.left);
        {
            std::lock_guard<std::mutex> lock(state.csToRead);
            state.ToReadQueue.clear();
        }
        // Pushing left + 1 messages and taking one in the tick leaves exactly `left` queued, e.g.
        // 301 pushed leaves 300 for the red case.
        for (int i = 0; i <= c.left; ++i)
            push(makeMessage(0, i, 0, 12));
        dispatcher.ReadTimerTimer();
        EXPECT_EQ(shown, QString::number(c.left));
        // The cases bound the tags: 0 up to 100 left, 1 from 101 to 299, and 2 from 300 up.
        EXPECT_EQ(dispatcher.readPanelTag, c.state);
    }
    // 0 (initial) -> 100 no change, -> 101 yellow, -> 299 no change, -> 300 red.
    EXPECT_EQ(colors, (std::vector<int>{1, 2}));

    {
        std::lock_guard<std::mutex> lock(state.csToRead);
        state.ToReadQueue.clear();
    }
    // An empty queue still refreshes the count and colour: 0 left returns the tag to 0, and a
    // second empty tick changes nothing, so no colour call is added.
    dispatcher.ReadTimerTimer();
    EXPECT_EQ(shown, QStringLiteral("0"));
    EXPECT_EQ(colors, (std::vector<int>{1, 2, 0}));
    dispatcher.ReadTimerTimer();
    EXPECT_EQ(colors.size(), 3u);
}

TEST_F(DispatchTest, ThrowingHandlerStillFreesTheMessageAndReleasesTheGuard)
{
    struct Case
    {
        bool guarded;
        bool stdException;
        const char *logged;
        bool entryErased;
    };
    // Only a guarded handler gets its route name in the log and its pending entry erased. An
    // unguarded one leaves the entry, and its log line depends on whether the thrown value is a
    // std::exception.
    const Case cases[] = {
        {false, true, "TMainFrm::ReadTimerTimer >> Read Data : boom", false},
        {false, false, "TMainFrm::ReadTimerTimer > Total TRY catch...", false},
        {true, true, "Error TMainFrm::ReadTimerTimer >> BLOCK_EQ: boom", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logged);
        {
            // The unguarded cases leave (4,1) pending, so the list is cleared before each case.
            std::lock_guard<std::mutex> lock(state.csToWrite);
            state.AwaitList.clear();
        }
        // Discards older list lines, so the check below sees only this case's lines.
        listLines();
        // The handler captures the loop's `c` by reference; the next case replaces the route, and
        // every tick runs inside this iteration.
        dispatcher.setRoute(4, {[&c](Reply &) {
                                    if (c.stdException)
                                        throw std::runtime_error("boom");
                                    throw 42;
                                },
                                24, c.guarded, "BLOCK_EQ"});
        pending(4, 1);
        push(makeMessage(4, 1));
        std::vector<int> seen;
        recordRoute(5, seen, 24);
        pending(5, 2);
        push(makeMessage(5, 2));

        dispatcher.ReadTimerTimer();
        EXPECT_EQ(dispatcher.flReading, 0);
        // The throwing message was still taken off the queue, and only the code-5 reply waits for
        // the next tick, so a throw neither blocks the queue nor leaves the guard held.
        EXPECT_EQ(readQueueSize(), 1u);
        EXPECT_TRUE(listLines().contains(QString::fromUtf8(c.logged)));
        EXPECT_EQ(awaiting().size(), c.entryErased ? 1u : 2u);

        dispatcher.ReadTimerTimer();
        EXPECT_EQ(seen, std::vector<int>{5});
        EXPECT_EQ(readQueueSize(), 0u);
    }
}

TEST_F(DispatchTest, ShortMessagesAreListedAndDroppedWithoutReadingPastTheirEnd)
{
    std::vector<int> seen;
    recordRoute(1, seen);
    // Minimum sizes are 12 for code 1, 104 for 17 and 24 for 4; each message below falls short of
    // its route's minimum.
    recordRoute(17, seen, 104);
    recordRoute(4, seen, 24);
    pending(4, 3);

    // Exact-size buffers: a read past the end shows up under the sanitizer build.
    push(makeMessage(1, 0, 0, 3));
    // 11 bytes is one short of the 12-byte header.
    push(makeMessage(1, 0, 0, 11));
    push(makeMessage(17, 0, 0, 103));
    push(makeMessage(4, 3, 0, 23));
    // A null buffer writes no packet row, only a list line, which is why five messages leave four
    // rows.
    push(FROM_NET(0, nullptr));
    for (int i = 0; i < 5; ++i)
        dispatcher.ReadTimerTimer();

    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(readQueueSize(), 0u);
    EXPECT_EQ(dispatcher.flReading, 0);
    const QStringList lines = packetTexts();
    ASSERT_EQ(lines.size(), 4);
    for (const QString &line : lines)
        EXPECT_TRUE(line.endsWith(QStringLiteral(" БУДУТ ОТБРОШЕНЫ"))) << line.toStdString();
    // Rows follow queue order (3, 11, 103 and 23 bytes), so index 1 is the 11-byte message and
    // index 3 is the code-4 answer, marked as requested even though it is dropped.
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("длина=11")));
    EXPECT_TRUE(lines.at(3).contains(QStringLiteral("по запросу пользователя")));
    EXPECT_TRUE(listLines().contains(QStringLiteral("*** ReadTimerTimer: Bad Read Pointer fromNet.buffer ***")));
    EXPECT_EQ(awaiting().size(), 1u); // a dropped answer leaves the pending list alone

    // The full-length answer still finds its request.
    push(makeMessage(4, 3, 0, 24));
    dispatcher.ReadTimerTimer();
    EXPECT_EQ(seen, std::vector<int>{4});
    EXPECT_TRUE(awaiting().empty());
}

TEST_F(DispatchTest, MatchedAnswerErasesOnlyItsFirstEntry)
{
    std::vector<const Control *> pendingSeen;
    std::vector<int> ids;
    dispatcher.setRoute(4, {[&](Reply &r) {
                                ASSERT_TRUE(r.matched());
                                ids.push_back(r.pending->id());
                                // Still pending while the handler runs; the tail erases it.
                                bool present = false;
                                // std::mutex is not recursive, so locking csToWrite here requires
                                // that the dispatcher not hold it while the handler runs.
                                std::lock_guard<std::mutex> lock(state.csToWrite);
                                for (const Control &c : state.AwaitList)
                                    present |= c.code() == 4 && c.id() == r.head.id;
                                EXPECT_TRUE(present);
                            },
                            24, true, "BLOCK_EQ"});
    // Three entries have code 4; two of them have number 8 and differ only in the station at
    // offset 12.
    pending(4, 7, 1);
    pending(5, 8);
    pending(4, 8, 1);
    pending(4, 8, 2); // same code and number: only the first is taken
    push(makeMessage(4, 8));
    // A match needs code and number together: (5,7) finds no entry even though (5,8) and (4,7)
    // exist, and code 5 has no route.
    push(makeMessage(5, 7)); // its number belongs to a request of another code
    dispatcher.ReadTimerTimer();
    dispatcher.ReadTimerTimer();

    EXPECT_EQ(ids, std::vector<int>{8});
    const auto left = awaiting();
    EXPECT_EQ(left, (std::vector<std::pair<int, int>>{{4, 7}, {5, 8}, {4, 8}}));
    std::lock_guard<std::mutex> lock(state.csToWrite);
    // The remaining (4,8) entry has station 2, so the first entry in list order, the station-1
    // one, was the one taken.
    EXPECT_EQ(state.AwaitList.back().i32At(12), 2);
}

TEST_F(DispatchTest, ModalBoxInsideHandlerKeepsItsPendingCopyWhileNestedTicksRun)
{
    // Station 42 marks the entry that the outer handler still reads after the nested tick has
    // erased it.
    pending(4, 1, 42);
    pending(7, 2);
    push(makeMessage(4, 1));
    push(makeMessage(4, 1)); // a repeated answer: the nested tick takes the same entry away

    int depth = 0;
    int stationsSeen = 0;
    dispatcher.setRoute(4, {[&](Reply &r) {
                                ++depth;
                                // Only the outermost call opens the box, so the nested call that
                                // handles the repeated answer does not open another.
                                if (depth == 1) {
                                    // The box's own event loop runs the 20 ms timer meanwhile.
                                    MessageBoxSeam::setHandler([&](const MsgRequest &) {
                                        // Of these five nested ticks, the test expects the refused
                                        // ones to be logged with counts 1 to 4. Depth reaching 2
                                        // within one outer tick shows that a nested tick took the
                                        // repeated answer.
                                        for (int i = 0; i < 5; ++i)
                                            dispatcher.ReadTimerTimer();
                                        return int(IDOK);
                                    });
                                    MessageBoxSeam::show(QStringLiteral("?"), QStringLiteral("Внимание"));
                                    MessageBoxSeam::setHandler({});
                                }
                                ASSERT_TRUE(r.matched());
                                // The test requires r.pending to still read station 42 after the
                                // nested tick has erased the list entry.
                                stationsSeen += r.pending->i32At(12) == 42;
                            },
                            24, true, "BLOCK_EQ"});
    listLines();
    dispatcher.ReadTimerTimer();
    // Resets the seam so that later tests see no handler left over from this one.
    MessageBoxSeam::reset();

    EXPECT_EQ(depth, 2);
    EXPECT_EQ(stationsSeen, 2);
    // Only (7,2) is left: the nested tick erased (4,1), and the outer handler's erase afterwards
    // removed nothing else.
    EXPECT_EQ(awaiting(), (std::vector<std::pair<int, int>>{{7, 2}}));
    EXPECT_EQ(dispatcher.flReading, 0);
    const QStringList lines = listLines();
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(lines.contains(QStringLiteral("*** ReadTimerTimer: flReading is not false : %1").arg(n)));
}

// Records each WindowMessageEvent as its message, wParam and lParam and accepts it; any other
// event goes to QObject's own handling.
class WindowRecorder : public QObject
{
public:
    QList<std::tuple<int, qintptr, qintptr>> received;

protected:
    bool event(QEvent *e) override
    {
        if (auto *m = dynamic_cast<WindowMessageEvent *>(e)) {
            received.append({m->message(), m->wParam(), m->lParam()});
            return true;
        }
        return QObject::event(e);
    }
};

TEST_F(DispatchTest, TelemetryWaitsForStartUpAndTellsParameterWindowsOfFailedRequests)
{
    int handled = 0;
    dispatcher.ReceiveTmiData = [&](const uint8_t *, int32_t) { ++handled; };
    WindowRecorder window;
    // Only type 20, station 3, number 5 has an open window; the request below stores these values
    // at offsets 16, 12 and 20.
    dispatcher.paramWindowsShowing = [&](int type, int station, int number) {
        return type == 20 && station == 3 && number == 5 ? QList<QPointer<QObject>>{&window}
                                                         : QList<QPointer<QObject>>{};
    };
    Control request = Control::make(100, 11, 0);
    request.setI32At(12, 3);
    request.setI32At(16, 20);
    request.setI32At(20, 5);
    {
        std::lock_guard<std::mutex> lock(state.csToWrite);
        state.AwaitList.push_back(request);
    }

    // Before start-up finishes, the reply is listed in two rows but not passed to ReceiveTmiData,
    // and its request stays pending.
    state.flLoaded = false;
    push(makeMessage(100, 11, -4));
    dispatcher.ReadTimerTimer();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(packets.rows().size(), 2);
    EXPECT_EQ(awaiting().size(), 1u);

    state.flLoaded = true;
    state.StatusBlink = 3;
    bool indicatorReset = false;
    dispatcher.panels.resetTmiIndicator = [&] { indicatorReset = true; };
    push(makeMessage(100, 11, -4));
    // The frame-0 reply erases the request first, so this one finds no pending entry, yet it is
    // still handled because telemetry is taken unrequested.
    push(makeMessage(100, 11, 0, 24, 1)); // the next frame of the same request: unmatched now
    dispatcher.ReadTimerTimer();
    dispatcher.ReadTimerTimer();
    // Delivers queued events, so the recorder receives any window message the ticks sent through
    // the event loop.
    QCoreApplication::processEvents();

    EXPECT_EQ(handled, 2);
    EXPECT_TRUE(indicatorReset);
    // Handling telemetry brings StatusBlink from 3 down to 1.
    EXPECT_EQ(state.StatusBlink.load(), 1);
    EXPECT_TRUE(awaiting().empty());
    ASSERT_EQ(window.received.size(), 1);
    // There is one message, from the reply with result -4: wParam is the type 20, and lParam packs
    // station and number as (3 << 16) | 5 = 196613.
    EXPECT_EQ(window.received[0], std::make_tuple(int(WM_TMI_RECEIVE), qintptr(20), qintptr((3 << 16) | 5)));
}

TEST_F(DispatchTest, AlarmTableIsTakenUnrequestedAndMarksTheTableReceived)
{
    // The code-103 entry is erased before the hook runs, unlike route handlers, whose entry is
    // erased after they return.
    pending(103, 4);
    int calls = 0;
    // Calling awaiting() inside the hook locks csToWrite again, so the dispatcher must not hold it
    // during the call.
    dispatcher.ReceiveAlarmTable = [&](const uint8_t *, int32_t size) {
        ++calls;
        EXPECT_EQ(size, 16);
        EXPECT_TRUE(awaiting().empty()); // erased before the handler runs
    };
    push(makeMessage(103, 4, 0, 16));
    dispatcher.ReadTimerTimer();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(state.flAlarmTable.load());

    // A failing table leaves the flag as it was and is logged.
    state.flAlarmTable = false;
    dispatcher.ReceiveAlarmTable = [](const uint8_t *, int32_t) { throw std::runtime_error("bad"); };
    listLines();
    // Number 0 matches nothing, yet the table is still taken.
    push(makeMessage(103, 0, 0, 16));
    dispatcher.ReadTimerTimer();
    EXPECT_FALSE(state.flAlarmTable.load());
    EXPECT_TRUE(listLines().contains(QStringLiteral("TMainFrm::ReadTimerTimer >> Read AlarmTable : bad")));
}

// A tick goes on taking messages while its budget lasts (time from the clock seam), each through
// the whole single step: order, matching, the drop rule and the indicators are those of one step.
TEST_F(DispatchTest, TickTakesMessagesWhileItsBudgetLasts)
{
    // The clock moves only when a handler advances it, so time spent is exactly msPerMessage for
    // each handled message.
    ScopedManualClock clock;
    dispatcher.readBudgetMs = 5;
    struct Case
    {
        int msPerMessage; // what each handled message costs on the clock
        int messages;
        std::vector<std::size_t> takenPerTick;
        int messageBudget = 500;
    };
    const Case cases[] = {
        {0, 40, {40}},            // a clock that stands still: the burst within the message budget
        {0, 40, {16, 16, 8}, 16}, // ... and beyond it in shares of the budget
        {2, 7, {3, 3, 1}},        // 0, 2, 4 ms < 5: three per tick
        {2, 7, {2, 2, 2, 1}, 2},  // whichever budget ends first ends the tick
        {5, 3, {1, 1, 1}},        // a slow handler uses the budget up alone
        {100, 2, {1, 1}},         // at least one message per tick, however slow
        {0, 3, {1, 1, 1}, 0},     // a budget of no messages still takes one
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.msPerMessage << " ms, " << c.messageBudget << " messages");
        dispatcher.readBudgetMessages = c.messageBudget;
        // Reset for each case, so afterwards it holds the largest count of this case's ticks,
        // which is compared with the taken counts below.
        dispatcher.maxTickMessages = 0;
        std::vector<int> ids;
        // The handler captures this case's `c` and `ids`; setRoute in the next case replaces it.
        dispatcher.setRoute(1, {[&](Reply &r) {
                                    ids.push_back(r.head.id);
                                    clock.clock().advanceMs(c.msPerMessage);
                                },
                                12, true, "CONNECT_TEST"});
        for (int i = 0; i < c.messages; ++i)
            push(makeMessage(1, i));
        std::vector<std::size_t> taken;
        // Ticks until the queue is empty and records how many messages each tick took; the loop
        // ends only because every tick takes at least one.
        for (std::size_t before = readQueueSize(); before > 0;) {
            dispatcher.ReadTimerTimer();
            EXPECT_EQ(dispatcher.flReading, 0);
            taken.push_back(before - readQueueSize());
            before = readQueueSize();
        }
        EXPECT_EQ(taken, c.takenPerTick);
        EXPECT_EQ(std::size_t(dispatcher.maxTickMessages), *std::max_element(taken.begin(), taken.end()));
        std::vector<int> inOrder(std::size_t(c.messages));
        std::iota(inOrder.begin(), inOrder.end(), 0);
        // Across all ticks, messages are handled in queue order 0, 1, 2 and so on.
        EXPECT_EQ(ids, inOrder);
    }
}

TEST_F(DispatchTest, StepsOfOneTickKeepEveryRuleOfASingleStep)
{
    // With the clock standing still the 5 ms budget never runs out, and the test expects all 303
    // messages to be taken in one tick.
    ScopedManualClock clock;
    dispatcher.readBudgetMs = 5;
    std::vector<int> seen;
    recordRoute(25, seen);
    pending(25, 9);
    std::vector<int> colors;
    dispatcher.panels.setReadColors = [&](int s) { colors.push_back(s); };
    push(makeMessage(25, 8)); // nobody asked: dropped
    push(makeMessage(25, 9)); // the pending one: handled and erased
    // Once number 9 is erased, a second answer with number 9 finds no entry.
    push(makeMessage(25, 9)); // answered already: dropped
    for (int i = 0; i < 300; ++i)
        push(makeMessage(0, i, 0, 12)); // code 0: matched by nobody, dropped
    dispatcher.ReadTimerTimer();

    EXPECT_EQ(readQueueSize(), 0u);
    EXPECT_EQ(seen, std::vector<int>{25});
    EXPECT_TRUE(awaiting().empty());
    EXPECT_EQ(dispatcher.readPanelTag, ReadQueueNormal);
    // Red while 300 were left, yellow from 299 down, normal from 100 down: each change once.
    EXPECT_EQ(colors, (std::vector<int>{ReadQueueRed, ReadQueueYellow, ReadQueueNormal}));

    // A handler that closes the program ends the tick; the rest stays queued.
    dispatcher.setRoute(1, {[&](Reply &) { state.flClosing = true; }, 12, true, "CONNECT_TEST"});
    push(makeMessage(1, 1));
    push(makeMessage(1, 2));
    dispatcher.ReadTimerTimer();
    // The first reply's handler sets flClosing, which ends the tick after that message; the second
    // reply stays queued and the guard is still released.
    EXPECT_EQ(readQueueSize(), 1u);
    EXPECT_EQ(dispatcher.flReading, 0);
}

TEST_F(DispatchTest, NestedTickInsideAHandlerTakesNothingWhileTheGuardIsHeld)
{
    ScopedManualClock clock;
    dispatcher.readBudgetMs = 5;
    std::vector<int> order;
    dispatcher.setRoute(1, {[&](Reply &r) {
                                order.push_back(r.head.id);
                                if (r.head.id == 0)
                                    dispatcher.ReadTimerTimer(); // a modal box's loop runs the timer
                            },
                            12, true, "CONNECT_TEST"});
    for (int i = 0; i < 3; ++i)
        push(makeMessage(1, i));
    listLines();
    dispatcher.ReadTimerTimer();
    // The nested tick took nothing, so the outer tick went on to 1 and 2 in order, and its budget
    // lasted for all three because the clock stood still.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(dispatcher.flReading, 0);
    // The refused nested tick is logged once, with count 1.
    EXPECT_TRUE(listLines().contains(QStringLiteral("*** ReadTimerTimer: flReading is not false : 1")));
}

// Left work that shows a modal box: the box's own ticks neither run the work again nor take the
// next message, which still comes after the work is done.
TEST_F(DispatchTest, LeftWorkShowingAModalBoxIsNotRunAgainByNestedTicks)
{
    // Each share gets 4 units, so 10 units take shares of 4, 4 and 2, one share per tick.
    dispatcher.workBudget = 4;
    std::vector<int> order;
    int shares = 0;
    int units = 10;
    dispatcher.setRoute(1, {[&](Reply &r) {
                                order.push_back(r.head.id);
                                if (r.head.id != 0)
                                    return;
                                // The function receives the tick's work budget by reference,
                                // spends units from it, and returns true once the work is done.
                                dispatcher.continueLater([&](int &budget) {
                                    ++shares;
                                    // shares stays at one per outer tick, which shows this nested
                                    // tick neither reruns the share nor takes message 1.
                                    dispatcher.ReadTimerTimer(); // a modal box's loop runs the timer
                                    while (units > 0 && budget > 0) {
                                        --units;
                                        --budget;
                                    }
                                    return units == 0;
                                });
                            },
                            12, true, "CONNECT_TEST"});
    push(makeMessage(1, 0));
    push(makeMessage(1, 1));
    dispatcher.ReadTimerTimer();
    EXPECT_EQ(shares, 1);
    EXPECT_EQ(order, (std::vector<int>{0}));
    dispatcher.ReadTimerTimer();
    EXPECT_EQ(shares, 2);
    // While work is left, queued message 1 waits; the second tick runs only the share.
    EXPECT_EQ(order, (std::vector<int>{0}));
    // The last share leaves the rest of its tick to the next message.
    dispatcher.ReadTimerTimer();
    EXPECT_EQ(shares, 3);
    EXPECT_EQ(units, 0);
    EXPECT_FALSE(dispatcher.hasLaterWork());
    // The third share spent 2 of its 4 units, and the same tick then took message 1.
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    // maxTickWork is the most units spent in one tick: 4, from the first two shares.
    EXPECT_EQ(dispatcher.maxTickWork, 4);
}

// The main window parks its tick while the dispatcher is idle: never while a message waits, work
// is left over or a handler is inside a box (the box's ticks count the busy guard).
TEST_F(DispatchTest, IdleOnlyWithNothingQueuedNoLeftWorkAndNoHandlerInsideABox)
{
    // The dispatcher is idle only with nothing queued, no work left over and no handler running.
    EXPECT_TRUE(dispatcher.idle());
    std::optional<bool> idleInsideHandler;
    int units = 2;
    dispatcher.setRoute(1, {[&](Reply &) {
                                // Sampled inside the handler, when the queue is already empty but
                                // the guard is held.
                                idleInsideHandler = dispatcher.idle();
                                dispatcher.continueLater([&](int &budget) {
                                    --units;
                                    // Setting budget to 0 ends the share for that tick: units go
                                    // from 2 to 1 in the first tick and from 1 to 0 in the second,
                                    // which finishes the work.
                                    budget = 0;
                                    return units == 0;
                                });
                            },
                            12, true, "CONNECT_TEST"});
    push(makeMessage(1, 0));
    EXPECT_FALSE(dispatcher.idle());
    dispatcher.ReadTimerTimer();
    ASSERT_TRUE(idleInsideHandler.has_value());
    EXPECT_FALSE(*idleInsideHandler) << "the queue is empty, but the handler holds the guard";
    EXPECT_EQ(readQueueSize(), 0u);
    EXPECT_FALSE(dispatcher.idle()) << "work left over";
    dispatcher.ReadTimerTimer();
    EXPECT_EQ(units, 0);
    EXPECT_TRUE(dispatcher.idle());
}

TEST_F(DispatchTest, ClosingStopsTheTimerAndLeavesTheQueue)
{
    bool stopped = false;
    dispatcher.panels.stopReadTimer = [&] { stopped = true; };
    push(makeMessage(1, 0));
    state.flClosing = true;
    // Closing is set before the tick, so the tick calls the stopReadTimer hook and takes nothing,
    // leaving the message queued.
    dispatcher.ReadTimerTimer();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(readQueueSize(), 1u);
}

} // namespace
