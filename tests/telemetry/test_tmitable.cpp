/*
 * Checks the telemetry day-table reader against a private test database: building table names,
 * decoding one row into chart series, paged reading that resumes by time, strict period bounds,
 * null breaks at gaps, column typing by parameter, missing columns and the table existence check.
 * The helpers build parameters, a six-parameter object type and empty work series. The DayTable
 * fixture opens the database and creates one day table, and spec() gives the page spec for device
 * 5. Each test inserts rows, calls readPage or TmiAddRow, and then inspects the points, the
 * returned status and err.
 */
#include "telemetry/tmitable.h"

#include "model/objtypes.h"
#include "model/params.h"
#include "support/tmidb.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>

using namespace duve;
using namespace duve::test;

namespace {

// Builds a parameter from its key, value type letter, title, decimals, scale and archive flag. The
// chart colour is always 0x00FF00, which the column test checks on a read point.
ParameterPtr param(const char *key, char letter, const QString &title, int decimals = 0, double scale = 1,
                   int archived = 1)
{
    auto p = std::make_shared<TParameter>();
    p->key = QString::fromLatin1(key);
    p->valueType = letter;
    p->title = title;
    p->decimals = decimals;
    p->scale = scale;
    p->archiveFlag = archived;
    p->chartColour = 0x00FF00;
    return p;
}

// TypeNum 12 matches the table created in SetUp. Power has two decimals and Temp a scale of 2.
// Hidden has archive flag 0. Missing has a parameter but no column in the day table.
ObjectType fixtureType()
{
    ObjectType t;
    t.TypeNum = 12;
    t.Params = ParameterList{
        param("EbNo", 'F', QStringLiteral("Eb/No")),
        param("Power", 'I', QStringLiteral("Мощность"), 2),
        param("Temp", 'J', QStringLiteral("Температура"), 0, 2.0),
        param("State", 'S', QStringLiteral("Состояние")),
        param("Hidden", 'F', QStringLiteral("Скрыт"), 0, 1, 0),
        param("Missing", 'F', QStringLiteral("Пропавший")),
    };
    return t;
}

// One series per title, with no points and its three counters at zero, as a chart with nothing
// drawn yet.
std::vector<TmiWorkSeries> workSeries(const QStringList &titles)
{
    std::vector<TmiWorkSeries> out;
    for (const QString &t : titles)
        out.push_back(TmiWorkSeries{t, {}, 0, 0, 0});
    return out;
}

// Reduces a series to (x, null) pairs, so the gap tests can see where the null break points fall.
std::vector<std::pair<double, bool>> xs(const TmiWorkSeries &s)
{
    std::vector<std::pair<double, bool>> out;
    for (const TmiPoint &p : s.points)
        out.emplace_back(p.x, p.null);
    return out;
}

class DayTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a test database every DayTable test is skipped rather than failed.
        if (!haveTestDb())
            GTEST_SKIP() << "no private database (DUVE_DB_PORT unset)";
        db = std::make_unique<TmiDb>();
        ASSERT_TRUE(db->isOpen()) << db->error().toStdString();
        // The day is fixed, and type 12 matches fixtureType, so every table name the tests build
        // is predictable.
        table = TmiTableName(12, station, QDate(2026, 3, 9));
        // The day table has columns for five parameters but none for Missing, which the
        // missing-column test relies on.
        ASSERT_TRUE(db->createDay(table, QStringLiteral("EbNo double, Power int, Temp int, State int, Hidden double")))
            << db->lastError().toStdString();
    }
    // Device 5 is the device the tests insert rows for. archive false selects the live,
    // newest-first reading used in the gap test.
    TmiPageSpec spec(bool archive = true) const
    {
        TmiPageSpec s;
        s.table = table;
        s.number = 5;
        s.station = station;
        s.archive = archive;
        return s;
    }

    const int32_t station = fixtureStation();
    std::unique_ptr<TmiDb> db;
    QString table;
    ObjectType type = fixtureType();
};

} // namespace

