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

class StripsE2E : public test::ChartWorkstationE2E
{
protected:
    void installServer() override
    {
        alarms.install();
        ChartWorkstationE2E::installServer();
    }

    sim::AlarmScript alarms{sim, test::demoAlarms()};
};

TEST_F(StripsE2E, TheStripMenuListsAndFiltersTheDevicesAlarmsAndADragIsKept)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    // The demo's two active alarms: modem 1/1/2 Major and modem 1/1/1 Minor.
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
    const ObjectTypePtr modems = frm.model.FindType(1);
    ASSERT_TRUE(modems);
    const EquipObjectPtr modem = modems->findObject(1, 1);
    const EquipObjectPtr second = modems->findObject(1, 2);
    ASSERT_TRUE(modem && second);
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
    TDiagChart *chart = w->chartOf(*modem);
    TDiagChart *other = w->chartOf(*second);
    ASSERT_TRUE(chart && other);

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
