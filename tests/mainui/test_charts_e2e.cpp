// Chart windows through the real main window against the simulator: selecting a device's current
// telemetry in the network tree opens its chart window with a strip per device of its type at the
// station, the simulator's frames arrive in the strips as live points, and the devices' alarm
// levels colour the strips' titles.

#include "main/my_data.h"
#include "sim/sim_alarms.h"
#include "sim/sim_tmi.h"
#include "support/alarmstation.h"
#include "support/chartstation.h"
#include "telemetry/ui/diag_frm.h"

#include <gtest/gtest.h>

using namespace duve;

namespace {

class ChartsE2E : public test::ChartWorkstationE2E
{
};

class ChartAlarmsE2E : public test::ChartAlarmsWorkstationE2E
{
};

TEST_F(ChartsE2E, SelectingADeviceOpensItsChartWindowAndLivePointsArrive)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show(); // a chart window builds its strips when it is first shown
    const ObjectTypePtr modems = frm.model.FindType(1);
    ASSERT_TRUE(modems);
    const EquipObjectPtr modem = modems->findObject(1, 1);
    const EquipObjectPtr second = modems->findObject(1, 2);
    ASSERT_TRUE(modem && second);

    // The operator's rights at the station arrive after the start-up; without them no strip is made.
    const EquipObjectPtr station = modem->sttnPT.lock();
    ASSERT_TRUE(station);
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    QCoreApplication::processEvents();
    const QModelIndex node = currentTelemetryNode(frm.TreeFrm->treeModel(), modem);
    ASSERT_TRUE(node.isValid());
    MessageBoxSeam::setNextAnswer(IDNO);
    frm.TreeFrm->NetworkTree->setCurrentIndex(node);
    auto *w = qobject_cast<TDiagnosticFrm *>(modem->TmiDiagFrm.data());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump([&] { return w->chartList.size() == 2; }));
    EXPECT_TRUE(MessageBoxSeam::shown().last().text == TDiagnosticFrm::kDiagLoad);
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("::") + modem->Name + QStringLiteral(" - текущая телеметрия")))
        << w->windowTitle().toStdString();
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("ЗС ")));

    TDiagChart *chart = w->chartOf(*modem);
    TDiagChart *other = w->chartOf(*second);
    ASSERT_TRUE(chart && other);
    ASSERT_EQ(chart->seriesCount(), 3); // the mode is kept out of the archive
    EXPECT_EQ(chart->seriesTitle(0), QStringLiteral("Eb/No (дБ)"));
    EXPECT_EQ(chart->tag(), ChartReady);
    // The main window feeds the strips: each object's chart is its live chart.
    EXPECT_EQ(frm.liveCharts.find(*modem), chart);
    EXPECT_EQ(frm.liveCharts.find(*second), other);

    ASSERT_TRUE(telemetry.sendUnsolicited(1, 1, 1));
    ASSERT_TRUE(telemetry.sendUnsolicited(1, 1, 2));
    ASSERT_TRUE(pump([&] { return chart->pointCount(0) > 0 && other->pointCount(0) > 0; }));
    EXPECT_EQ(chart->tag(), ChartLive);
    EXPECT_EQ(chart->backColor(), clWhite);
    EXPECT_GT(chart->pointCount(1), 0);
    // The title carries the newest point's time, once.
    EXPECT_EQ(chart->titleText().indexOf(QLatin1Char('(')), 9) << chart->titleText().toStdString();
    EXPECT_TRUE(chart->titleText().endsWith(modem->Name + QStringLiteral(" #1")));
    // The time window follows the newest point.
    const double x = chart->maxX(0);
    EXPECT_LE(w->config.BegSec, x);
    EXPECT_GE(w->config.EndSec, x);
    EXPECT_EQ(chart->xAxis->range().lower, w->config.BegSec);
}

TEST_F(ChartAlarmsE2E, StripTitlesShowTheDevicesAlarmLevelsAndFollowThem)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    // The demo's active alarms: modem 1/1/1 Minor and modem 1/1/2 Major.
    ModemCharts c;
    ASSERT_NO_FATAL_FAILURE(openModemCharts(frm, c));
    const EquipObjectPtr &modem = c.modem;
    TDiagnosticFrm *w = c.window;
    TDiagChart *chart = c.chart;
    TDiagChart *other = c.other;
    const auto band = [&](int level) { return QColor(rgbFromColorRef(frm.shell.settings.StatusColors[level])); };
    const auto text = [&](int level) { return QColor(rgbFromColorRef(frm.shell.settings.StatusTextColors[level])); };
    EXPECT_EQ(chart->titleElement()->band, band(ST_MINOR));
    EXPECT_EQ(chart->titleElement()->textColor(), text(ST_MINOR));
    EXPECT_EQ(other->titleElement()->band, band(ST_MAJOR));

    // A Critical alarm of the modem turns its title; its neighbour's stays.
    AlarmWireEntry critical;
    critical.numzs = 1;
    critical.typeeq = 1;
    critical.numeq = 1;
    critical.type = 4;
    critical.seta = 4;
    critical.alarmdesc = QStringLiteral("Неисправность синтезатора");
    ASSERT_TRUE(alarms.raise(critical));
    ASSERT_TRUE(pump([&] { return chart->titleElement()->band == band(ST_CRITICAL); }));
    EXPECT_EQ(chart->titleElement()->textColor(), text(ST_CRITICAL));
    EXPECT_EQ(other->titleElement()->band, band(ST_MAJOR));

    // Once the cleared alarm has aged out, the title falls back to the Minor alarm that remains.
    ASSERT_TRUE(alarms.clear({1, 1, 1, 4}));
    ASSERT_TRUE(pump([&] {
        const ALARM_DATA *a = frm.AlarmData.find({1, 1, 1, 4});
        return a && a->e_utime != 0;
    }));
    frm.shell.settings.IniData.AlarmTimeout = 0;
    frm.equipCheck->EquipCheckTmrTimer(&frm.EquipCheckTmr);
    ASSERT_TRUE(pump([&] { return !frm.AlarmData.find({1, 1, 1, 4}); }));
    EXPECT_EQ(modem->AlarmLevel, ST_MINOR);
    EXPECT_EQ(chart->titleElement()->band, band(ST_MINOR));
    state.flClosing = true;
}

} // namespace