TEST(TmiTableName, IsBuiltFromNumbersOnly)
{
    // The type number is zero-padded to three digits, the station is left unpadded, and the month
    // and day take two digits each. A type of 1234 simply takes four digits.
    EXPECT_EQ(TmiTableName(12, 3, QDate(2015, 4, 7)), QStringLiteral("T012_3_2015_04_07"));
    EXPECT_EQ(TmiTableName(1, 12345, QDate(2026, 12, 14)), QStringLiteral("T001_12345_2026_12_14"));
    EXPECT_EQ(TmiTableName(1234, 0, QDate(2026, 1, 1)), QStringLiteral("T1234_0_2026_01_01"));
    // What cannot make a name gives none, and the reader reads nothing.
    EXPECT_TRUE(TmiTableName(-1, 3, QDate(2026, 1, 1)).isEmpty());
    EXPECT_TRUE(TmiTableName(1, -3, QDate(2026, 1, 1)).isEmpty());
    EXPECT_TRUE(TmiTableName(1, 3, QDate()).isEmpty());
    ObjectType t = fixtureType();
    auto series = workSeries({QStringLiteral("Eb/No")});
    int32_t err = 0;
    // A reader over a default, unopened database with a default spec reports QueryFailed rather
    // than Read.
    TmiDayReader reader{QSqlDatabase()};
    TmiPageSpec s;
    EXPECT_EQ(reader.readPage(s, t, series, 350, err).status, TmiPageResult::QueryFailed);
}

// The row decoder on values of any kind: a number, or text that reads as one, is a point; anything
// else, or a value its scale takes past the largest number, is a failed addition.
TEST(TmiRow, OnlyFiniteNumbersBecomePoints)
{
    // Big is scaled by 10 so a large stored value can overflow. Count has one decimal.
    ObjectType t;
    t.Params = ParameterList{param("Big", 'F', QStringLiteral("Большое"), 0, 10.0),
                             param("Count", 'I', QStringLiteral("Счёт"), 1)};
    // Describes the result columns by name. TmiBind matches each series title to a parameter and
    // that parameter's key to a column.
    QSqlRecord columns;
    columns.append(QSqlField(QStringLiteral("Big"), QMetaType::fromType<double>()));
    columns.append(QSqlField(QStringLiteral("Count"), QMetaType::fromType<int>()));
    const std::vector<TmiBinding> bindings{TmiBind(QStringLiteral("Большое"), t, columns),
                                           TmiBind(QStringLiteral("Счёт"), t, columns)};
    struct Case
    {
        QVariant big, count;
        std::size_t bigPoints, countPoints;
        int32_t err;
    };
    // Each case gives the two stored values, the points each series should get and the expected
    // err. Unreadable text in both fields fails two additions, so err is 2. Overflow and "inf" add
    // no point but leave err at 0.
    const Case cases[] = {
        {1.5, 25, 1, 1, 0},
        {QStringLiteral(" 2.5 "), QStringLiteral("25"), 1, 1, 0},
        {QVariant(QMetaType::fromType<double>()), QVariant(QMetaType::fromType<int>()), 0, 0, 0},
        {QStringLiteral("шум"), QByteArray("x"), 0, 0, 2},
        {1.0e308, 25, 0, 1, 0}, // 1e309 after scaling
        {QStringLiteral("inf"), 25, 0, 1, 0},
    };
    for (const Case &c : cases) {
        auto series = workSeries({QStringLiteral("Большое"), QStringLiteral("Счёт")});
        int32_t err = 0;
        QStringList logged;
        // The getter returns Big for field 0 and Count otherwise. The row time is 60, and 350 is
        // the gap limit the gap test exercises.
        TmiAddRow([&](int field) { return field == 0 ? c.big : c.count; }, 60, true, bindings, series, 350, err,
                  [&](const QString &l) { logged << l; });
        EXPECT_EQ(series[0].points.size(), c.bigPoints) << c.big.toString().toStdString();
        EXPECT_EQ(series[1].points.size(), c.countPoints) << c.count.toString().toStdString();
        EXPECT_EQ(err, c.err) << c.big.toString().toStdString();
        for (const auto &s : series)
            for (const TmiPoint &p : s.points)
                EXPECT_TRUE(std::isfinite(p.y));
        // The log message is checked only for a value that was present but gave no point. A stored
        // null is expected to add nothing.
        if (c.bigPoints == 0 && !c.big.isNull())
            EXPECT_TRUE(logged.contains(QStringLiteral("TTmiLoad::LoadEquipTmi ERR fTMI Field 'Big' holds no number")));
    }
}

