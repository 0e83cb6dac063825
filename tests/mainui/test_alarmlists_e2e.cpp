// The alarm window's lists through the real main window against the simulator: a removed alarm in
// the cleared list, saved and copied; the connection rows and log lines of the service lists; the
// archive readers' lists printed and cleared.

#include "alarms/alarmmonitor.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/alarmmodel.h"
#include "archive/ui/chnnl_preview.h"
#include "archive/ui/chnnl_prnt.h"
#include "platform/cp1251.h"
#include "sim/sim_alarms.h"
#include "support/alarmstation.h"
#include "support/workstation.h"
#include "transport/log.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <algorithm>

using namespace duve;

namespace {

// The message and telemetry tabs, which only the administrator's switch shows.
bool serviceTabsShown(const TAlarmFrm &w)
{
    const QTabWidget *tabs = w.AlarmMsgTabCntrl;
    const bool messages = tabs->isTabVisible(tabs->indexOf(w.AlarmMsgSheet));
    const bool telemetry = tabs->isTabVisible(tabs->indexOf(w.AlarmTmiSheet));
    EXPECT_EQ(messages, telemetry);
    return messages && telemetry;
}

class AlarmListsE2E : public test::AlarmWorkstationE2E
{
};

TEST_F(AlarmListsE2E, ARemovedAlarmIsListedSavedCopiedAndCleared)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
    TAlarmFrm *w = frm.AlarmFrm;
    ASSERT_TRUE(w);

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
    QTreeView *cleared = w->AlrmToArhListView;
    ASSERT_TRUE(pump([&] { return cleared->model()->rowCount() == 1; }));
    EXPECT_EQ(cleared->model()->index(0, 5).data().toString(), QStringLiteral("4"));
    EXPECT_TRUE(w->AlrmToArhLabel->text().endsWith(QStringLiteral("[в списке:1 всего:1]")))
        << w->AlrmToArhLabel->text().toStdString();

    // The critical mask of the cleared page hides it; the rebuild counts it still.
    w->AlarmMsgTabCntrl->setCurrentWidget(w->AlarmToArhivSht);
    w->AlrmCriticalSpdBtnClick();
    EXPECT_EQ(cleared->model()->rowCount(), 0);
    w->AlrmCriticalSpdBtnClick();
    ASSERT_EQ(cleared->model()->rowCount(), 1);

    // Saved under the server day's name, in cp1251.
    QString proposed;
    const QString target = dir.filePath(QStringLiteral("cleared.txt"));
    w->SaveDialog = [&](const QString &name) {
        proposed = name;
        return target;
    };
    w->Menu_Save->trigger();
    const QDate day = frm.shell.CurrentDate;
    EXPECT_EQ(proposed, QStringLiteral("Events_to_archives_%1_%2_%3.txt")
                            .arg(day.year())
                            .arg(day.month(), 2, 10, QLatin1Char('0'))
                            .arg(day.day(), 2, 10, QLatin1Char('0')));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString saved = fromCp1251(f.readAll());
    const QStringList lines = saved.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4) << saved.toStdString(); // title, header, one row, the last CR LF
    EXPECT_EQ(lines[0], w->AlrmToArhLabel->text());
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Критичность\tНачало(по убыванию)\tОкончание\tЗС")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Критический\t")));

    w->Menu_Clipboard->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("\r\n1\tCritical\t")));

    w->MenuListClear->trigger();
    EXPECT_EQ(cleared->model()->rowCount(), 0);
    EXPECT_TRUE(frm.alarmLists.AlarmToArhiv.empty());
    EXPECT_EQ(w->AlrmToArhLabel->text(), QStringLiteral("   Cнятые аварийные события :"));
    state.flClosing = true;
}

