// A server that floods the workstation, through the real main window against the simulator's burst
// mode: an alarm table behind thousands of waiting events, hundreds of operator messages in one
// write, events of objects the network does not have, and a file answer of size zero.

#include "alarms/alarmwire.h"
#include "alarms/ui/alarm.h"
#include "app/main_frm.h"
#include "platform/cp1251.h"
#include "platform/msgbox.h"
#include "sim/sim_opermsg.h"
#include "support/alarmstation.h"
#include "support/workstation.h"
#include "transport/log.h"
#include "transport/records.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace duve;

namespace {

class FloodE2E : public test::AlarmWorkstationE2E
{
protected:
    void TearDown() override
    {
        MessageBoxSeam::setHandler(nullptr);
        test::AlarmWorkstationE2E::TearDown();
    }

    // Waits without running the event loop, so that the dispatcher takes nothing meanwhile.
    static bool waitQueued(TransportState &state, std::size_t count, int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(state.csToRead);
                if (state.ToReadQueue.size() >= count)
                    return true;
            }
            if (t.elapsed() > timeoutMs)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    static AlarmWireEntry entry(int32_t station, int32_t type, int32_t number, int32_t event, int32_t severity)
    {
        AlarmWireEntry e;
        e.numzs = station;
        e.typeeq = type;
        e.numeq = number;
        e.type = event;
        e.seta = severity;
        e.b_utime = 1700000000;
        e.alarmdesc = QStringLiteral("Пакет");
        return e;
    }
};

TEST_F(FloodE2E, AlarmTableBehindTwoThousandWaitingEventsIsListedAndCounted)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
    EXPECT_EQ(frm.CriticalLbl->text(), QStringLiteral("0"));

    // Removals of alarms nobody holds, then a table of three: all in one write, taken in while
    // the window is busy elsewhere, so that the table waits behind 2,000 messages.
    QList<QByteArray> burst;
    for (int i = 0; i < 2000; ++i)
        burst << delEventMessage({1, 1, 1, 1000 + i});
    burst << alarmTableMessage(0, {entry(1, 1, 2, 2, 3), entry(1, 1, 1, 3, 2), entry(1, 2, 1, 1, 4)});
    ASSERT_TRUE(sim.sendAll(burst));
    ASSERT_TRUE(waitQueued(state, 2001));
    {
        // The table waits behind the 2,000 removals (the name answers of the start may mingle).
        std::lock_guard<std::mutex> lock(state.csToRead);
        std::size_t at = 0;
        std::size_t table = 0;
        for (const FROM_NET &m : state.ToReadQueue) {
            if (getI32(m.buffer.get()) == 103)
                table = at;
            ++at;
        }
        ASSERT_GE(table, 2000u);
    }

    ASSERT_TRUE(pump([&] { return frm.CriticalLbl->text() == QStringLiteral("1"); }, 60000));
    EXPECT_EQ(frm.MagorLbl->text(), QStringLiteral("1"));
    EXPECT_EQ(frm.MinorLbl->text(), QStringLiteral("1"));
    EXPECT_EQ(frm.WarningLbl->text(), QStringLiteral("0"));
    EXPECT_EQ(frm.AlarmData.size(), 3u);
    ASSERT_TRUE(frm.AlarmData.find({1, 2, 1, 1}));
    EXPECT_TRUE(frm.AlarmData.find({1, 2, 1, 1})->Row) << "the table's new alarm is listed";
    state.flClosing = true;
}

