// Loading one device's full day from the private MariaDB into a chart, beside a bare forward-only
// query that reads the same rows in one statement. Eight parameter columns; a day of 8,640 rows
// (one per 10 s) and of 86,400 (one per second); the loader with pages of 100 rows (the former
// default) and of 1,000 (the default). The loader fills the program's own strip (TDiagChart with
// its line graphs, shown and redrawn as pages land) in an archive window's chart window; the time
// runs from the start of the load to its end as the window sees it, the GUI thread waiting in its
// event loop as in the program. Needs the database of scripts/test (DUVE_DB_PORT, ODBCINI);
// skipped without it.
//
// One load takes a few hundred milliseconds and shares the machine with the database server, so a
// single run of each side says little. Unless told otherwise the runs are repeated and interleaved
// (the bare query and the loads take turns), every run's time is kept, and the last lines give each
// load's rows per second as a share of the bare query's from the medians, with min / median / max
// of both and the GUI thread's CPU per load. The goal's figure is the last line: the day of 86,400
// rows loaded at page 1,000 and its bare query run back to back, in turns which goes first, the
// share taken pair by pair, so that both sides of a pair see the machine in the same state.

#include "main/my_data.h"
#include "model/objtypes.h"
#include "model/params.h"
#include "telemetry/tmiload.h"
#include "telemetry/ui/diag_chart.h"
#include "transport/log.h"
#include "transport/state.h"

#include "../tests/support/tmidb.h"

#include <QApplication>
#include <QEventLoop>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace duve;
using namespace duve::test;

namespace {

constexpr int32_t kType = 901;
const QDate kDay(2026, 3, 9);
const char *const kColumns[8] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"};

int32_t stationFor(int rows)
{
    return rows == 86400 ? 2 : 1;
}

// The fixture's connection, opened by main once the application exists and closed before it goes
// (a connection left to static destruction outlives the driver's plug-in).
std::unique_ptr<TmiDb> g_database;

// Every timed run of a side: wall time, and for a load the GUI thread's CPU and the process's.
struct Runs
{
    std::vector<double> wallMs;
    std::vector<double> guiCpuMs;
    std::vector<double> cpuMs;
};
// By rows and page size; the bare query has page size 0.
std::map<std::pair<int, int>, Runs> g_runs;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

TmiDb &database()
{
    return *g_database;
}

// Fills the day table of a size once per run.
bool prepare(int rows)
{
    static std::set<int> done;
    if (done.count(rows))
        return true;
    TmiDb &db = database();
    const QString table = TmiTableName(kType, stationFor(rows), kDay);
    QString defs;
    QString names;
    for (int i = 0; i < 8; ++i) {
        defs += QStringLiteral("%1%2 %3").arg(i ? ", " : "", kColumns[i], i < 4 ? "double" : "int");
        names += QStringLiteral("%1%2").arg(i ? ", " : "", kColumns[i]);
    }
    if (!db.createDay(table, defs))
        return false;
    const int step = 86400 / rows;
    QStringList values;
    for (int t = 0; t < 86400; t += step) {
        values << QStringLiteral("5, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10")
                      .arg(stationFor(rows))
                      .arg(t)
                      .arg(t * 0.01)
                      .arg(t * 0.02)
                      .arg(t * 0.03)
                      .arg(t * 0.04)
                      .arg(t % 1000)
                      .arg(t % 2000)
                      .arg(t % 3000)
                      .arg(t % 4000);
    }
    if (!db.insertRows(table, names, values))
        return false;
    done.insert(rows);
    return true;
}

ObjectTypePtr benchType()
{
    auto type = std::make_shared<ObjectType>();
    type->TypeNum = kType;
    ParameterList params;
    for (int i = 0; i < 8; ++i) {
        auto p = std::make_shared<TParameter>();
        p->key = QString::fromLatin1(kColumns[i]);
        p->valueType = i < 4 ? 'F' : 'I';
        p->decimals = i < 4 ? 0 : 1;
        p->title = QStringLiteral("Параметр %1").arg(i + 1);
        p->archiveFlag = 1;
        params.push_back(p);
    }
    type->Params = std::move(params);
    return type;
}

// An archive window's chart window with one strip: the program's own chart, its series built as the
// chart window builds them, shown at a screen's size.
class StripWindow : public QObject, public TmiLoadWindow
{
public:
    StripWindow(TmiLoadEnv env, const EquipObjectPtr &object, const ObjectType &type) : m_object(object)
    {
        strip.setTag(ChartReady);
        strip.setBackColor(clSilver);
        strip.setTitleText(QStringLiteral("Станция :: ") + object->Name);
        bool left = true;
        for (const ParameterPtr &p : *type.Params) {
            strip.addSeries(SeriesTitle(*p), QColor(rgbFromColorRef(uint32_t(p->chartColour))), !left);
            left = !left;
        }
        strip.xAxis->setRange(0, 86400);
        strip.resize(1200, 300);
        strip.show();
        link = TmiLoadLink::make(*this, this, std::move(env));
    }
    ~StripWindow() override { link->close(0, 0); }

