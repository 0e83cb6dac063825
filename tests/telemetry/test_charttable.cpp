/*
 * Tests the chart-table text files: a chart's series written as tab-separated rows after a legend,
 * a type line, a date-and-title line and a header, then read back with checks on the file's shape
 * and put into a chart. Writing goes through a QBuffer and is compared byte for byte. Reading
 * takes the bytes, the expected type and a line-length limit, and returns a status, the header,
 * the rows and the cell errors. fillChartTable then puts each column into the chart series of the
 * same name, adding a null point before a value that follows too long a gap for the given
 * time-out.
 */
#include "telemetry/charttable.h"

#include "platform/cp1251.h"
#include "support/memchart.h"

#include <QBuffer>
#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace duve;
using namespace duve::test;

namespace {

// A NaN stands for a null point, both in what is written and in what is expected back.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// The default locale of a Russian workstation while a test runs.
struct RussianLocale
{
    // saved is built before the constructor's body runs, so it holds the default locale from
    // before the switch, and the destructor restores that one.
    QLocale saved;
    RussianLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    ~RussianLocale() { QLocale::setDefault(saved); }
};

// A parameter with the named values 0 and 1; as a type parameter it gives the file a legend line
// for each value, the value written as two digits.
TParameter named()
{
    TParameter p;
    p.displayName = QStringLiteral("Режим");
    p.namedValues = QList<TParameterValue>{};
    TParameterValue a;
    a.value = 0;
    a.name = QStringLiteral("Выкл");
    TParameterValue b;
    b.value = 1;
    b.name = QStringLiteral("Вкл");
    p.namedValues->append(a);
    p.namedValues->append(b);
    return p;
}

TParameter withDecimals(int d)
{
    TParameter p;
    p.decimals = d;
    return p;
}

// A failed write is reported inside the helper, and the bytes written so far are still returned.
QByteArray write(const ChartTable &t)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(writeChartTable(buf, t));
    return buf.data();
}

// The bytes are copied because QBuffer needs a byte array it can point at; the defaults expect
// type 120 and the module's own line limit.
ChartTableFile read(const QByteArray &bytes, std::optional<int32_t> type = 120, qsizetype maxLine = kChartTableMaxLine)
{
    QByteArray b = bytes;
    QBuffer buf(&b);
    buf.open(QIODevice::ReadOnly);
    return readChartTable(buf, type, maxLine);
}

// Gives the text as cp1251 bytes, the form in which the reader takes its input.
QByteArray file(const QString &text)
{
    return toCp1251(text);
}

} // namespace

TEST(ChartTable, WritesTheGoldenBytesOfASmallChart)
{
    const TParameter mode = named();
    const TParameter plain;
    const TParameter ber = withDecimals(2);
    ChartTable t;
    // Only mode has named values, so the legend lists mode's two values and plain adds nothing to
    // it.
    t.typeParams = {&mode, &plain};
    t.typeNumber = 120;
    t.date = QDate(2016, 6, 14);
    // The line break inside the title is not written, so the date-and-title line stays a single
    // line in the file.
    t.title = QStringLiteral("Москва :: Модем\r\n #1");
    // The Eb/No null at 90001.6 adds no row, and BER, with only one point, leaves its cell in the
    // second row empty; 86400 is shown as 24:00:00, while 90000 is shown as 01:00:00.
    t.series = {
        {QStringLiteral("Eb/No (дБ)"), {{86400, 12.7}, {90000, -3.9}, {90001.6, kNull}}, &plain},
        {QStringLiteral("BER"), {{86400, 1.2e-5}}, &ber},
    };
    const QByteArray expected = QByteArray("#*** \xD0\xE5\xE6\xE8\xEC: ***\r\n"
                                           "#\t00\t- \xC2\xFB\xEA\xEB\r\n"
                                           "#\t01\t- \xC2\xEA\xEB\r\n"
                                           "#\r\n"
                                           "Type=120\r\n"
                                           "<<14.06.2016>>\xCC\xEE\xF1\xEA\xE2\xE0 :: \xCC\xEE\xE4\xE5\xEC #1\r\n"
                                           "ID\tTime1\tTime2\tEb/No (\xE4\xC1)\tBER\t\r\n"
                                           "1\t86400\t24:00:00\t12.7\t1.2e-05\t\r\n"
                                           "2\t90000\t01:00:00\t-3.9\t\t\r\n");
    EXPECT_EQ(write(t), expected);
}

