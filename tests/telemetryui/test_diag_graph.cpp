// A strip's line graph thins its points from run summaries: whatever points it was given, in
// whatever order and steps, it must draw exactly what the plot's own thinning of the same points
// draws. Each case feeds a strip's graph and a plain graph the same points and compares the
// antialiased pictures (a thinned point off by a fraction of a pixel changes them).

#include "telemetry/ui/diag_chart.h"
#include "telemetry/ui/diag_graph.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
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

namespace {

// Loader pages: points with a null flag, in the order a page was read.
TmiPoints page(double from, double step, int count, unsigned seed, int nullEvery = 0)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-8, 8);
    TmiPoints out;
    for (int i = 0; i < count; ++i) {
        const double x = from + i * step;
        const bool null = nullEvery > 0 && i % nullEvery == 0;
        out.push_back(TmiPoint{x, 50 + 30 * std::sin(x / 3000) + noise(random), null, 0});
    }
    return out;
}

QVector<QCPGraphData> asData(const TmiPoints &points)
{
    QVector<QCPGraphData> out;
    for (const TmiPoint &p : points)
        out.append(QCPGraphData(p.x, p.null ? kNull : p.y));
    return out;
}

// The same bits, a NaN equal to a NaN.
bool samePoint(const QCPGraphData &a, const QCPGraphData &b)
{
    return std::memcmp(&a.key, &b.key, sizeof a.key) == 0 &&
           (std::isnan(a.value) ? std::isnan(b.value) : std::memcmp(&a.value, &b.value, sizeof a.value) == 0);
}

} // namespace

// A loader's page lands as the points built into a list first and added from there landed: the
// same points in the same order, the same line drawn, whether the page is written straight to
// the end or not (pages read backwards, out of order, overlapping the last point, after live
// points, into room set aside or none).
TEST(DiagGraph, LoaderPagesLandAsTheSamePointsBuiltIntoAListFirst)
{
    struct PageCase
    {
        const char *name;
        int room;
        std::vector<TmiPoints> pages;
        std::vector<QCPGraphData> live; // added one by one before the pages
    };
    std::vector<PageCase> cases;
    {
        PageCase c{"a day forwards in pages of 1,000", 86400, {}, {}};
        for (int p = 0; p < 86; ++p)
            c.pages.push_back(page(p * 1000.0, 1, 1000, unsigned(p), p % 5 == 0 ? 97 : 0));
        cases.push_back(std::move(c));
    }
    {
        PageCase c{"pages read backwards, each newest first", 0, {}, {}};
        for (int p = 9; p >= 0; --p) {
            TmiPoints t = page(p * 500.0, 1, 500, unsigned(p), 41);
            std::reverse(t.begin(), t.end());
            c.pages.push_back(std::move(t));
        }
        cases.push_back(std::move(c));
    }
    {
        // Rows of one time in pages that meet at that time; equal times keep the page's order.
        TmiPoints a = page(0, 1, 100, 1), b = page(99, 0, 3, 2), c3 = page(99, 1, 50, 3);
        a.back().y = 1;
        b[0].y = 2;
        b[1].null = true;
        b[2].y = 3;
        c3[0].y = 4;
        cases.push_back({"pages that meet at a time read twice", 0, {a, b, c3}, {}});
    }
    {
        PageCase c{"an archive page under live points", 2000, {page(0, 1, 1000, 5, 13), page(1000, 1, 1000, 6)}, {}};
        for (int i = 0; i < 300; ++i)
            c.live.push_back(QCPGraphData(1500 + i * 0.5, 10 + i % 7));
        cases.push_back(std::move(c));
    }
    {
        TmiPoints shuffled = page(0, 0.25, 4000, 7, 29);
        std::mt19937 random(8);
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        cases.push_back({"a page out of order", 0, {page(-3000, 1, 2000, 9), shuffled}, {}});
    }

    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.name);
        QCustomPlot pagesPlot, listPlot;
        for (QCustomPlot *p : {&pagesPlot, &listPlot}) {
            p->resize(700, 200);
            p->xAxis->setRange(-3000, 86400);
            p->yAxis->setRange(-10, 110);
        }
        auto *pages = new DiagGraph(pagesPlot.xAxis, pagesPlot.yAxis);
        auto *list = new DiagGraph(listPlot.xAxis, listPlot.yAxis);
        for (DiagGraph *g : {pages, list}) {
            g->setPen(QPen(Qt::darkBlue, 2));
            g->setAdaptiveSampling(true);
            for (const QCPGraphData &d : c.live)
                g->addPoint(d.key, d.value);
        }
        for (const TmiPoints &p : c.pages) {
            if (c.room > 0) {
                pages->reservePoints(c.room);
                list->reservePoints(c.room);
            }
            pages->addPoints(p);
            list->addPoints(asData(p));
        }
        ASSERT_EQ(pages->dataCount(), list->dataCount());
        for (int i = 0; i < pages->dataCount(); ++i)
            ASSERT_TRUE(samePoint(*pages->data()->at(i), *list->data()->at(i))) << "point " << i;
        EXPECT_EQ(pagesPlot.toPixmap().toImage(), listPlot.toPixmap().toImage());
        pagesPlot.xAxis->setRange(98, 101);
        listPlot.xAxis->setRange(98, 101);
        EXPECT_EQ(pagesPlot.toPixmap().toImage(), listPlot.toPixmap().toImage()) << "a few seconds of it";
    }
}