// A long alarm table is merged in shares of the dispatcher's budget, and the event behind it waits
// until the whole table is in: the table's last alarm exists when the removal comes.
TEST_F(FloodE2E, LongAlarmTableIsMergedInSharesBeforeTheEventBehindIt)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
    ReplyDispatcher &dispatcher = frm.Session->dispatcher;
    ASSERT_TRUE(pump([&] { return !dispatcher.hasLaterWork(); }));
    constexpr int kBudget = 5;
    dispatcher.workBudget = kBudget;
    dispatcher.maxTickWork = 0;

    std::vector<AlarmWireEntry> table;
    for (int i = 0; i < 15; ++i) {
        table.push_back(entry(1, 1, 2, 2, 3));
        table.push_back(entry(1, 1, 1, 3, 2));
    }
    table.push_back(entry(1, 2, 1, 1, 4));
    ASSERT_TRUE(sim.sendAll({alarmTableMessage(0, table), delEventMessage({1, 2, 1, 1})}));
    const auto removed = [&] {
        const ALARM_DATA *last = frm.AlarmData.find({1, 2, 1, 1});
        return !dispatcher.hasLaterWork() && last && last->e_utime != 0;
    };
    ASSERT_TRUE(pump(removed, 20000));

    // 31 entries at a unit each took at least seven ticks.
    EXPECT_GT(dispatcher.maxTickWork, 0);
    EXPECT_LE(dispatcher.maxTickWork, kBudget);
    EXPECT_EQ(frm.AlarmData.size(), 3u);
    for (const AlarmKey &key : {AlarmKey{1, 1, 2, 2}, AlarmKey{1, 1, 1, 3}}) {
        const ALARM_DATA *alarm = frm.AlarmData.find(key);
        ASSERT_TRUE(alarm);
        EXPECT_EQ(alarm->e_utime, 0);
        EXPECT_TRUE(alarm->Row);
    }
    state.flClosing = true;
}

TEST_F(FloodE2E, ThreeHundredOperatorMessagesLeaveOneBoxAtATime)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    QAbstractItemModel *list = frm.AlarmFrm->MailListView->model();
    const QString heading = QStringLiteral("СООБЩЕНИЕ ОПЕРАТОРУ");

    // The first box stays open (as the operator reads it) until every message is listed.
    int depth = 0;
    int deepest = 0;
    bool held = false;
    MessageBoxSeam::setHandler([&](const MsgRequest &r) {
        if (!r.text.startsWith(heading))
            return int(IDOK);
        ++depth;
        deepest = std::max(deepest, depth);
        if (!held) {
            held = true;
            pump([&] { return list->rowCount() == 300; }, 60000);
        }
        --depth;
        return int(IDOK);
    });

    QList<QByteArray> burst;
    for (int i = 0; i < 300; ++i)
        burst << sim::operatorMessage(1700000000 + i, QStringLiteral("Сообщение %1").arg(i));
    ASSERT_TRUE(sim.sendAll(burst));
    ASSERT_TRUE(pump([&] { return list->rowCount() == 300 && depth == 0; }, 60000));
    pump([] { return false; }, 200); // a late notice would open its box now

    QList<MsgRequest> boxes;
    for (const MsgRequest &b : MessageBoxSeam::shown())
        if (b.text.startsWith(heading))
            boxes << b;
    EXPECT_EQ(deepest, 1);
    ASSERT_GE(boxes.size(), 1);
    ASSERT_LE(boxes.size(), 2);
    // Every message is either in a box or counted by one as waiting in the list.
    int accounted = 0;
    for (const MsgRequest &b : boxes) {
        const QStringList lines = b.text.split(QLatin1Char('\r'));
        ASSERT_GE(lines.size(), 2) << qPrintable(b.text);
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Сообщение "))) << qPrintable(b.text);
        ++accounted;
        const QString more = QStringLiteral("Ещё сообщений в списке сервера: ");
        if (lines.size() > 2 && lines.last().startsWith(more))
            accounted += lines.last().mid(more.size()).toInt();
    }
    EXPECT_EQ(accounted, 300);
    EXPECT_EQ(boxes.first().text.split(QLatin1Char('\r')).value(1), QStringLiteral("Сообщение 0"));
    state.flClosing = true;
}

