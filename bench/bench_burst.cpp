// A burst of 10,000 alarm events through the real program: the main window logged in through its
// login window against the simulator (in this process, on threads of its own) serving the start-up
// benchmark's network (500 stations of 40 devices over 30 types, every station granted; written by
// `bench_startup --write-project`), its alarm window shown (offscreen). The simulator sends its own
// burst, as duve-sim does on SIGHUP: 5,000 added events over the network's stations and objects, then
// the 5,000 removals, in one stream. They go the program's whole way: the client thread, the
// dispatcher's 20 ms tick, the alarm handlers (log, received packets, the alarm lists, the tree's and
// the counters' levels) and the current and cleared lists of the alarm window, redrawn as they change.
//
// Figures, per round and their median: the wall time from the burst's sending until every event was
// handled and the current list, refreshed after the last one, was painted; the GUI thread's CPU
// time until then; the longest dispatcher tick (goal 16 ms: the main window's ReadTimerTimer from
// its call to its return); the longest gap seen by a 1 ms heartbeat timer (how long the window
// froze), and the longest single event the loop delivered (wall and GUI-thread CPU, with its
// receiver), which tells the program's own work from the machine's load. The burst is sent from a
// thread of its own so that the sending does not count as a gap.
//
//   bench_burst [rounds] [stations]     default 3 rounds, 500 stations

#include "alarms/ui/alarm.h"
#include "app/entry.h"
#include "app/main_frm.h"
#include "model/ui/tree.h"
#include "platform/icmp.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "sim/sim_alarms.h"
#include "sim/sim_names.h"
#include "sim/sim_network.h"
#include "sim/sim_poll.h"
#include "sim/sim_session.h"
#include "sim/simulator.h"
#include "transport/state.h"
#include "transport/ui/identify_frm.h"
#include "transport/ui/session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <iterator>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

using namespace duve;

namespace {

constexpr int kAdded = 5000; // and as many removals

class AnsweringEcho : public IcmpEcho
{
public:
    bool open() override { return true; }
    int sendEcho(const QString &, quint16, const QByteArray &, int) override { return IP_SUCCESS; }
};

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the event loop until pred holds or ms pass. The loop sleeps between events, as the
// program's does; pred is looked at every few milliseconds.
template <class Pred> bool pump(Pred pred, int ms)
{
    if (pred())
        return true;
    QEventLoop loop;
    QTimer check, limit;
    bool held = false;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (pred()) {
            held = true;
            loop.quit();
        }
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start(5);
    limit.setSingleShot(true);
    limit.start(ms);
    loop.exec();
    return held;
}

// Calls back on each paint of the watched widget.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(std::function<void()> onPaint) : m_onPaint(std::move(onPaint)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_onPaint();
        return false;
    }

private:
    std::function<void()> m_onPaint;
};

// Times each event the loop delivers (the outermost only) and keeps the longest with its
// receiver: where the longest gap went.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0 || !m_on)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuSeconds();
        const QString what =
            QString::fromLatin1(receiver->metaObject()->className()) + u'/' +
            (receiver->parent() ? QString::fromLatin1(receiver->parent()->metaObject()->className()) : QString()) +
            u'/' + receiver->objectName() + QStringLiteral(" event ") + QString::number(int(event->type()));
        const bool result = QApplication::notify(receiver, event);
        const qint64 ns = t.nsecsElapsed();
        --m_depth;
        if (ns > longestNs) {
            longestNs = ns;
            longestWhat = what;
            longestCpu = threadCpuSeconds() - cpu;
        }
        if (ns > 20000000)
            ++overFrame;
        return result;
    }
    void start()
    {
        m_on = true;
        longestNs = 0;
        overFrame = 0;
        longestWhat.clear();
    }
    void stop() { m_on = false; }
    qint64 longestNs = 0;
    double longestCpu = 0;
    int overFrame = 0;
    QString longestWhat;

private:
    int m_depth = 0;
    bool m_on = false;
};

struct Round
{
    double sent = 0;
    double wall = 0;
    double cpu = 0;
    double gap = 0;
    double tick = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    const int stations = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 500;
    std::printf("bench_burst: %d alarm events (the simulator's burst: %d added, then %d removed) through the real "
                "main window and its shown alarm window after a start-up of %d stations: client thread, "
                "dispatcher, alarm handlers, current and cleared lists\n",
                2 * kAdded, kAdded, kAdded, stations);

