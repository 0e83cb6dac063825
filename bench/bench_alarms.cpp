// The alarm intake at its largest: the biggest table one frame carries merged into an empty list
// and into a list holding the same alarms; and a burst of added and removed events through the
// dispatcher, aged out by the poll, with the counters checked against the list and the memory
// measured before and after.

#include "alarms/alarmmonitor.h"
#include "alarms/alarmwire.h"
#include "alarms/equipcheck.h"
#include "main/dispatch.h"
#include "main/names.h"
#include "main/replies.h"
#include "main/settings.h"
#include "model/nettree.h"
#include "platform/clock.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QDir>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

using namespace duve;

namespace {

// biggestTable indexes keys up to kMaxAlarmTableEntries - 1 and the burst up to 9,999, both with
// unchecked operator[], so the product of these three sizes must cover both.
constexpr int32_t kStations = 100;
constexpr int32_t kObjectsPerStation = 10;
constexpr int32_t kEvents = 11; // 100 x 10 x 11 = 11,000 distinct alarms

// 100 stations of 10 modems each, every object with its tree node.
struct Net
{
    NetworkModel model;
    NetworkTreeModel tree;
    std::vector<AlarmKey> keys;

    // Type 0 holds the stations and type 1 the modems. Each station gets a root tree node (parent
    // -1), and its modems are child nodes under the index that call returns.
    Net()
    {
        ObjectType st;
        st.TypeNum = 0;
        st.Alarms.emplace();
        st.Objects.emplace();
        const ObjectTypePtr stations = model.addType(st);
        ObjectType md;
        md.TypeNum = 1;
        md.ImageIndex = 50;
        md.Name = QStringLiteral("Модем");
        md.Alarms.emplace();
        for (int32_t e = 0; e < kEvents; ++e)
            md.Alarms->push_back(TypeAlarm{1, 1, e, 0, 0, {}, {}, {}, QStringLiteral("Событие %1").arg(e)});
        md.Objects.emplace();
        const ObjectTypePtr modems = model.addType(md);
        for (int32_t s = 1; s <= kStations; ++s) {
            EquipObject so;
            so.Number = s;
            so.Access = 11;
            so.myType = stations;
            so.Name = QStringLiteral("Станция %1").arg(s);
            // The returned pointer is used twice: as the tree node's object and as each of this
            // station's modems' sttnPT.
            const EquipObjectPtr sp = model.addObject(*stations, std::move(so));
            const int node = tree.addObjectNode(-1, sp->Name, 0, sp);
            for (int32_t n = 1; n <= kObjectsPerStation; ++n) {
                EquipObject o;
                o.Station = s;
                o.Number = n;
                o.TypeEQ = 1;
                o.Access = 11;
                o.Mode = 1;
                o.myType = modems;
                o.sttnPT = sp;
                o.Name = QStringLiteral("Модем %1").arg(n);
                // The name is copied first because the order in which function arguments are
                // evaluated is unspecified, so addObject may move o out before o.Name would be
                // read.
                const QString name = o.Name;
                tree.addObjectNode(node, name, 50, model.addObject(*modems, std::move(o)));
            }
        }
        // The keys are event-major: key i has event i / 1000, station 1 + (i / 10) % 100 and
        // number 1 + i % 10, with type always 1. For example, key 2,345 is event 2, station 35,
        // modem 6, so the first 10,000 keys are events 0 to 9 on all 1,000 modems and are all
        // distinct.
        for (int32_t e = 0; e < kEvents; ++e)
            for (int32_t s = 1; s <= kStations; ++s)
                for (int32_t n = 1; n <= kObjectsPerStation; ++n)
                    keys.push_back({s, 1, n, e});
    }
};

// The function-local static builds the network on first use and shares it with every benchmark and
// Intake, which keep pointers into it.
Net &net()
{
    static Net n;
    return n;
}

// The time is 1700000000 + i and the value after the event cycles from 1 to 4. For example, i = 6
// gives time 1700000006, value 3 and the text "Тест 6".
AlarmWireEntry entryOf(const AlarmKey &k, int i)
{
    return {0, 0, k.station, k.type, k.number, 1700000000 + i, k.event, 1 + i % 4, QStringLiteral("Тест %1").arg(i)};
}

// Each entry's i is its index, so the table holds the first kMaxAlarmTableEntries keys, every one
// distinct, with distinct times.
QByteArray biggestTable()
{
    std::vector<AlarmWireEntry> entries;
    for (int i = 0; i < kMaxAlarmTableEntries; ++i)
        entries.push_back(entryOf(net().keys[std::size_t(i)], i));
    return alarmTableMessage(1, entries);
}

// Members are initialised in declaration order, and log and monitor take the members above them,
// so monitor must stay declared last.
struct Intake
{
    TransportState state;
    Log log{state, QDir::tempPath()};
    MainSettings settings;
    AlarmLists lists;
    AlarmMonitor monitor{state, log, net().model, settings, lists};

