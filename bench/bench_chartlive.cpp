// A shown chart window of ten strips with eight series each, holding half a day of points, takes
// live points at the dispatcher's highest rate: one frame of eight values every 20 ms, the strips
// in turn, through the chart feed and SeriesAfterAdd as the reception does it. Reports how busy
// the GUI thread is, and what one strip's drawing costs. Run with QT_QPA_PLATFORM=offscreen.

#include "main/settings.h"
#include "model/typefile.h"
#include "platform/msgbox.h"
#include "telemetry/chartfeed.h"
#include "telemetry/ui/diag_frm.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace duve;

namespace {

constexpr int kStrips = 10;
constexpr int kSeries = 8;
constexpr int kFrameMs = 20;

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

struct LiveWindow
{
    NetworkModel model;
    ObjectTypePtr type;
    MainSettings settings;
    QDate today = QDate::currentDate();
    TransportState state;
    Log log{state, QString()};
    ChartFeed feed{log, state};
    LiveCharts live;
    QPointer<QWidget> active;
    DiagHost host;
    std::vector<EquipObjectPtr> objects;
    std::vector<std::shared_ptr<TParameter>> params;
    std::unique_ptr<TDiagnosticFrm> frm;

    LiveWindow()
    {
        ObjectType t;
        t.TypeNum = 9;
        t.Name = QStringLiteral("Модем");
        t.Params.emplace();
        t.TmiPrm.emplace();
        for (int i = 0; i < kSeries; ++i) {
            auto p = std::make_shared<TParameter>();
            p->key = QStringLiteral("P%1").arg(i);
            p->title = QStringLiteral("Параметр %1").arg(i);
            p->valueType = 'F';
            p->archiveFlag = 1;
            p->axis = i < 4 ? 1 : 2;
            p->chartMax = 100;
            p->chartColour = 0x80 << (i % 3 * 8);
            t.Params->push_back(p);
            t.TmiPrm->push_back(p);
            params.push_back(p);
        }
        type = model.addType(std::move(t));
        type->Objects.emplace();
        for (int n = 1; n <= kStrips; ++n) {
            EquipObject o;
            o.TypeEQ = 9;
            o.Station = 1;
            o.Number = n;
            o.Access = 1;
            o.Name = QStringLiteral("Модем %1").arg(n);
            objects.push_back(model.addObject(*type, std::move(o)));
        }
        settings.IniData.GmtTime = true;
        host.settings = &settings;
        host.CurrentDate = &today;
        host.feed = &feed;
        host.log = &log;
        host.state = &state;
        host.liveCharts = &live;
        host.ActiveChartForm = &active;
        frm = std::make_unique<TDiagnosticFrm>(nullptr, &host);
        frm->object = objects.front();
        frm->resize(1280, 1000);
        frm->config.BegSec = 0;
        frm->config.EndSec = 43200;
        frm->show();
        MessageBoxSeam::setNextAnswer(IDNO);
        frm->CreateGraphics();
        // Half a day so far, a point every 10 s.
        for (const EquipObjectPtr &o : objects) {
            TDiagChart *c = live.find(*o);
            for (int s = 0; s < kSeries; ++s)
                for (int x = 0; x < 43200; x += 10)
                    c->addXY(s, x, 50 + 40 * std::sin(x / 900.0 + s), 0);
        }
        QApplication::processEvents();
    }

    // One frame: eight values for the next strip.
    void frame(int n, double x)
    {
        const EquipObjectPtr &o = objects[std::size_t(n % kStrips)];
        FrameCharts charts;
        charts.live = live.find(*o);
        charts.gate = true;
        charts.x = x;
        for (int s = 0; s < kSeries; ++s)
            feed.feedValue(charts, *params[std::size_t(s)], 50 + 40 * std::sin(x / 900.0 + s));
        if (charts.last)
            frm->SeriesAfterAdd(static_cast<TDiagChart *>(charts.last.chart), charts.last.index);
    }
};

void BM_LiveStripsGuiBusy(benchmark::State &state)
{
    LiveWindow w;
    int n = 0;
    for (auto _ : state) {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            w.frame(n, 43200 + n * 0.2);
            ++n;
        });
        QElapsedTimer wall;
        const double cpu0 = threadCpuSeconds();
        wall.start();
        timer.start(kFrameMs);
        // A real event loop: it sleeps between events (processEvents with a time limit polls).
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        timer.stop();
        const double busy = (threadCpuSeconds() - cpu0) / (wall.elapsed() / 1000.0);
        state.counters["gui_busy_pct"] = busy * 100;
        state.counters["frames"] = n;
        // What one strip's drawing costs, whatever the replot pacing.
        TDiagChart *c = w.live.find(*w.objects.front());
        QElapsedTimer one;
        one.start();
        for (int i = 0; i < 20; ++i)
            c->replot(QCustomPlot::rpImmediateRefresh);
        state.counters["strip_replot_ms"] = one.nsecsElapsed() / 20 / 1e6;
    }
}
BENCHMARK(BM_LiveStripsGuiBusy)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