    int chartCount() const override { return 1; }
    EquipObjectPtr chartObject(int) const override { return m_object; }
    TmiLoadChart *chart(int) override { return &strip; }
    void clearPrintMark(int) override {}
    int dayCount() const override { return 1; }
    void setDayCount(int) override {}
    void SeriesAfterAdd(TmiChart *, int) override {}
    void DeleteGraphics() override {}
    QString caption() const override { return QStringLiteral("Графики"); }
    TmiArchiveView *archive() override { return &m_archive; }
    QString dbUser() const override { return testDbUser(); }
    QString dbPassword() const override { return testDbPassword(); }
    QString sessionName() const override { return QStringLiteral("TmiSession1"); }
    void chartLoaded(int) override { strip.requestReplot(); }
    void loaderEnded() override { ended.quit(); }

    TDiagChart strip;
    QEventLoop ended;
    std::shared_ptr<TmiLoadLink> link;

private:
    class Archive : public TmiArchiveView
    {
    public:
        QDate date() const override { return kDay; }
        void setDateCaption(const QString &) override {}
        void setLoading(bool) override {}
        QString dayComboText() const override { return QStringLiteral("1 день"); }
        QString caption() const override { return QStringLiteral("Архив"); }
    };
    EquipObjectPtr m_object;
    Archive m_archive;
};

bool skipWithoutDb(benchmark::State &state, int rows)
{
    if (!haveTestDb()) {
        state.SkipWithError("no private database (DUVE_DB_PORT unset)");
        return true;
    }
    if (!g_database)
        g_database = std::make_unique<TmiDb>(QStringLiteral("bench-fixture"));
    if (!database().isOpen() || !prepare(rows)) {
        state.SkipWithError("the fixture table could not be made");
        return true;
    }
    return false;
}

// One bare query of the day: every row, the time and the eight values read.
int64_t bareQuery(int rows)
{
    const QString table = TmiTableName(kType, stationFor(rows), kDay);
    QSqlQuery q(database().db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select * from ") + table + QStringLiteral(" where number=? and numzs=? order by time"));
    q.addBindValue(5);
    q.addBindValue(stationFor(rows));
    q.exec();
    double sum = 0;
    int64_t read = 0;
    while (q.next()) {
        sum += q.value(2).toInt();
        for (int c = 3; c < 11; ++c)
            sum += q.value(c).toDouble();
        ++read;
    }
    benchmark::DoNotOptimize(sum);
    return read;
}

// What the loads of a day share: the program's log, state and feed, the device and its type.
struct Loads
{
    explicit Loads(int rows) : rows(rows)
    {
        transport.flLoaded = true;
        feed.TmiTimeout = &timeout;
        object->TypeEQ = kType;
        object->Station = stationFor(rows);
        object->Number = 5;
        object->Name = QStringLiteral("Модем 5");
        object->myType = type;
    }

    // A load into a new strip window: its time from start to end, the GUI thread's CPU and the
    // process's meanwhile; false when the chart did not get every row. The benchmark's timing, if
    // given, is paused while the window is made and goes.
    bool load(int32_t pageSize, double &wall, double &gui, double &cpu, benchmark::State *timing = nullptr)
    {
        page = pageSize;
        TmiLoadEnv env;
        env.log = &log;
        env.state = &transport;
        env.feed = &feed;
        env.TmiRecCount = &page;
        env.GmtTime = &gmt;
        env.CurrentDate = &current;
        env.CheckDataSource = [] {};
        if (timing)
            timing->PauseTiming();
        auto window = std::make_unique<StripWindow>(env, object, *type);
        QTimer::singleShot(120000, &window->ended, &QEventLoop::quit);
        if (timing)
            timing->ResumeTiming();
        const double began = nowMs();
        const double guiBegan = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const double cpuBegan = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        window->link->start(TmiLoadPeriod{kDay, 0, 0, 24, 0, 1});
        window->ended.exec();
        wall = nowMs() - began;
        gui = cpuMs(CLOCK_THREAD_CPUTIME_ID) - guiBegan;
        cpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuBegan;
        if (timing)
            timing->PauseTiming();
        const int points = window->strip.pointCount(0);
        window.reset();
        if (timing)
            timing->ResumeTiming();
        LOG_DATA d;
        while (log.takeListLine(d)) {
        }
        return points == rows;
    }

    const int rows;
    QTemporaryDir dir;
    TransportState transport;
    Log log{transport, dir.path()};
    ChartFeed feed{log, transport};
    int32_t timeout = 350;
    int32_t page = 1000;
    bool gmt = true;
    QDate current = kDay;
    const ObjectTypePtr type = benchType();
    std::shared_ptr<EquipObject> object = std::make_shared<EquipObject>();
};

void BM_BareQuery(benchmark::State &state)
{
    const int rows = int(state.range(0));
    if (skipWithoutDb(state, rows))
        return;
    int64_t read = 0;
    Runs &runs = g_runs[{rows, 0}];
    for (auto _ : state) {
        const double began = nowMs();
        read += bareQuery(rows);
        runs.wallMs.push_back(nowMs() - began);
    }
    state.counters["rows/s"] = benchmark::Counter(double(read), benchmark::Counter::kIsRate);
}

void BM_Loader(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const int32_t pageSize = int32_t(state.range(1));
    if (skipWithoutDb(state, rows))
        return;
    Loads loads(rows);
    int64_t loaded = 0;
    Runs &runs = g_runs[{rows, pageSize}];
    for (auto _ : state) {
        double wall = 0, gui = 0, cpu = 0;
        if (!loads.load(pageSize, wall, gui, cpu, &state)) {
            state.SkipWithError("the chart did not get every row");
            break;
        }
        runs.wallMs.push_back(wall);
        runs.guiCpuMs.push_back(gui);
        runs.cpuMs.push_back(cpu);
        loaded += rows;
    }
    state.counters["rows/s"] = benchmark::Counter(double(loaded), benchmark::Counter::kIsRate);
}

// A load and a bare query of the same day back to back, in turns which goes first: each pair
// sees the machine in the same state, so their ratio holds on a busy machine too.
struct Pair
{
    double bareMs = 0;
    double loadMs = 0;
};
std::map<std::pair<int, int>, std::vector<Pair>> g_pairs;

void BM_LoaderBesideBare(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const int32_t pageSize = int32_t(state.range(1));
    if (skipWithoutDb(state, rows))
        return;
    Loads loads(rows);
    std::vector<Pair> &pairs = g_pairs[{rows, pageSize}];
    bool bareFirst = pairs.size() % 2 == 0;
    for (auto _ : state) {
        Pair p;
        double gui = 0, cpu = 0;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == bareFirst) {
                const double began = nowMs();
                bareQuery(rows);
                p.bareMs = nowMs() - began;
            } else if (!loads.load(pageSize, p.loadMs, gui, cpu)) {
                state.SkipWithError("the chart did not get every row");
                return;
            }
        }
        state.SetIterationTime((p.bareMs + p.loadMs) / 1e3);
        pairs.push_back(p);
        bareFirst = !bareFirst;
    }
}

