// A chart window's strip menu through the real main window against the simulator: the device's
// alarms in the alarm submenu, the alarm window filtered to the device, and a dragged strip's
// place kept in the settings.

#include "alarms/alarmmonitor.h"
#include "alarms/alarmview.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/alarmmodel.h"
#include "model/objnames.h"
#include "sim/sim_alarms.h"
#include "sim/sim_tmi.h"
#include "support/alarmstation.h"
#include "support/chartstation.h"
#include "telemetry/ui/diag_frm.h"

#include <QMenu>
#include <gtest/gtest.h>

using namespace duve;

namespace {

class StripsE2E : public test::ChartAlarmsWorkstationE2E
{
};

TEST_F(StripsE2E, TheStripMenuListsAndFiltersTheDevicesAlarmsAndADragIsKept)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    // The demo's two active alarms: modem 1/1/2 Major and modem 1/1/1 Minor.
    ModemCharts c;
    ASSERT_NO_FATAL_FAILURE(openModemCharts(frm, c));
    const ObjectTypePtr &modems = c.modems;
    const EquipObjectPtr &modem = c.modem;
    const EquipObjectPtr &second = c.second;
    TDiagnosticFrm *w = c.window;
    TDiagChart *chart = c.chart;
    TDiagChart *other = c.other;

    // The submenu lists the modem's one alarm, Minor, with its image.
    w->ChartMouseDown(chart, Qt::RightButton, {}, {});
    w->AlarmMenuClick();
    auto *menu = w->DiagMenu->findChild<QMenu *>(QStringLiteral("AlarmMenu"));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 3);
    QAction *item = menu->actions()[2];
    const ALARM_DATA *minor = frm.AlarmData.find({1, 1, 1, item->data().toInt()});
    ASSERT_TRUE(minor);
    EXPECT_EQ(item->property("imageIndex").toInt(), 0);
    EXPECT_FALSE(item->icon().isNull());
    ASSERT_TRUE(minor->eventPT());
    EXPECT_TRUE(item->text().endsWith(minor->eventPT()->name)) << item->text().toStdString();

    // "Отфильтровать": the alarm window shows only the modem's alarms.
    w->DiagMenu->findChild<QAction *>(QStringLiteral("FiltrMenu"))->trigger();
    ASSERT_TRUE(frm.AlarmFrm);
    EXPECT_EQ(*frm.alarms->AlarmFiltrList, (std::vector<ALARM_FILTR>{{1, 1, 1, 0}}));
    EXPECT_EQ(frm.AlarmFrm->currentModel()->headerText(1), kStationFilterCaption);
    EXPECT_EQ(frm.AlarmFrm->currentModel()->rowCount(), 1);
    EXPECT_EQ(frm.AlarmFrm->AlarmMsgTabCntrl->currentWidget(), frm.AlarmFrm->AlarmCurSheet);

    // The second modem dragged onto the first goes above it, and the settings keep that.
    w->ChartDragDrop(chart, other);
    EXPECT_EQ(w->chartList.front().cntrl.Graphics.data(), other);
    RegistryIniFile ini(frm.shell.settings.MainWin.RegistryRoot);
    EXPECT_EQ(ini.readInteger(stationSection(1), objectIndexKey(*modems, 2), -1), 0);
    EXPECT_EQ(ini.readInteger(stationSection(1), objectIndexKey(*modems, 1), -1), 10);
}

} // namespace
