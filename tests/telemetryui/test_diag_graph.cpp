// A strip's line graph thins its points from run summaries: whatever points it was given, in
// whatever order and steps, it must draw exactly what the plot's own thinning of the same points
// draws. Each case feeds a strip's graph and a plain graph the same points and compares the
// antialiased pictures (a thinned point off by a fraction of a pixel changes them).

#include "telemetry/ui/diag_graph.h"

#include <QImage>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace duve;

namespace {

constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

struct Pair
{
    QCustomPlot ours, plain;
    DiagGraph *graph = nullptr;
    QCPGraph *reference = nullptr;

    Pair(int width, double from, double to)
    {
        for (QCustomPlot *p : {&ours, &plain}) {
            p->resize(width, 200);
            p->xAxis->setRange(from, to);
            p->yAxis->setRange(-10, 110);
            p->setAntialiasedElements(QCP::aeAll);
        }
        graph = new DiagGraph(ours.xAxis, ours.yAxis);
        reference = plain.addGraph();
        for (QCPGraph *g : {static_cast<QCPGraph *>(graph), reference}) {
            g->setPen(QPen(Qt::darkBlue, 1));
            g->setAdaptiveSampling(true);
        }
    }
    void add(double key, double value)
    {
        graph->addPoint(key, value);
        reference->data()->add(QCPGraphData(key, value));
    }
    void add(const QVector<QCPGraphData> &points)
    {
        graph->addPoints(points);
        reference->data()->add(points, false);
    }
    void clear()
    {
        graph->clearPoints();
        reference->data()->clear();
    }
    void range(double from, double to)
    {
        ours.xAxis->setRange(from, to);
        plain.xAxis->setRange(from, to);
    }
    bool same(const char *step)
    {
        const QImage a = ours.toPixmap().toImage();
        const QImage b = plain.toPixmap().toImage();
        EXPECT_EQ(graph->dataCount(), reference->dataCount()) << step;
        EXPECT_EQ(a, b) << step;
        return a == b;
    }
};

// Noisy values around a slow wave, with null points now and then and whole null stretches.
QVector<QCPGraphData> points(double from, double step, int count, unsigned seed, int nullEvery = 997)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-8, 8);
    QVector<QCPGraphData> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double key = from + i * step;
        const bool null = i % nullEvery == 0 || (i / 5000) % 7 == 3;
        out.append(QCPGraphData(key, null ? kNull : 50 + 30 * std::sin(key / 3000) + noise(random)));
    }
    return out;
}

struct Case
{
    const char *name;
    std::function<void(Pair &)> run;
};

TEST(DiagGraph, DrawsWhatThePlotsOwnThinningDraws)
{
    const std::vector<Case> cases = {
        {"a day in pages read backwards",
         [](Pair &p) {
             for (int page = 8; page >= 0; --page)
                 p.add(points(page * 9600.0, 0.1, 96000, unsigned(page)));
             p.same("loaded");
             p.range(30000, 33600);
             p.same("an hour of it");
             p.range(-100, 200);
             p.same("its start, too few points to thin");
         }},
        {"live points after a load, a gap among them",
         [](Pair &p) {
             p.add(points(0, 0.2, 200000, 7));
             p.same("loaded");
             double x = 40000;
             for (int i = 0; i < 3000; ++i, x += 0.2)
                 p.add(x, 40 + i % 13);
             p.same("live");
             p.add(x + 400 - 1, kNull);
             p.add(x + 400, 70);
             for (int i = 0; i < 500; ++i)
                 p.add(x + 400 + i, 20 + i % 5);
             p.same("after the gap");
         }},
        {"a late point lands among earlier ones",
         [](Pair &p) {
             p.add(points(0, 0.5, 100000, 3));
             p.same("loaded");
             p.add(12345.25, 99);
             p.add(17.75, kNull);
             p.same("inserted");
             p.add(points(20000.05, 0.5, 20000, 4, 13));
             p.same("merged page");
         }},
        {"cleared and filled again",
         [](Pair &p) {
             p.add(points(0, 0.1, 300000, 5));
             p.same("first");
             p.clear();
             p.add(points(100, 0.3, 150000, 6, 50));
             p.same("second");
         }},
        {"every column starts with a null point",
         [](Pair &p) {
             QVector<QCPGraphData> v;
             for (int i = 0; i < 200000; ++i)
                 v.append(QCPGraphData(i * 0.25, i % 64 == 0 ? kNull : double(i % 100)));
             p.add(v);
             p.same("columns");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int width : {600, 1111}) {
            Pair p(width, 0, 86400);
            c.run(p);
        }
    }
}

} // namespace

// A day's pages land in the room set aside for them: the points already there are not moved, and
// the line drawn is the one drawn without it. The hint is not taken by a graph whose points were
// replaced by another container.
TEST(DiagGraph, RoomSetAsideHoldsTheDaysPagesWithoutMovingThem)
{
    Pair p(600, 0, 86400);
    p.graph->reservePoints(86400);
    const QCPGraphData *first = nullptr;
    for (int page = 0; page < 86; ++page) {
        p.add(points(page * 1000.0, 1, 1000, unsigned(page)));
        if (!first)
            first = &*p.graph->data()->constBegin();
        ASSERT_EQ(&*p.graph->data()->constBegin(), first) << "page " << page;
    }
    EXPECT_TRUE(p.same("a day in the room set aside"));

    auto other = QSharedPointer<QCPGraphDataContainer>::create();
    other->add(QCPGraphData(1, 2));
    p.graph->setData(other);
    p.graph->reservePoints(1000000);
    EXPECT_EQ(p.graph->data().data(), other.data());
    EXPECT_EQ(p.graph->dataCount(), 1);
}
