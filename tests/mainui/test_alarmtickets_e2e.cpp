// Alarms and trouble tickets as an operator meets them, through the real main window against the
// simulator: a large table's tickets all reach the page, the ticket dialogs survive events that
// arrive while they are open, the copy of the ticket list names the severity, the ticket popup
// opens the parameter window, the current list keeps its selection through a refresh, and a
// station's name that arrives after its alarms reaches their rows.

#include "alarms/ticket_db_fixture.h"
#include "alarms/tickets.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/alarmmodel.h"
#include "alarms/ui/tickets_page.h"
#include "control/ui/param_frm.h"
#include "model/ui/tree.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "sim/sim_alarms.h"
#include "sim/sim_names.h"
#include "support/alarmstation.h"
#include "support/workstation.h"
#include "transport/records.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLockFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTreeView>
#include <mutex>
#include <optional>

using namespace duve;

namespace {

AlarmWireEntry critical(int32_t station, int32_t number, int32_t event)
{
    AlarmWireEntry e;
    e.numzs = station;
    e.typeeq = 1;
    e.numeq = number;
    e.type = event;
    e.seta = 4;
    e.b_utime = int32_t(Clock::current()->unixTime()) - 60;
    e.alarmdesc = QStringLiteral("Авария %1/%2/%3").arg(station).arg(number).arg(event);
    return e;
}

class AlarmTicketsE2E : public test::AlarmWorkstationE2E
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
    // The demo's Major alarm of modem 1/1/2 is the page's first ticket.
    bool firstTicket(TMainFrm &frm)
    {
        return pump([&] { return frm.Tickets->events()->rowCount() == 1; }) &&
               pump([&] { return (frm.Tickets->TicketListFlags & 1) == 0; });
    }
    void selectTicket(TMainFrm &frm, int row)
    {
        QTreeView *v = frm.TicketPage->TTicket_ListView;
        v->selectionModel()->setCurrentIndex(frm.Tickets->events()->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    std::unique_ptr<QLockFile> lock;
};

// A table of 1,500 Critical alarms: every one becomes a ticket row, none is dropped on the way.
class LargeTableE2E : public AlarmTicketsE2E
{
protected:
    void installServer() override
    {
        AlarmTicketsE2E::installServer();
        // 300 more modems at station 1, five events each.
        std::vector<AlarmKey> keys;
        for (int32_t n = 10; n < 310; ++n) {
            network.addObject({1, 1, n, 0, 0});
            for (int32_t event = 0; event < 5; ++event)
                keys.push_back({1, 1, n, event});
        }
        alarms.setTableSize(int32_t(keys.size()), keys);
        alarms.setTableSeverity(4);
    }
};

TEST_F(LargeTableE2E, EveryCriticalAlarmOfALargeTableBecomesATicketRow)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 1500; }, 20000));
    ASSERT_TRUE(pump([&] { return frm.Tickets->events()->rowCount() == 1500; }, 20000))
        << frm.Tickets->events()->rowCount();
    EXPECT_EQ(frm.Tickets->tcktEventList.size(), 1500u);
    EXPECT_EQ(frm.alarms->ticketAlarmsWaiting(), 0u);
    EXPECT_EQ(frm.TicketPage->TTicket_TotalLbl->text(), "Total: 1500 events");

    // The next table posts them all again: no event is added twice.
    const int tables = int(codes().count(103));
    frm.AlarmFrm->QueryBtnClick();
    ASSERT_TRUE(pump(
        [&] {
            return codes().count(103) > tables && frm.AlarmFrm->currentModel()->rowCount() == 1500 &&
                   frm.alarms->ticketAlarmsWaiting() == 0;
        },
        20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(frm.Tickets->tcktEventList.size(), 1500u);
    EXPECT_EQ(frm.Tickets->events()->rowCount(), 1500);
    state.flClosing = true;
}

TEST_F(AlarmTicketsE2E, EventsArrivingWhileTheNoteQuestionIsOpenDoNotMoveItsEvent)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    if (!qEnvironmentVariableIsEmpty("DUVE_DB_PORT"))
        frm.MyData->setLogin(test::dbEnvOr("DUVE_DB_OPERATOR", "opuser"),
                             test::dbEnvOr("DUVE_DB_OPERATOR_PASSWORD", "op-test"));
    ASSERT_TRUE(firstTicket(frm));
    TTicketPage *page = frm.TicketPage;
    selectTicket(frm, 0);
    page->TTicket_NoteMemo->setPlainText(QStringLiteral("Заметка e2e-36"));

    // While the question is open the server raises eight alarms: the event list grows past its
    // room and moves.
    const ALARM_DATA *room = frm.Tickets->tcktEventList.data();
    bool moved = false;
    MessageBoxSeam::setHandler([&](const MsgRequest &box) {
        if (box.text != QStringLiteral("Do You want to save new Trouble Ticket Note?"))
            return IDOK;
        for (int32_t station : {1, 200, 3, 7})
            for (int32_t event : {0, 4})
                EXPECT_TRUE(alarms.raise(critical(station, 1, event)));
        EXPECT_TRUE(pump([&] { return frm.Tickets->tcktEventList.size() >= 5; }));
        moved = frm.Tickets->tcktEventList.data() != room;
        return IDYES;
    });
    const int before = int(MessageBoxSeam::shown().size());
    page->TTicket_NoteAddBtnClick();
    EXPECT_TRUE(moved);
    // The note job reports its end (saved, or the database's failure) in a box.
    ASSERT_TRUE(pump([&] {
        for (int i = before; i < MessageBoxSeam::shown().size(); ++i)
            if (MessageBoxSeam::shown()[i].text.startsWith(QStringLiteral("Trouble Ticket Note - ")))
                return true;
        return false;
    }));
    if (!qEnvironmentVariableIsEmpty("DUVE_DB_PORT")) {
        // The note went to the event that was asked about: modem 1/1/2.
        TMyData::Session s(*frm.MyData);
        ASSERT_TRUE(s.isOpen());
        QSqlQuery q(s.db());
        ASSERT_TRUE(q.prepare("SELECT numzs, typeeq, numeq, type FROM tticket WHERE note=?"));
        q.addBindValue(toCp1251(QStringLiteral("Заметка e2e-36")));
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(std::make_tuple(q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt()),
                  std::make_tuple(1, 1, 2, 2));
        QSqlQuery del(s.db());
        del.prepare("DELETE FROM tticket WHERE note=?");
        del.addBindValue(toCp1251(QStringLiteral("Заметка e2e-36")));
        del.exec();
    }

    // The ticket number's prompt: an event arriving while it is open does not move its event.
    page->EditTicketTag = frm.Tickets->tcktEventList[0].TicketId;
    const std::size_t events = frm.Tickets->tcktEventList.size();
    page->inputQuery = [&](const QString &, const QString &, const QString &current) {
        EXPECT_TRUE(alarms.raise(critical(1, 1, 1)));
        EXPECT_TRUE(pump([&] { return frm.Tickets->tcktEventList.size() == events + 1; }));
        return std::optional<QString>(current + QStringLiteral("-7"));
    };
    const AlarmKey asked = frm.Tickets->tcktEventList[0].key();
    page->Menu_EditTicketClick();
    EXPECT_EQ(frm.Tickets->tcktEventList[0].key(), asked);
    EXPECT_TRUE(frm.Tickets->tcktEventList[0].Ticket.endsWith("-7"));
    MessageBoxSeam::setHandler(nullptr);
    state.flClosing = true;
}