    QTemporaryDir dir;
    SettingsStore::setRootFolder(dir.filePath(QStringLiteral("config")));
    MessageBoxSeam::reset();
    IcmpEcho::setFactory([] { return std::make_unique<AnsweringEcho>(); });
    const QString project = dir.filePath(QStringLiteral("project"));
    if (QProcess::execute(QStringLiteral(DUVE_BENCH_STARTUP_PATH),
                          {QStringLiteral("--write-project"), project, QString::number(stations)}) != 0) {
        std::fprintf(stderr, "bench_burst: bench_startup could not write the network\n");
        return 1;
    }
    sim::Simulator sim{project};
    sim::SessionScript session{sim};
    sim::DemoNetwork network;
    QString error;
    std::vector<sim::DemoAlarm> demoAlarms;
    auto places = sim::installNameHandlers(sim);
    sim::installPollHandlers(sim);
    session.install();
    if (!network.load(project, &error) || !sim::loadDemoAlarms(project, demoAlarms, &error)) {
        std::fprintf(stderr, "bench_burst: the network: %s\n", qPrintable(error));
        return 1;
    }
    network.install(sim);
    sim::AlarmScript alarms{sim, demoAlarms};
    alarms.install();
    const std::vector<AlarmKey> targets = sim::burstTargets(network, 2);
    // The network has no alarm list of its own: the table holds a day's usual few hundred, on
    // devices (the stations' own type knows none of the burst's events, so the workstation would
    // refuse them all as unknown and list nothing).
    std::vector<AlarmKey> devices;
    std::copy_if(targets.begin(), targets.end(), std::back_inserter(devices),
                 [](const AlarmKey &k) { return k.type != 0; });
    alarms.setTableSize(300, devices);
    if (!sim.start(0, &error)) {
        std::fprintf(stderr, "bench_burst: the simulator: %s\n", qPrintable(error));
        return 1;
    }

    MainFrmHooks h = operatorHooks();
    h.localDataFolder = dir.filePath(QStringLiteral("local"));
    h.changeCurrentFolder = false;
    const auto login = h.runLogin;
    h.runLogin = [&sim, login](TMainFrm &frm) {
        frm.shell.settings.IniData.ServerPort = sim.port();
        TIdentifyFrm *w = frm.Session->IdentifyFrm;
        w->hooks.setupOdbcDataSource = [] {};
        QTimer::singleShot(0, w, [w] {
            w->UserEdt->setText(QStringLiteral("bench"));
            w->PswdEdt->setText(QStringLiteral("bench-pass"));
            w->IpServerEdt->setText(QStringLiteral("127.0.0.1"));
            w->ApplyBtn->click();
        });
        QTimer::singleShot(600000, w, [w] { w->done(QDialog::Rejected); });
        return login(frm);
    };

