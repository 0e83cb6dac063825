// "Печать списка..." on a day of 80,000 commands through the alarm window's own menu, its preview
// and print button: how soon the first page shows, the longest the window's thread is held by one
// turn of its event loop while the pages are laid out, after a column is widened in the preview,
// and while the report prints to a PDF file. Absolute goals: the first page within 1 s, no turn
// over 50 ms. Each phase's longest turns are printed with the thread's own CPU time beside the
// wall time (a turn long in wall time but short in CPU time waited for a core) and what the turn
// did: the event that took longest in it, and the step of the work it ended on.

#include "command_day.h"

#include "alarms/alarmmonitor.h"
#include "alarms/ui/alarm.h"
#include "archive/ui/chnnl_preview.h"
#include "archive/ui/chnnl_prnt.h"
#include "main/main_frm.h"
#include "main/my_data.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMetaEnum>
#include <QPrinter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QProgressDialog>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <memory>
#include <string>
#include <vector>

using namespace duve;

namespace {

constexpr int kCommands = 80000;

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
    TChannelPrint report;
    TPreviewForm preview;
    QPrinter pdf{QPrinter::HighResolution};

    Window()
    {
        transport.flLoaded = true;
        shell.settings.IniData.GmtTime = true;
        frm = std::make_unique<TAlarmFrm>(AlarmFrmContext{&monitor, &shell, &transport, &log, &model, &data});
        frm->MsgListTmr->stop();
        frm->ChannelPrint = &report;
        frm->PreviewForm = &preview;
        report.PreviewForm = &preview;
        report.userName = [] { return QStringLiteral("oper"); };
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(dir.filePath(QStringLiteral("list.pdf")));
        report.Printer = &pdf;
        preview.Report = &report;
        frm->resize(1200, 700);
        frm->AlarmMsgTabCntrl->setCurrentWidget(frm->MaintncSheet);
        frm->show();
        bench::showCommandDay(*frm, kCommands);
    }
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The thread's time in the kernel (page faults, writes), part of its CPU time.
double threadSysMs()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) / 1e3;
}

// The application with every event it delivers from the loop timed: the longest of a turn names
// the turn's kind (receiver and event type).
class TimedApp : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *e) override
    {
        if (m_depth > 0) {
            ++m_depth;
            const bool r = QApplication::notify(receiver, e);
            --m_depth;
            return r;
        }
        const int type = int(e->type());
        QString name = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
        if (receiver && !receiver->objectName().isEmpty())
            name += QLatin1Char(' ') + receiver->objectName();
        ++m_depth;
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, e);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        --m_depth;
        if (ms > longestEventMs) {
            longestEventMs = ms;
            const char *key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
            longestEvent = (key ? QString::fromLatin1(key) : QString::number(type)) + QStringLiteral(" to ") + name;
        }
        return r;
    }

    double longestEventMs = 0;
    QString longestEvent;

private:
    int m_depth = 0;
};

TimedApp *timedApp()
{
    return static_cast<TimedApp *>(QCoreApplication::instance());
}

// One turn of the event loop: wall and thread CPU time, the longest event in it and the step the
// turn ended on.
struct Turn
{
    double wallMs = 0;
    double cpuMs = 0;
    double sysMs = 0;
    double eventMs = 0;
    std::string event;
    std::string step;
};

// Turns the event loop until done() holds: the longest turns and the time until first() first held
// (from `since`). step() says, after a turn, what the turn did.
struct Turns
{
    double longestMs = 0;
    double longestCpuMs = 0;
    double firstMs = -1;
    double totalMs = 0;
    std::vector<Turn> top; // the longest by wall time, longest first
    Turn topCpu;           // the longest by CPU time
    Turn last;             // the one that ended the phase (the last page, the file closed)
    int count = 0;

    void add(Turn t)
    {
        ++count;
        last = t;
        longestMs = std::max(longestMs, t.wallMs);
        if (t.cpuMs > topCpu.cpuMs)
            topCpu = t;
        longestCpuMs = std::max(longestCpuMs, t.cpuMs);
        top.push_back(std::move(t));
        std::sort(top.begin(), top.end(), [](const Turn &a, const Turn &b) { return a.wallMs > b.wallMs; });
        if (top.size() > 3)
            top.pop_back();
    }
};

template <class Done, class First, class Step>
Turns turnUntil(const QElapsedTimer &since, Done done, First first, Step step)
{
    Turns out;
    if (first())
        out.firstMs = double(since.nsecsElapsed()) / 1e6;
    while (!done()) {
        TimedApp *app = timedApp();
        app->longestEventMs = 0;
        app->longestEvent.clear();
        const std::string before = step();
        QElapsedTimer turn;
        const double cpu0 = threadCpuMs();
        const double sys0 = threadSysMs();
        turn.start();
        QCoreApplication::processEvents();
        Turn t;
        t.wallMs = double(turn.nsecsElapsed()) / 1e6;
        t.cpuMs = threadCpuMs() - cpu0;
        t.sysMs = threadSysMs() - sys0;
        t.eventMs = app->longestEventMs;
        t.event = app->longestEvent.toStdString();
        const std::string after = step();
        t.step = before == after ? after : before + " -> " + after;
        out.add(std::move(t));
        if (out.firstMs < 0 && first())
            out.firstMs = double(since.nsecsElapsed()) / 1e6;
    }
    out.totalMs = double(since.nsecsElapsed()) / 1e6;
    return out;
}