// A value is written with its parameter's decimals where that reads back unchanged and with more
// digits where it would not: 3 with two decimals gives 3.00, but 12.55 with one decimal stays
// 12.55. With no parameter the shortest form is used, and a null gives an empty cell.
TEST(ChartTable, ValuesReadBackUnchanged)
{
    const TParameter none;
    const TParameter one = withDecimals(1);
    const TParameter two = withDecimals(2);
    struct Case
    {
        double v;
        const TParameter *p;
        const char *text;
    } cases[] = {
        {12.7, nullptr, "12.7"},    {-3.9, &none, "-3.9"}, {12.0, &none, "12"},    {1.2e-5, &two, "1.2e-05"},
        {12.5, &one, "12.5"},       {3, &two, "3.00"},     {12.55, &one, "12.55"}, {0.1, &one, "0.1"},
        {1e300, nullptr, "1e+300"}, {kNull, &two, ""},
    };
    // Under a Russian default locale the texts still use a decimal point, which reading them back
    // with the C locale checks.
    RussianLocale ru;
    for (const Case &c : cases) {
        const QString text = chartTableValue(c.v, c.p);
        EXPECT_EQ(text, QLatin1String(c.text)) << c.v;
        if (!std::isnan(c.v))
            EXPECT_EQ(QLocale::c().toDouble(text), c.v) << c.text;
    }
}

// Station and number are padded to two digits, and each of the characters . / : * in the place
// name becomes an underscore, so "../a/b:c*" gives "___a_b_c_".
TEST(ChartTable, FileNamesArePlainNames)
{
    EXPECT_EQ(chartTableFileName(QDate(2016, 6, 14), 3, QStringLiteral("Москва"), 120, 1),
              QStringLiteral("2016_06_14_st03_Москва_t120_n01.txt"));
    EXPECT_EQ(chartTableFileName(QDate(2016, 6, 14), 3, QStringLiteral("../a/b:c*"), 120, 1),
              QStringLiteral("2016_06_14_st03____a_b_c__t120_n01.txt"));
}

TEST(ChartTable, RoundTripGivesTheSameSeriesWhateverTheLocale)
{
    RussianLocale ru;
    const TParameter one = withDecimals(1);
    ChartTable t;
    t.typeNumber = 120;
    t.date = QDate(2016, 6, 14);
    t.title = QStringLiteral("Москва :: Модем #1");
    // A gap of 400 s in both series: a null point one second before the point after it.
    t.series = {
        {QStringLiteral("Eb/No (дБ)"), {{100, 12.5}, {110, 12.6}, {509, kNull}, {510, 11.25}}, &one},
        {QStringLiteral("BER"), {{100, 1.2e-5}, {110, 3.4e-7}, {509, kNull}, {510, 0}}, nullptr},
    };
    // The nulls at 509 are not written; once the file is read, the 400 s gap from 110 to 510
    // against a time-out of 350 makes the fill put a null at 509 again, so both series come back
    // point for point. The title read back keeps its line's date prefix.
    const ChartTableFile f = read(write(t));
    ASSERT_EQ(f.status, ChartTableStatus::Ok);
    EXPECT_EQ(f.type, 120);
    EXPECT_EQ(f.date, QDate(2016, 6, 14));
    EXPECT_EQ(f.title, QStringLiteral("<<14.06.2016>>Москва :: Модем #1"));
    EXPECT_TRUE(f.cellErrors.isEmpty()) << f.cellErrors.join(QLatin1Char('\n')).toStdString();

    MemoryChart chart({QStringLiteral("Eb/No (дБ)"), QStringLiteral("BER")});
    fillChartTable(chart, f, 350);
    for (std::size_t s = 0; s < t.series.size(); ++s) {
        const auto &want = t.series[s].points;
        const auto &got = chart.series[s].points;
        ASSERT_EQ(got.size(), want.size()) << s;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].x, want[i].x) << s << ":" << i;
            EXPECT_EQ(got[i].null, std::isnan(want[i].y)) << s << ":" << i;
            if (!got[i].null)
                EXPECT_EQ(got[i].y, want[i].y) << s << ":" << i;
        }
    }
}

