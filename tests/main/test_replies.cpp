/*
 * Drives SessionReplies through a real ReplyDispatcher by queuing raw reply buffers on the shared
 * TransportState read queue and running the dispatcher's read timer, then checking hooks,
 * counters, queues, log lines and posted window messages. The fixture builds the log, packet list,
 * dispatcher and replies over one state and a recording window, and calls install() before each
 * test body. push lays out a reply as code at offset 0, id at offset 4 and i32 fields from offset
 * 8. pending puts a matching request on the await list. tick runs one timer pass and then delivers
 * queued Qt events so that posted messages reach the window.
 */
#include "main/replies.h"

#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace duve;

namespace {

// Stands in for the main window by recording each WindowMessageEvent it receives as a message,
// wParam and lParam tuple.
class RepliesWindow : public QObject
{
public:
    // Kept in arrival order, so tests compare the whole list against an expected Msg list.
    QList<std::tuple<int, qintptr, qintptr>> received;

protected:
    bool event(QEvent *e) override
    {
        // Window messages are consumed here, and every other event keeps QObject's default
        // handling.
        if (auto *m = dynamic_cast<WindowMessageEvent *>(e)) {
            received.append({m->message(), m->wParam(), m->lParam()});
            return true;
        }
        return QObject::event(e);
    }
};

using Msg = std::tuple<int, qintptr, qintptr>;

class RepliesTest : public ::testing::Test
{
protected:
    // The initialiser list relies on the member declaration order below: dir, state and log exist
    // before packets, the dispatcher and replies take references to them.
    RepliesTest()
        : log(state, dir.path()), packets(log, state), dispatcher(state, log, packets), replies(dispatcher, &mainWindow)
    {
        replies.install();
        // Every test starts with flLoaded already true.
        state.flLoaded = true;
    }

    // A message of the given code with i32 fields from offset 8 on (result first).
    void push(int code, int id, std::vector<int32_t> fields, int size = 0)
    {
        // Length is the larger of the requested size and the header plus fields; three fields with
        // size 104 give max(104, 8 + 12) = 104.
        const int length = std::max<int>(size, 8 + int(fields.size()) * 4);
        auto buffer = std::make_unique<uint8_t[]>(std::size_t(length));
        // Bytes past the given fields are part of fixed-size records, so they must read as zero.
        std::memset(buffer.get(), 0, std::size_t(length));
        putI32(buffer.get(), code);
        putI32(buffer.get() + 4, id);
        for (std::size_t i = 0; i < fields.size(); ++i)
            putI32(buffer.get() + 8 + 4 * i, fields[i]);
        // csToRead guards ToReadQueue, which the dispatcher drains on its timer.
        std::lock_guard<std::mutex> lock(state.csToRead);
        state.ToReadQueue.emplace_back(length, std::move(buffer));
    }
    void pending(int code, int id)
    {
        std::lock_guard<std::mutex> lock(state.csToWrite);
        // The request's code and id match a pushed reply, so the dispatcher treats that reply as
        // awaited.
        state.AwaitList.push_back(Control::make(code, id, 0));
    }
    std::size_t awaitCount()
    {
        std::lock_guard<std::mutex> lock(state.csToWrite);
        return state.AwaitList.size();
    }
    QStringList listLines()
    {
        QStringList out;
        LOG_DATA d;
        // Takes lines out of the log's list buffer, so each call returns only lines written since
        // the previous call.
        while (log.takeListLine(d))
            out << d.text;
        return out;
    }
    void tick()
    {
        // processEvents must follow the pass, because messages posted to mainWindow arrive only
        // through the event loop.
        dispatcher.ReadTimerTimer();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    TransportState state;
    Log log;
    TmiPacketList packets;
    ReplyDispatcher dispatcher;
    RepliesWindow mainWindow;
    SessionReplies replies;
};

TEST_F(RepliesTest, KeepaliveAnswerResetsTheServerIndicatorByResult)
{
    QStringList rows;
    int resets = 0;
    // Both hooks are replaced with counters so the test sees each effect without a real window.
    replies.addCheckRow = [&](const QString &caption, const QString &text) { rows << caption + "|" + text; };
    replies.resetServerIndicator = [&] { ++resets; };

    // Success: indicator back to normal, one row and one log line.
    state.ServerCheckTime = 65;
    state.StatusBlink = 3;
    push(1, 0, {0});
    tick();
    EXPECT_EQ(state.ServerCheckTime.load(), 0);
    // StatusBlink goes from 3 to 2, so a success lowers it by one rather than clearing it.
    EXPECT_EQ(state.StatusBlink.load(), 2);
    EXPECT_EQ(resets, 1);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("|Проверка соединения с сервером выполнена успешно ")));
    // The row caption is a timestamp in day.month.year hour:minute:second form, followed by the
    // separator the lambda adds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\|)")).match(rows[0]).hasMatch());
    EXPECT_TRUE(listLines().contains(QStringLiteral("Проверка соединения с сервером выполнена успешно ")));

