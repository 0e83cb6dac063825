// A click on "Дата" of the alarm window's command list with a day of 80,000 commands shown: the
// window's own column click (the sort, the model's change and the view keeping its middle row in
// place) up to the list laid out, beside the anchor, a plain std::stable_sort of the same 80,000
// keys (int64, in the list's order, in the direction the click gave) in the same run. "ratio" is
// the click's median over the anchor's. "repaint_ms", the repaint of the visible rows that follows
// (the same for any length of list), is shown apart, and "wait_ratio" counts it in: click to the
// rows on the screen.

#include "command_day.h"

#include "alarms/alarmmonitor.h"
#include "alarms/commandlist.h"
#include "alarms/ui/alarm.h"
#include "main/main_frm.h"
#include "main/my_data.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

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

    Window()
    {
        transport.flLoaded = true;
        shell.settings.IniData.GmtTime = true;
        frm = std::make_unique<TAlarmFrm>(AlarmFrmContext{&monitor, &shell, &transport, &log, &model, &data});
        frm->MsgListTmr->stop();
        frm->resize(1200, 700);
        frm->AlarmMsgTabCntrl->setCurrentWidget(frm->MaintncSheet);
        frm->show();
        bench::showCommandDay(*frm, kCommands);
    }

    std::vector<int64_t> keys() const
    {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        std::vector<int64_t> out;
        out.reserve(lists.CommandArhList.size());
        for (const COMMND_ARH &c : lists.CommandArhList)
            out.push_back(commandSortKey(c, zone));
        return out;
    }
};

void BM_CommandDateSort(benchmark::State &state)
{
    Window w;
    if (w.frm->commandRowCount() != kCommands) {
        state.SkipWithError("the list did not get every command");
        return;
    }
    // The middle row is noted from the visible part: scroll into the list as an operator would.
    QTreeView *view = w.frm->CommndListView;
    view->scrollTo(view->model()->index(kCommands / 3, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    // Two clicks before the measured ones; the first one after the list was filled also takes the
    // list's record addresses once (the check that the middle row's record is still there): shown
    // apart as first_click_ms.
    double firstClickMs = 0;
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer t;
        t.start();
        w.frm->CommndListViewColumnClick(0);
        benchmark::DoNotOptimize(view->indexAt(QPoint(1, 1)));
        if (i == 0)
            firstClickMs = double(t.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
    }
    const std::vector<int64_t> keys = w.keys();
    std::vector<double> clickMs, anchorMs, repaintMs, waitMs;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        w.frm->CommndListViewColumnClick(0);
        // Any layout the view put off is done here: the list is laid out when the click is over.
        benchmark::DoNotOptimize(view->indexAt(QPoint(1, 1)));
        const double click = double(t.nsecsElapsed()) / 1e6;
        // The repaint of the visible rows follows; it does not depend on the list's length.
        t.restart();
        QCoreApplication::processEvents();
        const double repaint = double(t.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        // The anchor: the same keys, sorted stably in the direction the click gave.
        std::vector<int64_t> sorted = keys;
        const bool ascending = w.frm->CommandSortMode == 1;
        t.restart();
        if (ascending)
            std::stable_sort(sorted.begin(), sorted.end());
        else
            std::stable_sort(sorted.begin(), sorted.end(), std::greater<>());
        anchorMs.push_back(double(t.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(sorted.data());
        state.ResumeTiming();
        clickMs.push_back(click);
        repaintMs.push_back(repaint);
        waitMs.push_back(click + repaint);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double click = median(clickMs), anchor = median(anchorMs), wait = median(waitMs);
    state.counters["rows"] = kCommands;
    state.counters["click_ms"] = click;
    state.counters["click_min_ms"] = *std::min_element(clickMs.begin(), clickMs.end());
    state.counters["click_max_ms"] = *std::max_element(clickMs.begin(), clickMs.end());
    state.counters["first_click_ms"] = firstClickMs;
    state.counters["repaint_ms"] = median(repaintMs);
    state.counters["anchor_ms"] = anchor;
    state.counters["ratio"] = anchor > 0 ? click / anchor : 0;
    state.counters["wait_ratio"] = anchor > 0 ? wait / anchor : 0;
}

} // namespace

BENCHMARK(BM_CommandDateSort)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("bench_commandsort: a click on \"Дата\" of the command list of %d commands, up to the list laid "
                "out (click_ms, median of 20), against a plain std::stable_sort of the same %d int64 keys in the same "
                "run (anchor_ms); ratio = click/anchor, goal <= 3; wait_ratio also counts the repaint that follows\n",
                kCommands, kCommands);
    std::fflush(stdout);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
