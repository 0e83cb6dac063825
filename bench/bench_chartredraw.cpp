// Redrawing one strip that holds a day of points at ten a second (864,000 points, with a gap every
// hour), side by side with the same points in a Qt Charts line series of the same size.
// Run with QT_QPA_PLATFORM=offscreen.

#include "telemetry/ui/diag_chart.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <benchmark/benchmark.h>
#include <cmath>
#include <limits>

using namespace duve;

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 300;
constexpr int kPoints = 864000;

// Point i at i/10 s; every hour the line breaks for two minutes.
bool inGap(int i)
{
    return i % 36000 >= 34800;
}
double valueAt(int i)
{
    return 50 + 30 * std::sin(i / 3000.0) + (i % 7);
}

void BM_StripRedraw(benchmark::State &state)
{
    TDiagChart chart;
    chart.resize(kWidth, kHeight);
    const int s = chart.addSeries(QStringLiteral("Eb/No (дБ)"), Qt::darkBlue, false);
    QVector<double> keys, values;
    keys.reserve(kPoints);
    values.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        keys << i / 10.0;
        values << (inGap(i) ? std::numeric_limits<double>::quiet_NaN() : valueAt(i));
    }
    chart.graph(s)->setData(keys, values, true);
    chart.xAxis->setRange(0, 86400);
    chart.yAxis->setRange(0, 100);
    chart.show();
    QApplication::processEvents();
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QCPPainter p(&img);
        chart.toPainter(&p, kWidth, kHeight);
    }
    state.counters["points"] = chart.pointCount(s);
}
BENCHMARK(BM_StripRedraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
