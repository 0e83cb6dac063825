// A station diagram of 300 objects and 20 pictures fetched from the server, one file at a time,
// against the same file given by name: the loader wakes on each answer instead of waiting for its
// next look, so fetching costs little more than reading. Each load ends with the window painted.
//
// Then a diagram of 6,000 objects of every kind (texts, framed texts, shapes, the program's own
// pictures and pictures served beside the file), fetched as above, against its anchor in the same
// run: 6,000 plain child widgets made, shown and painted in a window of the same size. Printed per
// round: the time to open the diagram (fetch, objects made, window painted) and the anchor's; the
// memory the diagram holds above the empty window (resident set, after the load and after the
// window's first paint); when the first object is made and how long the window's thread waits idle
// for the loader during the load; the time an accessibility client takes to read the window (its object,
// the child count and each child's role, name and place, as a screen reader walks it).
// Goals: within 3x the anchor, under 100 MB, under 1 s.

#include "mimic/ui/frm_builder.h"
#include "platform/cp1251.h"
#include "transport/state.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

using namespace duve;

namespace {

struct Bench
{
    QTemporaryDir dir;
    QTemporaryDir server; // what the server keeps
    TransportState transport;
    NetworkModel model;
    MimicState state;
    TSttnBuilderFrm *window = nullptr;
    QTimer answers;
    int count = 300;

    explicit Bench(int objects = 300) : count(objects)
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Equipment")));
        state.transport = &transport;
        state.model = &model;
        state.workFolder = dir.path();
        state.connected = [] { return true; };
        ObjectType st;
        st.TypeNum = 0;
        EquipObject s;
        s.Number = 1;
        model.addObject(*model.addType(std::move(st)), std::move(s));

        const QString text = count == 300 ? smallDiagram() : bigDiagram(count);
        QFile f(QDir(server.path()).filePath(QStringLiteral("sttn_001.ini")));
        f.open(QIODevice::WriteOnly);
        f.write(toCp1251(text));
        f.close();
        QImage picture(48, 48, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        for (int i = 1; i <= 20; ++i)
            picture.save(QDir(server.path()).filePath(QStringLiteral("img_%1.png").arg(i, 3, 10, QLatin1Char('0'))));

        window = new TSttnBuilderFrm(&state);
        window->sttnPT = model.FindType(0)->Objects->front();
        // The server: each queued file request is answered with its file, as the dispatcher would.
        answers.setInterval(1);
        QObject::connect(&answers, &QTimer::timeout, [this] {
            Control request;
            {
                std::lock_guard<std::mutex> guard(transport.csToWrite);
                if (transport.ToWriteQueue.empty())
                    return;
                request = transport.ToWriteQueue.front();
                transport.ToWriteQueue.pop_front();
                transport.AwaitList.clear();
            }
            const QString name = request.text(Control::kParams, 80);
            QFile::remove(dir.filePath(QStringLiteral("Equipment/") + name));
            QFile::copy(QDir(server.path()).filePath(name), dir.filePath(QStringLiteral("Equipment/") + name));
            window->loaderAnswer(true, 0);
        });
        answers.start();
    }
    ~Bench() { delete window; }

    static QString smallDiagram()
    {
        QString text = QStringLiteral("[BASE]\r\nCount=300\r\nWidth=2000\r\nHeight=1500\r\n");
        for (int i = 1; i <= 300; ++i) {
            const int kind = i <= 20 ? 23 : (i % 3 == 0 ? 2 : (i % 3 == 1 ? 4 : 8));
            text += QStringLiteral("[CONTROL_%1]\r\nType=%2\r\nX=%3\r\nY=%4\r\nW=60\r\nH=30\r\n")
                        .arg(i, 3, 10, QLatin1Char('0'))
                        .arg(kind)
                        .arg((i % 25) * 75)
                        .arg((i / 25) * 100);
            if (kind == 23)
                text += QStringLiteral("ExtImg=Equipment\\img_%1.png\r\n").arg(i, 3, 10, QLatin1Char('0'));
            if (kind == 2)
                text += QStringLiteral("TxName=Объект %1\r\nAutosize=0\r\n").arg(i);
        }
        return text;
    }
    // Every object kind in turn on a grid of 100 columns: texts, framed texts, the shapes, the
    // program's equipment, switch and antenna pictures and the 20 served pictures.
    static QString bigDiagram(int count)
    {
        static const int kinds[] = {1, 2, 4, 5, 6, 7, 8, 9, 11, 12, 3, 20, 21, 22, 23, 23};
        QString text = QStringLiteral("[BASE]\r\nCount=%1\r\nWidth=%2\r\nHeight=%3\r\n")
                           .arg(count)
                           .arg(100 * 70)
                           .arg((count / 100 + 1) * 40);
        for (int i = 1; i <= count; ++i) {
            const int kind = kinds[i % 16];
            text += QStringLiteral("[CONTROL_%1]\r\nType=%2\r\nX=%3\r\nY=%4\r\nW=60\r\nH=30\r\n")
                        .arg(i, 3, 10, QLatin1Char('0'))
                        .arg(kind)
                        .arg((i % 100) * 70)
                        .arg((i / 100) * 40);
            if (kind == 1 || kind == 2)
                text += QStringLiteral("TxName=Объект %1\r\nAutosize=0\r\n").arg(i);
            if (kind == 20 || kind == 21)
                text += QStringLiteral("TypeImg=%1\r\n").arg(kind == 20 ? 1 + i % 3 : i % 6);
            if (kind == 23)
                text += QStringLiteral("ExtImg=Equipment\\img_%1.png\r\n").arg(1 + i % 20, 3, 10, QLatin1Char('0'));
            if (i % 5 == 0)
                text += QStringLiteral("Cursor=-21\r\n");
        }
        return text;
    }