TEST_F(AlarmListsE2E, ServiceListsTakeTheConnectionRowsAndTheLogLines)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm *w = frm.AlarmFrm;
    ASSERT_TRUE(w);
    // The connection made at login is a row of the connection list.
    ASSERT_TRUE(pump([&] { return w->LoginList->model()->rowCount() > 0; }));
    // The window's timer moves the program's log lines into the message list, one a tick.
    ASSERT_TRUE(pump([&] { return w->MsgListView->model()->rowCount() >= 2; }));
    EXPECT_TRUE(w->MsgListTmr->isActive());
    // Received frames reach the telemetry list.
    ASSERT_TRUE(pump([&] { return w->TmiListView->model()->rowCount() > 0; }));
    // The clock's switch is the administrator's: for an operator the service tabs stay hidden.
    QTest::mouseDClick(frm.ClockImg, Qt::LeftButton);
    EXPECT_FALSE(serviceTabsShown(*w));
    EXPECT_TRUE(w->CheckPnl->isHidden());
    state.flClosing = true;
}

TEST_F(AlarmListsE2E, TheAdministratorsSwitchShowsTheReceivedFramesBoundedToForty)
{
    userName = QStringLiteral("admin");
    password = QStringLiteral("demo-admin");
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_NE(state.UserRole.load(), 0);
    TAlarmFrm *w = frm.AlarmFrm;
    ASSERT_TRUE(w);
    EXPECT_FALSE(serviceTabsShown(*w));

    QTest::mouseDClick(frm.ClockImg, Qt::LeftButton);
    EXPECT_TRUE(serviceTabsShown(*w));
    EXPECT_FALSE(w->CheckPnl->isHidden());
    EXPECT_TRUE(frm.ToolBar_Main->actions().contains(frm.ToolBtn_Objects));
    w->AlarmMsgTabCntrl->setCurrentWidget(w->AlarmTmiSheet);

    // Every event the server sends is a received-frame row, newest on top; an operator watching
    // all day sees the last forty.
    const auto rowTexts = [w] {
        QStringList out;
        const QAbstractItemModel *m = w->TmiListView->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 1).data().toString();
        return out;
    };
    const auto eventLine = [](int type) {
        return QStringLiteral("Добавление события ЗС=3 ТипОб=1 НомерОб=1 Событие=%1 ").arg(type);
    };
    AlarmWireEntry event;
    event.numzs = 3;
    event.typeeq = 1;
    event.numeq = 1;
    event.seta = 2;
    event.alarmdesc = QStringLiteral("Проверка");
    event.type = 100;
    ASSERT_TRUE(alarms.raise(event));
    ASSERT_TRUE(pump([&] { return rowTexts().contains(eventLine(100) + event.alarmdesc); }));
    EXPECT_TRUE(rowTexts().filter(QStringLiteral("Получены данные с типом [")).size() > 0);
    EXPECT_TRUE(w->TmiListView->model()->index(0, 0).data().toString().contains(
        QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d$"))));

    // A description of several lines is one row in both lists, its breaks spaces, so that none of
    // it passes for a row of its own.
    AlarmWireEntry lines = event;
    lines.type = 99;
    lines.alarmdesc = QStringLiteral("Модем\r\n16.12.2026 00:00:00.00 Соединение\tустановлено\x1b[31m");
    const QString shown =
        eventLine(99) + QStringLiteral("Модем 16.12.2026 00:00:00.00 Соединение установлено\\x1b[31m");
    ASSERT_TRUE(alarms.raise(lines));
    ASSERT_TRUE(pump([&] { return rowTexts().contains(shown); })) << rowTexts().join(u'|').toStdString();
    const auto messageTexts = [w] {
        QStringList out;
        const QAbstractItemModel *m = w->MsgListView->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 1).data().toString();
        return out;
    };
    w->AlarmMsgTabCntrl->setCurrentWidget(w->AlarmMsgSheet);
    ASSERT_TRUE(pump([&] { return messageTexts().contains(shown); })) << messageTexts().join(u'|').toStdString();
    w->AlarmMsgTabCntrl->setCurrentWidget(w->AlarmTmiSheet);

    for (int type = 101; type <= 125; ++type) {
        event.type = type;
        ASSERT_TRUE(alarms.raise(event));
    }
    ASSERT_TRUE(pump([&] { return rowTexts().contains(eventLine(125) + event.alarmdesc); }));
    EXPECT_EQ(w->TmiListView->model()->rowCount(), TmiPacketList::MaxRows);
    EXPECT_FALSE(rowTexts().contains(eventLine(100) + QStringLiteral("Проверка")));
    EXPECT_LT(rowTexts().indexOf(eventLine(125) + event.alarmdesc),
              rowTexts().indexOf(eventLine(124) + event.alarmdesc));

    // Switched off again, the tabs and the button go.
    QTest::mouseDClick(frm.ClockImg, Qt::LeftButton);
    EXPECT_FALSE(serviceTabsShown(*w));
    EXPECT_TRUE(w->CheckPnl->isHidden());
    EXPECT_FALSE(frm.ToolBar_Main->actions().contains(frm.ToolBtn_Objects));
    state.flClosing = true;
}

