// The archive readers: a day of the command journal and a station-day of alarm events read from
// the private MariaDB into the alarm window's "Команды" and "Из архива" lists, in pages of 1,000
// rows (the program's default page size), against a network of 30 types with 40 devices each so
// that every row's type, parameter and device are looked up. Beside each, the reader's own
// statement run once, forward-only, every column read straight from the query (no record a row),
// through the same driver interface the readers read with. The readers run with the program's own
// settings (its pause between days included), from the starter's call to the last row in the list;
// one read before the measured ones grows the heaps as the bare reads' own first runs do, and the
// window with its lists goes outside the measured time, as the program keeps it. Days of 20,000 and
// 80,000 rows show whether the time grows with the rows. Needs the database of scripts/test
// (DUVE_DB_PORT, ODBCINI); skipped without it.

#include "alarms/alarmmonitor.h"
#include "alarms/ui/alarm.h"
#include "archive/arhquery.h"
#include "main/main_frm.h"
#include "main/my_data.h"
#include "transport/log.h"
#include "transport/state.h"

#include "../tests/support/tmidb.h"
#include "../tests/support/tmimodel.h"

#include <QApplication>
#include <QEventLoop>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <set>

using namespace duve;
using namespace duve::test;

namespace {

constexpr int32_t kStation = 9001;
constexpr int32_t kUser = 9001;
constexpr int kTypes = 30;
constexpr int kDevices = 40;
constexpr int kParams = 8;
constexpr int kEvents = 5;
// The program reads the archive in pages of this many rows unless the operator sets another size.
constexpr int32_t kPageSize = 1000;

// A network of kTypes types with kDevices devices each at the station, every type with kParams
// controlled parameters and kEvents alarm events: the readers look up each row's type, device,
// command parameter and event in it as in the program.
NetworkModel &network()
{
    static NetworkModel model;
    static bool built = false;
    if (!built) {
        built = true;
        for (int t = 1; t <= kTypes; ++t) {
            std::vector<TmiParamSpec> params;
            for (int p = 1; p <= kParams; ++p)
                params.push_back(TmiParamSpec{QStringLiteral("P%1").arg(p), 'I', 4 * (p - 1)});
            ObjectTypePtr type = addTmiType(model, t, params);
            for (std::size_t p = 0; p < type->Params->size(); ++p)
                (*type->Params)[p]->controlId = int32_t(7 + p);
            type->Alarms.emplace();
            for (int e = 0; e < kEvents; ++e) {
                TypeAlarm a;
                a.typeNum = t;
                a.event = e;
                a.severity = 1 + e % 4;
                a.name = QStringLiteral("Событие %1").arg(e);
                type->Alarms->push_back(a);
            }
            for (int n = 1; n <= kDevices; ++n)
                addTmiObject(model, *type, kStation, n);
        }
    }
    return model;
}

QDate dayFor(int rows)
{
    return QDate(2030, 1, rows == 20000 ? 1 : 5);
}

// The fixture's connection, opened by main once the application exists and closed before it goes
// (a connection left to static destruction outlives the driver's plug-in).
std::unique_ptr<TmiDb> g_archiveDb;

TmiDb &database()
{
    return *g_archiveDb;
}

bool prepare(int rows)
{
    static std::set<int> done;
    if (done.count(rows))
        return true;
    TmiDb &db = database();
    const QDate day = dayFor(rows);
    const QString cmd = commandTableName(day);
    const QString alarms = eventTableName(kStation, day);
    db.dropLater(cmd);
    db.dropLater(alarms);
    if (!db.exec(QStringLiteral("create table if not exists admin.user (id int primary key, name varchar(64))")) ||
        !db.exec(QStringLiteral("replace into admin.user (id, name) values (%1, 'bench')").arg(kUser)) ||
        !db.exec(QStringLiteral("drop table if exists ") + cmd) ||
        !db.exec(QStringLiteral("create table ") + cmd +
                 QStringLiteral(" (time int, user int, host varchar(32), numzs int, typeeq int, numeq int, "
                                "commnd varchar(32), value varchar(32), result int, key (time))")) ||
        !db.exec(QStringLiteral("drop table if exists ") + alarms) ||
        !db.exec(QStringLiteral("create table ") + alarms +
                 QStringLiteral(" (numzs int, typeeq int, numeq int, b_utime int, type int, seta int, "
                                "alarmdesc varchar(64), e_utime int, key (b_utime))")))
        return false;
    const int32_t base = int32_t(QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    for (int i = 0; i < rows; i += 1000) {
        QStringList c, a;
        for (int j = i; j < std::min(rows, i + 1000); ++j) {
            const int t = int(int64_t(j) * 86400 / rows);
            // Every other command a parameter's, the rest "Work"; types and devices spread over the
            // network.
            const QString command = j % 2 ? QStringLiteral("P%1").arg(1 + j / 2 % kParams) : QStringLiteral("Work");
            c << QStringLiteral("(%1, %2, 'arm', %3, %4, %5, '%6', '%7', 0)")
                     .arg(t)
                     .arg(kUser)
                     .arg(kStation)
                     .arg(1 + j % kTypes)
                     .arg(1 + j % kDevices)
                     .arg(command)
                     .arg(j % 1000);
            a << QStringLiteral("(%1, %2, %3, %4, %5, %6, 'событие', %7)")
                     .arg(kStation)
                     .arg(1 + j % kTypes)
                     .arg(1 + j % kDevices)
                     .arg(base + t)
                     .arg(j % kEvents)
                     .arg(1 + j % 4)
                     .arg(base + t);
        }
        if (!db.exec(QStringLiteral("insert into ") + cmd +
                     QStringLiteral(" (time, user, host, numzs, typeeq, numeq, commnd, value, result) values ") +
                     c.join(QLatin1Char(','))) ||
            !db.exec(QStringLiteral("insert into ") + alarms +
                     QStringLiteral(" (numzs, typeeq, numeq, b_utime, type, seta, alarmdesc, e_utime) values ") +
                     a.join(QLatin1Char(','))))
            return false;
    }
    done.insert(rows);
    return true;
}

bool skipWithoutDb(benchmark::State &state, int rows)
{
    if (!haveTestDb()) {
        state.SkipWithError("no private database (DUVE_DB_PORT unset)");
        return true;
    }
    if (!database().isOpen() || !prepare(rows)) {
        state.SkipWithError("the fixture tables could not be made");
        return true;
    }
    return false;
}

// Reads every column of every row as the readers decode it (numbers as numbers, texts as texts),
// straight from the query; returns the rows read.
int64_t readEveryColumn(QSqlQuery &q)
{
    const QSqlRecord columns = q.record();
    std::vector<bool> text(std::size_t(columns.count()));
    for (int i = 0; i < columns.count(); ++i) {
        const QMetaType::Type id = QMetaType::Type(columns.field(i).metaType().id());
        text[std::size_t(i)] = id == QMetaType::QString || id == QMetaType::QByteArray;
    }
    int64_t rows = 0, sum = 0;
    while (q.next()) {
        for (int i = 0; i < int(text.size()); ++i)
            sum += text[std::size_t(i)] ? q.value(i).toString().size() : q.value(i).toInt();
        ++rows;
    }
    benchmark::DoNotOptimize(sum);
    return rows;
}

void BM_BareCommandDay(benchmark::State &state)
{
    const int rows = int(state.range(0));
    if (skipWithoutDb(state, rows))
        return;
    const QDate day = dayFor(rows);
    int64_t read = 0;
    for (auto _ : state) {
        const ArchiveStatement s =
            commandDayStatement(day, QDateTime(day, QTime(0, 0), Qt::UTC), QDateTime(day, QTime(23, 59, 59), Qt::UTC),
                                {{kStation, -1, -1, -1}});
        QSqlQuery q(database().db());
        q.setForwardOnly(true);
        q.prepare(s.sql);
        for (int i = 0; i < s.values.size(); ++i)
            q.bindValue(i, s.values[i]);
        q.exec();
        read += readEveryColumn(q);
    }
    state.counters["rows/s"] = benchmark::Counter(double(read), benchmark::Counter::kIsRate);
}

void BM_BareEventDay(benchmark::State &state)
{
    const int rows = int(state.range(0));
    if (skipWithoutDb(state, rows))
        return;
    const QDate day = dayFor(rows);
    const int32_t base = int32_t(QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    int64_t read = 0;
    for (auto _ : state) {
        const ArchiveStatement s = eventDayStatement(kStation, day, base, base + 86399, {{kStation, -1, -1, -1}});
        QSqlQuery q(database().db());
        q.setForwardOnly(true);
        q.prepare(s.sql);
        for (int i = 0; i < s.values.size(); ++i)
            q.bindValue(i, s.values[i]);
        q.exec();
        read += readEveryColumn(q);
    }
    state.counters["rows/s"] = benchmark::Counter(double(read), benchmark::Counter::kIsRate);
}

// The alarm window as the readers see it, telling when a reader shows its summary: the last of a
// read's steps on the window, after its last row.
class SummaryWatch : public ArchiveListView
{
public:
    explicit SummaryWatch(TAlarmFrm &frm) : m_frm(frm) {}
    std::function<void()> shown;

    QObject *archiveContext() override { return m_frm.archiveContext(); }
    void beginCommandLoad(const QString &label) override { m_frm.beginCommandLoad(label); }
    void beginEventLoad(const QString &label) override { m_frm.beginEventLoad(label); }
    void ShowCommands(std::vector<COMMND_ARH> page) override { m_frm.ShowCommands(std::move(page)); }
    void AddArchiveRows(std::vector<ALARM_DATA> page) override { m_frm.AddArchiveRows(std::move(page)); }
    int commandRowCount() const override { return m_frm.commandRowCount(); }
    int archiveRowCount() const override { return m_frm.archiveRowCount(); }
    void showCommandSummary(const QString &text) override
    {
        m_frm.showCommandSummary(text);
        if (shown)
            shown();
    }
    void showEventSummary(const QString &text) override
    {
        m_frm.showEventSummary(text);
        if (shown)
            shown();
    }

private:
    TAlarmFrm &m_frm;
};

// The alarm window with what it needs around it.
struct Window
{
    QTemporaryDir dir;
    TransportState transport;
    Log log{transport, dir.path()};
    NetworkModel &model = network();
    ShellState shell;
    AlarmLists lists;
    AlarmMonitor monitor{transport, log, model, shell.settings, lists};
    TMyData data;
    std::unique_ptr<TAlarmFrm> frm;
    std::unique_ptr<SummaryWatch> view;

    Window()
    {
        transport.flLoaded = true;
        transport.setLogin(testDbUser(), testDbPassword());
        shell.settings.IniData.GmtTime = true;
        frm = std::make_unique<TAlarmFrm>(AlarmFrmContext{&monitor, &shell, &transport, &log, &model, &data});
        frm->MsgListTmr->stop();
        view = std::make_unique<SummaryWatch>(*frm);
    }
};

template <class Start> void readInto(benchmark::State &state, Start start, bool commands)
{
    const int rows = int(state.range(0));
    if (skipWithoutDb(state, rows))
        return;
    int32_t pageSize = kPageSize;
    // One read: the window and its reader made, the day read into the list; the rows shown.
    // pause() and resume() bracket what the program keeps or has before the read starts.
    const auto readOnce = [&](const auto &pause, const auto &resume) {
        pause();
        auto w = std::make_unique<Window>();
        // The program's own settings of the readers (the pause between days included).
        ArchiveReadEnv env;
        env.state = &w->transport;
        env.model = &w->model;
        env.TmiRecCount = &pageSize;
        auto queries = std::make_unique<ArchiveQueries>(env);
        resume();
        // The window's thread runs the reader's steps in its event loop, as in the program, until
        // the summary is shown; then the reader ends (it closes its connection).
        QEventLoop loop;
        w->view->shown = [&] { loop.quit(); };
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(300000);
        ArchiveReader *r = start(*queries, *w->view, dayFor(rows));
        loop.exec();
        r->waitEnded(300000);
        QCoreApplication::processEvents();
        const int shown = commands ? w->frm->commandRowCount() : w->frm->archiveRowCount();
        // The window and its lists go outside the measured time: the program keeps them.
        pause();
        queries->destroyAll();
        LOG_DATA d;
        while (w->log.takeListLine(d)) {
        }
        queries.reset();
        w.reset();
        resume();
        return shown;
    };
    // A read before the measured ones, as the bare reads have their own before theirs: the
    // process's heap and the reader thread's grown to a day's size once, not in the first measured
    // read only.
    const auto nothing = [] {};
    if (readOnce(nothing, nothing) != rows) {
        state.SkipWithError("the list did not get every row");
        return;
    }
    int64_t loaded = 0;
    for (auto _ : state) {
        const int shown = readOnce([&] { state.PauseTiming(); }, [&] { state.ResumeTiming(); });
        if (shown != rows) {
            state.SkipWithError("the list did not get every row");
            break;
        }
        loaded += shown;
    }
    state.counters["rows/s"] = benchmark::Counter(double(loaded), benchmark::Counter::kIsRate);
}

void BM_CommandReader(benchmark::State &state)
{
    readInto(
        state,
        [](ArchiveQueries &q, ArchiveListView &frm, const QDate &day) -> ArchiveReader * {
            const int32_t begin = int32_t(QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
            return q.startCommands(frm, begin, begin + 86399, {{kStation, -1, -1, -1}});
        },
        true);
}

void BM_EventReader(benchmark::State &state)
{
    readInto(
        state,
        [](ArchiveQueries &q, ArchiveListView &frm, const QDate &day) -> ArchiveReader * {
            const int32_t begin = int32_t(QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
            return q.startEvents(frm, begin, begin + 86399, {{kStation, -1, -1, -1}});
        },
        false);
}

} // namespace

BENCHMARK(BM_BareCommandDay)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommandReader)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BareEventDay)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EventReader)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("bench_archive: the command and event archive readers into the alarm window's lists (pages of "
                "%d rows, %d types x %d devices looked up) against the reader's own statement read bare, "
                "forward-only, every column straight from the query; goal: reader >= 80 %% of the bare rate\n",
                int(kPageSize), kTypes, kDevices);
    std::fflush(stdout);
    network();
    g_archiveDb = std::make_unique<TmiDb>(QStringLiteral("bench-archive"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Drops the fixture's tables and closes the connection while the driver is still there.
    g_archiveDb.reset();
    return 0;
}