TEST_F(FloodE2E, EventsOfUnknownObjectsAreNotStoredAndTheWindowKeepsAnswering)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));

    // 100,000 added events of modem numbers the network does not have, then their removals, and a
    // known alarm last that shows when everything before it was handled. The sanitizer build runs
    // the same paths with a fifth of them, inside the test's time on two cores.
#ifdef DUVE_SANITIZED
    constexpr int kEvents = 20000;
#else
    constexpr int kEvents = 100000;
#endif
    std::thread server([&] {
        for (int pass = 0; pass < 2; ++pass) {
            for (int from = 0; from < kEvents; from += 5000) {
                QList<QByteArray> chunk;
                for (int i = from; i < from + 5000; ++i) {
                    const AlarmKey k{1, 1, 1000 + i % 1000, 2 + i % 2};
                    chunk << (pass == 0 ? addEventMessage(entry(k.station, k.type, k.number, k.event, 4))
                                        : delEventMessage(k));
                }
                if (!sim.sendAll(chunk))
                    return;
            }
        }
        sim.send(addEventMessage(entry(1, 2, 1, 1, 4)));
    });

    // The window answers when a zero timer fires: the longest wait between two is its stall.
    QElapsedTimer since;
    since.start();
    qint64 longest = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, since.elapsed());
        since.restart();
    });
    probe.start();
    const bool done = pump([&] { return frm.AlarmData.find({1, 2, 1, 1}) != nullptr; }, 240000);
    probe.stop();
    server.join();
    ASSERT_TRUE(done);
    std::printf("[ unknown-object flood ] longest stall of the window: %lld ms\n", static_cast<long long>(longest));
    RecordProperty("longest_stall_ms", int(longest));

    EXPECT_EQ(frm.AlarmData.size(), 3u);
    for (const ALARM_DATA &a : frm.AlarmData)
        EXPECT_LT(a.Alarm.numeq, 1000) << "an unknown object's event was stored";
    EXPECT_EQ(frm.CriticalLbl->text(), QStringLiteral("1"));
    state.flClosing = true;
}

TEST_F(FloodE2E, ZeroSizeFileAnswerIsLoggedAsNotWritten)
{
    const int32_t type = network.typesWithObjects().value(0);
    ASSERT_GT(type, 0);
    const QString name = QStringLiteral("T%1.equipment").arg(type, 3, 10, QLatin1Char('0'));
    QFile demo(QStringLiteral(DUVE_SOURCE_DIR "/demo/Equipment/") + name);
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QByteArray kept = demo.readAll();
    network.setZeroSizeFile(name);

    QString local;
    const QString logFile = dir.filePath(QStringLiteral("proto.txt"));
    beforeLogin = [&](TMainFrm &f) {
        local = QDir(f.model.equipmentDir).filePath(name);
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kept);
        // The answers go to the log file too, which keeps every line the list may have passed on.
        f.log().setFileName(logFile);
        f.log().LogData.categories = (1 << LOG_CATEGORY_COUNT) - 1;
        f.log().LogData.on = 1;
        f.log().startWriter();
    };
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.log().stopWriter();
    frm.log().waitWriterEnded();
    QFile logged(logFile);
    ASSERT_TRUE(logged.open(QIODevice::ReadOnly));
    const QStringList lines = fromCp1251(logged.readAll()).split(QStringLiteral("\r\n"));
    const QString expected = QStringLiteral("ПОЛУЧИТЬ ФАЙЛ [0] нулевой размер, файл не записан ") + local +
                             QStringLiteral(" (оставлен прежний)");
    bool found = false;
    for (const QString &l : lines) {
        found = found || l.endsWith(expected);
        EXPECT_FALSE(l.contains(QStringLiteral("сохранен")) && l.contains(name)) << qPrintable(l);
    }
    EXPECT_TRUE(found) << qPrintable(lines.join(QLatin1Char('\n')).right(4000));
    QFile after(local);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), kept);
    state.flClosing = true;
}

} // namespace