// Series of different point counts (a NULL adds no point): one row per time, an empty cell where
// a series has no point then, so every value reads back at its own time.
TEST(ChartTable, SeriesOfUnequalPointCountsKeepEachValueAtItsTime)
{
    ChartTable t;
    t.typeNumber = 120;
    t.date = QDate(2016, 6, 14);
    t.series = {
        {QStringLiteral("A"), {{100, 1}, {110, 2}, {120, 3}, {120.5, 4}}, nullptr},
        {QStringLiteral("B"), {{110, 20}, {130, 30}}, nullptr},
        {QStringLiteral("C"), {}, nullptr},
    };
    // The rows are the times of all series merged in order; 120 and 120.5 are both written as 120
    // but stay separate rows, and C's cell is empty in every row.
    const QByteArray bytes = write(t);
    EXPECT_TRUE(bytes.endsWith("ID\tTime1\tTime2\tA\tB\tC\t\r\n"
                               "1\t100\t00:01:40\t1\t\t\t\r\n"
                               "2\t110\t00:01:50\t2\t20\t\t\r\n"
                               "3\t120\t00:02:00\t3\t\t\t\r\n"
                               "4\t120\t00:02:00\t4\t\t\t\r\n" // two points within one second
                               "5\t130\t00:02:10\t\t30\t\t\r\n"))
        << bytes.toStdString();

    const ChartTableFile f = read(bytes);
    ASSERT_EQ(f.status, ChartTableStatus::Ok);
    MemoryChart chart({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    fillChartTable(chart, f, 350);
    const auto points = [&](int s) {
        std::vector<std::pair<double, double>> out;
        for (const auto &p : chart.series[std::size_t(s)].points)
            out.emplace_back(p.x, p.y);
        return out;
    };
    using P = std::vector<std::pair<double, double>>;
    // The point at 120.5 comes back at 120, since the file keeps whole seconds.
    EXPECT_EQ(points(0), (P{{100, 1}, {110, 2}, {120, 3}, {120, 4}}));
    EXPECT_EQ(points(1), (P{{110, 20}, {130, 30}}));
    EXPECT_TRUE(points(2).empty());
}

TEST(ChartTable, GapsAndColumnsOnImport)
{
    const QString head = QStringLiteral("Type=120\r\n<<01.02.2020>>t\r\nID\tTime1\tTime2\tA\tB\t\r\n");
    // Rows 400 s apart with a time-out of 350; 349 s apart stay joined; a column without a series
    // is dropped; an extra cell past the header and a comma number are refused; a row without an
    // integer time is skipped.
    const ChartTableFile f = read(file(head + QStringLiteral("1\t100\t00:01:40\t1\t5\tX\t\r\n"
                                                             "2\t500\t00:08:20\t2\t\t\t\r\n"
                                                             "3\t849\t00:14:09\t3\t\t\t7\t\r\n"
                                                             "4\tabc\t00:00:00\t9\t\t\r\n"
                                                             "5\t900\t00:15:00\t4,5\t\t\r\n")));
    ASSERT_EQ(f.status, ChartTableStatus::Ok);
    EXPECT_EQ(f.cellErrors.size(), 3); // "X", the cell past the header, "4,5"
    MemoryChart chart({QStringLiteral("A"), QStringLiteral("C")});
    // Column A gives 100, then a null at 499 followed by 500, since 500 - 100 = 400 exceeds 350,
    // then 849, 349 s later and joined; the row with "abc" and the refused "4,5" add nothing. B
    // has no series in the chart and C has no column in the file, so C stays empty.
    fillChartTable(chart, f, 350);
    const auto &a = chart.series[0].points;
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].x, 100);
    EXPECT_TRUE(a[1].null);
    EXPECT_EQ(a[1].x, 499);
    EXPECT_EQ(a[2].x, 500);
    EXPECT_EQ(a[3].x, 849);
    EXPECT_FALSE(a[3].null);
    EXPECT_TRUE(chart.series[1].points.empty());
}

