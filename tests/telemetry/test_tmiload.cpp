#include "telemetry/tmiload.h"

#include "model/objtypes.h"
#include "model/params.h"
#include "platform/msgbox.h"
#include "support/memload.h"
#include "support/tmidb.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace duve;
using namespace duve::test;

namespace {

constexpr int32_t kLoaderType = 12;
const QDate kDay(2026, 3, 9);

// Runs the GUI thread's queue (the loader's calls) until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

class Loader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveTestDb())
            GTEST_SKIP() << "no private database (DUVE_DB_PORT unset)";
        db = std::make_unique<TmiDb>();
        ASSERT_TRUE(db->isOpen()) << db->error().toStdString();
        MessageBoxSeam::reset();
        state.flLoaded = true;
        feed.TmiTimeout = &timeout;

        type = std::make_shared<ObjectType>();
        type->TypeNum = kLoaderType;
        auto ebno = std::make_shared<TParameter>();
        ebno->key = QStringLiteral("EbNo");
        ebno->valueType = 'F';
        ebno->title = QStringLiteral("Eb/No");
        ebno->archiveFlag = 1;
        auto power = std::make_shared<TParameter>();
        power->key = QStringLiteral("Power");
        power->valueType = 'I';
        power->decimals = 1;
        power->title = QStringLiteral("Мощность");
        power->archiveFlag = 1;
        type->Params = ParameterList{ebno, power};
        object = std::make_shared<EquipObject>();
        object->TypeEQ = kLoaderType;
        object->Station = station;
        object->Number = 5;
        object->Name = QStringLiteral("Модем 5");
        object->myType = type;
    }
    void TearDown() override
    {
        EXPECT_TRUE(TmiLoadLink::waitAllEnded(10000)); // before the log and the state go
        MessageBoxSeam::reset();
    }

    TmiLoadEnv env()
    {
        TmiLoadEnv e;
        e.log = &log;
        e.state = &state;
        e.feed = &feed;
        e.TmiRecCount = &pageSize;
        e.GmtTime = &gmt;
        e.CurrentDate = &currentDate;
        e.CheckDataSource = [this] { ++dataSourceChecks; };
        e.zone = QTimeZone(3 * 3600); // the operator's clock is three hours ahead of UTC
        e.pauseMs = 10;
        e.sessionWaitMs = 20;
        return e;
    }
    std::unique_ptr<MemoryLoadWindow> window(bool archive)
    {
        auto w = std::make_unique<MemoryLoadWindow>(env(), archive);
        w->User = testDbUser();
        w->Password = testDbPassword();
        return w;
    }
    // A day of rows of device 5 (and of device 6, which no chart shows) at the given times.
    void day(const QDate &d, const std::vector<int> &times)
    {
        const QString table = TmiTableName(kLoaderType, station, d);
        ASSERT_TRUE(db->createDay(table, QStringLiteral("EbNo double, Power int"))) << db->lastError().toStdString();
        QStringList rows;
        for (int t : times) {
            rows << QStringLiteral("5, %1, %2, %3, %4").arg(station).arg(t).arg(t / 100.0).arg(t % 1000);
            rows << QStringLiteral("6, %1, %2, -1, -1").arg(station).arg(t);
        }
        ASSERT_TRUE(db->insertRows(table, QStringLiteral("EbNo, Power"), rows)) << db->lastError().toStdString();
    }
    static std::vector<int> every(int from, int to, int step, std::pair<int, int> gap = {-1, -1})
    {
        std::vector<int> out;
        for (int t = from; t < to; t += step)
            if (t <= gap.first || t >= gap.second)
                out.push_back(t);
        return out;
    }
    QStringList listLines()
    {
        QStringList out;
        LOG_DATA d;
        while (log.takeListLine(d))
            out << d.text;
        return out;
    }
    static bool finish(MemoryLoadWindow &w, int ms = 20000)
    {
        return waitFor([&] { return w.link->idle(); }, ms);
    }

    const int32_t station = fixtureStation();
    std::unique_ptr<TmiDb> db;
    QTemporaryDir dir;
    TransportState state;
    Log log{state, dir.path()};
    ChartFeed feed{log, state};
    int32_t timeout = 350;
    int32_t pageSize = 25;
    bool gmt = false;
    QDate currentDate = kDay;
    int dataSourceChecks = 0;
    ObjectTypePtr type;
    EquipObjectPtr object;
};

} // namespace