TEST_F(AlarmTicketsE2E, TicketCopyNamesTheSeverityAndThePopupOpensTheParameters)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(firstTicket(frm));
    TAlarmFrm *w = frm.AlarmFrm;
    w->AlarmMsgTabCntrl->setCurrentWidget(w->TTicket_Sheet);

    // The copy: the Major ticket's severity word, not its id's.
    w->Menu_ClipboardClick();
    const QStringList lines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Номер\tКритичность\t#/Notes"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("1\tMajor\t"))) << lines[2].toStdString();

    // "Параметры объекта" of the selected ticket's popup: the parameter window of modem 1/1/2.
    selectTicket(frm, 0);
    QTreeView *list = frm.TicketPage->TTicket_ListView;
    frm.TicketPage->TTicket_ListViewMouseDown(list->visualRect(frm.Tickets->events()->index(0, 0)).center());
    ASSERT_TRUE(w->AlrmParamShow->isVisible() && w->AlrmParamShow->isEnabled());
    w->MenuClearing->hide();
    w->AlrmParamShow->trigger();
    ASSERT_TRUE(pump([&] { return frm.Paramtr_Frm && frm.Paramtr_Frm->isVisible(); }));
    const EquipObjectPtr shown = frm.Paramtr_Frm->shownObject();
    ASSERT_TRUE(shown);
    EXPECT_EQ(std::tie(shown->Station, shown->TypeEQ, shown->Number), std::make_tuple(1, 1, 2));

    // The hidden switch on the critical counter's icon: the tree's own drawing off, then on again.
    ASSERT_TRUE(frm.TreeFrm->customDraw());
    w->Image6DblClick();
    EXPECT_FALSE(frm.TreeFrm->customDraw());
    w->Image6DblClick();
    EXPECT_TRUE(frm.TreeFrm->customDraw());
    state.flClosing = true;
}

