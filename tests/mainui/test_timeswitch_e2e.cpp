// The switch between server time and local time through the real main window against the
// simulator: the items' check marks, the current alarms asked for again, and the past and command
// lists made again with times in the new mode.

#include "alarms/commandlist.h"
#include "alarms/ui/alarm.h"
#include "main/names.h"
#include "sim/sim_alarms.h"
#include "support/alarmstation.h"
#include "support/workstation.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>

using namespace duve;

namespace {

class TimeSwitchE2E : public test::AlarmWorkstationE2E
{
};

QString timeText(int64_t time, bool gmt)
{
    QString text;
    MakeTimeText(time, text, nullptr, gmt);
    return text;
}

TEST_F(TimeSwitchE2E, SwitchMakesTheListsTimesAgainInTheNewMode)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
    TAlarmFrm *w = frm.AlarmFrm;
    ASSERT_TRUE(w);
    EXPECT_TRUE(frm.shell.settings.IniData.GmtTime);
    EXPECT_TRUE(frm.Menu_GmtTime->isChecked());

    // One cleared alarm and one journal command; the archive list stays empty.
    AlarmWireEntry critical;
    critical.numzs = 3;
    critical.typeeq = 1;
    critical.numeq = 1;
    critical.type = 4;
    critical.seta = 4;
    critical.alarmdesc = QStringLiteral("Неисправность синтезатора");
    ASSERT_TRUE(alarms.raise(critical));
    ASSERT_TRUE(pump([&] { return frm.AlarmData.find({3, 1, 1, 4}) != nullptr; }));
    ASSERT_TRUE(alarms.clear({3, 1, 1, 4}));
    QAbstractItemModel *cleared = w->AlrmToArhListView->model();
    ASSERT_TRUE(pump([&] { return cleared->rowCount() == 1; }));
    const int64_t begin = frm.alarmLists.AlarmToArhiv.front().Alarm.b_utime;
    COMMND_ARH command;
    command.time = 10 * 3600 + 5;
    command.day = 14;
    command.month = 11;
    command.year = 2023;
    command.numzs = 1;
    command.typeeq = 1;
    command.numeq = 1;
    command.commnd = 3;
    command.cmdText = QStringLiteral("Сброс");
    command.user = QStringLiteral("operator");
    w->ShowCommands({command});
    QAbstractItemModel *commands = w->CommndListView->model();
    ASSERT_EQ(commands->rowCount(), 1);

    struct Step
    {
        QAction *item;
        bool gmt;
    };
    // Either item switches, also the one already checked.
    const Step steps[] = {
        {frm.Menu_LocalTime, false}, {frm.Menu_LocalTime, true}, {frm.Menu_LocalTime, false}, {frm.Menu_GmtTime, true}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.item->text().toStdString());
        const std::size_t from = sim.requests().size();
        s.item->trigger();
        EXPECT_EQ(frm.shell.settings.IniData.GmtTime, s.gmt);
        EXPECT_EQ(frm.Menu_GmtTime->isChecked(), s.gmt);
        EXPECT_EQ(frm.Menu_LocalTime->isChecked(), !s.gmt);
        ASSERT_EQ(cleared->rowCount(), 1);
        EXPECT_EQ(cleared->index(0, 0).data().toString(), timeText(begin, s.gmt));
        ASSERT_EQ(commands->rowCount(), 1);
        EXPECT_EQ(commands->index(0, 0).data().toString(), commandDateText(command, s.gmt));
        EXPECT_EQ(w->AlrmArhListView->model()->rowCount(), 0);
        // The current alarms are asked for again and come back.
        EXPECT_TRUE(sim.waitForCode(103, 5000, from));
        ASSERT_TRUE(pump([&] { return w->AlarmListView->model()->rowCount() >= 2; }))
            << frm.AlarmData.size() << " " << w->AlarmListView->model()->rowCount();
    }
    EXPECT_EQ(commands->index(0, 0).data().toString(), QStringLiteral("14.11.2023 10:00:05 (UTC)"));

    // Opening the menu names the local zone in the local item.
    frm.N1Click();
    EXPECT_TRUE(frm.Menu_LocalTime->text().startsWith(QStringLiteral("Локальное время:  UTC")))
        << frm.Menu_LocalTime->text().toStdString();
    state.flClosing = true;
}

} // namespace
