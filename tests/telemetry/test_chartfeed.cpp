/*
 * Tests how ChartFeed puts telemetry values into charts, with in-memory charts and labels in place
 * of real windows. The fixture builds the feed on a log and a transport state with a time-out of
 * 350 s. AddChartValue places one point into the series of a chart that matches a title, or queues
 * it while the chart loads; feedValue scales a parameter's raw value and passes it to a frame's
 * live chart, channel chart and channel label. The log's list lines written by the feed are
 * drained with listLines.
 */
#include "telemetry/chartfeed.h"

#include "support/memchart.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace duve;
using namespace duve::test;

namespace {

class FeedTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so dir and state exist before log, and log before
    // feed; the feed keeps a pointer to timeout, so a test may change it before feeding.
    FeedTest() : log(state, dir.path()), feed(log, state) { feed.TmiTimeout = &timeout; }

    // Takes every queued list line, leaving the log's list empty for the next check.
    QStringList listLines()
    {
        QStringList out;
        LOG_DATA d;
        while (log.takeListLine(d))
            out << d.text;
        return out;
    }
    // With this title and unit the parameter's series title is "Eb/No (дБ)", the series name the
    // charts below use.
    static TParameter param(char letter, int decimals = 0, int axis = 1)
    {
        TParameter p;
        p.valueType = letter;
        p.decimals = decimals;
        p.axis = axis;
        p.archiveFlag = 1;
        p.title = QStringLiteral("Eb/No");
        p.unit = QStringLiteral("дБ");
        return p;
    }

    QTemporaryDir dir;
    TransportState state;
    Log log;
    ChartFeed feed;
    int32_t timeout = 350;
};

TEST(SeriesTitle, IsTheChartTitleWithItsUnitAndTakesThePointsOfThatTitleOnly)
{
    TParameter p;
    p.title = QStringLiteral("Eb/No");
    EXPECT_EQ(SeriesTitle(p), QStringLiteral("Eb/No"));
    p.unit = QStringLiteral("дБ");
    EXPECT_EQ(SeriesTitle(p), QStringLiteral("Eb/No (дБ)"));
    EXPECT_TRUE(SeriesTakes(SeriesTitle(p), p.title));
    EXPECT_FALSE(SeriesTakes(QStringLiteral("Уровень Eb/No"), p.title));
    EXPECT_FALSE(SeriesTakes(SeriesTitle(p), QString()));
}

// The previous point is at 1000 and the time-out is 350: at 1350 the gap equals the time-out and a
// null point goes in at 1349, one second before the new point; at 1349 the gap is 349 and the line
// stays joined. The point goes to series 1, named with the unit, and not to series 0.
TEST_F(FeedTest, AGapOfTmiTimeoutSecondsBreaksTheLine)
{
    const struct
    {
        double second;
        bool nullPoint;
    } cases[] = {{1350, true}, {1349, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second);
        MemoryChart chart({QStringLiteral("Уровень"), QStringLiteral("Eb/No (дБ)")});
        feed.AddChartValue(&chart, QStringLiteral("Eb/No"), 1000, 1, 0x80);
        const SeriesRef s = feed.AddChartValue(&chart, QStringLiteral("Eb/No"), c.second, 2, 0x80);
        EXPECT_EQ(s.index, 1);
        EXPECT_TRUE(chart.series[0].points.empty());
        const auto &points = chart.series[1].points;
        ASSERT_EQ(points.size(), c.nullPoint ? 3u : 2u);
        if (c.nullPoint) {
            EXPECT_TRUE(points[1].null);
            EXPECT_EQ(points[1].x, 1349);
        }
        EXPECT_EQ(points.back().x, c.second);
        EXPECT_EQ(chart.Tag, ChartLive);
    }
}

// A chart that is still loading takes no point: each value is queued with its chart and time, the
// call returns false, and the log line numbers the queue's size.
TEST_F(FeedTest, ALoadingChartQueuesAndAChartWithoutTheTitleTakesNothing)
{
    MemoryChart loading({QStringLiteral("Eb/No")}, ChartLoading);
    EXPECT_FALSE(feed.AddChartValue(&loading, QStringLiteral("Eb/No"), 10, 1, 0x80));
    EXPECT_FALSE(feed.AddChartValue(&loading, QStringLiteral("Eb/No"), 11, 2, 0x80));
    EXPECT_TRUE(loading.series[0].points.empty());
    EXPECT_EQ(loading.Tag, ChartLoading);
    ASSERT_EQ(feed.AddValueListPT.size(), 2u);
    EXPECT_EQ(feed.AddValueListPT[1].chart, &loading);
    EXPECT_EQ(feed.AddValueListPT[1].x, 11);
    EXPECT_EQ(listLines(),
              QStringList({"New TMI value add to ValueAddList [1]", "New TMI value add to ValueAddList [2]"}));

    // A chart with no series for the title neither takes the value nor changes its tag, and a null
    // chart is refused as well.
    MemoryChart other({QStringLiteral("Температура")});
    EXPECT_FALSE(feed.AddChartValue(&other, QStringLiteral("Eb/No"), 10, 1, 0x80));
    EXPECT_EQ(other.Tag, ChartLive);
    EXPECT_FALSE(feed.AddChartValue(nullptr, QStringLiteral("Eb/No"), 10, 1, 0x80));
}

