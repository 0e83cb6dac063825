// An alarm burst against the dispatcher's message budget, through the real main window and its shown
// alarm window: the clock stands still, so only the count of messages ends a tick, and a burst taken
// in shares of eight leaves the same lists and counters as one taken in large ticks.

#include "alarms/ui/alarm.h"
#include "alarms/ui/alarmmodel.h"
#include "app/main_frm.h"
#include "main/getname.h"
#include "platform/clock.h"
#include "support/alarmstation.h"
#include "transport/state.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTreeView>
#include <chrono>
#include <thread>

using namespace duve;

namespace {

class BurstBudgetE2E : public test::AlarmWorkstationE2E
{
protected:
    void SetUp() override
    {
        test::AlarmWorkstationE2E::SetUp();
        Clock::install(std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(10, 0))));
    }
    void TearDown() override
    {
        Clock::install(nullptr);
        test::AlarmWorkstationE2E::TearDown();
    }

    // Waits without running the event loop, so that the whole burst is queued before a tick runs.
    static bool waitQueued(TransportState &state, std::size_t count)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(state.csToRead);
                if (state.ToReadQueue.size() >= count)
                    return true;
            }
            if (t.elapsed() > 20000)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The rows' texts but the station's column: a station's name comes with its own answer, whose
    // time is the server's, so a row made before it shows none in either run.
    static QStringList texts(const QAbstractItemModel &model, int stationColumn)
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model.columnCount(); ++column)
                if (column != stationColumn)
                    cells << model.index(row, column).data().toString();
            out << cells.join(u'|');
        }
        return out;
    }

    struct Outcome
    {
        int handled = 0;
        int mostPerTick = 0;
        QStringList current, cleared, counters, alarms;
    };

    // Logs in, sends the simulator's burst of added then removed events and lets it drain with
    // the given message budget per tick.
    void runBurst(int messageBudget, Outcome &out)
    {
        constexpr int kAdded = 300;
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        ASSERT_TRUE(frm.AlarmFrm);
        frm.AlarmFrm->show();
        ReplyDispatcher &dispatcher = frm.Session->dispatcher;
        if (frm.GetNameThread)
            frm.GetNameThread->setStep(std::chrono::milliseconds(5));
        // The start's answers (the stations' names among them) and the objects' names, which the
        // name thread asks for one at a time, are all in before the burst: a row takes the names
        // known when it is made.
        ASSERT_TRUE(pump([&] {
            if (frm.GetNameThread)
                return false;
            {
                std::lock_guard<std::mutex> lock(state.csToWrite);
                if (!state.AwaitList.empty() || !state.ToWriteQueue.empty())
                    return false;
            }
            std::lock_guard<std::mutex> lock(state.csToRead);
            return state.flAlarmTable.load() && !dispatcher.hasLaterWork() && state.ToReadQueue.empty();
        }));
        const auto add = frm.Session->replies.AddAlarm;
        const auto del = frm.Session->replies.DelAlarm;
        frm.Session->replies.AddAlarm = [&](const uint8_t *r, int32_t n) {
            ++out.handled;
            add(r, n);
        };
        frm.Session->replies.DelAlarm = [&](const uint8_t *r, int32_t n) {
            ++out.handled;
            del(r, n);
        };
        dispatcher.readBudgetMessages = messageBudget;
        dispatcher.maxTickMessages = 0;

        ASSERT_EQ(alarms.sendBurst(kAdded, 0, sim::burstTargets(network, 2)), 2 * kAdded);
        ASSERT_TRUE(waitQueued(state, 2 * kAdded));
        ASSERT_TRUE(pump([&] { return out.handled == 2 * kAdded; }, 60000)) << out.handled;
        out.mostPerTick = dispatcher.maxTickMessages;
        frm.AlarmFrm->refreshCurrentRows();
        out.current = texts(*frm.AlarmFrm->AlarmListView->model(), 1);
        out.cleared = texts(*frm.AlarmFrm->AlrmToArhListView->model(), 2);
        out.counters = {frm.CriticalLbl->text(), frm.MagorLbl->text(), frm.MinorLbl->text(), frm.WarningLbl->text()};
        for (const ALARM_DATA &a : frm.AlarmData)
            out.alarms << QStringLiteral("%1/%2/%3/%4 %5 %6")
                              .arg(a.Alarm.numzs)
                              .arg(a.Alarm.typeeq)
                              .arg(a.Alarm.numeq)
                              .arg(a.Alarm.type)
                              .arg(a.e_utime != 0 ? QStringLiteral("ended") : QStringLiteral("active"))
                              .arg(a.Row ? a.Row->caption : QString());
        state.flClosing = true;
    }
};

TEST_F(BurstBudgetE2E, BurstInSharesOfTheMessageBudgetEndsWithTheSameLists)
{
    constexpr int kBudget = 8;
    Outcome whole;
    runBurst(100000, whole);
    if (HasFatalFailure())
        return;
    Outcome shares;
    runBurst(kBudget, shares);
    if (HasFatalFailure())
        return;

    // The clock stood still: without the message budget one tick took the whole queue.
    EXPECT_EQ(shares.mostPerTick, kBudget);
    EXPECT_GE(whole.mostPerTick, 600);
    EXPECT_EQ(shares.handled, whole.handled);
    EXPECT_FALSE(shares.current.isEmpty());
    EXPECT_FALSE(shares.cleared.isEmpty());
    EXPECT_EQ(shares.current, whole.current);
    EXPECT_EQ(shares.cleared, whole.cleared);
    EXPECT_EQ(shares.counters, whole.counters);
    EXPECT_EQ(shares.alarms, whole.alarms);
}

} // namespace
