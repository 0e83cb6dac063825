// The real program's start-up on a large network: the main window logs an operator in through its
// real login window (offscreen, laid out and painted as on a screen, progress list included) against
// duve-sim (a separate process) serving 500 stations with 40 devices each over 30 equipment types,
// then 1,000 stations. Timers and the type loader run as in the program. Each size runs twice: with a
// rights answer that lists every station and with one that lists none (every station then leaves
// the tree). The figures are wall time and CPU time of this process (the workstation alone) from the
// main window's construction to the end of the start-up's final phase, and on to the rights
// answer's last change; the most work one dispatcher tick did on it; and the process's peak memory.
// The longest GUI span is the longest time the GUI thread went without running its event loop
// (a 1 ms heartbeat timer's longest gap), from Return in the login window to the main window
// shown, and then on to the rights applied. Every turn of the GUI thread's event loop
// that held it over 50 ms (DUVE_BENCH_TURN_MS) is listed on stderr with what ran (receiver's class
// and name, event type), its wall and its thread CPU time: a long turn with little CPU was a busy
// machine, not our work. The longest span of each measure is printed with its turns of 5 ms or more.
//
//   bench_startup [stations ...]      default: 500 1000
//   bench_startup --write-project DIR [stations]
//       writes the project duve-sim serves (default 500 stations, rights for every station; the
//       operator "bench", password "bench-pass") into DIR and exits, to time the real program on
//       the same network (bench/startup_real.sh)
//
// Exits 1 when a start-up fails.

#include "app/entry.h"
#include "app/main_frm.h"
#include "main/dispatch.h"
#include "model/nettree.h"
#include "model/typefile.h"
#include "model/ui/tree.h"
#include "platform/cp1251.h"
#include "platform/icmp.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "transport/state.h"
#include "transport/ui/session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sys/resource.h>
#include <time.h>

using namespace duve;