// Two local days 06:00 to 18:00 three hours ahead of UTC: 03:00 UTC of the first day to 15:00
// UTC of the second, read in pages; live points that arrive meanwhile wait and follow the
// loaded ones.
TEST_F(Loader, AnArchivePeriodOfTwoDaysIsReadInUtcWithGapsAndWaitingLivePoints)
{
    day(kDay, every(0, 86400, 600, {30000, 32000}));
    day(kDay.addDays(1), every(0, 86400, 600));
    timeout = 700;
    auto w = window(true);
    w->Archive->Date = kDay;
    MemoryLoadChart &chart = w->addStrip(object, {QStringLiteral("Eb/No (дБ)"), QStringLiteral("Мощность (Вт)")});
    bool queued = false;
    chart.onTag = [&](int tag) {
        if (tag == ChartLoading && !queued) {
            queued = true;
            EXPECT_FALSE(feed.AddChartValue(&chart, QStringLiteral("Eb/No"), 86400 + 60000, 9.5, 0));
        }
    };
    QStringList titlesWhileLoading;

    w->link->start(TmiLoadPeriod{kDay, 6, 0, 18, 0, 2});
    ASSERT_TRUE(finish(*w));

    std::vector<double> expected;
    for (int t : every(0, 86400, 600, {30000, 32000}))
        if (t > 3 * 3600)
            expected.push_back(t);
    for (int t : every(0, 86400, 600))
        if (t < 15 * 3600)
            expected.push_back(86400 + t);
    expected.push_back(86400 + 60000); // the live point, after the loaded ones
    EXPECT_EQ(chart.xs(0, false), expected);
    // The gap and the wait before the live point break the line.
    EXPECT_EQ(chart.xs(0, true), (std::vector<double>{32399, 86400 + 60000 - 1}));
    EXPECT_EQ(chart.xs(1, false).size(), expected.size() - 1);
    EXPECT_DOUBLE_EQ(chart.series[1].points.front().y, 0.0 + (11400 % 1000) / 10.0);
    EXPECT_TRUE(feed.AddValueListPT.empty());
    ASSERT_FALSE(chart.tags.empty());
    EXPECT_EQ(chart.tags.front(), ChartLoading);
    EXPECT_EQ(chart.Tag, ChartReady);
    EXPECT_EQ(chart.back, clWhite);
    EXPECT_EQ(w->printMarks[0], 0);
    EXPECT_EQ(w->loaded, std::vector<int>{0});
    EXPECT_TRUE(waitFor([&] { return w->ends == 1; }, 5000)); // told after its last call
    // The title carried the loading mark and lost it.
    EXPECT_TRUE(chart.titles.contains(QStringLiteral("Модем 5 загрузка...")));
    EXPECT_EQ(chart.Title, QStringLiteral("Модем 5"));
    // ... as soon as its own load ended.
    EXPECT_EQ(w->titlesWhenLoaded, QStringList{QStringLiteral("Модем 5")});
    EXPECT_EQ(w->Archive->captions.front(), QStringLiteral("09.03.2026 загрузка..."));
    EXPECT_EQ(w->Archive->captions.back(), QStringLiteral("09.03.2026 (просмотр 2 дня)"));
    EXPECT_FALSE(w->Archive->Loading);
    EXPECT_GT(dataSourceChecks, 0);

    const QStringList lines = listLines();
    const QString first = TmiTableName(kLoaderType, station, kDay);
    const QString second = TmiTableName(kLoaderType, station, kDay.addDays(1));
    EXPECT_TRUE(lines.contains(QStringLiteral("Загрузка ТМИ из таблицы %1 time>10800 limit 0,25").arg(first)));
    EXPECT_TRUE(lines.contains(QStringLiteral("Загрузка ТМИ из таблицы %1 time>10800 limit 100,25").arg(first)));
    EXPECT_TRUE(lines.contains(QStringLiteral("Загрузка ТМИ из таблицы %1 time<54000 limit 75,25").arg(second)));
    EXPECT_TRUE(lines.contains(QStringLiteral("Загрузка ТМИ: старт потока...")));
}

