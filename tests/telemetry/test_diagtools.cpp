// The chart toolbar's rules: time widths and paging, strip sizes, the two-per-row pairing, and the
// time interval dialog's field corrections and arithmetic.

#include "telemetry/diagtools.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace duve;

namespace {

TConfigChart window(int32_t begin, int32_t end)
{
    TConfigChart c;
    c.BegSec = begin;
    c.EndSec = end;
    return c;
}

} // namespace

TEST(DiagTools, TimeWidthMovesTheBeginAndKeepsTheWindowInsideTheDays)
{
    struct Case
    {
        int32_t begin, end, days, width;
        int32_t newBegin, newEnd;
        PagingButtons paging;
    } cases[] = {
        {86400, 172800, 2, 86400, 0, 86400, {false, true}}, // a whole day is always the first
        {0, 1800, 1, 3600, 0, 3600, {false, true}},         // would begin at -1800
        {36000, 37800, 1, 600, 37200, 37800, {true, true}}, {85000, 86400, 1, 43200, 43200, 86400, {true, false}},
        {0, 86400, 3, 7200, 79200, 86400, {true, true}},
    };
    for (const Case &c : cases) {
        TConfigChart w = window(c.begin, c.end);
        setTimeWidth(w, c.width);
        EXPECT_EQ(w.BegSec, c.newBegin) << c.begin << ".." << c.end << " width " << c.width;
        EXPECT_EQ(w.EndSec, c.newEnd) << c.begin << ".." << c.end << " width " << c.width;
        EXPECT_EQ(pagingButtons(w, c.days), c.paging) << c.begin << ".." << c.end << " width " << c.width;
    }
}

TEST(DiagTools, PagingStepsAQuarterWidthWithinTheLoadedDays)
{
    enum Cmd { First, Prev, Next, Last };
    struct Case
    {
        int32_t begin, end, days;
        Cmd cmd;
        int32_t newBegin, newEnd;
        PagingButtons paging;
    } cases[] = {
        {600, 1800, 1, Prev, 300, 1500, {true, true}},        {200, 1400, 1, Prev, 0, 1200, {false, true}},
        {85800, 86300, 1, Next, 85900, 86400, {true, false}}, // 86425 would leave the day
        {0, 3600, 2, Next, 900, 4500, {true, true}},          {50000, 53600, 1, First, 0, 3600, {false, true}},
        {0, 3600, 3, Last, 255600, 259200, {true, false}},
    };
    for (const Case &c : cases) {
        TConfigChart w = window(c.begin, c.end);
        switch (c.cmd) {
        case First:
            firstPage(w);
            break;
        case Prev:
            prevPage(w);
            break;
        case Next:
            nextPage(w, c.days);
            break;
        case Last:
            lastPage(w, c.days);
            break;
        }
        EXPECT_EQ(w.BegSec, c.newBegin) << int(c.cmd) << " from " << c.begin;
        EXPECT_EQ(w.EndSec, c.newEnd) << int(c.cmd) << " from " << c.begin;
        EXPECT_EQ(pagingButtons(w, c.days), c.paging) << int(c.cmd) << " from " << c.begin;
    }
}

TEST(DiagTools, WidthItemFollowsTheWidthWhereverTheWindowStarts)
{
    EXPECT_EQ(timeWidthIndex(window(0, 1800)), 2);
    EXPECT_EQ(timeWidthIndex(window(100, 1300)), 1);
    EXPECT_EQ(timeWidthIndex(window(0, 86400)), 8);
    EXPECT_EQ(timeWidthIndex(window(0, 2700)), -1); // 45 minutes: the hand-chosen item
}

TEST(DiagTools, NewWidthPagesToTheNewestPointInFrames)
{
    TConfigChart w = window(36000, 37800);
    pageToPoint(w, 50000);
    EXPECT_GE(w.EndSec, 50000);
    EXPECT_LT(w.EndSec - 900, 50000); // no frame further than needed
    EXPECT_EQ(w.EndSec - w.BegSec, 1800);

    // A point far behind: back by frames until the window shows it, then no further.
    w = window(36000, 37800);
    pageToPoint(w, 1000);
    EXPECT_LE(w.BegSec, 1000);
    EXPECT_GE(w.EndSec, 1000);

    // However far the point, the steps are bounded.
    w = window(0, 1800);
    pageToPoint(w, 1e9);
    EXPECT_EQ(w.EndSec, 1800 + 100 * 900);
    w = window(0, 3); // too narrow to step: left alone
    pageToPoint(w, 50000);
    EXPECT_EQ(w.EndSec, 3);
}

TEST(DiagTools, SizeItemsAndTheHeightsThatShowThem)
{
    EXPECT_EQ(stripSizeHeight(StripSize::Min, 601, false), 150); // the item reads "100 точек"
    EXPECT_EQ(stripSizeHeight(StripSize::S200, 601, false), 200);
    EXPECT_EQ(stripSizeHeight(StripSize::Half, 601, false), 300);
    EXPECT_EQ(stripSizeHeight(StripSize::Half, 601, true), 284);
    EXPECT_EQ(stripSizeHeight(StripSize::Max, 601, false), 601);
    EXPECT_EQ(stripSizeOf(150, 601), StripSize::Min);
    EXPECT_EQ(stripSizeOf(200, 601), StripSize::S200);
    EXPECT_EQ(stripSizeOf(601, 601), StripSize::Max);
    EXPECT_EQ(stripSizeOf(333, 601), StripSize::Half);
}