// Pages resume after the last time read and give the same rows as one query, rows of equal
// times split across pages included, whatever the page size.
TEST_F(DayTable, PagesReadEveryRowOnceWithEqualTimesAcrossPages)
{
    QStringList rows;
    // Four rows at 20 and pairs at 40 and 60 make most page sizes end a page in the middle of a
    // run of equal times.
    const int times[] = {0, 10, 20, 20, 20, 20, 30, 40, 40, 50, 60, 60};
    int id = 0;
    for (int t : times) {
        ++id;
        // Each time also gets a row for device 7 and one for the next station. Only the device 5
        // rows, whose EbNo value is their id, must come back, so duplicates by time stay
        // distinguishable.
        rows << QStringLiteral("5, %1, %2, %3, 0, 0, 0, 0").arg(station).arg(t).arg(id);
        rows << QStringLiteral("7, %1, %2, %3, 0, 0, 0, 0").arg(station).arg(t).arg(100 + id);     // another device
        rows << QStringLiteral("5, %1, %2, %3, 0, 0, 0, 0").arg(station + 1).arg(t).arg(200 + id); // another station
    }
    ASSERT_TRUE(db->insertRows(table, QStringLiteral("EbNo, Power, Temp, State, Hidden"), rows))
        << db->lastError().toStdString();

    // The expected pairs are (time, id) for the twelve device 5 rows.
    std::vector<std::pair<double, double>> expected;
    for (int i = 0; i < int(std::size(times)); ++i)
        expected.emplace_back(times[i], i + 1);

    // Pages read one after another go on with the open statement; a reader that lost it (a
    // pause, a failure) starts again from the position alone.
    for (bool fresh : {false, true})
        for (int pageSize : {1, 2, 3, 4, 5, 12, 100}) {
            SCOPED_TRACE(pageSize);
            SCOPED_TRACE(fresh);
            auto series = workSeries({QStringLiteral("Eb/No")});
            TmiPageSpec s = spec();
            s.pageSize = pageSize;
            auto reader = std::make_unique<TmiDayReader>(db->db());
            int32_t err = 0;
            std::vector<std::pair<double, double>> got;
            int pages = 0;
            for (;;) {
                ++pages;
                ASSERT_LT(pages, 50);
                if (fresh)
                    reader = std::make_unique<TmiDayReader>(db->db());
                // Rows are 10 s apart, well under the 350 s limit, so no null points mix into the
                // read values.
                const TmiPageResult r = reader->readPage(s, type, series, 350, err);
                ASSERT_EQ(r.status, TmiPageResult::Read) << r.error.toStdString();
                for (const TmiPoint &p : series[0].points)
                    got.emplace_back(p.x, p.y);
                // Tells the series how many points are already charted and their first and last x,
                // as a chart would be before the next page.
                series[0].begin(int(got.size()), got.empty() ? 0 : got.front().first,
                                got.empty() ? 0 : got.back().first);
                // A page shorter than pageSize is the last one.
                if (r.rows < pageSize)
                    break;
                // The next page starts at the last time read and skips the rows of that time
                // already taken, so a run of equal times split by the page edge is neither lost
                // nor repeated.
                s.resumeTime = r.lastTime;
                s.resumeSkip = r.lastTimeCount;
            }
            // Only which rows came back is compared, not their order across pages.
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expected);
            // A day of exactly whole pages ends with one more, empty page.
            EXPECT_EQ(pages, int(std::size(times)) / pageSize + 1);
        }
}

TEST_F(DayTable, ThePeriodBoundsAreStrictAndValuesAreBound)
{
    QStringList rows;
    for (int t : {21599, 21600, 21601, 64799, 64800, 64801})
        rows << QStringLiteral("5, %1, %2, %2, 0, 0, 0, 0").arg(station).arg(t);
    ASSERT_TRUE(db->insertRows(table, QStringLiteral("EbNo, Power, Temp, State, Hidden"), rows));
    auto series = workSeries({QStringLiteral("Eb/No")});
    TmiPageSpec s = spec();
    // after and before exclude their own values, so of the six rows only 21601 and 64799 are
    // inside the period.
    s.after = 21600;
    s.before = 64800;
    // dayNum 1 moves every x one day on, by 86400 s.
    s.dayNum = 1;
    TmiDayReader reader(db->db());
    int32_t err = 0;
    // A gap limit of 100000 s keeps the 43198 s between the two rows from adding a null point.
    const TmiPageResult r = reader.readPage(s, type, series, 100000, err);
    ASSERT_EQ(r.status, TmiPageResult::Read) << r.error.toStdString();
    EXPECT_EQ(r.rows, 2);
    ASSERT_EQ(series[0].points.size(), 2u);
    EXPECT_EQ(series[0].points[0].x, 86400 + 21601);
    EXPECT_EQ(series[0].points[1].x, 86400 + 64799);
    // Nothing of the period is formatted into the statement but the table name and the page size.
    EXPECT_FALSE(reader.lastSql.contains(QStringLiteral("21600")));
    EXPECT_FALSE(reader.lastSql.contains(QStringLiteral("64800")));
    // Device and station are bound as placeholders too.
    EXPECT_TRUE(reader.lastSql.contains(QStringLiteral("number=? and numzs=?")));
}