struct Spread
{
    double min = 0, median = 0, max = 0;
};

Spread spread(std::vector<double> v)
{
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    const std::size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return s;
}

// Each load beside the bare query of the same day, from every run kept.
void printSummary()
{
    for (const auto &[key, bare] : g_runs) {
        if (key.second != 0 || bare.wallMs.empty())
            continue;
        const int rows = key.first;
        const Spread b = spread(bare.wallMs);
        std::printf("day of %d rows, bare query (anchor), %zu runs: %.1f / %.1f / %.1f ms (min / median / max), "
                    "%.1fk rows/s at the median\n",
                    rows, bare.wallMs.size(), b.min, b.median, b.max, rows / b.median);
        for (const auto &[other, load] : g_runs) {
            if (other.first != rows || other.second == 0 || load.wallMs.empty())
                continue;
            const Spread l = spread(load.wallMs);
            const Spread g = spread(load.guiCpuMs);
            const Spread c = spread(load.cpuMs);
            std::printf("  loader, page %d, %zu runs: %.1f / %.1f / %.1f ms, %.1fk rows/s at the median = "
                        "%.1f %% of the bare query's rows/s (medians; best against best %.1f %%); "
                        "CPU a load: GUI thread %.1f ms, process %.1f ms (medians)\n",
                        other.second, load.wallMs.size(), l.min, l.median, l.max, rows / l.median,
                        100.0 * b.median / l.median, 100.0 * b.min / l.min, g.median, c.median);
        }
    }
}

