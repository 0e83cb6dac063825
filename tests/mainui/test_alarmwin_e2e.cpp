// The alarm window through the real main window against the simulator: the demo's alarms are listed,
// a new alarm sounds until acknowledged, the refresh asks for the table once and the list comes
// back, and docking and floating keep the selection.

#include "alarms/alarmsnd.h"
#include "alarms/alarmwire.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/alarmmodel.h"
#include "app/main_frm.h"
#include "control/ui/param_frm.h"
#include "platform/winmsg.h"
#include "sim/sim_alarms.h"
#include "support/alarmstation.h"
#include "support/workstation.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QTabWidget>
#include <QToolBar>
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

namespace {

AlarmWireEntry tableEntry(int station, int type, int number, int event, int severity)
{
    AlarmWireEntry e;
    e.numzs = station;
    e.typeeq = type;
    e.numeq = number;
    e.type = event;
    e.seta = severity;
    e.alarmdesc = QStringLiteral("Авария");
    return e;
}

QStringList counterTexts(const TAlarmFrm &w)
{
    return {w._CriticalLbl->text(), w._MagorLbl->text(), w._MinorLbl->text(), w._WarningLbl->text()};
}

// A refresh landing while a table is still being merged in shares: the rest of that table is not
// shown, the list stays empty with its counters at 0 until the next table arrives whole.
TEST_F(AlarmWindowE2E, ARefreshDuringATablesMergeShowsNothingUntilTheNextTable)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm &w = *frm.AlarmFrm;
    ReplyDispatcher &dispatcher = frm.Session->dispatcher;
    ASSERT_TRUE(pump([&] { return w.currentModel()->rowCount() == 2 && !dispatcher.hasLaterWork(); }));
    // The server keeps the tables asked for from now on: the test sends them.
    sim.setHandler(103, [](const sim::ReceivedRequest &) { return QList<QByteArray>{}; });
    dispatcher.workBudget = 1;
    // The shares of a merge follow each other as fast as the event loop turns: the ticks stop
    // after the first share, until the refresh has landed.
    bool holdMerge = true, held = false;
    const auto tick = frm.ReadTimerTimer;
    frm.ReadTimerTimer = [&, tick] {
        if (held)
            return;
        tick();
        held = holdMerge && dispatcher.hasLaterWork();
    };
    std::vector<AlarmWireEntry> table;
    for (int i = 0; i < 10; ++i)
        for (const AlarmWireEntry &e :
             {tableEntry(1, 1, 2, 2, 3), tableEntry(1, 1, 1, 3, 2), tableEntry(1, 2, 1, 1, 4)})
            table.push_back(e);
    ASSERT_TRUE(sim.sendAll({alarmTableMessage(0, table)}));
    ASSERT_TRUE(pump([&] { return held; }));
    w.QueryBtnClick();
    holdMerge = held = false;
    ASSERT_TRUE(pump([&] { return !dispatcher.hasLaterWork(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.currentModel()->rowCount(), 0);
    EXPECT_EQ(counterTexts(w), (QStringList{"0", "0", "0", "0"}));

    ASSERT_TRUE(sim.sendAll({alarmTableMessage(0, table)}));
    ASSERT_TRUE(pump([&] { return w.currentModel()->rowCount() == 3 && !dispatcher.hasLaterWork(); }));
    EXPECT_EQ(counterTexts(w), (QStringList{"1", "1", "1", "0"}));
    state.flClosing = true;
}

// The alarm status of an object goes to the first of the bound parameter windows that show it.
TEST_F(AlarmWindowE2E, TheAlarmStatusGoesToTheFirstWindowShowingTheObject)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(3, 1);
    ASSERT_TRUE(modem);
    struct StatusCounter : QObject
    {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (int(e->type()) == WM_ALARM_STATUS)
                ++count;
            return false;
        }
    };
    std::vector<QPointer<TParamtr_Frm>> windows;
    std::vector<std::unique_ptr<StatusCounter>> counters;
    for (int i = 0; i < 2; ++i) {
        TParamtr_Frm *p = frm.newParamWindow();
        p->SetObjectType(modem);
        p->show();
        p->SetWindowImgClick();
        windows.emplace_back(p);
        counters.push_back(std::make_unique<StatusCounter>());
        p->installEventFilter(counters.back().get());
    }
    ASSERT_EQ(frm.TreeFrm->ParamtrFrmList.size(), 2u);
    ASSERT_TRUE(alarms.raise(tableEntry(3, 1, 1, 4, 4)));
    ASSERT_TRUE(pump([&] { return modem->AlarmLevel == 4 && counters[0]->count > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(counters[1]->count, 0);
    // The windows made here go with the test's main window.
    for (const QPointer<TParamtr_Frm> &p : windows)
        delete p.data();
    state.flClosing = true;
}

// The colour scheme switched off and on: the command list draws its rows as the current list does.
TEST_F(AlarmWindowE2E, TheCommandListFollowsTheColourScheme)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TAlarmFrm &w = *frm.AlarmFrm;
    ASSERT_TRUE(pump([&] { return w.currentModel()->rowCount() > 0; }));
    COMMND_ARH command;
    command.time = 3600;
    command.day = 14;
    command.month = 3;
    command.year = 2026;
    command.numzs = 1;
    command.typeeq = 1;
    command.numeq = 1;
    command.cmdText = QStringLiteral("TxLevel");
    command.value = QStringLiteral("-12.5");
    command.user = QStringLiteral("operator");
    w.ShowCommands({command});
    ASSERT_EQ(w.CommndListView->model()->rowCount(), 1);
    // The colour in the right part of the first row's second cell, where no text is drawn.
    const auto rowColour = [&](QTreeView *v, QWidget *page) {
        w.AlarmMsgTabCntrl->setCurrentWidget(page);
        // The switch refreshes the current list: its rows come back with the table.
        EXPECT_TRUE(pump([&] { return v->model()->rowCount() > 0 && !frm.Session->dispatcher.hasLaterWork(); }));
        QCoreApplication::processEvents();
        const QRect cell = v->visualRect(v->model()->index(0, 1));
        const QImage image = v->viewport()->grab().toImage();
        const int x = std::min(cell.right(), image.width() - 1) - 2;
        EXPECT_TRUE(image.rect().contains(x, cell.center().y()))
            << cell.x() << "," << cell.y() << " " << cell.width() << "x" << cell.height() << " in " << image.width()
            << "x" << image.height();
        return image.pixelColor(x, cell.center().y());
    };
    struct List
    {
        QTreeView *view;
        QWidget *page;
    };
    const List lists[] = {{w.AlarmListView, w.AlarmCurSheet}, {w.CommndListView, w.MaintncSheet}};
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    for (const List &l : lists) {
        SCOPED_TRACE(l.view->objectName().toStdString());
        ASSERT_TRUE(frm.shell.settings.OwnerDraw);
        const QColor scheme = rowColour(l.view, l.page);
        QCoreApplication::sendEvent(frm.ToolBar_Main, &dbl);
        ASSERT_FALSE(frm.shell.settings.OwnerDraw);
        const QColor plain = rowColour(l.view, l.page);
        EXPECT_NE(plain, scheme);
        EXPECT_EQ(plain, l.view->palette().color(QPalette::Base));
        QCoreApplication::sendEvent(frm.ToolBar_Main, &dbl);
        ASSERT_TRUE(frm.shell.settings.OwnerDraw);
        EXPECT_EQ(rowColour(l.view, l.page), scheme);
    }
    state.flClosing = true;
}

} // namespace