TEST_F(AlarmTicketsE2E, CurrentListKeepsItsSelectionThroughARefresh)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm *w = frm.AlarmFrm;
    CurrentAlarmModel *m = w->currentModel();
    ASSERT_TRUE(pump([&] { return m->rowCount() == 2; }));
    const AlarmKey minor{1, 1, 1, 3};
    const int row = m->rowOf(minor);
    ASSERT_GE(row, 0);
    w->AlarmListView->selectionModel()->setCurrentIndex(m->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                              QItemSelectionModel::Rows);
    const auto selectedKey = [&]() -> std::optional<AlarmKey> {
        const QModelIndexList rows = w->AlarmListView->selectionModel()->selectedRows();
        if (rows.size() != 1)
            return std::nullopt;
        return m->keyAt(rows[0].row());
    };
    ASSERT_EQ(selectedKey(), minor);

    // The refresh empties the list; the table's rows come back with the same alarm selected.
    const int tables = int(codes().count(103));
    w->QueryBtnClick();
    EXPECT_EQ(m->rowCount(), 0);
    ASSERT_TRUE(pump([&] { return codes().count(103) > tables && m->rowCount() == 2; }));
    ASSERT_TRUE(pump([&] { return selectedKey().has_value(); }));
    EXPECT_EQ(selectedKey(), minor);
    EXPECT_EQ(m->keyAt(w->AlarmListView->currentIndex().row()), minor);
    state.flClosing = true;
}

// The name of station 1 is held back until its alarms are listed.
class LateNameE2E : public test::AlarmWorkstationE2E
{
protected:
    void installServer() override
    {
        test::AlarmWorkstationE2E::installServer();
        ASSERT_TRUE(sim::loadNameData(sim.projectDir(), names));
        sim.setHandler(37, [this](const sim::ReceivedRequest &r) {
            const auto at = [&](int offset) {
                return getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + offset);
            };
            const int32_t st = at(12), type = at(16), number = at(20);
            if (st == 1 && type == 0) {
                std::lock_guard<std::mutex> guard(held);
                heldId = r.id;
                return QList<QByteArray>();
            }
            return QList<QByteArray>{answer(r.id, st, type, number)};
        });
    }
    QByteArray answer(int32_t id, int32_t st, int32_t type, int32_t number) const
    {
        QByteArray data;
        for (int32_t v : {st, type, number})
            for (int i = 0; i < 4; ++i)
                data.append(char((uint32_t(v) >> (8 * i)) & 0xFF));
        const auto it = names.names.find({st, type, type == 0 ? 0 : number});
        if (it == names.names.end())
            return sim::Simulator::message(37, id, -107, data + QByteArray(1, 0));
        return sim::Simulator::message(37, id, 0, data + toCp1251(it->second) + QByteArray(1, 0));
    }

    sim::NameData names;
    std::mutex held;
    int32_t heldId = 0;
};

TEST_F(LateNameE2E, AStationNameThatArrivesAfterItsAlarmsReachesTheirRows)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    CurrentAlarmModel *m = frm.AlarmFrm->currentModel();
    ASSERT_TRUE(pump([&] { return m->rowCount() == 2; }));
    ASSERT_TRUE(pump([&] {
        std::lock_guard<std::mutex> guard(held);
        return heldId != 0;
    }));
    const int row = m->rowOf({1, 1, 2, 2});
    ASSERT_GE(row, 0);
    EXPECT_NE(m->index(row, 1).data().toString(), QStringLiteral("Москва-Центральная"));

    int32_t id = 0;
    {
        std::lock_guard<std::mutex> guard(held);
        id = heldId;
    }
    ASSERT_TRUE(sim.send(answer(id, 1, 0, 1)));
    ASSERT_TRUE(pump([&] {
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 1).data().toString() != QStringLiteral("Москва-Центральная"))
                return false;
        return true;
    }));
    state.flClosing = true;
}

} // namespace