TEST(ChartTable, RefusesFilesThatAreNotOfTheStripBeforeAnythingIsRead)
{
    const QString head = QStringLiteral("#*** a: ***\r\n#\t00\t- x\r\n#\r\nType=120\r\n<<14.06.2016>>t\r\n");
    const QString ok = head + QStringLiteral("ID\tTime1\tTime2\tA\t\r\n1\t1\t00:00:01\t5\t\r\n");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<int32_t> type;
        ChartTableStatus status;
        std::size_t rows;
    } cases[] = {
        {"good", file(ok), 120, ChartTableStatus::Ok, 1},
        {"other type", file(ok), 121, ChartTableStatus::WrongType, 0},
        {"type not a number", file(QString(ok).replace(QLatin1String("=120"), QLatin1String("=x"))), 121,
         ChartTableStatus::Ok, 1},
        {"no header line", file(head + QStringLiteral("1\t1\t00:00:01\t5\t\r\n")), 120, ChartTableStatus::BadHeader, 0},
        {"no type line", file(QStringLiteral("<<14.06.2016>>t\r\nID\tTime1\tTime2\tA\t\r\n")), 120,
         ChartTableStatus::BadHeader, 0},
        {"empty", QByteArray(), 120, ChartTableStatus::BadHeader, 0},
        {"long header",
         file(head + QStringLiteral("ID\tTime1\tTime2\t") + QString(100, QLatin1Char('A')) + QStringLiteral("\t\r\n")),
         120, ChartTableStatus::LongLine, 0},
        {"long row",
         file(ok + QStringLiteral("2\t2\t00:00:02\t") + QString(100, QLatin1Char('7')) + QStringLiteral("\t\r\n")), 120,
         ChartTableStatus::LongLine, 0},
        {"LF only", file(QString(ok).remove(QLatin1Char('\r'))), 120, ChartTableStatus::Ok, 1},
    };
    // The line limit is 80 here: a 100-character cell in the header or in any later row refuses
    // the whole file and returns no rows. A Type that is not a number is not compared, so 121 is
    // accepted for it, while a numeric type other than the expected one gives WrongType; lines
    // ending in LF alone are read as well.
    for (const Case &c : cases) {
        const ChartTableFile f = read(c.bytes, c.type, 80);
        EXPECT_EQ(f.status, c.status) << c.name;
        EXPECT_EQ(f.rows.size(), c.rows) << c.name;
    }
    // The header is split on tabs, and the empty cell after the last tab is dropped.
    EXPECT_EQ(read(file(ok), 120, 80).header, (QStringList{"ID", "Time1", "Time2", "A"}));
}

TEST(ChartTable, TakesTheDayOnlyFromADateLineOfThatShape)
{
    struct Case
    {
        const char *line;
        std::optional<QDate> date;
    } cases[] = {
        {"<<14.06.2016>>Москва", QDate(2016, 6, 14)},
        {"<<14.6.2016>>Москва", std::nullopt},
        {"<<31.02.2016>>Москва", std::nullopt},
        {"Москва", std::nullopt},
    };
    // Only <<dd.MM.yyyy>> with a two-digit day and month that names a real date sets the day;
    // otherwise the date stays unset and the file is still read, and either way the title is the
    // whole line.
    for (const Case &c : cases) {
        const ChartTableFile f = read(file(QStringLiteral("Type=120\r\n") + QString::fromUtf8(c.line) +
                                           QStringLiteral("\r\nID\tTime1\tTime2\t\r\n")));
        EXPECT_EQ(f.status, ChartTableStatus::Ok) << c.line;
        EXPECT_EQ(f.date, c.date) << c.line;
        EXPECT_EQ(f.title, QString::fromUtf8(c.line));
    }
}
