#pragma once
// The chart feed of received telemetry: every numeric value of a frame becomes a live point on the
// charts that show its object, or waits in AddValueListPT while such a chart is being filled from
// the archive. The chart windows wrap their plots in TmiChart; the feed never sees a widget.

#include "model/params.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <vector>

namespace duve {

class Log;
struct TransportState;

// A chart's Tag: who fills it.
enum ChartTag : int {
    ChartNoLive = 0,   // the archive loader is to fill it; no live points
    ChartReady = 1,    // takes live points
    ChartLoading = 10, // being filled from the archive; live points wait
    ChartLive = 11,    // has taken live points
};

constexpr uint32_t clSilver = 0xC0C0C0; // a chart without live data of the current day
constexpr uint32_t clWhite = 0xFFFFFF;

// What the feed needs of one chart (a strip's Graphics). Series are addressed by their index.
class TmiChart
{
public:
    virtual ~TmiChart() = default;
    virtual int tag() const = 0;
    virtual void setTag(int tag) = 0;
    virtual uint32_t backColor() const = 0;
    virtual void setBackColor(uint32_t colour) = 0;
    virtual int seriesCount() const = 0;
    virtual QString seriesTitle(int series) const = 0;
    virtual int pointCount(int series) const = 0;
    // The largest X of a series that has points.
    virtual double maxX(int series) const = 0;
    virtual void addXY(int series, double x, double y, uint32_t colour) = 0;
    // A null point (NaN on the plot): the line breaks there.
    virtual void addNullXY(int series, double x, double y) = 0;
    // Empties every series.
    virtual void clearSeries() = 0;
    // The first series that takes the chart title's points (SeriesTakes), or -1. This walks the
    // series; a chart with many may keep an index instead.
    virtual int findSeries(const QString &chartTitle) const;
    // The same for a parameter's points (its chart title). A chart may remember the answer by the
    // parameter, as long as the title it was found by has not changed.
    virtual int findSeries(const TParameter &param) const { return findSeries(param.title); }
};

// The value label of a satellite-link header.
class TmiValueLabel
{
public:
    virtual ~TmiValueLabel() = default;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString &caption) = 0;
};

// How a parameter's series is titled: its chart title, then " (unit)" when it has a unit. The
// chart windows, the archive loader, legends and menus use this one rule.
QString SeriesTitle(const TParameter &param);

// Whether a series takes a parameter's points: its title begins with the parameter's chart title.
// An empty chart title takes none, or an untitled parameter would draw into the first series.
bool SeriesTakes(const QString &seriesTitle, const QString &chartTitle);

// One live point waiting for a chart that is being loaded. The chart is a key: the chart window
// removes its entries before it deletes the chart.
struct _ChartValueAdd
{
    TmiChart *chart = nullptr;
    QString chartTitle;
    double x = 0;
    double y = 0;
    uint32_t colour = 0;
};
using _AddValueList = std::vector<_ChartValueAdd>;

// A series of one chart; index -1: none.
struct SeriesRef
{
    TmiChart *chart = nullptr;
    int index = -1;
    explicit operator bool() const { return chart && index >= 0; }
};

// The charts one frame reaches, found by the reception for its object.
struct FrameCharts
{
    TmiChart *live = nullptr;       // the object's chart in its free chart window
    TmiChart *channel = nullptr;    // the object's chart in the satellite-link window
    TmiValueLabel *label = nullptr; // that chart's header label
    bool gate = false;              // the frame is of the current day: its values are drawn
    bool labelPending = true;       // the label shows the first matching value of a frame only
    double x = 0;                   // seconds of the UTC day of the frame
    SeriesRef last;                 // the last series that took a point
};

class ChartFeed
{
public:
    ChartFeed(Log &log, const TransportState &state);

    // TMainFrm::AddChartValue: the series that took the point, or none (no chart, the chart is
    // being loaded and the point was queued, or no series of that title).
    SeriesRef AddChartValue(TmiChart *chart, const QString &chartTitle, double x, double y, uint32_t colour);
    // The same for a parameter's point: its chart title and series found through the parameter.
    SeriesRef AddChartValue(TmiChart *chart, const TParameter &param, double x, double y, uint32_t colour);

    // One decoded numeric value of a frame: raw as stored (an integer letter's value or a float).
    void feedValue(FrameCharts &charts, const TParameter &param, double raw);

    // The object's frames reached a later UTC day: its charts are emptied.
    void resetDay(const FrameCharts &charts, const QDate &was, const QDate &now);

    _AddValueList AddValueListPT;
    // Seconds between two points of a series that break its line; 0 or less: 350.
    const int32_t *TmiTimeout = nullptr;

private:
    bool fileWanted(int categoryBit) const;
    int32_t timeout() const;
    template <typename Find>
    SeriesRef addValue(TmiChart *chart, const QString &chartTitle, double x, double y, uint32_t colour, Find find);

    Log &m_log;
    const TransportState &m_state;
};

} // namespace duve