TEST_F(DayTable, GapsOfTmiTimeoutBreakTheLineForwardsAndBackwards)
{
    QStringList rows;
    // The gaps are 400 s and 300 s, one on each side of the 350 s limit.
    for (int t : {1000, 1400, 1700})
        rows << QStringLiteral("5, %1, %2, 1, 0, 0, 0, 0").arg(station).arg(t);
    ASSERT_TRUE(db->insertRows(table, QStringLiteral("EbNo, Power, Temp, State, Hidden"), rows));
    TmiDayReader reader(db->db());
    int32_t err = 0;
    using Xs = std::vector<std::pair<double, bool>>;

    // Forwards: 400 s apart breaks the line one second before the later point, 300 s does not;
    // the chart's own last point counts as well.
    auto fwd = workSeries({QStringLiteral("Eb/No")});
    ASSERT_EQ(reader.readPage(spec(), type, fwd, 350, err).status, TmiPageResult::Read);
    EXPECT_EQ(xs(fwd[0]), (Xs{{1000, false}, {1399, true}, {1400, false}, {1700, false}}));
    auto after = workSeries({QStringLiteral("Eb/No")});
    // The chart's last point at 600 is 400 s before the first row, so a null point is added at
    // 999.
    after[0].begin(1, 600, 600);
    ASSERT_EQ(reader.readPage(spec(), type, after, 350, err).status, TmiPageResult::Read);
    EXPECT_EQ(xs(after[0]).front(), std::make_pair(999.0, true));
    auto close = workSeries({QStringLiteral("Eb/No")});
    // From 700 the gap is only 300 s, so the first point is the row itself.
    close[0].begin(1, 700, 700);
    ASSERT_EQ(reader.readPage(spec(), type, close, 350, err).status, TmiPageResult::Read);
    EXPECT_EQ(xs(close[0]).front(), std::make_pair(1000.0, false));

    // Backwards, newest first, before the chart's earliest point at 2100: the null point goes one
    // second after the earlier point.
    auto back = workSeries({QStringLiteral("Eb/No")});
    back[0].begin(1, 2100, 2100);
    // A live page reads rows newest first, before the given time.
    TmiPageSpec live = spec(false);
    live.before = 2100;
    ASSERT_EQ(reader.readPage(live, type, back, 350, err).status, TmiPageResult::Read);
    // The chart begins at 2100 and the newest row is at 1700, 400 s earlier, so a null point goes
    // at 1701. From 1400 down to 1000 the gap is 400 s again, so a null point goes at 1001.
    EXPECT_EQ(xs(back[0]), (Xs{{1701, true}, {1700, false}, {1400, false}, {1001, true}, {1000, false}}));
    // The live page takes the newest rows before the time, as many as a page holds.
    auto newest = workSeries({QStringLiteral("Eb/No")});
    live.pageSize = 2;
    // before is strict, so 1700 is left out and a page of 2 takes the rows at 1400 and 1000. With
    // no chart begun there is no null point ahead of 1400.
    live.before = 1700;
    ASSERT_EQ(reader.readPage(live, type, newest, 350, err).rows, 2);
    EXPECT_EQ(xs(newest[0]), (Xs{{1400, false}, {1001, true}, {1000, false}}));
}

