// Alarms through the real main window against the simulator: the table arrives after the login,
// an added event raises a station's tree image, a removal ends it and the ageing clears it.

#include "app/entry.h"
#include "app/main_frm.h"
#include "model/ui/tree.h"
#include "platform/icmp.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "sim/sim_alarms.h"
#include "sim/sim_names.h"
#include "sim/sim_network.h"
#include "sim/sim_poll.h"
#include "sim/sim_session.h"
#include "sim/simulator.h"
#include "support/alarmstation.h"
#include "support/workstation.h"
#include "transport/ui/session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace duve;

namespace {

class AlarmsE2E : public test::AlarmWorkstationE2E
{
};

TEST_F(AlarmsE2E, TableArrivesAndEventsRaiseAndClearTheStationsTreeImage)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(sim.waitForCode(103, 5000));

    // The demo's two active alarms: modem 1/1/2 Major and modem 1/1/1 Minor, both at station 1.
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
    EXPECT_TRUE(state.flAlarmTable.load());
    const ObjectTypePtr stations = frm.model.FindType(0);
    ASSERT_TRUE(stations);
    const EquipObjectPtr moscow = stations->findObject(0, 1);
    const EquipObjectPtr khabarovsk = stations->findObject(0, 3);
    ASSERT_TRUE(moscow && khabarovsk);
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    const auto image = [&](const EquipObjectPtr &o) {
        const int node = tree.nodeOf(o.get());
        return node >= 0 ? tree.node(node)->image : -1;
    };
    const int32_t base = stations->ImageIndex;
    EXPECT_EQ(moscow->AlarmLevel, 3);
    EXPECT_EQ(image(moscow), base + 3);
    EXPECT_EQ(frm.MagorLbl->text(), QStringLiteral("1"));
    EXPECT_EQ(frm.MinorLbl->text(), QStringLiteral("1"));
    EXPECT_EQ(image(khabarovsk), base);

    // The server raises a Critical alarm of the modem at station 3 (its type file came from the
    // server; the station type's file depends on the folder the program starts in).
    const ObjectTypePtr modems = frm.model.FindType(1);
    ASSERT_TRUE(modems);
    const EquipObjectPtr modem = modems->findObject(3, 1);
    ASSERT_TRUE(modem);
    AlarmWireEntry critical;
    critical.numzs = 3;
    critical.typeeq = 1;
    critical.numeq = 1;
    critical.type = 4;
    critical.seta = 4;
    critical.alarmdesc = QStringLiteral("Неисправность синтезатора");
    ASSERT_TRUE(alarms.raise(critical));
    ASSERT_TRUE(pump([&] { return khabarovsk->AlarmLevel == 4; }));
    EXPECT_EQ(image(khabarovsk), base + 4);
    EXPECT_EQ(image(modem), modems->ImageIndex + 4);
    EXPECT_EQ(frm.CriticalLbl->text(), QStringLiteral("1"));

    // Its removal ends it: still listed and counted, a copy among the cleared ones.
    ASSERT_TRUE(alarms.clear({3, 1, 1, 4}));
    ASSERT_TRUE(pump([&] {
        const ALARM_DATA *a = frm.AlarmData.find({3, 1, 1, 4});
        return a && a->e_utime != 0;
    }));
    EXPECT_EQ(frm.alarmLists.AlarmToArhiv.size(), 1u);
    EXPECT_EQ(image(khabarovsk), base + 4);

    // The ageing's own removal, once the alarm time-out has passed, clears the station.
    frm.shell.settings.IniData.AlarmTimeout = 0;
    frm.equipCheck->EquipCheckTmrTimer(&frm.EquipCheckTmr);
    ASSERT_TRUE(pump([&] { return !frm.AlarmData.find({3, 1, 1, 4}); }));
    EXPECT_EQ(khabarovsk->AlarmLevel, 0);
    EXPECT_EQ(image(khabarovsk), base);
    EXPECT_EQ(image(modem), modems->ImageIndex);
    EXPECT_EQ(frm.CriticalLbl->text(), QStringLiteral("0"));
    EXPECT_EQ(moscow->AlarmLevel, 3);
    state.flClosing = true;
}

} // namespace