    TransportState state;
    int status = 0;
    {
        TMainFrm frm(state, h);
        if (!state.flLoaded.load() || !frm.AlarmFrm) {
            std::fprintf(stderr, "bench_burst: the start-up failed\n");
            return 1;
        }
        frm.show();
        frm.AlarmFrm->show();
        QAbstractItemModel *current = frm.AlarmFrm->AlarmListView->model();
        if (!pump([&] { return state.flAlarmTable.load() && current->rowCount() > 0; }, 30000)) {
            std::fprintf(stderr, "bench_burst: no alarm table\n");
            return 1;
        }
        // The rights applied to every station, and the start's last answers and drawings.
        const ObjectTypePtr stationType = frm.model.FindType(0);
        pump(
            [&] {
                if (frm.Session->dispatcher.hasLaterWork() || !stationType || !stationType->Objects)
                    return false;
                for (const EquipObjectPtr &o : *stationType->Objects)
                    if (o->Access != 11)
                        return false;
                return true;
            },
            120000);
        pump([] { return false; }, 500);
        const int rowsBefore = current->rowCount();

        // Each dispatcher tick timed from its call to its return.
        qint64 longestTick = 0;
        const auto tick = frm.ReadTimerTimer;
        frm.ReadTimerTimer = [&] {
            QElapsedTimer t;
            t.start();
            tick();
            longestTick = std::max(longestTick, t.nsecsElapsed());
        };

        // Counted on their way into the real handlers.
        int handled = 0;
        // The current list's model changed, and its view painted, after the last event handled.
        bool refreshed = false;
        bool painted = false;
        double drainedAt = 0;
        QElapsedTimer wall;
        const auto add = frm.Session->replies.AddAlarm;
        const auto del = frm.Session->replies.DelAlarm;
        frm.Session->replies.AddAlarm = [&](const uint8_t *r, int32_t n) {
            ++handled;
            refreshed = painted = false;
            add(r, n);
        };
        frm.Session->replies.DelAlarm = [&](const uint8_t *r, int32_t n) {
            ++handled;
            refreshed = painted = false;
            del(r, n);
        };
        const auto modelChanged = [&] { refreshed = true; };
        QObject::connect(current, &QAbstractItemModel::modelReset, modelChanged);
        QObject::connect(current, &QAbstractItemModel::rowsInserted, modelChanged);
        QObject::connect(current, &QAbstractItemModel::rowsRemoved, modelChanged);
        QObject::connect(current, &QAbstractItemModel::dataChanged, modelChanged);
        QObject::connect(current, &QAbstractItemModel::layoutChanged, modelChanged);
        PaintWatch watch([&] {
            if (refreshed && !painted && handled == 2 * kAdded) {
                painted = true;
                drainedAt = double(wall.nsecsElapsed()) / 1e9;
            }
        });
        frm.AlarmFrm->AlarmListView->viewport()->installEventFilter(&watch);

        std::vector<Round> results;
        for (int round = 0; round < rounds && status == 0; ++round) {
            handled = 0;
            QElapsedTimer sinceBeat;
            drainedAt = 0;
            qint64 longestGap = 0;
            QTimer heartbeat;
            heartbeat.setInterval(1);
            heartbeat.setTimerType(Qt::PreciseTimer);
            QObject::connect(&heartbeat, &QTimer::timeout, [&] {
                longestGap = std::max(longestGap, sinceBeat.nsecsElapsed());
                sinceBeat.restart();
            });
            Round r;
            longestTick = 0;
            const double cpuBefore = threadCpuSeconds();
            wall.start();
            sinceBeat.start();
            heartbeat.start();
            app.start();
            // Sent from a thread of its own, as duve-sim sends from its own process: sending on the
            // GUI thread would hold the event loop and count as a gap of the program's.
            std::atomic<int> sentCount{-1};
            std::atomic<qint64> sentNs{0};
            std::thread sender([&] {
                sentCount = alarms.sendBurst(kAdded, 0, targets);
                sentNs = wall.nsecsElapsed();
            });
            const bool done = pump(
                [&] {
                    if (sentCount.load() >= 0 && sentCount.load() != 2 * kAdded)
                        return true;
                    if (!painted)
                        return false;
                    std::lock_guard<std::mutex> lock(state.csToRead);
                    return state.ToReadQueue.empty();
                },
                300000);
            sender.join();
            r.sent = double(sentNs.load()) / 1e9;
            if (sentCount.load() != 2 * kAdded) {
                std::fprintf(stderr, "bench_burst: the burst was not sent\n");
                status = 1;
                break;
            }
            r.wall = drainedAt;
            r.cpu = threadCpuSeconds() - cpuBefore;
            heartbeat.stop();
            app.stop();
            std::printf("  longest event %.1f ms (%.1f ms CPU; %s), %d over 20 ms\n", double(app.longestNs) / 1e6,
                        app.longestCpu * 1e3, qPrintable(app.longestWhat), app.overFrame);
            r.gap = double(longestGap) / 1e6;
            r.tick = double(longestTick) / 1e6;
            if (!done) {
                std::fprintf(stderr, "bench_burst: not drained (%d of %d handled, list %s, %s)\n", handled, 2 * kAdded,
                             refreshed ? "refreshed" : "not refreshed", painted ? "painted" : "not painted");
                status = 1;
                break;
            }
            std::printf("bench_burst: round %d: sent in %.2f s, drained in %.2f s wall, %.2f s GUI-thread CPU, "
                        "longest tick %.1f ms (goal 16 ms), longest event-loop gap %.1f ms\n",
                        round + 1, r.sent, r.wall, r.cpu, r.tick, r.gap);
            std::fflush(stdout);
            results.push_back(r);
            // Removed alarms stay listed for a while as cleared ones; the next round starts from the
            // same list.
            pump([&] { return current->rowCount() == rowsBefore; }, 120000);
            pump([] { return false; }, 300);
        }
        if (!results.empty()) {
            std::vector<double> wall, cpu, gap;
            double tickMax = 0;
            for (const Round &r : results) {
                wall.push_back(r.wall);
                cpu.push_back(r.cpu);
                gap.push_back(r.gap);
                tickMax = std::max(tickMax, r.tick);
            }
            std::printf("bench_burst: median of %zu: %.2f s wall, %.2f s GUI-thread CPU, longest gap %.1f ms "
                        "(%d current rows before the burst); longest tick of all rounds %.1f ms (goal 16 ms)\n",
                        results.size(), median(wall), median(cpu), median(gap), rowsBefore, tickMax);
        }
        state.flClosing = true;
    }
    sim.stop();
    IcmpEcho::setFactory(nullptr);
    SettingsStore::setRootFolder(QString());
    return status;
}
