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
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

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
    EXPECT_GE(preview.pageCount(), 1);
    preview.hide();

    w->AlarmListViewMouseDown(w->AlrmArhListView, QPoint(5, 5));
    w->MenuListClear->trigger();
    w->MenuClearing->hide();
    EXPECT_EQ(w->AlrmArhListView->model()->rowCount(), 0);
    EXPECT_TRUE(frm.alarmLists.AlarmArhiv.empty());
    state.flClosing = true;
}

} // namespace