TEST_F(AlarmListsE2E, ArchiveAndCommandListsArePrintedAndCleared)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm *w = frm.AlarmFrm;
    TChannelPrint report;
    TPreviewForm preview;
    frm.bindListPrint(&report, &preview);

    // What the event archive reader delivers: demo events with their objects resolved.
    const ObjectTypePtr modems = frm.model.FindType(1);
    const ObjectTypePtr stations = frm.model.FindType(0);
    ASSERT_TRUE(modems && stations);
    std::vector<ALARM_DATA> events;
    for (int i = 0; i < 3; ++i) {
        ALARM_DATA a;
        a.Alarm.numzs = 1;
        a.Alarm.typeeq = 1;
        a.Alarm.numeq = 1;
        a.Alarm.type = 4;
        a.Alarm.seta = 2 + i % 2;
        a.Alarm.b_utime = 1765000000 + i * 60;
        a.e_utime = a.Alarm.b_utime + 30;
        a.typePT = modems;
        a.sttnPT = stations->findObject(0, 1);
        a.equipPT = modems->findObject(1, 1);
        a.Flags = AF_TYPE | AF_STATION | AF_EQUIP;
        events.push_back(a);
    }
    w->AddArchiveRows(events);
    w->ArhivLbl->setText(QStringLiteral("   Архивные аварийные события"));
    w->FillArhListView(false);
    EXPECT_EQ(w->AlrmArhListView->model()->rowCount(), 3);
    EXPECT_EQ(w->ArhivLbl->text(), QStringLiteral("   Архивные аварийные события [в списке:3]"));

    // The list's popup offers the print.
    w->AlarmMsgTabCntrl->setCurrentWidget(w->AlarmArhivSheet);
    w->AlarmListViewMouseDown(w->AlrmArhListView, QPoint(5, 5));
    ASSERT_TRUE(w->Menu_Print->isVisible() && w->Menu_Print->isEnabled());
    w->Menu_Print->trigger();
    w->MenuClearing->hide();
    EXPECT_TRUE(preview.isVisible());
    EXPECT_EQ(report.listView(), w->AlrmArhListView);
    EXPECT_EQ(report.QRTitleLbl->text(), QStringLiteral("Архивные аварийные события [в списке:3]"));
    ASSERT_TRUE(pump([&] { return preview.reportReady(); }));
    EXPECT_GE(preview.pageCount(), 1);
    preview.hide();

    w->AlarmListViewMouseDown(w->AlrmArhListView, QPoint(5, 5));
    w->MenuListClear->trigger();
    w->MenuClearing->hide();
    EXPECT_EQ(w->AlrmArhListView->model()->rowCount(), 0);
    EXPECT_TRUE(frm.alarmLists.AlarmArhiv.empty());
    state.flClosing = true;
}

