// Drawing one strip that holds a day of points at ten a second (864,000 points, with a two-minute
// gap every hour), side by side with the same points in Qt Charts. Both sides get the same points,
// gaps included (the strip as null points, Qt Charts as one line series per unbroken stretch, the
// way that library shows a break), are the same size, and are drawn the same way: onto their
// widget, shown (offscreen), with repaint(). Two comparisons:
//   - Redraw: the points are in before the timer starts and the time window changes before each
//     drawing, so nothing drawn before applies (each side keeps what it prepared from the points:
//     our strip its run summaries, Qt Charts its series).
//   - FromPoints: from the day's points to pixels: each side is given the points (our strip in the
//     archive loader's pages, its run summaries built by the drawing) and draws once.
// The strip is the chart window's own, built by CreateGraphics; BM_StripRedrawLivePoint adds one
// live point before each drawing. Run with QT_QPA_PLATFORM=offscreen.

#include "main/settings.h"
#include "platform/msgbox.h"
#include "telemetry/chartfeed.h"
#include "telemetry/ui/diag_frm.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>

using namespace duve;

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 300;
constexpr int kPoints = 864000;
constexpr int kPage = 10000; // points per loader page

// Point i at i/10 s; every hour the line breaks for two minutes.
bool inGap(int i)
{
    return i % 36000 >= 34800;
}
double valueAt(int i)
{
    return 50 + 30 * std::sin(i / 3000.0) + (i % 7);
}

// A free chart window with one strip of one series, as the network tree opens it.
struct DayStrip
{
    NetworkModel model;
    MainSettings settings;
    QDate today = QDate::currentDate();
    TransportState state;
    Log log{state, QString()};
    ChartFeed feed{log, state};
    LiveCharts live;
    QPointer<QWidget> active;
    DiagHost host;
    EquipObjectPtr object;
    std::unique_ptr<TDiagnosticFrm> frm;
    TDiagChart *chart = nullptr;

    DayStrip()
    {
        ObjectType t;
        t.TypeNum = 1;
        t.Name = QStringLiteral("Модем");
        t.Params.emplace();
        t.TmiPrm.emplace();
        auto p = std::make_shared<TParameter>();
        p->key = QStringLiteral("EbNo");
        p->title = QStringLiteral("Eb/No");
        p->unit = QStringLiteral("дБ");
        p->valueType = 'F';
        p->archiveFlag = 1;
        p->axis = 1;
        p->chartMax = 100;
        p->chartColour = 0x800000;
        t.Params->push_back(p);
        t.TmiPrm->push_back(p);
        const ObjectTypePtr type = model.addType(std::move(t));
        type->Objects.emplace();
        EquipObject o;
        o.TypeEQ = 1;
        o.Station = 1;
        o.Number = 1;
        o.Access = 1;
        o.Name = QStringLiteral("Модем 1");
        object = model.addObject(*type, std::move(o));
        settings.IniData.GmtTime = true;
        host.settings = &settings;
        host.CurrentDate = &today;
        host.feed = &feed;
        host.log = &log;
        host.state = &state;
        host.liveCharts = &live;
        host.ActiveChartForm = &active;
        frm = std::make_unique<TDiagnosticFrm>(nullptr, &host);
        frm->object = object;
        frm->config.BegSec = 0;
        frm->config.EndSec = 86400;
        frm->config.Height = kHeight;
        frm->show();
        MessageBoxSeam::setNextAnswer(IDNO);
        frm->CreateGraphics();
        chart = live.find(*object);
        frm->resize(kWidth + (frm->width() - chart->width()), frm->height());
        fill();
        QApplication::processEvents();
    }

    // The day's points as the archive loader hands them over: pages of TmiPoints.
    void fill()
    {
        for (int page = 0; page < kPoints; page += kPage) {
            TmiPoints points;
            points.reserve(kPage);
            for (int i = page; i < page + kPage && i < kPoints; ++i)
                points.push_back(TmiPoint{i / 10.0, valueAt(i), inGap(i), 0});
            chart->addPoints(0, points);
        }
    }
};