    // Any other result: counters reset, nothing shown.
    state.ServerCheckTime = 65;
    state.StatusBlink = 1;
    push(1, 0, {5});
    tick();
    EXPECT_EQ(state.ServerCheckTime.load(), 0);
    // Here StatusBlink 1 is cleared to 0, and the reset hook count stays at 1.
    EXPECT_EQ(state.StatusBlink.load(), 0);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(rows.size(), 1);
    EXPECT_FALSE(listLines().contains(QStringLiteral("Проверка соединения с сервером выполнена успешно ")));

    // Invalid session: re-register, counters untouched, the next tick works.
    state.ServerCheckTime = 65;
    // Result -103 makes the replies post WM_USER_REGISTERTN to the window, and the counters are
    // left as they were.
    push(1, 0, {-103});
    // A code 3 reply with id 9 is queued and awaited behind it, and flRegistered is set so its
    // effect shows on the next tick.
    push(3, 9, {0});
    pending(3, 9);
    state.flRegistered = true;
    tick();
    EXPECT_EQ(state.ServerCheckTime.load(), 65);
    EXPECT_EQ(mainWindow.received, (QList<Msg>{{WM_USER_REGISTERTN, 0, 0}}));
    // flReading at 0 shows the pass has finished, and the code 3 reply that is still queued is
    // handled by the next tick.
    EXPECT_EQ(dispatcher.flReading, 0);
    tick();
    EXPECT_FALSE(state.flRegistered.load()); // the logout answer
    EXPECT_EQ(awaitCount(), 0u);
}

TEST_F(RepliesTest, AlarmEventsWaitForTheAlarmTableButRemovalsDoNot)
{
    std::vector<int> added, removed;
    // The record starts after the 4-byte code: a 104-byte buffer gives size 100, and record + 12
    // is buffer offset 16, the third field.
    replies.AddAlarm = [&](const uint8_t *record, int32_t size) {
        EXPECT_EQ(size, 100);
        added.push_back(getI32(record + 12)); // station, message offset 16
    };
    // record + 8 is buffer offset 12, the second pushed field, which is 8 here.
    replies.DelAlarm = [&](const uint8_t *record, int32_t) { removed.push_back(getI32(record + 8)); };

    push(17, 0, {0, 0, 7}, 104);
    push(18, 0, {0, 8}, 28);
    tick();
    tick();
    // The add is dropped, not held: once flAlarmTable is set, only the new record 9 arrives and 7
    // never does.
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(removed, std::vector<int>{8});

    state.flAlarmTable = true;
    push(17, 0, {0, 0, 9}, 104);
    tick();
    EXPECT_EQ(added, std::vector<int>{9});
}