    Intake()
    {
        settings.IniData.TTicketLevel = 888;
        // The burst benchmark advances the clock by exactly this many seconds before it polls.
        settings.IniData.AlarmTimeout = 10;
        settings.IniData.TmiTimeout = 350;
        monitor.tree = &net().tree;
        // The time texts as the main window makes them (the same call): local time with its offset.
        settings.IniData.GmtTime = false;
        // The hook reads GmtTime through this on every call, so a later change to the setting
        // takes effect. It returns true when MakeTimeText returns non-zero.
        monitor.hooks.makeTimeText = [this](int64_t time, QString &text) {
            std::tm tm{};
            return MakeTimeText(time, text, &tm, settings.IniData.GmtTime) != 0;
        };
    }
    void table(const QByteArray &m)
    {
        monitor.ReceiveAlarmTable(reinterpret_cast<const uint8_t *>(m.constData()), int32_t(m.size()));
    }
};

void BM_AlarmTableIntoEmptyList(benchmark::State &s)
{
    const QByteArray table = biggestTable();
    Intake in;
    for (auto _ : s) {
        s.PauseTiming();
        // Only AlarmData is cleared, with the timing paused, so each timed pass merges the table
        // into an empty list.
        in.lists.AlarmData.clear();
        s.ResumeTiming();
        in.table(table);
    }
    // This reports how many of the table's entries are listed after the last pass.
    s.counters["alarms"] = double(in.lists.AlarmData.size());
    s.SetItemsProcessed(s.iterations() * kMaxAlarmTableEntries);
}
BENCHMARK(BM_AlarmTableIntoEmptyList)->Unit(benchmark::kMillisecond);

void BM_AlarmTableIntoSameAlarms(benchmark::State &s)
{
    const QByteArray table = biggestTable();
    Intake in;
    // This untimed first merge fills the list, so each timed pass merges the table into a list
    // that already holds every one of its alarms.
    in.table(table);
    for (auto _ : s)
        in.table(table);
    s.counters["alarms"] = double(in.lists.AlarmData.size());
    s.SetItemsProcessed(s.iterations() * kMaxAlarmTableEntries);
}
BENCHMARK(BM_AlarmTableIntoSameAlarms)->Unit(benchmark::kMillisecond);

// The first two fields of statm are total and resident pages. For example, 25,000 resident pages
// of 4,096 bytes give 100,000 KB. If the file cannot be read or parsed, the result is 0.
long residentKb()
{
    long pages = 0;
    long resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// 10,000 added events, then their removals, all through the dispatcher; then the poll ages the
// ended ones out. Counters must equal the list at every stage.
void BM_EventBurstThroughDispatcher(benchmark::State &s)
{
    constexpr int kBurst = 10000;
    ScopedManualClock clock;
    std::vector<QByteArray> adds;
    std::vector<QByteArray> dels;
    // The messages are encoded once, outside the loop, so the timed work starts at the queue.
    for (int i = 0; i < kBurst; ++i) {
        adds.push_back(addEventMessage(entryOf(net().keys[std::size_t(i)], i)));
        dels.push_back(delEventMessage(net().keys[std::size_t(i)]));
    }
    bool countersMatch = true;
    long before = 0;
    long after = 0;
    std::size_t left = 0;
    for (auto _ : s) {
        // Everything is rebuilt each iteration, so each of the three rounds starts from an empty
        // list and zero counters.
        Intake in;
        in.state.flLoaded = true;
        in.state.flAlarmTable = true;
        in.state.flRegistered = true;
        in.state.flConnected = true;
        TmiPacketList packets(in.log, in.state);
        ReplyDispatcher dispatcher(in.state, in.log, packets);
        SessionReplies replies(dispatcher, nullptr);
        replies.install();
        // These handlers are assigned after install and route the two replies to this iteration's
        // monitor.
        replies.AddAlarm = [&](const uint8_t *r, int32_t n) { in.monitor.AddAlarm(r, n); };
        replies.DelAlarm = [&](const uint8_t *r, int32_t n) { in.monitor.DelAlarm(r, n); };
        // The poll works on the same AlarmData list as the monitor, and it is handed the timer
        // that is passed back to EquipCheckTmrTimer below.
        EquipCheck poll(in.state, in.log, net().model, in.lists.AlarmData);
        poll.IniData = &in.settings.IniData;
        QTimer pollTimer;
        poll.attachTimers(&pollTimer, nullptr);

        // The mutex is held while the messages are queued and for each emptiness check, but never
        // across ReadTimerTimer. An empty input runs no tick unless something is already queued.
        const auto feed = [&](const std::vector<QByteArray> &messages) {
            {
                std::lock_guard<std::mutex> lock(in.state.csToRead);
                for (const QByteArray &m : messages)
                    in.state.ToReadQueue.push_back(FROM_NET::fromBytes(m));
            }
            for (;;) {
                {
                    std::lock_guard<std::mutex> lock(in.state.csToRead);
                    if (in.state.ToReadQueue.empty())
                        break;
                }
                dispatcher.ReadTimerTimer();
            }
        };
        const auto counted = [&] {
            int32_t sum = 0;
            for (int32_t c : in.lists.SevCount)
                sum += c;
            return std::size_t(sum);
        };
        before = residentKb();
        feed(adds);
        // The chained && keeps any earlier failure, from any stage or iteration.
        countersMatch =
            countersMatch && in.lists.AlarmData.size() == std::size_t(kBurst) && counted() == std::size_t(kBurst);
        feed(dels); // each ends: still listed and counted
        countersMatch = countersMatch && counted() == in.lists.AlarmData.size();
        clock.clock().advanceSeconds(in.settings.IniData.AlarmTimeout);
        poll.EquipCheckTmrTimer(&pollTimer);
        std::vector<QByteArray> none;
        feed(none);
        countersMatch = countersMatch && counted() == in.lists.AlarmData.size();
        // This also counts alarms still held by the monitor for tickets, not only those in the
        // list.
        left = in.lists.AlarmData.size() + in.monitor.ticketAlarmsWaiting();
        in.lists.AlarmToArhiv.clear();
        after = residentKb();
    }
    // The memory and left counters come from the last iteration. countersMatch covers all three
    // iterations.
    s.counters["countersMatch"] = countersMatch ? 1 : 0;
    s.counters["alarmsLeft"] = double(left);
    s.counters["rssBeforeKb"] = double(before);
    s.counters["rssAfterKb"] = double(after);
    // Each iteration handles both an add and a removal for every key.
    s.SetItemsProcessed(s.iterations() * 2 * kBurst);
}
BENCHMARK(BM_EventBurstThroughDispatcher)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    std::printf("bench_alarms: the biggest alarm table (%d entries) merged into an empty list (goal under 20 ms) "
                "beside the same table merged into a list already holding those alarms; then a burst of %d added and "
                "removed events through the dispatcher\n",
                int(kMaxAlarmTableEntries), 10000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
