// The chart page's arithmetic: limits as typed and shown, the count fields, an axis's running
// range, the finder's tables, statements and texts.

#include "settings/chartpage.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Builds a parameter whose only set field is the value type.
TParameter paramOf(char type)
{
    TParameter p;
    p.valueType = type;
    return p;
}

} // namespace

TEST(ChartPageFields, LimitsReadAsTheCLibraryReadsThem)
{
    struct Case
    {
        char type;
        const char *text;
        double value;
    } cases[] = {
        {'F', "12,5", 12}, {'F', "12.5", 12.5}, {'D', "-3.5e1x", -35},
        {'F', "abc", 0},   {'F', " 7", 7},      {'I', "12,5", 12},
        {'I', "-40", -40}, {'I', "x", 0},       {'J', "99999999999", 2147483647},
        {'D', ".5", 0.5},  {'D', "1e", 1},
    };
    // Each text is read up to the first character that cannot continue a number. A comma ends
    // "12,5" at 12, a dangling exponent leaves 1, and text with no number gives 0. 'J' values
    // beyond int32 clamp to 2147483647.
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(readChartLimit(paramOf(c.type), QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(ChartPageFields, ShownFractionsReadBackEqualUnderAnyLocale)
{
    const QLocale before;
    // German writes fractions with a comma, which the reader stops at, so the shown text must
    // still let each value read back exactly.
    QLocale::setDefault(QLocale(QLocale::German));
    const TParameter f = paramOf('F');
    for (double v : {-50.0, 12.5, 0.1, 1e-7, 123456.789, -0.333333333333333})
        EXPECT_EQ(readChartLimit(f, chartLimitText(f, v)), v) << chartLimitText(f, v).toStdString();
    EXPECT_EQ(chartLimitText(paramOf('I'), 50.0), QStringLiteral("50"));
    // Restored so the changed global default does not leak into later tests.
    QLocale::setDefault(before);
}

TEST(ChartPageFields, CountFieldsTurnInnerBlanksIntoZeros)
{
    struct Case
    {
        const char *text;
        std::optional<int32_t> value;
    } cases[] = {{"1 2 ", 1020}, {" 12", 12}, {"0100", 100}, {"", 0}, {"   ", 0}, {" 5 ", 50}, {"1a", std::nullopt}};
    // Leading blanks are dropped and the remaining blanks become zeros, so "1 2 " reads as 1020
    // and " 5 " as 50. An all-blank field reads as 0, and any other non-digit gives no value.
    for (const Case &c : cases)
        EXPECT_EQ(readCountField(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(ChartPageFields, ParameterItemsLoseLeadingSigns)
{
    TParameter p;
    p.displayName = QStringLiteral("+-Eb/No");
    p.key = QStringLiteral("EbNo");
    // Only leading plus and minus signs are removed; a trailing minus stays.
    EXPECT_EQ(chartParamItemText(p), QStringLiteral("Eb/No (EbNo)"));
    EXPECT_EQ(withoutLeadingSigns(QStringLiteral("--+x-")), QStringLiteral("x-"));
}

TEST(ChartPageFields, TheRunningRangeStartsEmptyThenWidens)
{
    RunningRange r;
    TParameter a = paramOf('I');
    a.chartMin = -50;
    a.chartMax = 50;
    TParameter b = paramOf('I');
    b.chartMin = 0;
    b.chartMax = 200;
    // The ranges merge as a union: -50..50 together with 0..200 gives -50..200.
    takeParamRange(r, a);
    takeParamRange(r, b);
    EXPECT_EQ(r.lo, -50);
    EXPECT_EQ(r.hi, 200);
    // A first range of 0..0 counts as empty: the next one replaces it.
    RunningRange z;
    z.take(0, 0);
    z.take(5, 9);
    EXPECT_EQ(z.lo, 5);
    EXPECT_EQ(z.hi, 9);
}

TEST(MinMaxFinder, TakesOnlyTheTypesOwnDailyTablesAndPlainColumns)
{
    const QDate day(2016, 6, 14);
    // A day table name is T, the type as three digits, an underscore, a number and the date as
    // yyyy_MM_dd. A four-digit type, a missing underscore or a different day fails the match.
    EXPECT_TRUE(isTmiDayTable(QStringLiteral("T100_1_2016_06_14"), 100, day));
    EXPECT_TRUE(isTmiDayTable(QStringLiteral("T005_12_2016_06_14"), 5, day));
    EXPECT_FALSE(isTmiDayTable(QStringLiteral("T1000_1_2016_06_14"), 100, day));
    EXPECT_FALSE(isTmiDayTable(QStringLiteral("T100x1_2016_06_14"), 100, day));
    EXPECT_FALSE(isTmiDayTable(QStringLiteral("T100_1_2016_06_15"), 100, day));
    // Underscores are escaped because LIKE reads a bare one as any single character, while %
    // stands for the table number.
    EXPECT_EQ(finderTablesPattern(5, day), QStringLiteral("T005\\_%\\_2016\\_06\\_14"));
    EXPECT_EQ(finderSelectStatement(QStringLiteral("EbNo"), QStringLiteral("T005_1_2016_06_14")),
              QStringLiteral("select count(`EbNo`) as count, max(`EbNo`) as max, min(`EbNo`) as min\nfrom "
                             "`T005_1_2016_06_14`"));
    // Column names are backquoted; a name containing a quote, backquote, parenthesis or blank, or
    // an empty name, yields no statement.
    for (const char *bad : {"Eb'No", "a`b", "x) from y; --", "", "a b"})
        EXPECT_TRUE(finderSelectStatement(QString::fromUtf8(bad), QStringLiteral("T005_1_2016_06_14")).isEmpty())
            << bad;
}

TEST(MinMaxFinder, WidenedLimitsInDisplayUnits)
{
    struct Case
    {
        int32_t raw, decimals, viewFormat;
        const char *text;
    } cases[] = {
        {1234 - 200, 2, 0, "10"}, {5678 + 200, 2, 0, "58"}, {-25, 1, 0, "-2"},     {17 - 2, 0, 0, "15"},
        {40 + 2, 0, 8, "42"},     {5, 2, 0, "0"},           {100 - 2, 0, 0, "98"},
    };
    // Raw values carry decimals digits of fraction, and the shown cases drop that fraction toward
    // zero: 1034 at two decimals is 10.34, shown as 10, and -25 at one decimal is -2.5, shown as
    // -2.
    for (const Case &c : cases)
        EXPECT_EQ(finderLimitText(c.raw, c.decimals, c.viewFormat, QLatin1Char(',')), QString::fromUtf8(c.text))
            << c.raw;
    // In these cases the margin is 2 scaled by 10^decimals, so 200 at two decimals, except at view
    // format 8, where it stays at 2.
    EXPECT_EQ(finderMargin(2, 0), 200);
    EXPECT_EQ(finderMargin(2, 8), 2);
    EXPECT_EQ(finderMargin(0, 0), 2);
}

