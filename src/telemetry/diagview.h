#pragma once
// The chart window's rules without widgets: its view settings, the strip height, the moving time
// window, the clock texts of titles and time axes, the label steps, and the value texts of legends
// and of the value hint. The window calls these; tests reach them without a window.

#include "model/params.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <functional>
#include <vector>

namespace duve {

// A chart window's view settings.
struct TConfigChart
{
    int32_t BegSec = 0;     // start of the visible time window, seconds from 00:00 UTC of the chart day
    int32_t EndSec = 86400; // its end
    int32_t Marks = 0;      // point marks of the series visible
    int32_t View3d = 0;     // three-dimensional view
    int32_t LabelDef = 1;   // vertical axes labelled by the chart itself
    int32_t AutoScroll = 1; // the time window follows new live points
    int32_t AutoVert = 0;   // vertical axes scale themselves
    int32_t Height = 200;   // strip height in pixels
    int32_t Single = 1;     // one chart per row; 0 two
    int32_t ScaleLastPage = 0;
    int32_t MaxPointsPerPage = 0;
    QString SelParam; // parameter chosen for the right axis; empty: all
};

// Strip height for k objects of the window's type at its station in a client area h pixels high.
int32_t stripHeight(int k, int h);

// The display zone of chart times: UTC, or the local zone with its bias (UTC = local + bias).
struct ChartZone
{
    bool gmt = false;  // show UTC
    bool known = true; // the local zone could be read
    int32_t biasMinutes = 0;
    QString name; // the zone's name, for the axis title

    // The local zone at a moment (its daylight offset included).
    static ChartZone local(const QTimeZone &zone, const QDateTime &at, bool gmt);
    int32_t biasSeconds() const { return gmt || !known ? 0 : biasMinutes * 60; }
};

// "UTC", then the sign, whole hours, ":" and minutes or "00" ("UTC+3:00"); "UTC" alone in UTC display.
QString zoneText(const ChartZone &zone);

// The bottom axis title: "Время", with the zone in local display, and "\r" in front (below
// two-line labels) when several days or local time are shown.
QString timeAxisTitle(const ChartZone &zone, int dayCount);

// The bottom axis title once a chart shows a time: in local display the zone's name and its
// offset ("MSK UTC+3:00"), kept when the title already holds them; in UTC display the title as
// it stands.
QString zoneAxisTitle(const QString &title, const ChartZone &zone);

// The title without its time prefix ("hh:mm:ss (UTC+3:00) ").
QString titleProper(const QString &title);
// The title with the clock time of t (seconds of the UTC chart day) in front.
QString titleWithTime(const QString &title, double t, const ChartZone &zone);

// Moving the visible window by half its width.
void ShowPrevFrame(TConfigChart &config);
void ShowNextFrame(TConfigChart &config);
// A live point at x on a series whose largest X is maxX: moves the window until it shows x, in
// at most a bounded number of half steps. Archive windows never move. True when it moved.
bool autoScroll(TConfigChart &config, double x, double maxX, bool embedded);

// A time axis label.
struct TimeLabelContext
{
    ChartZone zone;
    bool seconds = false; // hours, minutes and seconds
    int dayCount = 1;
    QDate baseDate; // the date of second 0 in the display zone's terms
    double axisMin = 0;
    double axisMax = 86400;
    // An archive window showing several days in local time: every label is a local clock time
    // without seconds over its date, midnight counting as the next day's 00:00.
    bool archiveDays = false;
};
struct TimeLabel
{
    QString text; // "hh:mm" or "hh:mm:ss", with "\rdd.mm" when a date line is needed
    bool dateLine = false;
};
TimeLabel timeAxisLabel(double v, const TimeLabelContext &c);

// How many labels a time axis gets, and their step, for an axis pixels wide; hhmm and hhmmss are
// the text widths of "00:00" and "00:00:00". Seconds: whether the labels must show seconds.
struct LabelSteps
{
    int count = 1;    // labels at first + i * step for i = 0 .. count
    double step = 0;  // a round step: whole seconds, minutes or hours
    double first = 0; // the first multiple of the step in the window
    bool seconds = false;
};
LabelSteps timeLabelSteps(double axisMin, double axisMax, int pixels, int hhmm, int hhmmss, bool seconds);

// How many labels a vertical axis gets when the window labels it: pixels tall, with a label text
// height; chartHeight is used when the axis has no extent yet.
int valueLabelCount(int pixels, int textHeight, int chartHeight);

// The legend's text of a series: its title, then ": " and its latest value as the parameter shows
// it (decimals, named values, the BER forms). Untouched when no charted parameter takes the title.
// params: the charted parameters in series order.
QString legendText(const QString &seriesTitle, const std::vector<const TParameter *> &params, bool hasPoints,
                   double lastY);

// The charted parameter that a series title belongs to (its series is at the returned index), or -1.
int legendParameter(const QString &seriesTitle, const std::vector<const TParameter *> &params);

// The value hint's text of one value; raw as the series holds it.
QString hintValueText(const TParameter *param, double raw);

// What the value hint reads of a chart.
class HintSource
{
public:
    virtual ~HintSource() = default;
    virtual int seriesCount() const = 0;
    virtual bool active(int series) const = 0;
    virtual QString title(int series) const = 0;
    virtual int count(int series) const = 0;
    virtual double xAt(int series, int index) const = 0;
    virtual double yAt(int series, int index) const = 0;
    // Indexes of the first and last points inside the visible time window.
    virtual int firstShown(int series) const = 0;
    virtual int lastShown(int series) const = 0;
    // The time under the mouse on the series' axis.
    virtual double timeAt(int series, double mouseX) const = 0;
};

// The hint text at a mouse position: the time under the cursor and every active series' value at
// the last point at or before it. textWidth measures a line; the hint wraps when wider than
// chartWidth - 125. params: the object's parameters in list order (may be empty).
QString hintText(const HintSource &chart, double mouseX, const ChartZone &zone,
                 const std::vector<const TParameter *> &params, const std::function<int(const QString &)> &textWidth,
                 int chartWidth);

} // namespace duve