TEST_F(RepliesTest, DefaultEventHandlersLogTheEvent)
{
    state.flAlarmTable = true;
    // After result 0 the fields hold station 3, type 20, number 5 and event 12, as they appear in
    // the expected log line.
    std::vector<int32_t> fields = {0, 0, 3, 20, 5, 1700000000, 12, 2};
    push(17, 0, fields, 104);
    {
        std::lock_guard<std::mutex> lock(state.csToRead);
        // The text goes at buffer offset 40, right after the eight fields (8 + 8 * 4), and ends
        // the add log line.
        std::memcpy(state.ToReadQueue.back().buffer.get() + 40, "Fire", 4);
    }
    // The removal record carries station, type, number and criticality 12 in its fields after the
    // result.
    push(18, 1, {0, 3, 20, 5, 12});
    tick();
    tick();
    const QStringList lines = listLines();
    // filter with size 1 checks that the add is logged exactly once, not only that it appears.
    EXPECT_TRUE(lines.filter(QStringLiteral("Добавление события ЗС=3 ТипОб=20 НомерОб=5 Событие=12 Fire")).size() == 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Снятие события ЗС:3 ТипОб:20 НомерОб:5 Критичность:12 тревога снята по непотверждению.")));
}

TEST_F(RepliesTest, BlockAnswerReachesItsHandlerOnlyWhenRequested)
{
    int calls = 0;
    replies.ReceiveBlockEqMsg = [&](Reply &r, const Control *p) {
        ++calls;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->id(), r.head.id);
        EXPECT_EQ(awaitCount(), 1u); // the tail erases it afterwards
    };
    // No request with code 4 and id 5 is awaited, so the handler is not called for this reply.
    push(4, 5, {0, 1, 2, 3});
    tick();
    EXPECT_EQ(calls, 0);

    // A pending request with the same code and id 6 makes the next reply a requested one, and it
    // leaves the await list after the handler.
    pending(4, 6);
    push(4, 6, {0, 1, 2, 3});
    tick();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(awaitCount(), 0u);
}

TEST_F(RepliesTest, RegistrationAnswerAsksForTheAlarmTableOnlyWithSessionAndTypes)
{
    int types = 0;
    // The type count, together with the session id, decides whether the alarm table request goes
    // out.
    replies.objectTypeCount = [&] { return types; };
    int registered = 0;
    replies.ReceiveRegUserMsg = [&](const Reply &r) {
        ++registered;
        EXPECT_EQ(awaitCount(), 0u); // taken over before the handler runs
        // Offsets are from the buffer start: 8 holds the result and 12 the session id pushed as
        // the second field.
        state.SessionID = r.i32(12);
        state.flRegistered = r.i32(8) == 0;
    };
    // Seeded non-empty so each case can see the registration answer clear it.
    QString msgName = QStringLiteral("x");
    replies.showMsgName = [&](const QString &t) { msgName = t; };
    state.flConnected = true;

    struct Case
    {
        int session;
        int typeCount;
        bool asks;
    };
    // Only a non-zero session with a non-zero type count asks: session 0 with 3 types, and session
    // 1700000000 with no types, both leave the queues empty.
    for (const Case c : {Case{0, 3, false}, Case{1700000000, 0, false}, Case{1700000000, 3, true}}) {
        SCOPED_TRACE(c.session);
        types = c.typeCount;
        {
            // Both queues are emptied so each case counts only what its own answer produced.
            std::lock_guard<std::mutex> lock(state.csToWrite);
            state.ToWriteQueue.clear();
            state.AwaitList.clear();
        }
        pending(2, 0);
        push(2, 0, {0, c.session, 1});
        tick();
        EXPECT_TRUE(msgName.isEmpty());
        std::lock_guard<std::mutex> lock(state.csToWrite);
        ASSERT_EQ(state.ToWriteQueue.size(), c.asks ? 1u : 0u);
        ASSERT_EQ(state.AwaitList.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            // The request carries code 103 and the new session id, and the same bytes wait on the
            // await list for its answer.
            EXPECT_EQ(state.ToWriteQueue.front().code(), 103);
            EXPECT_EQ(state.ToWriteQueue.front().sessionId(), 1700000000);
            EXPECT_EQ(state.AwaitList.front().bytes, state.ToWriteQueue.front().bytes);
        }
    }
    EXPECT_EQ(registered, 3);
}

TEST_F(RepliesTest, FailingGuardedHandlerIsLoggedAndItsRequestStillAnswered)
{
    // The throw checks that the dispatcher catches handler failures: the request still leaves the
    // await list, reading ends, and the error is logged with the method and reply name.
    replies.ReceiveControlEqMsg = [](Reply &) { throw std::runtime_error("no window"); };
    pending(7, 1);
    push(7, 1, {0, 3, 20, 5});
    tick();
    EXPECT_EQ(awaitCount(), 0u);
    EXPECT_EQ(dispatcher.flReading, 0);
    EXPECT_TRUE(listLines().contains(QStringLiteral("Error TMainFrm::ReadTimerTimer >> CONTROL_EQ: no window")));
}

} // namespace