TEST_F(Loader, UtcPeriodsTakeTheOperatorsDaysOrStayAsTheyAre)
{
    // With the server's time shown the period is read as given; a whole local day three hours
    // ahead begins at 21:00 UTC of the day before.
    day(kDay.addDays(-1), every(0, 86400, 3600));
    day(kDay, every(0, 86400, 3600));
    for (bool utc : {false, true}) {
        SCOPED_TRACE(utc);
        gmt = utc;
        auto w = window(true);
        w->Archive->Date = kDay;
        MemoryLoadChart &chart = w->addStrip(object, {QStringLiteral("Eb/No")});
        w->link->start(TmiLoadPeriod{kDay, 0, 0, 24, 0, 1});
        ASSERT_TRUE(finish(*w));
        std::vector<double> expected;
        if (utc) {
            for (int t = 0; t < 86400; t += 3600)
                expected.push_back(t);
        } else {
            expected = {79200, 82800};
            for (int t = 0; t < 21 * 3600; t += 3600)
                expected.push_back(86400 + t);
        }
        EXPECT_EQ(chart.xs(0, false), expected);
    }
}

// A free chart window completes its chart backwards from the earliest point it has.
TEST_F(Loader, ALiveWindowReadsBackwardsBeforeItsEarliestPoint)
{
    day(kDay, every(8 * 3600, 37800, 10, {30000, 31000}));
    auto w = window(false);
    MemoryLoadChart &chart = w->addStrip(object, {QStringLiteral("Eb/No"), QStringLiteral("Мощность")});
    chart.addXY(0, 36000, 1.5, 0); // a live point at 10:00
    chart.Tag = ChartLive;
    pageSize = 100;

    const auto loader = w->link->start(TmiLoadPeriod{});
    ASSERT_TRUE(finish(*w));

    std::vector<double> expected;
    for (int t : every(8 * 3600, 36000, 10, {30000, 31000}))
        expected.push_back(t);
    expected.push_back(36000);
    EXPECT_EQ(chart.xs(0, false), expected);
    EXPECT_EQ(chart.xs(0, true), std::vector<double>{30001});
    EXPECT_TRUE(loader->lastSql().endsWith(QStringLiteral("and time < ? order by time desc")));
    EXPECT_EQ(chart.Tag, ChartReady);
    EXPECT_EQ(chart.Title, QStringLiteral("Модем 5"));
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
}

// The newest rows before the strip's earliest point hold no values (NULL columns): pages of
// them add no point, yet the load reads on past them to the rows that have values, and ends.
TEST_F(Loader, ALiveLoadReadsOnPastPagesOfRowsWithoutValues)
{
    const QString table = TmiTableName(kLoaderType, station, kDay);
    ASSERT_TRUE(db->createDay(table, QStringLiteral("EbNo double, Power int"))) << db->lastError().toStdString();
    QStringList rows;
    for (int t = 3600; t < 7200; t += 60)
        rows << QStringLiteral("5, %1, %2, %3, %4").arg(station).arg(t).arg(t / 100.0).arg(t % 1000);
    for (int t = 7200; t < 9000; t += 10) // three pages and more of nothing
        rows << QStringLiteral("5, %1, %2, NULL, NULL").arg(station).arg(t);
    ASSERT_TRUE(db->insertRows(table, QStringLiteral("EbNo, Power"), rows)) << db->lastError().toStdString();
    auto w = window(false);
    MemoryLoadChart &chart = w->addStrip(object, {QStringLiteral("Eb/No"), QStringLiteral("Мощность")});
    chart.addXY(0, 9000, 1.5, 0); // a live point after the empty rows
    chart.Tag = ChartLive;
    pageSize = 50;

    w->link->start(TmiLoadPeriod{});
    ASSERT_TRUE(finish(*w, 20000)) << "the load never got past the rows without values";

    std::vector<double> expected;
    for (int t = 3600; t < 7200; t += 60)
        expected.push_back(t);
    expected.push_back(9000);
    EXPECT_EQ(chart.xs(0, false), expected);
    // The empty stretch is a gap in the line.
    EXPECT_EQ(chart.xs(0, true), std::vector<double>{7141});
    EXPECT_EQ(chart.Tag, ChartReady);
}