namespace {

constexpr int kDevices = 40;
constexpr int kTypes = 30;

class AnsweringEcho : public IcmpEcho
{
public:
    bool open() override { return true; }
    int sendEcho(const QString &, quint16, const QByteArray &, int) override { return IP_SUCCESS; }
};

QByteArray typeFileText(int type)
{
    QString text = QStringLiteral("[Alarm]\nAlarm_Max=3\nAlarm_0=Нет связи\nAlarm_1=Авария 1\nAlarm_2=Авария 2\n"
                                  "Alarm_3=Авария 3\n\n[BASE]\nName=Устройство %1\nStruct=0.4.4.0.0.0\n")
                       .arg(type);
    for (int i = 1; i <= 8; ++i)
        text += QStringLiteral("Param_%1=P%1\n").arg(i);
    text += QStringLiteral("TM_KADR_NUM=1\n\n[Client_View]\n");
    for (int i = 1; i <= 8; ++i)
        text += QStringLiteral("P%1=%1\n").arg(i);
    text += QStringLiteral("\n[MEASUREMENT]\nP1=дБ\n\n[TM_KADR_1]\nStruct=0.4.4.0.0.0\nBase=BASE\n");
    for (int i = 1; i <= 8; ++i)
        text += QStringLiteral("Param_%1=%1\nTitle_%1=Параметр %1\n").arg(i);
    return toCp1251(text);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool writeProject(const QString &dir, int stations, bool allRights)
{
    QByteArray names = "# the bench operator's rights\n";
    if (allRights)
        for (int s = 1; s <= stations; ++s)
            names += "grant bench " + QByteArray::number(s) + " 1 1\n";
    if (!writeFile(dir + QStringLiteral("/names.txt"), names))
        return false;
    QByteArray network;
    for (int s = 1; s <= stations; ++s)
        network += "station " + QByteArray::number(s) + '\n';
    for (int s = 1; s <= stations; ++s)
        for (int d = 0; d < kDevices; ++d)
            network +=
                QStringLiteral("object %1 %2 %3 0 0\n").arg(s).arg(d % kTypes + 1).arg(d / kTypes + 1).toLatin1();
    if (!writeFile(dir + QStringLiteral("/network.txt"), network) ||
        !writeFile(dir + QStringLiteral("/users.txt"), "bench bench-pass 0\n") || !QDir(dir).mkpath("Equipment"))
        return false;
    for (int t = 1; t <= kTypes; ++t)
        if (!writeFile(dir + QStringLiteral("/Equipment/") + typeFileName(t), typeFileText(t)))
            return false;
    return true;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The 1 ms heartbeat's count: a turn during which it did not move ran without the event loop.
std::uint64_t g_beats = 0;
// Turns over this many ms are listed as they end (DUVE_BENCH_TURN_MS, default 50).
qint64 g_listTurnsOverMs = 50;
bool g_watchTurns = false;
// The turns of 5 ms or more since the last heartbeat: a gap over 50 ms lists them.
QList<QByteArray> g_gapTurns;

// The GUI thread's events, timed: each one that ran over 50 ms without a heartbeat inside it (a turn
// of its own, not a nested loop) is listed with its thread CPU time.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!g_watchTurns || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const std::uint64_t beats = g_beats;
        const double cpu = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        // Read before the event (it may delete its receiver), turned into text only for a long turn:
        // the bench's own cost stays out of the turns it times.
        const char *const className = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        const int type = int(event->type());
        const bool result = QApplication::notify(receiver, event);
        const qint64 ms = wall.elapsed();
        if (g_beats == beats && ms >= 5) {
            const QByteArray what =
                QByteArray(className) + " '" + name.toUtf8() + "' event " + QByteArray::number(type);
            const QByteArray line = QByteArray::number(ms) + " ms (thread CPU " +
                                    QByteArray::number(threadCpuMs() - cpu, 'f', 0) + " ms): " + what;
            if (ms > g_listTurnsOverMs)
                std::fprintf(stderr, "bench_startup: turn of %s\n", line.constData());
            g_gapTurns << line;
        }
        return result;
    }
};

// The longest stretch the GUI thread's event loops did not run: a 1 ms timer's longest gap.
class GuiSpan
{
public:
    GuiSpan()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { mark(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    // Counts the stretch up to now and starts a new measure; turns: what ran in the longest stretch.
    qint64 takeLongestMs(QList<QByteArray> *turns = nullptr)
    {
        mark();
        const qint64 longest = m_longest;
        if (turns)
            *turns = m_longestTurns;
        m_longest = 0;
        m_longestTurns.clear();
        return longest / 1000000;
    }
    void stop() { m_timer.stop(); }

private:
    void mark()
    {
        ++g_beats;
        const qint64 now = m_clock.nsecsElapsed();
        if (g_watchTurns && now - m_last > 50000000) {
            std::fprintf(stderr, "bench_startup: GUI span of %lld ms, its turns of 5 ms or more:\n",
                         (long long)((now - m_last) / 1000000));
            for (const QByteArray &t : g_gapTurns)
                std::fprintf(stderr, "    %s\n", t.constData());
        }
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestTurns = g_gapTurns;
        }
        g_gapTurns.clear();
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    QList<QByteArray> m_longestTurns;
};

struct Result
{
    bool ok = false;
    double wall = 0, cpu = 0;             // to the end of the final phase
    double rightsWall = 0, rightsCpu = 0; // to the rights answer's last change
    int objects = 0;
    int maxTickWork = 0, tickBudget = 0;
    qint64 startSpanMs = 0, rightsSpanMs = 0; // longest GUI spans: to the main window, on to the rights
    QList<QByteArray> startSpanTurns, rightsSpanTurns; // the turns of 5 ms or more in each
};

long peakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

Result startUp(int stations, bool allRights)
{
    Result result;
    QTemporaryDir project, local;
    if (!writeProject(project.path(), stations, allRights))
        return result;
    SettingsStore::setRootFolder(local.filePath(QStringLiteral("config")));

    QProcess sim;
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(QStringLiteral(DUVE_SIM_PATH),
              {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--project"), project.path()});
    quint16 port = 0;
    QElapsedTimer wait;
    wait.start();
    QByteArray out;
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    while (port == 0 && wait.elapsed() < 30000 && sim.state() != QProcess::NotRunning) {
        sim.waitForReadyRead(100);
        out += sim.readAllStandardOutput();
        const QRegularExpressionMatch m = listening.match(QString::fromLocal8Bit(out));
        if (m.hasMatch())
            port = quint16(m.captured(1).toUInt());
    }
    if (port == 0) {
        std::fprintf(stderr, "bench_startup: duve-sim did not start: %s\n", sim.readAllStandardError().constData());
        return result;
    }
    // Its trace is not wanted; reading it keeps the pipe from filling.
    QObject::connect(&sim, &QProcess::readyReadStandardOutput, [&sim] { sim.readAllStandardOutput(); });

    MainFrmHooks h = operatorHooks();
    h.localDataFolder = local.filePath(QStringLiteral("local"));
    h.changeCurrentFolder = false;
    const auto login = h.runLogin;
    GuiSpan span;
    h.runLogin = [port, login, &span](TMainFrm &frm) {
        frm.shell.settings.IniData.ServerPort = port;
        TIdentifyFrm *w = frm.Session->IdentifyFrm;
        w->hooks.setupOdbcDataSource = [] {};
        QTimer::singleShot(0, w, [w, &span] {
            w->UserEdt->setText(QStringLiteral("bench"));
            w->PswdEdt->setText(QStringLiteral("bench-pass"));
            w->IpServerEdt->setText(QStringLiteral("127.0.0.1"));
            span.start();
            g_watchTurns = true;
            w->ApplyBtn->click();
        });
        QTimer::singleShot(600000, w, [w] { w->done(QDialog::Rejected); });
        return login(frm);
    };

    TransportState state;
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    {
        TMainFrm frm(state, h);
        // The constructor returns once the final phase has closed the progress dialog; the program
        // then shows the main window, and the span to it counts that too.
        if (!frm.terminated())
            frm.show();
        result.wall = double(wall.nsecsElapsed()) / 1e9;
        result.cpu = cpuSeconds() - cpuBefore;
        result.startSpanMs = span.takeLongestMs(&result.startSpanTurns);
        result.ok = state.flLoaded.load() && !frm.terminated();
        for (const ObjectTypePtr &t : frm.model.ObjectTypeList)
            if (t->TypeNum > 0 && t->TypeNum < TYPE_NETWORK && t->Objects)
                result.objects += int(t->Objects->size());
        // On to the rights answer: every station readable, or every station gone from the tree.
        const ObjectTypePtr st = frm.model.FindType(0);
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        ReplyDispatcher &dispatcher = frm.Session->dispatcher;
        const auto applied = [&] {
            if (!st || !st->Objects || dispatcher.hasLaterWork())
                return false;
            for (const EquipObjectPtr &o : *st->Objects)
                if (allRights ? o->Access != 11 : tree.nodeOf(o.get()) >= 0)
                    return false;
            return true;
        };
        while (result.ok && !applied()) {
            if (wall.elapsed() > 600000) {
                std::fprintf(stderr, "bench_startup: the rights answer was not applied\n");
                result.ok = false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        result.rightsSpanMs = span.takeLongestMs(&result.rightsSpanTurns);
        span.stop();
        g_watchTurns = false;
        result.rightsWall = double(wall.nsecsElapsed()) / 1e9;
        result.rightsCpu = cpuSeconds() - cpuBefore;
        result.maxTickWork = dispatcher.maxTickWork;
        result.tickBudget = dispatcher.workBudget;
        state.flClosing = true;
    }
    sim.terminate();
    sim.waitForFinished(5000);
    SettingsStore::setRootFolder(QString());
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && QByteArray(argv[1]) == "--write-project") {
        QCoreApplication app(argc, argv);
        const int stations = argc >= 4 ? QByteArray(argv[3]).toInt() : 500;
        const QString dir = QString::fromLocal8Bit(argv[2]);
        if (stations <= 0 || !QDir().mkpath(dir) || !writeProject(dir, stations, true)) {
            std::fprintf(stderr, "bench_startup: could not write the project into %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    TimedApplication app(argc, argv);
    if (!qEnvironmentVariableIsEmpty("DUVE_BENCH_TURN_MS"))
        g_listTurnsOverMs = qEnvironmentVariableIntValue("DUVE_BENCH_TURN_MS");
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {500, 1000};
    IcmpEcho::setFactory([] { return std::make_unique<AnsweringEcho>(); });
    // An unexpected question is answered No-or-Cancel and shows in the output instead of waiting.
    MessageBoxSeam::setHandler([](const MsgRequest &r) {
        std::fprintf(stderr, "bench_startup: box: %s\n", qPrintable(r.text));
        return int(IDCANCEL);
    });

    std::printf("bench_startup: the real main window and login window against duve-sim; wall and CPU of this "
                "process from the window's construction to the end of the start-up, then to the rights applied\n");
    QList<Result> results;
    for (int stations : sizes) {
        for (const bool allRights : {true, false}) {
            const Result r = startUp(stations, allRights);
            if (!r.ok) {
                std::fprintf(stderr, "bench_startup: the start-up of %d stations failed\n", stations);
                return 1;
            }
            std::printf("bench_startup: %d stations, %d devices, %d types, rights for %s: start-up wall %.2f s, "
                        "CPU %.2f s, longest GUI span %lld ms (goal 50 ms); rights applied at wall %.2f s, CPU %.2f s, "
                        "longest GUI span %lld ms; most work in one tick %d of %d; peak memory so far %.0f MiB\n",
                        stations, r.objects, kTypes, allRights ? "every station" : "no station", r.wall, r.cpu,
                        (long long)r.startSpanMs, r.rightsWall, r.rightsCpu, (long long)r.rightsSpanMs, r.maxTickWork,
                        r.tickBudget, double(peakKiB()) / 1024.0);
            const auto turns = [](const char *what, qint64 ms, const QList<QByteArray> &list) {
                std::printf("bench_startup:   longest GUI span %s: %lld ms, %s\n", what, (long long)ms,
                            list.isEmpty() ? "no single turn of 5 ms or more in it" : "its turns of 5 ms or more:");
                for (const QByteArray &t : list)
                    std::printf("bench_startup:     %s\n", t.constData());
            };
            turns("to the main window", r.startSpanMs, r.startSpanTurns);
            turns("from the main window to the rights applied", r.rightsSpanMs, r.rightsSpanTurns);
            std::fflush(stdout);
            if (allRights)
                results << r;
        }
    }
    if (results.size() >= 2 && results[0].cpu > 0)
        std::printf("bench_startup: %d against %d stations (rights for every station): wall x%.2f, CPU x%.2f\n",
                    sizes.last(), sizes.first(), results.last().rightsWall / results.first().rightsWall,
                    results.last().rightsCpu / results.first().rightsCpu);
    IcmpEcho::setFactory(nullptr);
    return 0;
}