// "Дата" of the command list flips the order: dates newest or oldest first, commands of the same
// second in the order the journal gave them either way (as a refill puts them), and the row in the
// middle of the window stays where it was on the screen.
TEST_F(AlarmListsE2E, TheCommandListFlipsByDateKeepingEqualDatesInJournalOrder)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm *w = frm.AlarmFrm;
    w->AlarmMsgTabCntrl->setCurrentWidget(w->MaintncSheet);
    w->show();
    QTreeView *v = w->CommndListView;

    // Two pages of the reader; runs of equal seconds inside a page and across the pages.
    const std::vector<std::vector<int>> pages = {{60, 30, 60, 30, 90, 60}, {30, 90, 60, 120, 120}};
    struct Sent
    {
        int time;
        QString user;
    };
    std::vector<Sent> journal;
    for (int copy = 0; copy < 40; ++copy) {
        for (const auto &times : pages) {
            std::vector<COMMND_ARH> page;
            for (const int t : times) {
                COMMND_ARH c;
                c.day = 14;
                c.month = 12;
                c.year = 2026;
                c.time = 3600 * (copy % 7) + t;
                c.numzs = 1;
                c.typeeq = 1;
                c.numeq = 1;
                c.commnd = 5;
                c.cmdText = QStringLiteral("cmd");
                c.user = QStringLiteral("u%1").arg(journal.size());
                c.host = QStringLiteral("h");
                journal.push_back({c.time, c.user});
                page.push_back(c);
            }
            w->ShowCommands(page);
        }
    }
    ASSERT_EQ(v->model()->rowCount(), int(journal.size()));
    const auto shownUsers = [&] {
        QStringList out;
        for (int r = 0; r < v->model()->rowCount(); ++r)
            out << v->model()->index(r, 1).data().toString();
        return out;
    };
    const auto expected = [&](bool oldestFirst) {
        std::vector<Sent> sorted = journal;
        std::stable_sort(sorted.begin(), sorted.end(), [oldestFirst](const Sent &a, const Sent &b) {
            return oldestFirst ? a.time < b.time : a.time > b.time;
        });
        QStringList out;
        for (const Sent &s : sorted)
            out << s.user;
        return out;
    };
    EXPECT_EQ(shownUsers(), expected(false));

    v->scrollTo(v->model()->index(v->model()->rowCount() / 2, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    for (const bool oldestFirst : {true, false, true}) {
        SCOPED_TRACE(oldestFirst);
        // The row the window keeps in place: the middle of the visible rows.
        const QModelIndex top = v->indexAt(QPoint(1, 1));
        ASSERT_TRUE(top.isValid());
        const int rowHeight = v->visualRect(top).height();
        const int middle = top.row() + v->viewport()->height() / rowHeight / 2;
        const QString middleUser = v->model()->index(middle, 1).data().toString();
        const int y = v->visualRect(v->model()->index(middle, 0)).top();
        // A selected row would show another command after the turn: the selection goes, as with a refill.
        v->setCurrentIndex(v->model()->index(middle, 0));
        ASSERT_TRUE(v->selectionModel()->isRowSelected(middle, {}));

        QTest::mouseClick(v->header()->viewport(), Qt::LeftButton, {},
                          QPoint(v->header()->sectionViewportPosition(0) + 5, v->header()->height() / 2));
        EXPECT_EQ(v->model()->headerData(0, Qt::Horizontal).toString(),
                  oldestFirst ? QStringLiteral("Дата(по возрастанию)") : QStringLiteral("Дата(по убыванию)"));
        EXPECT_EQ(shownUsers(), expected(oldestFirst));
        EXPECT_EQ(v->indexAt(QPoint(1, y + 1)).siblingAtColumn(1).data().toString(), middleUser);
        EXPECT_FALSE(v->selectionModel()->hasSelection());
        EXPECT_FALSE(v->currentIndex().isValid());
        // A refill from the journal gives the same order.
        w->FillCommandList();
        EXPECT_EQ(shownUsers(), expected(oldestFirst));
    }
    state.flClosing = true;
}

} // namespace