// A day's pages written straight to the end use the room set aside: the first point does not move.
TEST(DiagGraph, PagesWrittenToTheEndStayInTheRoomSetAside)
{
    QCustomPlot plot;
    auto *g = new DiagGraph(plot.xAxis, plot.yAxis);
    g->reservePoints(86400);
    const QCPGraphData *first = nullptr;
    for (int p = 0; p < 86; ++p) {
        g->addPoints(page(p * 1000.0, 1, 1000, unsigned(p)));
        if (!first)
            first = &*g->data()->constBegin();
        ASSERT_EQ(&*g->data()->constBegin(), first) << "page " << p;
    }
    EXPECT_EQ(g->dataCount(), 86000);
}

// A strip filled by a day's pages draws what the same strip draws when every point is added one
// by one (the chart's plain way for any loader chart): same points, same picture.
TEST(DiagGraph, AStripFilledByPagesDrawsWhatPointByPointDraws)
{
    TDiagChart pages, single;
    for (TDiagChart *c : {&pages, &single}) {
        c->setTitleText(QStringLiteral("Станция :: Модем 5"));
        c->addSeries(QStringLiteral("Уровень"), QColor(Qt::darkBlue), false);
        c->addSeries(QStringLiteral("Температура"), QColor(Qt::darkRed), true);
        c->yAxis->setRange(-10, 110);
        c->yAxis2->setRange(-10, 110);
        c->resize(1200, 300);
    }
    for (int p = 0; p < 86; ++p) {
        for (int s = 0; s < 2; ++s) {
            TmiPoints points = page(p * 1000.0, 1, 1000, unsigned(p * 2 + s), s ? 0 : 89);
            if (p == 40)
                points.erase(points.begin() + 100, points.begin() + 600); // a gap in the day
            pages.reservePoints(s, 86400);
            pages.addPoints(s, points);
            single.TmiLoadChart::addPoints(s, points);
        }
    }
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(pages.pointCount(s), single.pointCount(s));
        for (int i = 0; i < pages.pointCount(s); ++i)
            ASSERT_TRUE(samePoint(*pages.graph(s)->data()->at(i), *single.graph(s)->data()->at(i)))
                << "series " << s << " point " << i;
        EXPECT_EQ(pages.maxX(s), single.maxX(s));
        EXPECT_EQ(pages.minX(s), single.minX(s));
    }
    EXPECT_EQ(pages.toPixmap().toImage(), single.toPixmap().toImage());
}