TEST(DiagTools, TwoPerRowPairsChartsInListOrder)
{
    EXPECT_EQ(rowPanels({true, true, true, true}, true), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(rowPanels({true, true, true, true}, false), (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(rowPanels({true, true, true}, false), (std::vector<int>{0, 0, 1})); // the last alone
    // An entry without a chart takes no half of a row.
    EXPECT_EQ(rowPanels({true, false, true, true}, false), (std::vector<int>{0, -1, 0, 2}));
    // Pairs stay inside their satellite link.
    EXPECT_EQ(rowPanels({true, true, true, true, true}, false, {1, 1, 1, 2, 2}), (std::vector<int>{0, 0, 1, 3, 3}));
}

TEST(DiagTools, ChartMarginsMakeRoomForStackedAxisTitles)
{
    struct Case
    {
        int left, right, count;
        bool single;
        ChartMargins margins;
    } cases[] = {
        {0, 0, 0, true, {1, 1}},  // no series shown
        {1, 2, 3, true, {1, 1}},  // one main parameter, every extra one on the right ("Все")
        {2, 0, 2, true, {2, 1}},  // two titles stacked on the left
        {2, 0, 2, false, {6, 1}}, // the same in half the width
        {3, 1, 4, false, {9, 1}}, // a single right-axis series needs no room
        {1, 2, 4, true, {1, 4}},  // two of three extra parameters: their titles stack on the right
        {2, 3, 6, false, {6, 6}}, // three of four
        {1, 3, 4, false, {1, 1}}, // all three: the axis reads "Все"
    };
    for (const Case &c : cases)
        EXPECT_EQ(chartMargins(c.left, c.right, c.count, c.single), c.margins)
            << c.left << " " << c.right << " " << c.count << " " << c.single;
}

TEST(DiagTools, RowLayoutMarginsCountTheFirstStripThatShowsSeries)
{
    // Strips without shown series keep the narrow margins; the first that shows any gives the
    // counts for every later strip, whose own series count still decides the right margin.
    EXPECT_EQ(rowLayoutMargins({{0, 0, 3}, {2, 2, 5}, {1, 0, 1}, {0, 0, 4}}, true),
              (std::vector<ChartMargins>{{1, 1}, {2, 4}, {2, 4}, {2, 1}}));
    EXPECT_EQ(rowLayoutMargins({{2, 1, 3}, {2, 1, 3}, {2, 1, 3}}, false),
              (std::vector<ChartMargins>{{6, 1}, {6, 1}, {6, 1}}));
    EXPECT_TRUE(rowLayoutMargins({}, true).empty());
}

TEST(ManualTime, FieldsAreCorrectedAsTheyAreTyped)
{
    struct Case
    {
        const char *typed;
        const char *after;
        bool beep;
        int selStart;
    } cases[] = {
        {"25:30", "24:00", true, 0},   {"25:00", "23:00", true, 0},   {"12:75", "12:59", true, 3},
        {"24:30", "24:00", true, 3},   {"24:00", "24:00", false, -1}, {"2 :  ", "2 :  ", false, -1},
        {"09:05", "09:05", false, -1}, {"x1:00", "x1:00", true, -1},  {"30:x0", "30:x0", true, -1},
    };
    for (const Case &c : cases) {
        const HhMmCheck r = checkHhMm(QString::fromLatin1(c.typed));
        EXPECT_EQ(r.text, QString::fromLatin1(c.after)) << c.typed;
        EXPECT_EQ(r.beep, c.beep) << c.typed;
        EXPECT_EQ(r.selStart, c.selStart) << c.typed;
        if (c.selStart >= 0)
            EXPECT_EQ(r.selLength, 2) << c.typed;
    }
}

TEST(ManualTime, ShowsTheWindowByDayAndGivesItBack)
{
    struct Case
    {
        int days;
        int32_t begin, end;
        const char *beginText, *endText;
        int begDay, endDay;
        bool daysEnabled;
    } cases[] = {
        {1, 0, 86400, "00:00", "24:00", 0, 0, false},
        {3, 90000, 172800, "01:00", "24:00", 1, 1, true}, // midnight ends the day before
        {3, 3600, 259200, "01:00", "24:00", 0, 2, true},
        {2, 45000, 100800, "12:30", "04:00", 0, 1, true},
    };
    for (const Case &c : cases) {
        const ManualTimeView v = manualTimeView(c.days, c.begin, c.end);
        EXPECT_EQ(v.beginText, QString::fromLatin1(c.beginText)) << c.begin;
        EXPECT_EQ(v.endText, QString::fromLatin1(c.endText)) << c.begin;
        EXPECT_EQ(v.begDay, c.begDay) << c.begin;
        EXPECT_EQ(v.endDay, c.endDay) << c.begin;
        EXPECT_EQ(v.daysEnabled, c.daysEnabled) << c.begin;
        const std::optional<ManualTimeChoice> back =
            manualTimeChoice(v.beginText, v.endText, c.days, v.begDay, v.endDay);
        ASSERT_TRUE(back) << c.begin;
        EXPECT_EQ(back->begin, c.begin);
        EXPECT_EQ(back->end, c.end);
        EXPECT_TRUE(back->valid());
    }
    // An empty window, or one that ends before it begins, is not a choice.
    EXPECT_FALSE(manualTimeChoice(QStringLiteral("10:00"), QStringLiteral("10:00"), 1, 0, 0)->valid());
    EXPECT_FALSE(manualTimeChoice(QStringLiteral("10:00"), QStringLiteral("09:00"), 2, 1, 1)->valid());
    EXPECT_TRUE(manualTimeChoice(QStringLiteral("10:00"), QStringLiteral("09:00"), 2, 0, 1)->valid());
    EXPECT_EQ(manualDateText(QDate(2026, 12, 30), 2), QStringLiteral("01.01.2027"));
}
