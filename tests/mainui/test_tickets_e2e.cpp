// Trouble tickets through the real main window against the simulator: alarms at or above the
// ticket level become rows of the ticket page, a ticket number and a note reach the database.

#include "alarms/ticket_db_fixture.h"
#include "alarms/tickets.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/tickets_page.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "sim/sim_alarms.h"
#include "support/alarmstation.h"
#include "support/workstation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTreeView>

using namespace duve;

namespace {

class TicketsE2E : public test::AlarmWorkstationE2E
{
protected:
    void SetUp() override
    {
        // The ticket tests share the private database's tables.
        if (!qEnvironmentVariableIsEmpty("DUVE_DB_PORT")) {
            lock = std::make_unique<QLockFile>(QDir::tempPath() + "/duve-tickets-" +
                                               qEnvironmentVariable("DUVE_DB_PORT") + ".lock");
            lock->setStaleLockTime(0);
            ASSERT_TRUE(lock->tryLock(100000));
        }
        test::WorkstationE2E::SetUp();
        beforeLogin = [](TMainFrm &frm) { frm.shell.settings.IniData.TTicketLevel = 3; };
    }
    QString cell(TMainFrm &frm, int row, int col) { return frm.Tickets->events()->index(row, col).data().toString(); }

    std::unique_ptr<QLockFile> lock;
};

TEST_F(TicketsE2E, AlarmsAtTheTicketLevelBecomeTicketRowsAndTheTabBlinks)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(frm.Tickets && frm.TicketPage);
    TAlarmFrm *w = frm.AlarmFrm;
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->AlarmMsgTabCntrl->isTabVisible(w->AlarmMsgTabCntrl->indexOf(w->TTicket_Sheet)));

    // The demo's table: the Major alarm of modem 1/1/2 reaches level 3, the Minor one does not.
    ASSERT_TRUE(pump([&] { return frm.Tickets->events()->rowCount() == 1; }));
    EXPECT_EQ(cell(frm, 0, TC_EQUIPMENT).right(3), " #2");
    EXPECT_EQ(cell(frm, 0, TC_CLEAR), "active");
    EXPECT_TRUE(frm.TicketPage->blinking());
    EXPECT_EQ(frm.TicketPage->TTicket_TotalLbl->text(), "Total: 1 events");

    // A Critical alarm raised by the server adds a row; its clear keeps the row with a clear time.
    AlarmWireEntry critical;
    critical.numzs = 3;
    critical.typeeq = 1;
    critical.numeq = 1;
    critical.type = 4;
    critical.seta = 4;
    critical.b_utime = int32_t(Clock::current()->unixTime()) - 60;
    critical.alarmdesc = QStringLiteral("Синтезатор не захвачен");
    ASSERT_TRUE(alarms.raise(critical));
    ASSERT_TRUE(pump([&] { return frm.Tickets->events()->rowCount() == 2; }));
    const auto rowOfStation3 = [&] {
        for (int r = 0; r < frm.Tickets->events()->rowCount(); ++r)
            if (cell(frm, r, TC_STATION).endsWith(" #3"))
                return r;
        return -1;
    };
    ASSERT_GE(rowOfStation3(), 0);
    ASSERT_TRUE(alarms.clear({3, 1, 1, 4}));
    ASSERT_TRUE(pump([&] { return rowOfStation3() >= 0 && cell(frm, rowOfStation3(), TC_CLEAR) != "active"; }));
    // Cleared events go after the active ones and keep their row.
    EXPECT_EQ(rowOfStation3(), 1);
    EXPECT_EQ(frm.Tickets->events()->rowCount(), 2);
    w->AlarmMsgTabCntrl->setCurrentWidget(w->TTicket_Sheet);
    EXPECT_FALSE(frm.TicketPage->blinking());
    if (const QString shot = qEnvironmentVariable("DUVE_TICKET_SHOT"); !shot.isEmpty()) {
        frm.TicketPage->TTicket_ListView->setCurrentIndex(frm.Tickets->events()->index(0, 0));
        QCoreApplication::processEvents();
        w->grab().save(shot);
    }
}

// The level as a script writes it into the profile, in its own spelling, opens the ticket page.
TEST_F(TicketsE2E, TheProfilesTicketLevelIsReadWhateverItsCase)
{
    beforeLogin = nullptr;
    const QString file = SettingsStore::filePathFor(QStringLiteral("SOFTWARE\\KESTREL\\ОРБИЛОН-М"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[DATA]\nTTicketLevel=3\n");
    }
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    EXPECT_EQ(frm.shell.settings.IniData.TTicketLevel, 3);
    ASSERT_TRUE(frm.Tickets && frm.TicketPage);
    TAlarmFrm *w = frm.AlarmFrm;
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->AlarmMsgTabCntrl->isTabVisible(w->AlarmMsgTabCntrl->indexOf(w->TTicket_Sheet)));
    EXPECT_TRUE(pump([&] { return frm.Tickets->events()->rowCount() == 1; }));
}

TEST_F(TicketsE2E, TicketNumberAndNoteReachTheDatabase)
{
    if (qEnvironmentVariableIsEmpty("DUVE_DB_PORT"))
        GTEST_SKIP() << "no private database (DUVE_DB_PORT unset)";
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    // The operator's own database login comes from the registration; the test database has it.
    frm.MyData->setLogin(test::dbEnvOr("DUVE_DB_OPERATOR", "opuser"),
                         test::dbEnvOr("DUVE_DB_OPERATOR_PASSWORD", "op-test"));
    ASSERT_TRUE(pump([&] { return frm.Tickets->events()->rowCount() == 1; }));
    ASSERT_TRUE(pump([&] { return (frm.Tickets->TicketListFlags & 1) == 0; }));
    TTicketPage *page = frm.TicketPage;
    page->EditTicketTag = frm.Tickets->tcktEventList[0].TicketId;
    page->inputQuery = [](const QString &, const QString &, const QString &) {
        return std::optional<QString>(QStringLiteral("E2E-1"));
    };
    const int before = int(MessageBoxSeam::shown().size());
    page->Menu_EditTicketClick();
    ASSERT_TRUE(pump([&] { return int(MessageBoxSeam::shown().size()) > before; }));
    EXPECT_EQ(MessageBoxSeam::shown().last().text.left(33), "Trouble Ticket Number - New Ticke");

    TMyData::Session s(*frm.MyData);
    ASSERT_TRUE(s.isOpen());
    QSqlQuery q(s.db());
    ASSERT_TRUE(q.exec("SELECT user, host, note FROM tticket WHERE ticket='E2E-1'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "operator");
    EXPECT_EQ(q.value(1).toString(), "127.0.0.1");
    EXPECT_EQ(q.value(2).toString(), "Ticket created");
    QSqlQuery(s.db()).exec("DELETE FROM tticket WHERE ticket='E2E-1'");
}

} // namespace