TEST_F(DayTable, ColumnsAreReadByTheirParametersTypes)
{
    // EbNo 7.5, Power 1234 with two decimals, Temp 21 scaled by 2, State and Hidden not charted.
    ASSERT_TRUE(db->insertRows(table, QStringLiteral("EbNo, Power, Temp, State, Hidden"),
                               {QStringLiteral("5, %1, 60, 7.5, 1234, 21, 3, 9.5").arg(station),
                                QStringLiteral("5, %1, 70, null, -5, null, 3, 9.5").arg(station)}));
    // A unit in brackets after a title still matches its parameter. Чужой matches no parameter at
    // all.
    auto series =
        workSeries({QStringLiteral("Eb/No (дБ)"), QStringLiteral("Мощность (Вт)"), QStringLiteral("Температура"),
                    QStringLiteral("Состояние"), QStringLiteral("Скрыт"), QStringLiteral("Чужой")});
    TmiDayReader reader(db->db());
    // err starts at 7 and must read 0 afterwards, so readPage sets it rather than adding to it.
    int32_t err = 7;
    const TmiPageResult r = reader.readPage(spec(), type, series, 350, err);
    ASSERT_EQ(r.status, TmiPageResult::Read) << r.error.toStdString();
    EXPECT_EQ(err, 0);
    ASSERT_EQ(series[0].points.size(), 1u); // a stored null is no point
    EXPECT_DOUBLE_EQ(series[0].points[0].y, 7.5);
    ASSERT_EQ(series[1].points.size(), 2u);
    // A stored 1234 with two decimals reads as 12.34, and -5 reads as -0.05.
    EXPECT_DOUBLE_EQ(series[1].points[0].y, 12.34);
    EXPECT_DOUBLE_EQ(series[1].points[1].y, -0.05);
    EXPECT_EQ(series[1].points[0].colour, 0x00FF00u);
    ASSERT_EQ(series[2].points.size(), 1u);
    // A stored 21 scaled by 2 gives 42. The second row's null Temp adds no point.
    EXPECT_DOUBLE_EQ(series[2].points[0].y, 42);
    // State (type 'S'), Hidden (archive flag 0) and the unknown title get no points.
    for (int i : {3, 4, 5})
        EXPECT_TRUE(series[std::size_t(i)].points.empty()) << i;
}

TEST_F(DayTable, AMissingColumnFailsItsAdditionsAndEndsTheDayWhenNothingElseIsAdded)
{
    ASSERT_TRUE(db->insertRows(table, QStringLiteral("EbNo, Power, Temp, State, Hidden"),
                               {QStringLiteral("5, %1, 60, 1, 1, 1, 1, 1").arg(station),
                                QStringLiteral("5, %1, 70, 1, 1, 1, 1, 1").arg(station)}));
    TmiDayReader reader(db->db());
    QStringList logged;
    reader.log = [&](const QString &l) { logged << l; };
    int32_t err = 0;

    // Beside a series that takes its points, the failure is counted and forgotten.
    auto both = workSeries({QStringLiteral("Пропавший"), QStringLiteral("Eb/No")});
    // The Eb/No series takes both rows, so the failed Missing additions do not stop the day.
    TmiPageResult r = reader.readPage(spec(), type, both, 350, err);
    EXPECT_EQ(r.status, TmiPageResult::Read);
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(both[1].points.size(), 2u);

    logged.clear();
    auto alone = workSeries({QStringLiteral("Пропавший")});
    r = reader.readPage(spec(), type, alone, 350, err);
    // With Missing alone nothing can be added, so reading ends with AddFailed after the first row,
    // err is 1 and one log line is written.
    EXPECT_EQ(r.status, TmiPageResult::AddFailed);
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(logged, QStringList{QStringLiteral("TTmiLoad::LoadEquipTmi ERR fTMI Field 'Missing' not found")});
}

TEST_F(DayTable, TheTableCheckComparesTheWholeName)
{
    TmiDayReader reader(db->db());
    QString error;
    EXPECT_EQ(reader.tableExists(table, &error), std::optional<bool>(true)) << error.toStdString();
    // "_" is no wildcard here.
    QString like = table;
    // Index 4 holds the "_" after "T012". The altered name differs from the real table only there.
    like[4] = QLatin1Char('x');
    EXPECT_EQ(reader.tableExists(like, &error), std::optional<bool>(false));
    // The next day's table was never created.
    EXPECT_EQ(reader.tableExists(TmiTableName(12, station, QDate(2026, 3, 10)), &error), std::optional<bool>(false));

    auto series = workSeries({QStringLiteral("Eb/No")});
    TmiPageSpec s = spec();
    s.table = TmiTableName(12, station, QDate(2026, 3, 10));
    int32_t err = 0;
    // Reading a table that does not exist fails the query and carries an error text.
    const TmiPageResult r = reader.readPage(s, type, series, 350, err);
    EXPECT_EQ(r.status, TmiPageResult::QueryFailed);
    EXPECT_FALSE(r.error.isEmpty());
}
