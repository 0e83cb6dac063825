#pragma once
// A chart in memory for the telemetry tests and benchmark: the series with their points, the Tag
// and the back colour, as the chart feed sees them.

#include "telemetry/chartfeed.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <vector>

namespace duve::test {

class MemoryChart : public TmiChart
{
public:
    struct Point
    {
        double x = 0;
        double y = 0;
        bool null = false;
    };
    struct Series
    {
        QString title;
        std::vector<Point> points;
        double maxX = -std::numeric_limits<double>::infinity();
    };

    explicit MemoryChart(const QStringList &titles = {}, int tag = ChartReady)
    {
        Tag = tag;
        for (const QString &t : titles)
            series.push_back(Series{t, {}});
    }

    int tag() const override { return Tag; }
    void setTag(int tag) override { Tag = tag; }
    uint32_t backColor() const override { return back; }
    void setBackColor(uint32_t colour) override { back = colour; }
    int seriesCount() const override { return int(series.size()); }
    QString seriesTitle(int i) const override { return series[std::size_t(i)].title; }
    int pointCount(int i) const override { return int(series[std::size_t(i)].points.size()); }
    double maxX(int i) const override { return series[std::size_t(i)].maxX; }
    void addXY(int i, double x, double y, uint32_t) override { add(i, x, y, false); }
    void addNullXY(int i, double x, double y) override { add(i, x, y, true); }
    // Answers from an index of the titles asked for, as a chart with many series would.
    int findSeries(const QString &chartTitle) const override
    {
        const auto it = m_found.constFind(chartTitle);
        if (it != m_found.constEnd())
            return *it;
        const int i = TmiChart::findSeries(chartTitle);
        m_found.insert(chartTitle, i);
        return i;
    }
    void clearSeries() override
    {
        for (Series &s : series) {
            s.points.clear();
            s.maxX = -std::numeric_limits<double>::infinity();
        }
    }

    int Tag = ChartReady;
    uint32_t back = clSilver;
    std::vector<Series> series;

private:
    mutable QHash<QString, int> m_found; // the series list does not change once built
    void add(int i, double x, double y, bool null)
    {
        Series &s = series[std::size_t(i)];
        s.points.push_back(Point{x, y, null});
        s.maxX = std::max(s.maxX, x);
    }
};

class MemoryLabel : public TmiValueLabel
{
public:
    explicit MemoryLabel(const QString &text = {}) : text(text) {}
    QString caption() const override { return text; }
    void setCaption(const QString &caption) override { text = caption; }
    QString text;
};

} // namespace duve::test