// The pairs: each load's rows/s as a share of its bare query's, min / median / max.
void printPairs()
{
    for (const auto &[key, pairs] : g_pairs) {
        if (pairs.empty())
            continue;
        std::vector<double> shares, bare, load;
        for (const Pair &p : pairs) {
            shares.push_back(100.0 * p.bareMs / p.loadMs);
            bare.push_back(p.bareMs);
            load.push_back(p.loadMs);
        }
        const Spread r = spread(shares);
        const Spread b = spread(bare);
        const Spread l = spread(load);
        std::printf("day of %d rows, loader with page %d beside a bare query of the same day, %zu pairs back to back: "
                    "loader rows/s = %.1f / %.1f / %.1f %% of the bare query's (min / median / max of the pairs); "
                    "bare %.1f ms, loader %.1f ms (medians)\n",
                    key.first, key.second, pairs.size(), r.min, r.median, r.max, b.median, l.median);
    }
}

bool hasFlag(int argc, char **argv, const char *flag)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
            return true;
    return false;
}

} // namespace

// The CPU column is the whole process's (the loader's thread and the GUI thread together): on a busy
// machine it compares the two sides better than the wall time does.
BENCHMARK(BM_BareQuery)->Arg(8640)->Arg(86400)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Loader)
    ->Args({8640, 100})
    ->Args({86400, 100})
    ->Args({8640, 1000})
    ->Args({86400, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
// The goal's figure: the day of a second's rows at the program's page size beside its bare query.
BENCHMARK(BM_LoaderBesideBare)->Args({86400, 1000})->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("bench_tmiload: a device's day from the database: a bare forward-only query reading every column "
                "of every row, against the archive loader filling the program's own strip (TDiagChart, shown) "
                "page by page, from its start to its end; CPU is the process's, all threads; the last lines give "
                "each load's rows/s as a share of the bare query's (medians of interleaved runs), and last, pair by "
                "pair, the day at page 1,000 against its bare query run back to back\n");
    // Repeated and interleaved unless the command line says otherwise.
    std::vector<std::string> defaults;
    if (!hasFlag(argc, argv, "--benchmark_repetitions"))
        defaults.push_back("--benchmark_repetitions=5");
    if (!hasFlag(argc, argv, "--benchmark_enable_random_interleaving"))
        defaults.push_back("--benchmark_enable_random_interleaving=true");
    if (!hasFlag(argc, argv, "--benchmark_report_aggregates_only"))
        defaults.push_back("--benchmark_report_aggregates_only=true");
    std::vector<char *> args(argv, argv + argc);
    for (std::string &d : defaults)
        args.push_back(d.data());
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    printPairs();
    benchmark::Shutdown();
    // Fixture tables dropped and the connection closed while the application and its plug-ins exist.
    g_database.reset();
    return 0;
}
