// The archived day of a device through the real main window, against the simulator and the
// private MariaDB: "Да" to the history question fills the device's strip with the day's rows from
// its daily telemetry table, a gap in the rows breaks the line, and live points continue it.

#include "platform/clock.h"
#include "sim/sim_tmi.h"
#include "support/chartstation.h"
#include "support/tmidb.h"
#include "telemetry/tmitable.h"
#include "telemetry/ui/diag_frm.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// The UTC day and second of the day the workstation, the simulator and the archive's tables take
// for now: just after midnight and just before it. Each run has a day of its own, so that the two
// runs' tables never meet when the tests run side by side.
struct ArchiveNow
{
    const char *name;
    QDate day;
    int second;
};

void PrintTo(const ArchiveNow &now, std::ostream *os)
{
    *os << now.name;
}

const ArchiveNow kNows[] = {
    {"AtFivePastMidnight", QDate(2026, 2, 10), 5 * 60},
    {"AtFiveToMidnight", QDate(2026, 2, 11), 23 * 3600 + 55 * 60},
};

class ArchiveE2E : public test::ChartWorkstationE2E, public ::testing::WithParamInterface<ArchiveNow>
{
protected:
    void SetUp() override
    {
        if (!test::haveTestDb())
            GTEST_SKIP() << "no private database (DUVE_DB_PORT unset)";
        const ArchiveNow &now = GetParam();
        Clock::install(std::make_shared<ManualClock>(
            QDateTime(now.day, QTime(0, 0), QTimeZone::utc()).addSecs(now.second).toLocalTime()));
        test::ChartWorkstationE2E::SetUp();
    }
    void TearDown() override
    {
        test::ChartWorkstationE2E::TearDown();
        Clock::install(nullptr);
    }
};

// A line breaks where two rows are this far apart (the operator's setting, in seconds). Short, so
// that the five minutes after midnight hold a gap.
constexpr int kTmiTimeout = 60;

TEST_P(ArchiveE2E, ADevicesChartShowsItsArchivedDayWithItsGapsThenLivePoints)
{
    // The day's rows of the last twenty minutes up to two minutes ago (from midnight when the day
    // is younger), one every ten seconds, with a gap of one and a half times the break in the middle.
    const int upTo = GetParam().second - 120;
    const int from = std::max(0, upTo - 20 * 60);
    const int gapFrom = from + (upTo - from) / 3;
    const int gapTo = gapFrom + kTmiTimeout * 3 / 2;
    std::vector<int> times;
    for (int t = from; t < upTo; t += 10)
        if (t < gapFrom || t >= gapTo)
            times.push_back(t);
    ASSERT_GE(times.size(), 6u);

    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_EQ(frm.shell.CurrentDate, GetParam().day);
    frm.shell.settings.IniData.TmiTimeout = kTmiTimeout;
    test::TmiDb db;
    ASSERT_TRUE(db.isOpen()) << db.error().toStdString();
    const QString table = TmiTableName(1, 1, frm.shell.CurrentDate);
    ASSERT_TRUE(db.createDay(table, QStringLiteral("EbNo double, TxLevel double, Temp int")));
    QStringList rows;
    for (int t : times)
        rows << QStringLiteral("1, 1, %1, %2, -12.5, 31").arg(t).arg(10 + (t % 600) / 100.0);
    ASSERT_TRUE(db.insertRows(table, QStringLiteral("EbNo, TxLevel, Temp"), rows)) << db.lastError().toStdString();

    frm.show();
    const ObjectTypePtr modems = frm.model.FindType(1);
    ASSERT_TRUE(modems);
    const EquipObjectPtr modem = modems->findObject(1, 1);
    ASSERT_TRUE(modem);
    const EquipObjectPtr station = modem->sttnPT.lock();
    ASSERT_TRUE(station);
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    QCoreApplication::processEvents();
    const QModelIndex node = currentTelemetryNode(frm.TreeFrm->treeModel(), modem);
    ASSERT_TRUE(node.isValid());
    MessageBoxSeam::setNextAnswer(IDYES);
    frm.TreeFrm->NetworkTree->setCurrentIndex(node);
    auto *w = qobject_cast<TDiagnosticFrm *>(modem->TmiDiagFrm.data());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump([&] { return w->chartList.size() == 2 && w->tmiLoad && w->tmiLoad->idle(); }, 30000));
    QCoreApplication::processEvents();

    TDiagChart *chart = w->chartOf(*modem);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->tag(), ChartReady);
    std::vector<double> keys, nulls;
    for (auto it = chart->graph(0)->data()->constBegin(); it != chart->graph(0)->data()->constEnd(); ++it)
        (std::isnan(it->value) ? nulls : keys).push_back(it->key);
    EXPECT_EQ(keys, std::vector<double>(times.begin(), times.end()));
    ASSERT_EQ(nulls.size(), 1u);
    // Read backwards, the break sits one second after the row before the gap.
    EXPECT_EQ(nulls[0], *std::prev(std::lower_bound(times.begin(), times.end(), gapFrom)) + 1.0);
    EXPECT_FALSE(chart->titleText().contains(QStringLiteral("загрузка")));
    // The other modem of the station has no rows today: its strip stays empty and takes live points.
    TDiagChart *other = w->chartOf(*modems->findObject(1, 2));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->pointCount(0), 0);
    EXPECT_EQ(other->tag(), ChartReady);

    // A live point continues the archived day.
    const int before = chart->pointCount(0);
    ASSERT_TRUE(telemetry.sendUnsolicited(1, 1, 1));
    ASSERT_TRUE(pump([&] { return chart->pointCount(0) > before; }));
    EXPECT_GE(chart->maxX(0), times.back());
    EXPECT_EQ(chart->tag(), ChartLive);
}

INSTANTIATE_TEST_SUITE_P(TimeOfDay, ArchiveE2E, ::testing::ValuesIn(kNows),
                         [](const ::testing::TestParamInfo<ArchiveNow> &info) { return info.param.name; });

} // namespace
