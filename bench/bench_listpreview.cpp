// "Печать списка..." on a day of 80,000 commands through the alarm window's own menu, its preview
// and print button: how soon the first page shows, the longest the window's thread is held by one
// turn of its event loop while the pages are laid out, after a column is widened in the preview,
// and while the report prints to a PDF file. Absolute goals: the first page within 1 s, no turn
// over 50 ms.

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
#include <QPrinter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <benchmark/benchmark.h>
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

// Turns the event loop until done() holds: the longest turn and the time until first() first held
// (from `since`).
struct Turns
{
    double longestMs = 0;
    double firstMs = -1;
    double totalMs = 0;
};

template <class Done, class First> Turns turnUntil(const QElapsedTimer &since, Done done, First first)
{
    Turns out;
    if (first())
        out.firstMs = double(since.nsecsElapsed()) / 1e6;
    while (!done()) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        out.longestMs = std::max(out.longestMs, double(turn.nsecsElapsed()) / 1e6);
        if (out.firstMs < 0 && first())
            out.firstMs = double(since.nsecsElapsed()) / 1e6;
    }
    out.totalMs = double(since.nsecsElapsed()) / 1e6;
    return out;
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
        w.frm->Menu_PrintClick();
        const double menuMs = double(since.nsecsElapsed()) / 1e6;
        const Turns shown = turnUntil(
            since, [&] { return w.preview.reportReady(); }, [&] { return w.preview.pageCount() > 0; });

        // A page turned: drawn when shown.
        since.restart();
        w.preview.ToolBtn_Next->click();
        w.preview.QRPreview->viewport()->repaint();
        const double nextPageMs = double(since.nsecsElapsed()) / 1e6;

        // A column widened in the preview's header: posted, laid out anew.
        const int generation = w.preview.generations();
        w.preview.ToolBtn_Resize->click();
        since.restart();
        w.preview.HeaderControl->resizeSection(1, w.preview.HeaderControl->sectionSize(1) * 2);
        const double dragMs = double(since.nsecsElapsed()) / 1e6;
        const Turns widened = turnUntil(
            since, [&] { return w.preview.generations() > generation && w.preview.reportReady(); },
            [&] { return w.preview.generations() > generation && w.preview.pageCount() > 0; });

        // "Печать" to the PDF file.
        since.restart();
        w.preview.ToolBtn_PrntClick();
        const double printClickMs = double(since.nsecsElapsed()) / 1e6;
        const Turns printed = turnUntil(
            since, [&] { return !w.preview.printing(); }, [] { return false; });

        state.counters["rows"] = kCommands;
        state.counters["pages"] = w.preview.pageCount();
        state.counters["first_page_ms"] = shown.firstMs;
        state.counters["laid_out_ms"] = shown.totalMs;
        state.counters["next_page_ms"] = nextPageMs;
        state.counters["longest_turn_ms"] = std::max(menuMs, shown.longestMs);
        state.counters["widened_first_page_ms"] = widened.firstMs;
        state.counters["widened_longest_turn_ms"] = std::max(dragMs, widened.longestMs);
        state.counters["print_ms"] = printed.totalMs;
        state.counters["print_longest_turn_ms"] = std::max(printClickMs, printed.longestMs);
        w.preview.hide();
    }
}

} // namespace

BENCHMARK(BM_ListPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
