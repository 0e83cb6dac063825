// Redrawing one strip that holds a day of points at ten a second (864,000 points, with a gap every
// hour), side by side with the same points in a Qt Charts line series of the same size. The strip
// is the chart window's own, built by CreateGraphics and filled through the archive loader's
// pages, and it is drawn as the window draws it: a replot into its buffer, then onto the widget.
// Run with QT_QPA_PLATFORM=offscreen.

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
        for (int page = 0; page < kPoints; page += kPage) {
            TmiPoints points;
            points.reserve(kPage);
            for (int i = page; i < page + kPage && i < kPoints; ++i)
                points.push_back(TmiPoint{i / 10.0, valueAt(i), inGap(i), 0});
            chart->addPoints(0, points);
        }
        QApplication::processEvents();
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

void BM_QtChartsLineSeriesRedraw(benchmark::State &state)
{
    auto *series = new QLineSeries;
    QList<QPointF> points;
    points.reserve(kPoints);
    // A line series has no null points: the gaps are left out.
    for (int i = 0; i < kPoints; ++i)
        if (!inGap(i))
            points << QPointF(i / 10.0, valueAt(i));
    series->replace(points);
    auto *chart = new QChart;
    chart->addSeries(series);
    auto *x = new QValueAxis;
    x->setRange(0, 86400);
    auto *y = new QValueAxis;
    y->setRange(0, 100);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    chart->legend()->hide();
    QChartView view(chart);
    view.resize(kWidth, kHeight);
    view.show();
    QApplication::processEvents();
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&img);
        view.render(&p);
    }
    state.counters["points"] = series->count();
}
BENCHMARK(BM_QtChartsLineSeriesRedraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