// The same points in Qt Charts: one line series per unbroken stretch, all in the strip's colour,
// on a time axis and a value axis of the strip's ranges, in a view of the strip's size.
struct QtChartsDay
{
    QChart *chart = new QChart;
    QValueAxis *x = new QValueAxis;
    QValueAxis *y = new QValueAxis;
    std::vector<QLineSeries *> series;
    QChartView view{chart};

    QtChartsDay()
    {
        x->setRange(0, 86400);
        y->setRange(0, 100);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        chart->legend()->hide();
        view.resize(kWidth, kHeight);
        view.show();
        QApplication::processEvents();
    }

    // Gives the points; a series is made for each stretch the first time.
    void fill()
    {
        std::size_t stretch = 0;
        QList<QPointF> points;
        auto flush = [&] {
            if (points.isEmpty())
                return;
            if (stretch == series.size()) {
                auto *s = new QLineSeries;
                s->setPen(QPen(QColor(0x00, 0x00, 0x80), 2));
                chart->addSeries(s);
                s->attachAxis(x);
                s->attachAxis(y);
                series.push_back(s);
            }
            series[stretch++]->replace(points);
            points.clear();
        };
        for (int i = 0; i < kPoints; ++i) {
            if (inGap(i)) {
                flush();
                continue;
            }
            points << QPointF(i / 10.0, valueAt(i));
        }
        flush();
    }
    int count() const
    {
        int n = 0;
        for (const QLineSeries *s : series)
            n += int(s->count());
        return n;
    }
};

// A redraw after the time window has changed, so that nothing drawn before applies: the window
// alternates between two ranges that both show the whole day.
void BM_StripRedraw(benchmark::State &state)
{
    DayStrip w;
    int n = 0;
    for (auto _ : state) {
        w.chart->xAxis->setRange(0, 86400 + (n++ % 2));
        w.chart->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["points"] = w.chart->pointCount(0);
    state.counters["width"] = w.chart->axisRect()->width();
}
BENCHMARK(BM_StripRedraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_QtChartsRedraw(benchmark::State &state)
{
    QtChartsDay w;
    w.fill();
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        w.x->setRange(0, 86400 + (n++ % 2));
        w.view.viewport()->repaint();
    }
    state.counters["points"] = w.count();
    state.counters["width"] = w.chart->plotArea().width();
}
BENCHMARK(BM_QtChartsRedraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// From the day's points to pixels: the points handed over, then one drawing.
void BM_StripFromPoints(benchmark::State &state)
{
    DayStrip w;
    for (auto _ : state) {
        w.chart->clearSeries();
        w.fill();
        w.chart->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["points"] = w.chart->pointCount(0);
}
BENCHMARK(BM_StripFromPoints)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_QtChartsFromPoints(benchmark::State &state)
{
    QtChartsDay w;
    for (auto _ : state) {
        w.fill();
        w.view.viewport()->repaint();
    }
    state.counters["points"] = w.count();
}
BENCHMARK(BM_QtChartsFromPoints)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A redraw after one more live point, the time window unchanged.
void BM_StripRedrawLivePoint(benchmark::State &state)
{
    DayStrip w;
    double x = 86400;
    for (auto _ : state) {
        w.chart->addXY(0, x, 50, 0);
        x += 0.1;
        w.chart->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["points"] = w.chart->pointCount(0);
}
BENCHMARK(BM_StripRedrawLivePoint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("bench_chartredraw: one strip against Qt Charts, the same %d points with their gaps (null points; "
                "one line series per unbroken stretch), the same size, both drawn onto their shown widget; "
                "Redraw: points in before the timer, a new time window each drawing; FromPoints: the points "
                "handed over and drawn once, inside the timer\n",
                kPoints);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