// The operator reorders the strips while they load: each strip still takes only its own device's
// rows (device 5's values are its times / 100, device 6's are -1), and every row arrives.
TEST_F(Loader, StripsReorderedDuringALoadKeepTheirOwnDevicesRows)
{
    const std::vector<int> times = every(3600, 3600 + 400 * 10, 10);
    day(kDay, times);
    auto six = std::make_shared<EquipObject>();
    six->TypeEQ = kLoaderType;
    six->Station = station;
    six->myType = type;
    six->Number = 6;
    six->Name = QStringLiteral("Модем 6");
    auto w = window(true);
    w->Archive->Date = kDay;
    w->addStrip(object, {QStringLiteral("Eb/No"), QStringLiteral("Мощность")});
    w->addStrip(six, {QStringLiteral("Eb/No"), QStringLiteral("Мощность")});
    gmt = true;
    pageSize = 20;

    w->link->start(TmiLoadPeriod{kDay, 0, 0, 24, 0, 1});
    // Swapped as soon as the first page has landed, and again a few pages later.
    int swaps = 0;
    const auto swapStrips = [&] {
        std::swap(w->objects[0], w->objects[1]);
        std::swap(w->charts[0], w->charts[1]);
        std::swap(w->printMarks[0], w->printMarks[1]);
        ++swaps;
    };
    ASSERT_TRUE(waitFor(
        [&] {
            int pages = 0;
            for (const auto &c : w->charts)
                pages += c->pages;
            if ((swaps == 0 && pages >= 1) || (swaps == 1 && pages >= 5))
                swapStrips();
            return w->link->idle();
        },
        20000));
    ASSERT_EQ(swaps, 2);

    for (std::size_t i = 0; i < w->charts.size(); ++i) {
        const MemoryLoadChart &c = *w->charts[i];
        const bool isSix = w->objects[i] == six;
        SCOPED_TRACE(isSix ? "device 6" : "device 5");
        EXPECT_EQ(c.xs(0, false), std::vector<double>(times.begin(), times.end()));
        for (const MemoryLoadChart::Point &p : c.series[0].points)
            EXPECT_EQ(p.y, isSix ? -1.0 : p.x / 100.0) << p.x;
    }
}

// The first day's table is missing: the operator stops the load, or lets it go on with the next.
TEST_F(Loader, AMissingDayTableAsksTheOperator)
{
    day(kDay.addDays(1), every(0, 3600, 600));
    db->dropLater(TmiTableName(kLoaderType, station, kDay));
    gmt = true;
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        MessageBoxSeam::reset();
        MessageBoxSeam::setNextAnswer(answer);
        auto w = window(true);
        w->Archive->Date = kDay;
        MemoryLoadChart &chart = w->addStrip(object, {QStringLiteral("Eb/No")});
        w->link->start(TmiLoadPeriod{kDay, 0, 0, 24, 0, 2});
        ASSERT_TRUE(finish(*w));

        const QList<MsgRequest> boxes = MessageBoxSeam::shown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, QStringLiteral("Загрузка ТМИ: отсутствует таблица %1\rПродолжить попытки чтения БД?")
                                     .arg(TmiTableName(kLoaderType, station, kDay)));
        EXPECT_EQ(boxes[0].buttons, MB_YESNO);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("Внимание"));
        EXPECT_EQ(chart.xs(0, false).size(), answer == IDYES ? 6u : 0u);
        EXPECT_EQ(chart.Tag, ChartReady);
    }
}

TEST_F(Loader, AWrongLoginIsShownAndNothingIsRead)
{
    day(kDay, every(0, 3600, 600));
    auto w = window(false);
    w->Password = QStringLiteral("wrong");
    MemoryLoadChart &chart = w->addStrip(object, {QStringLiteral("Eb/No")});
    w->link->start(TmiLoadPeriod{});
    ASSERT_TRUE(finish(*w));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(MessageBoxSeam::shown()[0].text.startsWith(QStringLiteral("Ошибка подключения к БД: ")));
    EXPECT_EQ(MessageBoxSeam::shown()[0].buttons, MB_OK);
    EXPECT_TRUE(chart.xs(0, false).empty());
    EXPECT_EQ(w->link->loader(), nullptr);
}