    void load(const QString &file)
    {
        window->StartLoad(file);
        while (window->flFileBusy || window->FormLoadPT)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        if (int(window->ControlListPT.size()) != count)
            std::abort();
        paint();
    }
    void paint()
    {
        if (!window->isVisible()) {
            window->resize(1200, 800);
            window->show();
        }
        window->repaint();
    }
};

Bench &bench()
{
    static Bench *b = new Bench;
    return *b;
}

void BM_DiagramFetched(benchmark::State &s)
{
    for (auto _ : s)
        bench().load(QString());
}
BENCHMARK(BM_DiagramFetched)->Unit(benchmark::kMillisecond);

void BM_DiagramGivenByName(benchmark::State &s)
{
    bench().load(QString());
    const QString file = bench().dir.filePath(QStringLiteral("Equipment/sttn_001.ini"));
    for (auto _ : s)
        bench().load(file);
}
BENCHMARK(BM_DiagramGivenByName)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

constexpr int kBigObjects = 6000;

double residentMiB()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The anchor: as many plain child widgets, made, shown and painted in a window of the same size,
// in the quickest order Qt allows: the children are made while the window is hidden, then the
// window is shown, exposed and painted with every child in it. (Children shown one by one in a
// window already on screen cost Qt a look at every sibling above each one, several times this.)
[[gnu::noinline]] double plainWidgetsMs(int count)
{
    QElapsedTimer t;
    t.start();
    QWidget top;
    top.resize(1200, 800);
    for (int i = 0; i < count; ++i) {
        auto *w = new QWidget(&top);
        w->setGeometry((i % 100) * 70, (i / 100) * 40, 60, 30);
        w->show();
    }
    top.show();
    QApplication::processEvents();
    // A window not yet exposed paints nothing: the anchor must not leave its painting out.
    if (!top.windowHandle() || !top.windowHandle()->isExposed())
        std::abort();
    top.repaint();
    return msSince(t);
}

// What a screen reader asks of the window: its object, its children and each child's role, name
// and place, down the whole tree.
double accessibilityWalkMs(QWidget *window, int *seen)
{
    QElapsedTimer t;
    t.start();
    *seen = 0;
    std::vector<QAccessibleInterface *> todo{QAccessible::queryAccessibleInterface(window)};
    while (!todo.empty()) {
        QAccessibleInterface *a = todo.back();
        todo.pop_back();
        if (!a || !a->isValid())
            continue;
        ++*seen;
        (void)a->role();
        (void)a->text(QAccessible::Name);
        (void)a->rect();
        const int n = a->childCount();
        for (int i = 0; i < n; ++i)
            todo.push_back(a->child(i));
    }
    return msSince(t);
}

// The window's thread is busy while it delivers an event (the outermost delivery: events sent from
// inside one count with it); the rest of the time it waits for work or runs the event loop itself.
class BenchApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *e) override
    {
        if (m_depth++ > 0 || !m_clock.isValid()) {
            const bool r = QApplication::notify(receiver, e);
            --m_depth;
            return r;
        }
        m_outerStart = m_clock.nsecsElapsed();
        const bool r = QApplication::notify(receiver, e);
        m_busyNs += m_clock.nsecsElapsed() - m_outerStart;
        m_outerStart = -1;
        --m_depth;
        return r;
    }
    void startClock() { m_clock.start(); }
    // The busy time so far, the delivery under way included.
    double busyMs() const
    {
        return double(m_busyNs + (m_outerStart >= 0 ? m_clock.nsecsElapsed() - m_outerStart : 0)) / 1e6;
    }

