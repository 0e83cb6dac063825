// Operator messages through the real main window against the simulator: the server's own message
// is a row of the alarm window's server list and a box that shows its text.

#include "alarms/ui/alarm.h"
#include "alarms/ui/alarmmodel.h"
#include "sim/sim_opermsg.h"
#include "support/workstation.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeView>

using namespace duve;

namespace {

class OperatorMessageE2E : public test::WorkstationE2E
{
protected:
    QList<MsgRequest> boxesAbout(const QString &heading) const
    {
        QList<MsgRequest> out;
        for (const MsgRequest &b : MessageBoxSeam::shown())
            if (b.text.startsWith(heading))
                out << b;
        return out;
    }
};

TEST_F(OperatorMessageE2E, ServerMessageIsListedAndShownInABox)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm *w = frm.AlarmFrm;
    ASSERT_TRUE(w);
    QAbstractItemModel *list = w->MailListView->model();
    ASSERT_EQ(list->rowCount(), 0);
    EXPECT_FALSE(w->MailAllSelBtn->isEnabled());

    const QString heading = QStringLiteral("СООБЩЕНИЕ ОПЕРАТОРУ");
    // 14.11.2023 22:13:20 UTC; the program starts in server time.
    ASSERT_TRUE(sim.send(sim::operatorMessage(1700000000, QStringLiteral("Плановые работы в 23:00"))));
    ASSERT_TRUE(pump([&] { return boxesAbout(heading).size() == 1; }));
    MsgRequest box = boxesAbout(heading).first();
    EXPECT_EQ(box.text, heading + QStringLiteral("\rПлановые работы в 23:00"));
    EXPECT_EQ(box.caption, QStringLiteral("Внимание"));
    EXPECT_EQ(box.icon, MsgIcon::Information);

    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->index(0, 0).data().toString(), QStringLiteral("14.11.2023 22:13:20"));
    EXPECT_EQ(list->index(0, 0).data(AlarmImageRole).toInt(), 25);
    EXPECT_EQ(list->index(0, 1).data().toString(), QStringLiteral("Плановые работы в 23:00"));
    EXPECT_TRUE(w->MailAllSelBtn->isEnabled());
    EXPECT_EQ(w->MailTotalLbl->text(), QStringLiteral("Всего: 1"));

    // A text without its zero ends with the message; the box shows that message, not the first.
    QByteArray cut = sim::operatorMessage(1700000060, QStringLiteral("ЗС 3 на профилактике"));
    cut.chop(1);
    ASSERT_TRUE(sim.send(cut));
    ASSERT_TRUE(pump([&] { return boxesAbout(heading).size() == 2; }));
    EXPECT_EQ(boxesAbout(heading).last().text, heading + QStringLiteral("\rЗС 3 на профилактике"));
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->index(1, 1).data().toString(), QStringLiteral("ЗС 3 на профилактике"));
    EXPECT_EQ(w->MailTotalLbl->text(), QStringLiteral("Всего: 2"));

    // A failed message is neither listed nor shown.
    ASSERT_TRUE(sim.send(sim::operatorMessage(1700000120, QStringLiteral("x"), -1)));
    ASSERT_TRUE(sim.send(sim::operatorMessage(1700000180, QStringLiteral("Последнее"))));
    ASSERT_TRUE(pump([&] { return boxesAbout(heading).size() == 3; }));
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->index(2, 1).data().toString(), QStringLiteral("Последнее"));
    state.flClosing = true;
}

// With nothing to read the dispatcher's tick sleeps (switched on all the same); the server's own
// message wakes it, is shown, and the tick sleeps again.
TEST_F(OperatorMessageE2E, IdleDispatcherSleepsUntilTheServerSendsSomething)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(pump([&] { return frm.ReadTimer.parked(); }));
    EXPECT_TRUE(frm.ReadTimer.isActive());
    EXPECT_FALSE(frm.ReadTimer.ticking());

    const QString heading = QStringLiteral("СООБЩЕНИЕ ОПЕРАТОРУ");
    ASSERT_TRUE(sim.send(sim::operatorMessage(1700000000, QStringLiteral("Связь восстановлена"))));
    ASSERT_TRUE(pump([&] { return boxesAbout(heading).size() == 1; }));
    EXPECT_EQ(boxesAbout(heading).first().text, heading + QStringLiteral("\rСвязь восстановлена"));
    EXPECT_EQ(frm.AlarmFrm->MailListView->model()->rowCount(), 1);
    ASSERT_TRUE(pump([&] { return frm.ReadTimer.parked(); }));
    EXPECT_TRUE(frm.ReadTimer.isActive());
    state.flClosing = true;
}

} // namespace
