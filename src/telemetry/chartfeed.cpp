/*
 * Turns decoded telemetry values into points on the charts that show their object. feedValue
 * scales a raw value and passes it through AddChartValue, first to the satellite-link chart and
 * then to the free chart. addValue finds the series by title through TmiChart. It inserts a null
 * point to break the line after a long gap, or queues the point in AddValueListPT while the chart
 * is loading. Diagnostic file lines are skipped while closing or when their category is off.
 * resetDay empties both charts when a new UTC day starts.
 */
#include "telemetry/chartfeed.h"

#include "transport/log.h"
#include "transport/state.h"

#include <cmath>
#include <iterator>

namespace duve {

// For example, title "Pressure" with unit "bar" gives "Pressure (bar)"; without a unit, only the
// title.
QString SeriesTitle(const TParameter &param)
{
    if (param.unit.isEmpty())
        return param.title;
    return param.title + QStringLiteral(" (") + param.unit + QLatin1Char(')');
}

// A prefix test: chart title "T1" takes "T1 (V)" and also "T10".
bool SeriesTakes(const QString &seriesTitle, const QString &chartTitle)
{
    return !chartTitle.isEmpty() && seriesTitle.startsWith(chartTitle);
}

// Walks the series in index order, so the first prefix match wins, even when a later title is
// exact.
int TmiChart::findSeries(const QString &chartTitle) const
{
    const int count = seriesCount();
    for (int i = 0; i < count; ++i)
        if (SeriesTakes(seriesTitle(i), chartTitle))
            return i;
    return -1;
}

ChartFeed::ChartFeed(Log &log, const TransportState &state) : m_log(log), m_state(state)
{}

// Bit n of the category mask selects the category: categoryBit 3 tests the value 8.
bool ChartFeed::fileWanted(int categoryBit) const
{
    // Asked before a line is made: the feed runs for every value of every frame.
    return !m_state.flClosing.load() && m_log.LogData.on.load() != 0 &&
           (m_log.LogData.categories.load() & (1 << categoryBit)) != 0;
}

// A null pointer, 0 or a negative value all give 350 seconds.
int32_t ChartFeed::timeout() const
{
    return TmiTimeout && *TmiTimeout > 0 ? *TmiTimeout : 350;
}

// Both overloads differ only in how the series is found. The parameter overload queues
// param.title.
SeriesRef ChartFeed::AddChartValue(TmiChart *chart, const QString &chartTitle, double x, double y, uint32_t colour)
{
    return addValue(chart, chartTitle, x, y, colour, [&] { return chart->findSeries(chartTitle); });
}

SeriesRef ChartFeed::AddChartValue(TmiChart *chart, const TParameter &param, double x, double y, uint32_t colour)
{
    return addValue(chart, param.title, x, y, colour, [&] { return chart->findSeries(param); });
}

template <typename Find>
SeriesRef ChartFeed::addValue(TmiChart *chart, const QString &chartTitle, double x, double y, uint32_t colour,
                              Find find)
{
    if (!chart)
        return {};
    // A loading chart gets the point queued and returns before setTag, so it stays ChartLoading
    // and find is never called. The note about the queue is logged only while the list is below
    // ListLimit.
    if (chart->tag() == ChartLoading) {
        AddValueListPT.push_back(_ChartValueAdd{chart, chartTitle, x, y, colour});
        if (m_log.listSize() < Log::ListLimit)
            m_log.PutMsgInList(QStringLiteral("New TMI value add to ValueAddList [%1]").arg(AddValueListPT.size()));
        return {};
    }

    SeriesRef found;
    const int i = find();
    if (i >= 0) {
        found = SeriesRef{chart, i};
        // stage records how far the try got, for the error line: 1 means pointCount threw, 2 means
        // the gap step did, and 3 means the logging or addXY did.
        int stage = 1;
        try {
            const int points = chart->pointCount(i);
            stage = 2;
            // With a timeout of 350, a last X of 1000 and a new X of 1400, the gap of 400 adds a
            // null point at 1399 and then the real point at 1400. A series' first point never gets
            // one, because points must be above 0.
            if (points > 0 && x - chart->maxX(i) >= timeout()) {
                chart->addNullXY(i, x - 1, y);
                if (fileWanted(LOG_ERROR))
                    m_log.fileOnly(LOG_ERROR, QStringLiteral("ReceiveTmiData: char_AddNullXY sub=%1:Count=%2")
                                                  .arg(i)
                                                  .arg(chart->pointCount(i)));
            }
            stage = 3;
            if (fileWanted(LOG_ERROR))
                m_log.fileOnly(
                    LOG_ERROR,
                    QStringLiteral("ReceiveTmiData: char_AddXY sub=%1:Count=%2").arg(i).arg(chart->pointCount(i)));
            chart->addXY(i, x, y, colour);
        } catch (...) {
            m_log.line(LOG_ERROR, QStringLiteral("ERROR ReceiveTmiData: **%1**").arg(stage));
        }
    }
    // Every chart that reaches here becomes ChartLive, whether or not a series was found.
    chart->setTag(ChartLive);
    return found;
}

void ChartFeed::feedValue(FrameCharts &charts, const TParameter &param, double raw)
{
    // A frame of another day, or a parameter without its archive flag, changes nothing, not even
    // the background.
    if (!charts.gate || !param.archiveFlag)
        return;
    // The first current-day value turns a silver background white. A chart's exception here is
    // swallowed so the value is still fed.
    try {
        if (charts.live && charts.live->backColor() == clSilver)
            charts.live->setBackColor(clWhite);
        if (charts.channel && charts.channel->backColor() == clSilver)
            charts.channel->setBackColor(clWhite);
    } catch (...) {
    }
    // Axis 0 draws no point, though the background has already changed.
    if (param.axis == 0)
        return;

    // F and D values are scaled as they are. With decimals, for example raw 12345 with decimals 2,
    // the value is divided to 123.45, rounded to float, then multiplied by scale. Ten or more
    // decimals fall back to pow.
    const char letter = param.valueType;
    double y;
    if (letter == 'F' || letter == 'D') {
        y = param.scale * raw;
    } else if (param.decimals > 0) {
        static const double powers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        const double divisor =
            param.decimals < int(std::size(powers)) ? powers[param.decimals] : std::pow(10.0, double(param.decimals));
        const float quotient = float(raw / divisor);
        y = param.scale * double(quotient);
    } else {
        y = param.scale * raw;
    }

    // Only the first value of a frame whose series title appears in the label rewrites it.
    // labelPending then blocks later values. The number uses the parameter's decimals, or up to 15
    // significant digits.
    if (charts.channel && charts.channel->tag() != ChartNoLive) {
        // The satellite-link window shows what a single-precision archive would hold.
        const double shown = letter == 'C' ? y : double(float(y));
        const SeriesRef s = AddChartValue(charts.channel, param, charts.x, shown, uint32_t(param.chartColour));
        if (s) {
            charts.last = s;
            if (letter != 'C' && charts.label && charts.labelPending) {
                const QString title = s.chart->seriesTitle(s.index);
                if (charts.label->caption().contains(title)) {
                    const QString value = param.decimals > 0 ? QString::number(shown, 'f', param.decimals)
                                                             : QString::number(shown, 'g', 15);
                    charts.label->setCaption(QLatin1Char(' ') + title + QStringLiteral(": ") + value +
                                             QLatin1Char(' '));
                    charts.labelPending = false;
                }
            }
        }
    }
    // The free chart gets the unrounded y. Because it runs after the channel chart, last ends as
    // its series when both take the point.
    if (charts.live && charts.live->tag() != ChartNoLive) {
        const SeriesRef s = AddChartValue(charts.live, param, charts.x, y, uint32_t(param.chartColour));
        if (s)
            charts.last = s;
    }
}

// Logs both dates as day.month.year, then empties every series of both charts; points queued in
// AddValueListPT stay.
void ChartFeed::resetDay(const FrameCharts &charts, const QDate &was, const QDate &now)
{
    m_log.line(LOG_TMI, QStringLiteral("Сброс графиков - новый день: было %1.%2.%3 теперь %4.%5.%6")
                            .arg(was.day(), 2, 10, QLatin1Char('0'))
                            .arg(was.month(), 2, 10, QLatin1Char('0'))
                            .arg(was.year())
                            .arg(now.day(), 2, 10, QLatin1Char('0'))
                            .arg(now.month(), 2, 10, QLatin1Char('0'))
                            .arg(now.year()));
    try {
        if (charts.live)
            charts.live->clearSeries();
        if (charts.channel)
            charts.channel->clearSeries();
    } catch (...) {
    }
}

} // namespace duve
