// The chart window's rules without a window: strip heights, the moving time window, titles, time
// labels and their steps, legend values and the value hint.

#include "telemetry/diagview.h"
#include "telemetry/ui/diag_frm.h"

#include <QDate>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace duve;

namespace {

ChartZone utc()
{
    ChartZone z;
    z.gmt = true;
    return z;
}

ChartZone moscow() // three hours east of Greenwich: bias -180 minutes
{
    ChartZone z;
    z.biasMinutes = -180;
    return z;
}

TEST(DiagView, StripHeightSharesTheClientAreaAmongUpToFourObjects)
{
    struct Case
    {
        int objects;
        int height;
        int expected;
    } cases[] = {{3, 900, 300}, {6, 900, 200}, {1, 150, 200}, {2, 1000, 500}, {4, 600, 200}, {0, 900, 200}};
    for (const Case &c : cases)
        EXPECT_EQ(stripHeight(c.objects, c.height), c.expected) << c.objects << " in " << c.height;
}

TEST(DiagView, TheTimeWindowMovesByHalfItsWidth)
{
    struct Case
    {
        int beg, end;
        bool next;
        int begAfter, endAfter;
    } cases[] = {
        {0, 600, false, 0, 600},  {100, 700, false, 0, 600},          {600, 1200, false, 300, 900},
        {0, 600, true, 300, 900}, {86000, 86600, true, 86300, 86900}, // no upper limit
        {5, 6, true, 5, 6},                                           // width 1 does not move
    };
    for (const Case &c : cases) {
        TConfigChart config;
        config.BegSec = c.beg;
        config.EndSec = c.end;
        if (c.next)
            ShowNextFrame(config);
        else
            ShowPrevFrame(config);
        EXPECT_EQ(config.BegSec, c.begAfter) << c.beg << "-" << c.end << (c.next ? " next" : " prev");
        EXPECT_EQ(config.EndSec, c.endAfter) << c.beg << "-" << c.end << (c.next ? " next" : " prev");
    }
}

TEST(DiagView, AutoScrollFollowsTheNewestPoint)
{
    struct Case
    {
        int beg, end;
        double x;
        int autoScroll;
        bool embedded;
        int begAfter, endAfter;
    } cases[] = {
        {0, 600, 700, 1, false, 300, 900},
        {0, 600, 5000, 1, false, 4500, 5100},     // 300-second steps until the end passes 5000
        {0, 600, 500, 1, false, 0, 600},          // inside: stays
        {0, 600, 700, 0, false, 0, 600},          // auto scroll off
        {0, 600, 700, 1, true, 0, 600},           // an archive window never moves
        {5, 6, 5000, 1, false, 5, 6},             // width 1: at most 100 steps, none moves it
        {3000, 3600, 2800, 1, false, 2700, 3300}, // back until the point shows again
        {3000, 3600, 100, 1, false, 0, 600},
    };
    for (const Case &c : cases) {
        TConfigChart config;
        config.BegSec = c.beg;
        config.EndSec = c.end;
        config.AutoScroll = c.autoScroll;
        autoScroll(config, c.x, c.x, c.embedded);
        EXPECT_EQ(config.BegSec, c.begAfter) << c.x;
        EXPECT_EQ(config.EndSec, c.endAfter) << c.x;
    }
}

TEST(DiagView, AnOldPointThatIsNotTheNewestNeverMovesTheWindowBack)
{
    TConfigChart config;
    config.BegSec = 3000;
    config.EndSec = 3600;
    autoScroll(config, 2800, 3500, false);
    EXPECT_EQ(config.BegSec, 3000);
}

TEST(DiagView, ZoneTextsAndTheTimeAxisTitle)
{
    ChartZone west;
    west.biasMinutes = 330;
    ChartZone unknown;
    unknown.known = false;
    EXPECT_EQ(zoneText(utc()), QStringLiteral("UTC"));
    EXPECT_EQ(zoneText(moscow()), QStringLiteral("UTC+3:00"));
    EXPECT_EQ(zoneText(west), QStringLiteral("UTC-5:30"));
    EXPECT_EQ(timeAxisTitle(utc(), 1), QStringLiteral("Время"));
    EXPECT_EQ(timeAxisTitle(utc(), 3), QStringLiteral("\nВремя"));
    EXPECT_EQ(timeAxisTitle(moscow(), 1), QStringLiteral("\nВремя UTC+3:00"));
    EXPECT_EQ(timeAxisTitle(unknown, 1), QStringLiteral("\nВремя: undefined"));
}

TEST(DiagView, ALocalChartsTimeAxisTitleTakesTheZonesNameOnce)
{
    ChartZone named = moscow();
    named.name = QStringLiteral("MSK");
    struct Case
    {
        ChartZone zone;
        const char *title;
        const char *expected;
    } cases[] = {
        {named, "\nВремя UTC+3:00", "\nMSK UTC+3:00"},
        {named, "\nMSK UTC+3:00", "\nMSK UTC+3:00"},
        {named, "MSK UTC+3:00", "MSK UTC+3:00"}, // already named: left as it stands
        {utc(), "Время", "Время"},
        {utc(), "\nВремя", "\nВремя"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zoneAxisTitle(QString::fromUtf8(c.title), c.zone), QString::fromUtf8(c.expected)) << c.title;
}

TEST(DiagView, TheTitleKeepsExactlyOneTimePrefix)
{
    const QString proper = QStringLiteral("Москва :: Модем #1");
    // 22:00 UTC at UTC+3 reads 01:00:00.
    const QString once = titleWithTime(proper, 79200, moscow());
    EXPECT_EQ(once, QStringLiteral("01:00:00 (UTC+3:00) Москва :: Модем #1"));
    EXPECT_EQ(titleWithTime(once, 79260, moscow()), QStringLiteral("01:01:00 (UTC+3:00) Москва :: Модем #1"));
    const QString gmt = titleWithTime(once, 3600, utc());
    EXPECT_EQ(gmt, QStringLiteral("01:00:00 (UTC) Москва :: Модем #1"));
    EXPECT_EQ(titleProper(gmt), proper);
    EXPECT_EQ(titleWithTime(proper, 86400, utc()), QStringLiteral("24:00:00 (UTC) Москва :: Модем #1"));
    // A name that holds "UTC" is not a time prefix.
    EXPECT_EQ(titleProper(QStringLiteral("Станция UTC :: Модем #1")), QStringLiteral("Станция UTC :: Модем #1"));
}

// A renamed device's strip reads like a new one, after the time of its last point when it has one.
TEST(DiagView, ARenamedStripKeepsItsTimePrefix)
{
    auto station = std::make_shared<EquipObject>();
    station->Name = QStringLiteral("Москва-Северная");
    EquipObject modem;
    modem.Name = QStringLiteral("Модем запасной");
    modem.Number = 2;
    modem.sttnPT = station;
    TDiagChart chart;
    const struct
    {
        QString before;
        QString after;
    } cases[] = {
        {QStringLiteral("01:00:00 (UTC+3:00) Москва :: Модем #2"),
         QStringLiteral("01:00:00 (UTC+3:00) Москва-Северная :: Модем запасной #2")},
        {QStringLiteral("01:00:00 (UTC) Москва :: Модем #2"),
         QStringLiteral("01:00:00 (UTC) Москва-Северная :: Модем запасной #2")},
        {QStringLiteral("Москва :: Модем #2"), QStringLiteral("Москва-Северная :: Модем запасной #2")},
    };
    for (const auto &c : cases) {
        chart.setTitleText(c.before);
        retitleStrip(chart, modem);
        EXPECT_EQ(chart.titleText(), c.after);
    }
    // Without a station the device's name stands alone.
    modem.sttnPT.reset();
    retitleStrip(chart, modem);
    EXPECT_EQ(chart.titleText(), QStringLiteral("Модем запасной #2"));
}

TEST(DiagView, TimeLabelsShowClockTimesWithDatesWhereNeeded)
{
    const QDate day(2026, 12, 14);
    struct Case
    {
        ChartZone zone;
        double v;
        bool seconds;
        const char *expected;
    } cases[] = {
        {utc(), 0, false, "00:00"},
        {utc(), 86400, false, "24:00"},
        {utc(), 45296, true, "12:34:56"},
        {moscow(), 79200, false, "01:00\n15.12"}, // 22:00 UTC: the next day
        {moscow(), 75600, false, "24:00\n14.12"}, // 21:00 UTC
        {moscow(), 0, false, "03:00\n14.12"},
    };
    for (const Case &c : cases) {
        TimeLabelContext context;
        context.zone = c.zone;
        context.seconds = c.seconds;
        context.baseDate = day;
        EXPECT_EQ(timeAxisLabel(c.v, context).text, QString::fromUtf8(c.expected)) << c.v;
    }
    // An archive view of several days dates every label, in UTC too.
    TimeLabelContext days;
    days.zone = utc();
    days.dayCount = 2;
    days.baseDate = day;
    days.axisMax = 172800;
    EXPECT_EQ(timeAxisLabel(90000, days).text, QStringLiteral("01:00\n15.12"));
}

TEST(DiagView, AnArchiveOfSeveralDaysInLocalTimeDatesEveryLabelFromItsChosenDay)
{
    struct Case
    {
        double v;
        const char *expected;
    } cases[] = {
        {0, "03:00\n01.03"},      {75600, "00:00\n02.03"}, // 21:00 UTC is local midnight: the next day, not 24:00
        {79200, "01:00\n02.03"},  {172800 + 45296, "15:34\n03.03"}, // no seconds even with the seconds flag
        {-14400, "23:00\n28.02"},
    };
    TimeLabelContext c;
    c.zone = moscow();
    c.seconds = true;
    c.dayCount = 3;
    c.baseDate = QDate(2026, 3, 1);
    c.axisMax = 3 * 86400;
    c.archiveDays = true;
    for (const Case &k : cases) {
        const TimeLabel label = timeAxisLabel(k.v, c);
        EXPECT_EQ(label.text, QString::fromUtf8(k.expected)) << k.v;
        EXPECT_TRUE(label.dateLine);
    }
    // In UTC display the ordinary labels stand.
    c.zone = utc();
    c.seconds = false;
    EXPECT_EQ(timeAxisLabel(86400, c).text, QStringLiteral("24:00\n01.03"));
}

TEST(DiagView, TimeLabelStepsFollowTheWindowWidth)
{
    // Text widths of "00:00" and "00:00:00" of a small font.
    const int hhmm = 30, hhmmss = 48;
    const LabelSteps day = timeLabelSteps(0, 86400, 700, hhmm, hhmmss, false);
    EXPECT_EQ(day.count, 6);
    EXPECT_DOUBLE_EQ(day.step, 14400);
    EXPECT_FALSE(day.seconds);
    const LabelSteps ten = timeLabelSteps(0, 600, 1400, hhmm, hhmmss, false);
    EXPECT_EQ(ten.count, 10);
    EXPECT_DOUBLE_EQ(ten.step, 60);
    const LabelSteps wide = timeLabelSteps(0, 3600, 2000, hhmm, hhmmss, false);
    EXPECT_EQ(wide.count, 12); // room for twice as many
    EXPECT_DOUBLE_EQ(wide.step, 300);
    // Steps under a minute switch to seconds with fewer labels.
    const LabelSteps crowded = timeLabelSteps(0, 600, 2000, hhmm, hhmmss, false);
    EXPECT_TRUE(crowded.seconds);
    EXPECT_EQ(crowded.count, 10);
    // A window of two minutes labels seconds.
    const LabelSteps shortWindow = timeLabelSteps(1000, 1120, 700, hhmm, hhmmss, false);
    EXPECT_TRUE(shortWindow.seconds);
    EXPECT_GE(shortWindow.count, 1);
    EXPECT_DOUBLE_EQ(shortWindow.first, 1020);
    const LabelSteps narrow = timeLabelSteps(0, 86400, 60, hhmm, hhmmss, false);
    EXPECT_EQ(narrow.count, 1);
    EXPECT_EQ(timeLabelSteps(0, 3600, 0, hhmm, hhmmss, false).count, 6);
    // A window of odd width that starts off the minute: round steps on their own multiples.
    struct Case
    {
        double from, to;
        int pixels;
        double step, first;
        int count;
    } cases[] = {
        {1000, 5680, 700, 900, 1800, 4},                   // 78 minutes: 13 would do, a quarter of an hour is taken
        {37, 637, 1400, 60, 60, 9},                        // ten minutes from 00:00:37: labels on whole minutes
        {80000, 86400 + 6000, 700, 3600, 80000 + 2800, 2}, // over midnight
    };
    for (const Case &c : cases) {
        const LabelSteps l = timeLabelSteps(c.from, c.to, c.pixels, hhmm, hhmmss, false);
        EXPECT_DOUBLE_EQ(l.step, c.step) << c.from << ".." << c.to;
        EXPECT_DOUBLE_EQ(l.first, c.first) << c.from << ".." << c.to;
        EXPECT_EQ(l.count, c.count) << c.from << ".." << c.to;
        EXPECT_LE(l.first + l.count * l.step, c.to);
    }
}

TEST(DiagView, ValueLabelCountsWithoutAndWithAnAxisExtent)
{
    EXPECT_EQ(valueLabelCount(0, 14, 150), 4);
    EXPECT_EQ(valueLabelCount(0, 14, 200), 6);
    EXPECT_EQ(valueLabelCount(0, 14, 300), 8);
    EXPECT_EQ(valueLabelCount(140, 14, 300), 5);
    EXPECT_EQ(valueLabelCount(1000, 14, 300), 8);
    EXPECT_EQ(valueLabelCount(10, 14, 300), 1);
}

TParameter param(const QString &title, const QString &key, int decimals = 0)
{
    TParameter p;
    p.title = title;
    p.key = key;
    p.decimals = decimals;
    p.archiveFlag = 1;
    return p;
}

TEST(DiagView, LegendsShowTheLatestValueAsTheParameterShowsIt)
{
    TParameter ber = param(QStringLiteral("BER"), QStringLiteral("RxBerr"));
    TParameter level = param(QStringLiteral("Уровень"), QStringLiteral("Level"), 2);
    TParameter mode = param(QStringLiteral("Режим"), QStringLiteral("Mode"));
    mode.namedValues.emplace();
    mode.namedValues->append(TParameterValue{{}, QStringLiteral("выкл"), 1, 0});
    mode.namedValues->append(TParameterValue{{}, QStringLiteral("вкл"), 1, 1});
    TParameter exp = param(QStringLiteral("Ошибки"), QStringLiteral("BerExp"));
    const std::vector<const TParameter *> params{&ber, &level, &mode, &exp};
    struct Case
    {
        QString title;
        bool points;
        double y;
        QString expected;
    } cases[] = {
        {QStringLiteral("BER"), true, 0.000012, QStringLiteral("BER: 1.2e-05")},
        {QStringLiteral("BER"), true, 0, QStringLiteral("BER: 0")},
        {QStringLiteral("Уровень (дБ)"), true, 12.345, QStringLiteral("Уровень (дБ): 12.35")},
        {QStringLiteral("Режим"), true, 1, QStringLiteral("Режим: 1 [вкл]")},
        {QStringLiteral("Режим"), true, 5, QStringLiteral("Режим: 5")},
        {QStringLiteral("Ошибки"), true, -7, QStringLiteral("Ошибки: 1.0e-7")},
        {QStringLiteral("Уровень (дБ)"), false, 0, QStringLiteral("Уровень (дБ)")},
        {QStringLiteral("Чужой"), true, 3, QStringLiteral("Чужой")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(legendText(c.title, params, c.points, c.y), c.expected) << c.title.toStdString();
    EXPECT_EQ(legendParameter(QStringLiteral("Режим"), params), 2);
    EXPECT_EQ(legendParameter(QStringLiteral("Чужой"), params), -1);
}

// A chart in memory: series of (x, y) points, all shown, the mouse X read as a time directly.
class MemoryHintChart : public HintSource
{
public:
    struct Series
    {
        QString title;
        std::vector<std::pair<double, double>> points;
        bool active = true;
    };
    std::vector<Series> series;
    int seriesCount() const override { return int(series.size()); }
    bool active(int i) const override { return series[std::size_t(i)].active; }
    QString title(int i) const override { return series[std::size_t(i)].title; }
    int count(int i) const override { return int(series[std::size_t(i)].points.size()); }
    double xAt(int i, int k) const override { return series[std::size_t(i)].points[std::size_t(k)].first; }
    double yAt(int i, int k) const override { return series[std::size_t(i)].points[std::size_t(k)].second; }
    int firstShown(int) const override { return 0; }
    int lastShown(int i) const override { return count(i) - 1; }
    double timeAt(int, double mouseX) const override { return mouseX; }
};

TEST(DiagView, TheHintShowsTheTimeAndTheValuesAtTheCursor)
{
    TParameter level = param(QStringLiteral("Уровень"), QStringLiteral("Level"), 1);
    TParameter mode = param(QStringLiteral("Режим"), QStringLiteral("Mode"));
    mode.namedValues.emplace();
    mode.namedValues->append(TParameterValue{{}, QStringLiteral("on"), 1, 1});
    const std::vector<const TParameter *> params{&level, &mode};
    MemoryHintChart chart;
    chart.series.push_back({QStringLiteral("Уровень (дБ)"), {{79000, 12.5}, {79100, 12.74}, {79300, 13}}});
    chart.series.push_back({QStringLiteral("Режим"), {{79000, 0}, {79100, 1}, {79300, 1}}});
    const auto none = [](const QString &) { return 0; };

    // At 79200 the last point at or before it is the one at 79100; UTC+3 reads 01:00:00.
    EXPECT_EQ(hintText(chart, 79200, moscow(), params, none, 1000),
              QStringLiteral("  01:00:00  Уровень (дБ): 12.7 Режим: 1 [on] "));
    // Before the first point: the time and the titles only.
    EXPECT_EQ(hintText(chart, 78000, utc(), params, none, 1000), QStringLiteral("  21:40:00  Уровень (дБ):  Режим:  "));
    // Exactly on a point.
    EXPECT_EQ(hintText(chart, 79300, utc(), params, none, 1000),
              QStringLiteral("  22:01:40  Уровень (дБ): 13.0 Режим: 1 [on] "));
    // Without parameters the values are shown plainly.
    EXPECT_EQ(hintText(chart, 79100, utc(), {}, none, 1000),
              QStringLiteral("  21:58:20  Уровень (дБ): 12.74 Режим: 1 "));
    // A narrow chart wraps after the series that makes the text too wide.
    const auto wide = [](const QString &s) { return int(s.size()) * 10; };
    const QString wrapped = hintText(chart, 79200, utc(), params, wide, 300);
    EXPECT_TRUE(wrapped.contains(QStringLiteral("12.7 \n  Режим"))) << wrapped.toStdString();

    // When the first active series has no points the hint shows no time.
    MemoryHintChart empty = chart;
    empty.series[0].points.clear();
    EXPECT_EQ(hintText(empty, 79200, utc(), params, none, 1000), QStringLiteral("  Уровень (дБ):  Режим: 1 [on] "));
    // An inactive series is skipped.
    MemoryHintChart hidden = chart;
    hidden.series[0].active = false;
    EXPECT_EQ(hintText(hidden, 79200, utc(), params, none, 1000), QStringLiteral("  22:00:00  Режим: 1 [on] "));
}

TEST(DiagView, HintValuesOfBerAndPlainParameters)
{
    TParameter ber = param(QStringLiteral("BER"), QStringLiteral("BER"));
    EXPECT_EQ(hintValueText(&ber, -7), QStringLiteral("1.0e-7"));
    EXPECT_EQ(hintValueText(&ber, 0), QStringLiteral("0"));
    EXPECT_EQ(hintValueText(nullptr, 1.5), QStringLiteral("1.5"));
    EXPECT_EQ(hintValueText(&ber, std::numeric_limits<double>::quiet_NaN()), QString());
}

} // namespace
