#pragma once
// The chart toolbar's rules without widgets: which time menu item a window's width shows, setting
// a width, paging by a quarter width, the strip heights the size items choose, the two-per-row
// pairing, and the time interval dialog's field checks and arithmetic. The toolbar and the dialog
// call these; tests reach them without a window.

#include "telemetry/diagview.h"

#include <QDate>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace duve {

inline constexpr int32_t kDaySeconds = 86400;

// The widths of the time menu's first nine items, in menu order.
inline constexpr std::array<int32_t, 9> kTimeWidths{600, 1200, 1800, 3600, 7200, 10800, 21600, 43200, 86400};

// The index in kTimeWidths of the window's width, or -1 for any other width.
int timeWidthIndex(const TConfigChart &c);

// A width chosen from the time menu: the whole first day for 86400, otherwise the end stays and
// the begin moves, the window starting at 0 when it would begin before the first day.
void setTimeWidth(TConfigChart &c, int32_t width);

// Paging the window by a quarter of its width inside the loaded days.
void firstPage(TConfigChart &c);
void prevPage(TConfigChart &c);
void nextPage(TConfigChart &c, int dayCount);
void lastPage(TConfigChart &c, int dayCount);

// Which paging buttons can move the window: back while it begins after the first second, forward
// while it ends before the end of the loaded days.
struct PagingButtons
{
    bool back = false;    // FirstTB, PrevTB
    bool forward = false; // NextTB, LastTB
    bool operator==(const PagingButtons &) const = default;
};
PagingButtons pagingButtons(const TConfigChart &c, int dayCount);

// After a new width with auto-scroll on: moves the window by frames towards the newest point x,
// back while x is not in its last three quarters, then forward until its end reaches x; each way
// at most 86400 / (width / 4) frames and never more than 100.
void pageToPoint(TConfigChart &c, double x);

// The strip heights of the size menu's items.
enum class StripSize { Min, S200, Half, Max };
int32_t stripSizeHeight(StripSize size, int clientHeight, bool linkWindow);
// Which size item a strip height shows.
StripSize stripSizeOf(int32_t height, int clientHeight);

// Two charts per row: for each chart of the list (by position), the position of the strip panel
// that takes it, or -1 for an entry without a chart. One per row: every chart in its own panel.
// groups: each entry's group (its satellite link); pairs stay inside a group.
std::vector<int> rowPanels(const std::vector<bool> &hasChart, bool single, const std::vector<int> &groups = {});

// A strip chart's left and right margins, in percent of the chart's width: room for the stacked
// titles of several series on one value axis.
struct ChartMargins
{
    int left = 1;
    int right = 1;
    bool operator==(const ChartMargins &) const = default;
};
// left, right: the shown series on the left and on the right axis; seriesCount: all of the strip's
// series. The right axis gets room only while it shows several but not all of the strip's extra
// series (showing them all, it reads "Все").
ChartMargins chartMargins(int left, int right, int seriesCount, bool single);

// The shown series of one strip with a chart.
struct StripSeries
{
    int left = 0;  // shown on the left axis
    int right = 0; // shown on the right axis
    int count = 0; // all series of the strip
};
// The margins of every strip with a chart after a row layout. The shown series are counted strip
// by strip until one shows any; that strip's counts then serve every later strip, whose own
// series count still decides the right margin.
std::vector<ChartMargins> rowLayoutMargins(const std::vector<StripSeries> &strips, bool single);

// ---- the time interval dialog ----

// The check of an "hh:mm" field as it is typed.
struct HhMmCheck
{
    QString text;      // the field's text afterwards
    bool beep = false; // the entry was wrong
    int selStart = -1; // the part to select after a correction (-1: none)
    int selLength = 0;
};
HhMmCheck checkHhMm(const QString &text);
// Seconds of an "hh:mm" text (blanks read as 0); nullopt when it is not a time.
std::optional<int32_t> hhMmSeconds(const QString &text);

// What the dialog shows for a window of the loaded days.
struct ManualTimeView
{
    int32_t begin = 0; // seconds of the begin day
    int32_t end = kDaySeconds;
    int begDay = 0; // day positions (0: the first loaded day)
    int endDay = 0;
    bool daysEnabled = false; // more than one day: the day buttons step the dates
    int maxDay = 0;
    QString beginText; // "hh:mm"
    QString endText;
};
ManualTimeView manualTimeView(int dayCount, int32_t begin, int32_t end);
// The date of a day position as the date fields show it ("dd.mm.yyyy").
QString manualDateText(const QDate &first, int day);
// The chosen window in seconds from 00:00 of the first day; nullopt when a field is not a time.
struct ManualTimeChoice
{
    int32_t begin = 0;
    int32_t end = 0;
    bool valid() const { return end > begin; }
};
std::optional<ManualTimeChoice> manualTimeChoice(const QString &beginText, const QString &endText, int dayCount,
                                                 int begDay, int endDay);

} // namespace duve