// One call outside the loop (a click, a drag) timed as a turn.
template <class F> Turn timedCall(F f, const char *what)
{
    QElapsedTimer t;
    const double cpu0 = threadCpuMs();
    t.start();
    f();
    Turn out;
    out.wallMs = double(t.nsecsElapsed()) / 1e6;
    out.cpuMs = threadCpuMs() - cpu0;
    out.step = what;
    return out;
}

void report(const char *phase, const Turn &call, const Turns &turns)
{
    std::printf("%s: %d turns; longest %.1f ms wall; longest by CPU %.1f ms CPU (%.1f in the kernel, %.1f ms wall, "
                "%s; %s)\n",
                phase, turns.count, std::max(call.wallMs, turns.longestMs), std::max(call.cpuMs, turns.longestCpuMs),
                turns.topCpu.sysMs, turns.topCpu.wallMs, turns.topCpu.event.c_str(), turns.topCpu.step.c_str());
    std::printf("  the call itself: %.1f ms wall, %.1f ms CPU (%s)\n", call.wallMs, call.cpuMs, call.step.c_str());
    std::printf("  the last turn: %.1f ms wall, %.1f ms CPU; longest event %.1f ms: %s; step: %s\n", turns.last.wallMs,
                turns.last.cpuMs, turns.last.eventMs, turns.last.event.c_str(), turns.last.step.c_str());
    for (const Turn &t : turns.top)
        std::printf("  turn %.1f ms wall, %.1f ms CPU (%.1f in the kernel); longest event %.1f ms: %s; step: %s\n",
                    t.wallMs, t.cpuMs, t.sysMs, t.eventMs, t.event.c_str(), t.step.c_str());
    std::fflush(stdout);
}

void BM_ListPreview(benchmark::State &state)
{
    Window w;
    if (w.frm->commandRowCount() != kCommands) {
        state.SkipWithError("the list did not get every command");
        return;
    }
    for (auto _ : state) {
        // The menu command, then the window's loop until the last page is laid out.
        QElapsedTimer since;
        since.start();
        const Turn menu = timedCall([&] { w.frm->Menu_PrintClick(); }, "the menu command");
        const auto layoutStep = [&] {
            return std::string(w.preview.reportReady() ? "laid out" : "laying out") + ", " +
                   std::to_string(w.preview.pageCount()) + " pages";
        };
        const Turns shown = turnUntil(
            since, [&] { return w.preview.reportReady(); }, [&] { return w.preview.pageCount() > 0; }, layoutStep);

        // A page turned: drawn when shown.
        since.restart();
        w.preview.ToolBtn_Next->click();
        w.preview.QRPreview->viewport()->repaint();
        const double nextPageMs = double(since.nsecsElapsed()) / 1e6;

        // A column widened in the preview's header: posted, laid out anew.
        const int generation = w.preview.generations();
        w.preview.ToolBtn_Resize->click();
        since.restart();
        const Turn drag = timedCall(
            [&] { w.preview.HeaderControl->resizeSection(1, w.preview.HeaderControl->sectionSize(1) * 2); },
            "the header's resize");
        const Turns widened = turnUntil(
            since, [&] { return w.preview.generations() > generation && w.preview.reportReady(); },
            [&] { return w.preview.generations() > generation && w.preview.pageCount() > 0; },
            [&] { return "generation " + std::to_string(w.preview.generations()) + ", " + layoutStep(); });

        // "Печать" to the PDF file.
        since.restart();
        const Turn printClick = timedCall([&] { w.preview.ToolBtn_PrntClick(); }, "the print button");
        const auto printStep = [&] {
            const QProgressDialog *p = w.preview.printProgress();
            if (!w.preview.printing())
                return std::string("done");
            return std::to_string(p ? p->value() : 0) + " rows, " +
                   (p ? p->labelText().toStdString() : std::string());
        };
        const Turns printed = turnUntil(
            since, [&] { return !w.preview.printing(); }, [] { return false; }, printStep);

        report("laying out", menu, shown);
        report("widened column", drag, widened);
        report("printing", printClick, printed);

        state.counters["rows"] = kCommands;
        state.counters["pages"] = w.preview.pageCount();
        state.counters["first_page_ms"] = shown.firstMs;
        state.counters["laid_out_ms"] = shown.totalMs;
        state.counters["next_page_ms"] = nextPageMs;
        state.counters["longest_turn_ms"] = std::max(menu.wallMs, shown.longestMs);
        state.counters["longest_turn_cpu_ms"] = std::max(menu.cpuMs, shown.longestCpuMs);
        state.counters["widened_first_page_ms"] = widened.firstMs;
        state.counters["widened_longest_turn_ms"] = std::max(drag.wallMs, widened.longestMs);
        state.counters["widened_longest_turn_cpu_ms"] = std::max(drag.cpuMs, widened.longestCpuMs);
        state.counters["print_ms"] = printed.totalMs;
        state.counters["print_longest_turn_ms"] = std::max(printClick.wallMs, printed.longestMs);
        state.counters["print_longest_turn_cpu_ms"] = std::max(printClick.cpuMs, printed.longestCpuMs);
        w.preview.hide();
    }
}

} // namespace

BENCHMARK(BM_ListPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApp app(argc, argv);
    std::printf("bench_listpreview: \"Печать списка...\" on %d commands: first page (goal < 1 s) and the longest "
                "event-loop turn, wall and GUI-thread CPU time, laying out, after a widened column and printing to "
                "PDF (goal < 50 ms each)\n",
                kCommands);
    std::fflush(stdout);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