// Closing the window while its loader reads: the loader ends by itself and never reaches the
// freed window.
TEST_F(Loader, ClosingTheWindowWhileItsLoaderRunsEndsIt)
{
    day(kDay, every(0, 86400, 10));
    pageSize = 10;
    auto w = window(false);
    w->addStrip(object, {QStringLiteral("Eb/No")});
    MemoryLoadChart &chart = *w->charts[0];
    chart.addXY(0, 86000, 1, 0);
    w->link->start(TmiLoadPeriod{});
    ASSERT_TRUE(waitFor([&] { return chart.pointCount(0) > 30; }, 20000));
    const std::shared_ptr<TmiLoadLink> link = w->link;
    w.reset();
    EXPECT_TRUE(waitFor([&] { return link->idle(); }, 10000));
}

// The window's close waits for its loader, which deletes the charts as it ends.
TEST_F(Loader, ClosingWaitsForTheLoaderToDeleteTheCharts)
{
    day(kDay, every(0, 86400, 10));
    pageSize = 10;
    auto w = window(false);
    MemoryLoadChart &chart = w->addStrip(object, {QStringLiteral("Eb/No")});
    chart.addXY(0, 86000, 1, 0);
    w->link->start(TmiLoadPeriod{});
    ASSERT_TRUE(waitFor([&] { return chart.pointCount(0) > 30; }, 20000));
    // The close waits on the GUI thread; the loader's last calls are run by the loop meanwhile.
    w->link->loader()->flDelCharts = 1;
    w->link->stop();
    ASSERT_TRUE(finish(*w));
    EXPECT_EQ(w->deleted, 1);
    EXPECT_TRUE(w->charts.empty());
}

// A reload stops the running loader and reads only when that one has ended: every row is on
// the chart once.
TEST_F(Loader, AReloadWaitsForTheRunningLoader)
{
    day(kDay, every(0, 36000, 10));
    pageSize = 50;
    auto w = window(false);
    MemoryLoadChart &chart = w->addStrip(object, {QStringLiteral("Eb/No")});
    chart.addXY(0, 36000, 1, 0);
    chart.onPage = [&](int pages) {
        if (pages == 3)
            w->link->start(TmiLoadPeriod{}); // while the first loader reads
    };
    w->link->start(TmiLoadPeriod{});
    ASSERT_TRUE(finish(*w));

    const std::vector<double> xs = chart.xs(0, false);
    EXPECT_EQ(xs.size(), 3601u);
    EXPECT_TRUE(std::adjacent_find(xs.begin(), xs.end()) == xs.end());
    const QStringList lines = listLines();
    const qsizetype ended = lines.indexOf(QStringLiteral("Загрузка ТМИ завершена [Графики]"));
    ASSERT_GE(ended, 0);
    EXPECT_EQ(lines.lastIndexOf(QStringLiteral("Загрузка ТМИ: старт потока...")) >= 0, true);
    // After the first loader ended, reading resumed before the earliest point it had drawn.
    qsizetype reads = 0;
    for (qsizetype i = ended + 1; i < lines.size(); ++i)
        reads += lines[i].startsWith(QStringLiteral("Загрузка ТМИ из таблицы")) ? 1 : 0;
    EXPECT_GT(reads, 0);
}

TEST_F(Loader, PauseHoldsTheLoaderBetweenPagesAndContinueGoesOn)
{
    day(kDay, every(0, 86400, 60));
    pageSize = 10;
    auto w = window(true);
    w->Archive->Date = kDay;
    gmt = true;
    MemoryLoadChart &chart = w->addStrip(object, {QStringLiteral("Eb/No")});
    bool paused = false;
    chart.onTag = [&](int tag) {
        if (tag == ChartLoading && !paused) {
            paused = true;
            w->link->setRun(false);
        }
    };
    w->link->start(TmiLoadPeriod{kDay, 0, 0, 24, 0, 1});
    ASSERT_TRUE(waitFor([&] { return w->Archive->captions.contains(QStringLiteral("09.03.2026 пауза...")); }, 10000));
    const int held = chart.pointCount(0);
    QTest::qWait(100);
    EXPECT_EQ(chart.pointCount(0), held);
    w->link->setRun(true);
    ASSERT_TRUE(finish(*w));
    EXPECT_EQ(chart.xs(0, false).size(), 1440u);
    EXPECT_EQ(w->Archive->captions.back(), QStringLiteral("09.03.2026"));
}