private:
    QElapsedTimer m_clock;
    int m_depth = 0;
    qint64 m_outerStart = -1;
    qint64 m_busyNs = 0;
};

BenchApplication *benchApp()
{
    return static_cast<BenchApplication *>(QCoreApplication::instance());
}

// During a load: when the first object is made on the diagram's panel, and how long the window's
// thread is not busy (waiting for the loader, the server's answers or its event loop) before that
// and after it until the load ends.
class LoadWatch : public QObject
{
public:
    explicit LoadWatch(QWidget *panel) : m_panel(panel) {}
    void start(const QElapsedTimer &clock)
    {
        m_clock = &clock;
        m_busyAtStart = benchApp()->busyMs();
        m_panel->installEventFilter(this);
    }
    void stop()
    {
        m_panel->removeEventFilter(this);
        const double now = msSince(*m_clock);
        const double busy = benchApp()->busyMs();
        if (firstObjectMs < 0) {
            idleBeforeMs = now - (busy - m_busyAtStart);
            return;
        }
        idleAfterMs = (now - firstObjectMs) - (busy - m_busyAtFirst);
    }
    double firstObjectMs = -1;
    double idleBeforeMs = 0;
    double idleAfterMs = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_panel && e->type() == QEvent::ChildAdded && firstObjectMs < 0 &&
            static_cast<QChildEvent *>(e)->child()->isWidgetType()) {
            firstObjectMs = msSince(*m_clock);
            m_busyAtFirst = benchApp()->busyMs();
            idleBeforeMs = firstObjectMs - (m_busyAtFirst - m_busyAtStart);
        }
        return false;
    }

private:
    QWidget *m_panel;
    const QElapsedTimer *m_clock = nullptr;
    double m_busyAtStart = 0;
    double m_busyAtFirst = 0;
};

void bigDiagramRounds(int rounds)
{
    std::printf("bench_diagram: %d objects of every kind, fetched with 20 served pictures and painted, against "
                "as many plain child widgets shown and painted in the same run; with the time from the open to "
                "the first object made and the window thread's idle time during the load\n",
                kBigObjects);
    for (int round = 1; round <= rounds; ++round) {
        auto *b = new Bench(kBigObjects);
        b->paint();
        QApplication::processEvents();
        const double empty = residentMiB();
        LoadWatch watch(b->window->ClientPnl);
        QElapsedTimer t;
        t.start();
        watch.start(t);
        b->window->StartLoad(QString());
        // The window's thread sleeps when it has nothing to do, as the program's event loop does.
        while (b->window->flFileBusy || b->window->FormLoadPT)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double loaded = msSince(t);
        watch.stop();
        const double afterLoad = residentMiB();
        b->window->repaint();
        const double opened = msSince(t);
        const double afterPaint = residentMiB();
        if (int(b->window->ControlListPT.size()) != kBigObjects)
            std::abort();
        int seen = 0;
        const double walk = accessibilityWalkMs(b->window, &seen);
        delete b;
        QApplication::processEvents();
        const double anchor = plainWidgetsMs(kBigObjects);
        QApplication::processEvents();
        std::printf("bench_diagram: round %d: opened in %.0f ms (objects made %.0f ms, painted %.0f ms), anchor "
                    "%.0f ms: x%.2f (goal 3); first object made at %.1f ms, the window's thread idle %.1f ms "
                    "before it and %.1f ms after it until the load ended (not delivering events); memory above the empty window %.1f MB "
                    "after the load, %.1f MB painted (goal 100); accessibility walk of %d objects %.0f ms "
                    "(goal 1000)\n",
                    round, opened, loaded, opened - loaded, anchor, opened / anchor, watch.firstObjectMs,
                    watch.idleBeforeMs, watch.idleAfterMs, afterLoad - empty, afterPaint - empty, seen, walk);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Screen readers ask through the accessibility interfaces only once one is active.
    QAccessible::setActive(true);
    // BENCH_DIAGRAM_ROUNDS=1 keeps a profile of one round short.
    const int rounds = qEnvironmentVariableIntValue("BENCH_DIAGRAM_ROUNDS");
    app.startClock();
    bigDiagramRounds(rounds > 0 ? rounds : 3);
    return 0;
}
