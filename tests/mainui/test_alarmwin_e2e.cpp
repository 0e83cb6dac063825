// The alarm window through the real main window against the simulator: the demo's alarms are listed,
// a new alarm sounds until acknowledged, the refresh asks for the table once and the list comes
// back, and docking and floating keep the selection.

#include "alarms/alarmsnd.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/alarmmodel.h"
#include "control/ui/param_frm.h"
#include "sim/sim_alarms.h"
#include "support/alarmstation.h"
#include "support/workstation.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

using namespace duve;

namespace {

class BeepCounter : public SoundPort
{
public:
    explicit BeepCounter(std::atomic<int> *beeps) : m_beeps(beeps) {}
    bool start(const QString &) override { return false; }
    State state() override { return State::Idle; }
    void stop() override {}
    void beep() override { ++*m_beeps; }

private:
    std::atomic<int> *m_beeps;
};

class AlarmWindowE2E : public test::AlarmWorkstationE2E
{
protected:
    void SetUp() override
    {
        SoundPort::setFactory([this] { return std::make_unique<BeepCounter>(&beeps); });
        WorkstationE2E::SetUp();
    }
    void TearDown() override
    {
        WorkstationE2E::TearDown();
        SoundPort::setFactory(nullptr);
    }
    int tableRequests() const { return int(codes().count(103)); }

    std::atomic<int> beeps{0};
};

TEST_F(AlarmWindowE2E, OperatorSeesHearsAcknowledgesAndRefreshesTheAlarms)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(frm.AlarmFrm);
    TAlarmFrm &w = *frm.AlarmFrm;
    auto *list = w.findChild<QTreeView *>(QStringLiteral("AlarmListView"));
    ASSERT_TRUE(list);
    QAbstractItemModelTester listTester(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // The demo's two active alarms at station 1.
    ASSERT_TRUE(pump([&] { return list->model()->rowCount() == 2; }));
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("_MagorLbl"))->text(), QStringLiteral("1"));
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("_MinorLbl"))->text(), QStringLiteral("1"));
    EXPECT_EQ(w.parentWidget(), frm.Pnl_Alarm);

    // A new Critical alarm at station 3: a new row on top, and the sound until acknowledged.
    AlarmWireEntry critical;
    critical.numzs = 3;
    critical.typeeq = 1;
    critical.numeq = 1;
    critical.type = 4;
    critical.seta = 4;
    critical.alarmdesc = QStringLiteral("Неисправность синтезатора");
    ASSERT_TRUE(alarms.raise(critical));
    ASSERT_TRUE(pump([&] { return list->model()->rowCount() == 3; }));
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("_CriticalLbl"))->text(), QStringLiteral("1"));
    EXPECT_TRUE(frm.shell.flSoundAlarm.load());
    ASSERT_TRUE(pump([&] { return beeps.load() >= 2; }));
    w.findChild<QToolButton *>(QStringLiteral("AlarmSoundBtn"))->click();
    EXPECT_FALSE(frm.shell.flSoundAlarm.load());
    pump([] { return false; }, 500);
    const int heard = beeps.load();
    pump([] { return false; }, 1500);
    EXPECT_EQ(beeps.load(), heard);

    // Docking and floating keep the selected alarm selected.
    list->setCurrentIndex(list->model()->index(1, 0));
    const AlarmKey selected = w.currentModel()->keyAt(1);
    w.findChild<QToolButton *>(QStringLiteral("MoreWinBtn"))->click();
    EXPECT_TRUE(w.isWindow());
    EXPECT_TRUE(frm.Pnl_Alarm->isHidden());
    EXPECT_EQ(w.MoreWinBtn->toolTip(), QStringLiteral("Вернуть в клиентское окно"));
    ASSERT_TRUE(list->selectionModel()->hasSelection());
    EXPECT_EQ(w.currentModel()->keyAt(list->currentIndex().row()), selected);
    if (!qEnvironmentVariableIsEmpty("DUVE_SHOT_DIR"))
        w.grab().save(qEnvironmentVariable("DUVE_SHOT_DIR") + QStringLiteral("/alarm_floating.png"));
    w.MoreWinBtn->click();
    EXPECT_EQ(w.parentWidget(), frm.Pnl_Alarm);
    EXPECT_FALSE(frm.Pnl_Alarm->isHidden());
    EXPECT_EQ(frm.shell.settings.MainWin.ChildMsgInClient, 1);
    ASSERT_TRUE(list->selectionModel()->hasSelection());
    EXPECT_EQ(w.currentModel()->keyAt(list->currentIndex().row()), selected);
    if (!qEnvironmentVariableIsEmpty("DUVE_SHOT_DIR")) {
        frm.resize(1280, 900);
        frm.show();
        pump([] { return false; }, 300);
        frm.grab().save(qEnvironmentVariable("DUVE_SHOT_DIR") + QStringLiteral("/alarm_docked.png"));
    }

    // "Параметры объекта" opens the parameter window of the selected alarm's device.
    const ALARM_DATA *record = frm.AlarmData.find(selected);
    ASSERT_TRUE(record);
    ASSERT_TRUE(w.AlrmParamShow->isEnabled());
    w.AlrmParamShow->trigger();
    ASSERT_TRUE(frm.Paramtr_Frm);
    EXPECT_TRUE(frm.Paramtr_Frm->isVisible());
    EXPECT_EQ(frm.Paramtr_Frm->shownObject(), record->equipPT.lock());

    // The refresh: one table request, the list empty and the levels down until the table is back.
    const int before = tableRequests();
    const ObjectTypePtr stations = frm.model.FindType(0);
    const EquipObjectPtr moscow = stations->findObject(0, 1);
    w.findChild<QToolButton *>(QStringLiteral("QueryBtn"))->click();
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_EQ(moscow->AlarmLevel, 0);
    EXPECT_EQ(frm.MagorLbl->text(), QStringLiteral("0"));
    ASSERT_TRUE(pump([&] { return list->model()->rowCount() == 3; }));
    EXPECT_EQ(tableRequests(), before + 1);
    EXPECT_EQ(moscow->AlarmLevel, 3);
    EXPECT_EQ(frm.MagorLbl->text(), QStringLiteral("1"));
    state.flClosing = true;
}

} // namespace
