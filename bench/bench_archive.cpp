// The archive readers: a day of the command journal and a station-day of alarm events read from
// the private MariaDB into the alarm window's "Команды" and "Из архива" lists, with the default page
// size, beside a bare forward-only statement over the same rows. Days of 20,000 and 40,000 rows
// show whether the time grows with the rows. Needs the database of scripts/test (DUVE_DB_PORT,
// ODBCINI); skipped without it.

#include "alarms/alarmmonitor.h"
#include "alarms/ui/alarm.h"
#include "archive/arhquery.h"
#include "main/main_frm.h"
#include "main/my_data.h"
#include "transport/log.h"
#include "transport/state.h"

#include "../tests/support/tmidb.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <set>

using namespace duve;
using namespace duve::test;

namespace {

constexpr int32_t kStation = 9001;
constexpr int32_t kUser = 9001;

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
            c << QStringLiteral("(%1, %2, 'arm', %3, 1, %4, 'Work', '%5', 0)")
                     .arg(t)
                     .arg(kUser)
                     .arg(kStation)
                     .arg(1 + j % 4)
                     .arg(j % 3);
            a << QStringLiteral("(%1, 1, %2, %3, %4, %5, 'событие', %6)")
                     .arg(kStation)
                     .arg(1 + j % 4)
                     .arg(base + t)
                     .arg(j % 5)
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
        int64_t sum = 0;
        while (q.next()) {
            const QSqlRecord r = q.record();
            sum += r.value(0).toInt() + r.value(3).toInt() + r.value(7).toString().size();
            ++read;
        }
        benchmark::DoNotOptimize(sum);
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
        int64_t sum = 0;
        while (q.next()) {
            const QSqlRecord r = q.record();
            sum += r.value(3).toInt() + r.value(6).toString().size();
            ++read;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows/s"] = benchmark::Counter(double(read), benchmark::Counter::kIsRate);
}

// The alarm window with what it needs around it.
struct Window
{
    QTemporaryDir dir;
    TransportState transport;
    Log log{transport, dir.path()};
    NetworkModel model;
    ShellState shell;
    AlarmLists lists;
    AlarmMonitor monitor{transport, log, model, shell.settings, lists};
    TMyData data;
    std::unique_ptr<TAlarmFrm> frm;

    Window()
    {
        transport.flLoaded = true;
        transport.setLogin(testDbUser(), testDbPassword());
        shell.settings.IniData.GmtTime = true;
        frm = std::make_unique<TAlarmFrm>(AlarmFrmContext{&monitor, &shell, &transport, &log, &model, &data});
        frm->MsgListTmr->stop();
    }
};

template <class Start> void readInto(benchmark::State &state, Start start, bool commands)
{
    const int rows = int(state.range(0));
    if (skipWithoutDb(state, rows))
        return;
    int32_t pageSize = 100;
    int64_t loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Window w;
        ArchiveReadEnv env;
        env.state = &w.transport;
        env.model = &w.model;
        env.TmiRecCount = &pageSize;
        env.passMs = 0;
        ArchiveQueries queries(env);
        state.ResumeTiming();
        ArchiveReader *r = start(queries, *w.frm, dayFor(rows));
        // The window's thread waits for the reader's steps as the program's event loop does: a
        // loop spinning over processEvents would take a core from the reader.
        QDeadlineTimer deadline(300000);
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (r->ended() || deadline.hasExpired())
                loop.quit();
        });
        poll.start();
        loop.exec();
        QCoreApplication::processEvents();
        const int shown = commands ? w.frm->commandRowCount() : w.frm->archiveRowCount();
        if (shown != rows) {
            state.SkipWithError("the list did not get every row");
            break;
        }
        loaded += shown;
        state.PauseTiming();
        queries.destroyAll();
        LOG_DATA d;
        while (w.log.takeListLine(d)) {
        }
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(double(loaded), benchmark::Counter::kIsRate);
}

void BM_CommandReader(benchmark::State &state)
{
    readInto(
        state,
        [](ArchiveQueries &q, TAlarmFrm &frm, const QDate &day) -> ArchiveReader * {
            const int32_t begin = int32_t(QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
            return q.startCommands(frm, begin, begin + 86399, {{kStation, -1, -1, -1}});
        },
        true);
}

void BM_EventReader(benchmark::State &state)
{
    readInto(
        state,
        [](ArchiveQueries &q, TAlarmFrm &frm, const QDate &day) -> ArchiveReader * {
            const int32_t begin = int32_t(QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
            return q.startEvents(frm, begin, begin + 86399, {{kStation, -1, -1, -1}});
        },
        false);
}

} // namespace

BENCHMARK(BM_BareCommandDay)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommandReader)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BareEventDay)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EventReader)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_archiveDb = std::make_unique<TmiDb>(QStringLiteral("bench-archive"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Drops the fixture's tables and closes the connection while the driver is still there.
    g_archiveDb.reset();
    return 0;
}