// I, K, J and C values are divided by ten to the power of decimals in float precision, so 1234
// with two decimals becomes double(12.34f); D and F values are taken as they come, and zero
// decimals leave the raw value whole.
TEST_F(FeedTest, ValuesAreScaledByLetterAndReachBothChartsOfTheCurrentDay)
{
    const struct
    {
        char letter;
        int decimals;
        double raw;
        double y;
    } cases[] = {
        {'I', 2, 1234, double(12.34f)}, {'K', 2, 1234, double(12.34f)}, {'J', 1, -15, double(-1.5f)},
        {'C', 1, 7, double(0.7f)},      {'D', 2, 1234, 1234},           {'F', 2, 2.5, 2.5},
        {'I', 0, 1234, 1234},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + std::to_string(c.decimals));
        MemoryChart live({QStringLiteral("Eb/No (дБ)")});
        MemoryChart link({QStringLiteral("Eb/No (дБ)")});
        FrameCharts charts;
        charts.live = &live;
        charts.channel = &link;
        charts.gate = true;
        charts.x = 500;
        feed.feedValue(charts, param(c.letter, c.decimals), c.raw);
        ASSERT_EQ(live.series[0].points.size(), 1u);
        ASSERT_EQ(link.series[0].points.size(), 1u);
        EXPECT_EQ(live.series[0].points[0].y, c.y);
        EXPECT_EQ(link.series[0].points[0].y, c.letter == 'C' ? c.y : double(float(c.y)));
        // A value drawn inside the gate turns both charts' backgrounds white, and charts.last
        // records the live chart.
        EXPECT_EQ(live.back, clWhite);
        EXPECT_EQ(link.back, clWhite);
        EXPECT_EQ(charts.last.chart, &live);
    }
}

// The gate stands for the current day: outside it the chart is only turned silver, and a parameter
// on no axis is recoloured but not drawn.
TEST_F(FeedTest, NothingIsDrawnOutsideTheGateOrWithoutAxisOrIntoAChartThatTakesNoLivePoints)
{
    MemoryChart live({QStringLiteral("Eb/No")});
    MemoryChart link({QStringLiteral("Eb/No")}, ChartNoLive);
    FrameCharts charts;
    charts.live = &live;
    charts.channel = &link;
    feed.feedValue(charts, param('I'), 1); // not the current day
    EXPECT_EQ(live.back, clSilver);
    charts.gate = true;
    feed.feedValue(charts, param('I', 0, 0), 1); // archived but on no axis: only recoloured
    EXPECT_EQ(live.back, clWhite);
    EXPECT_TRUE(live.series[0].points.empty());
    // With gate and axis the live chart takes the point, while the channel chart marked
    // ChartNoLive takes none and keeps its tag.
    feed.feedValue(charts, param('I'), 1);
    EXPECT_EQ(live.series[0].points.size(), 1u);
    EXPECT_TRUE(link.series[0].points.empty());
    EXPECT_EQ(link.Tag, ChartNoLive);
}

TEST_F(FeedTest, TheLinkLabelShowsTheFirstMatchingValueOfAFrame)
{
    MemoryChart link({QStringLiteral("Eb/No (дБ)")});
    MemoryLabel label(QStringLiteral(" Eb/No (дБ): ? "));
    FrameCharts charts;
    charts.channel = &link;
    charts.label = &label;
    charts.gate = true;
    // The label is rebuilt as the series title, a colon and the value with the parameter's
    // decimals: 1234 with two decimals shows 12.34.
    feed.feedValue(charts, param('I', 2), 1234);
    EXPECT_EQ(label.text, QStringLiteral(" Eb/No (дБ): 12.34 "));
    label.text = QStringLiteral(" Eb/No (дБ) ");
    feed.feedValue(charts, param('I', 2), 999); // the same frame: the label is no longer pending
    EXPECT_EQ(label.text, QStringLiteral(" Eb/No (дБ) "));
    // Setting labelPending again starts a new frame; the D value is shown unscaled, and whatever
    // text the label held is replaced.
    charts.labelPending = true;
    feed.feedValue(charts, param('D'), 0.125);
    EXPECT_EQ(label.text, QStringLiteral(" Eb/No (дБ): 0.125 "));
}

} // namespace
