// The alarm window's cleared, archive, command, message, connection and server lists on their own:
// rows, order, filters, save, print, clear and copy, through the window's handlers and the seams.

#include "alarms/alarmmonitor.h"
#include "alarms/commandlist.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/alarmmodel.h"
#include "archive/ui/chnnl_preview.h"
#include "archive/ui/chnnl_prnt.h"
#include "main/main_frm.h"
#include "main/my_data.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "platform/msgbox.h"
#include "support/printto.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace duve;

namespace {

class AlarmListsTest : public ::testing::Test
{
protected:
    // Same construction order as in the window tests: dir before log, and shell and lists before
    // the monitor.
    AlarmListsTest() : log(state, dir.path()), monitor(state, log, model, shell.settings, lists)
    {
        MessageBoxSeam::reset();
        state.flLoaded = true;
        shell.settings.IniData.TTicketLevel = 888;
        shell.settings.IniData.GmtTime = true;
        // The monitor keeps the telemetry packet list that the window's telemetry view reads.
        monitor.packets = &packets;
        // Renders any time t as "T<t>", so begin 300 shows as "T300" and the time columns can be
        // compared as text.
        monitor.hooks.makeTimeText = [](int64_t t, QString &text) {
            text = QStringLiteral("T%1").arg(t);
            return true;
        };
        // The two station objects, 3 and 4, are kept only here, and the modem type is built
        // directly without being added to the model.
        for (int n : {3, 4}) {
            auto s = std::make_shared<EquipObject>();
            s->Number = n;
            s->Name = QStringLiteral("Станция %1").arg(n);
            stations.push_back(s);
        }
        modemType = std::make_shared<ObjectType>();
        modemType->TypeNum = 40;
        modemType->Name = QStringLiteral("Модем");
        AlarmFrmContext ctx{&monitor, &shell, &state, &log, &model, &data};
        frm = std::make_unique<TAlarmFrm>(ctx);
        // The message timer is stopped so that each test ticks the lists by hand.
        frm->MsgListTmr->stop(); // the tests tick it
        frm->resize(1200, 400);
        // A tester on each of the cleared, archive and command models aborts the test on the first
        // inconsistent change.
        for (QAbstractItemModel *m : {static_cast<QAbstractItemModel *>(frm->clearedModel()),
                                      static_cast<QAbstractItemModel *>(frm->archiveModel()),
                                      static_cast<QAbstractItemModel *>(frm->commandModel())})
            testers.push_back(
                std::make_unique<QAbstractItemModelTester>(m, QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
    ~AlarmListsTest() override { MessageBoxSeam::reset(); }

    // Builds one event-7 modem alarm with begin and end times. Its description "d<begin>" and its
    // station, 3 or else 4, fill the text columns.
    ALARM_DATA alarm(int station, int number, int seta, int begin, int end)
    {
        ALARM_DATA a;
        a.Alarm.numzs = station;
        a.Alarm.typeeq = 40;
        a.Alarm.numeq = number;
        a.Alarm.type = 7;
        a.Alarm.seta = seta;
        a.Alarm.b_utime = begin;
        a.Alarm.alarmdesc = QStringLiteral("d%1").arg(begin);
        a.e_utime = end;
        a.sttnPT = stations[station == 3 ? 0 : 1];
        a.typePT = modemType;
        return a;
    }
    // Builds one command from station 3, modem 2, dated 14.12.2026, with the time in seconds of
    // that day, so time 10 shows as 00:00:10; result 0 reads "Успешно".
    COMMND_ARH command(int time, const QString &user, int result = 0)
    {
        COMMND_ARH c;
        c.day = 14;
        c.month = 12;
        c.year = 2026;
        c.time = time;
        c.numzs = 3;
        c.typeeq = 40;
        c.numeq = 2;
        c.commnd = 5;
        c.cmdText = QStringLiteral("cmd");
        c.user = user;
        c.host = QStringLiteral("h");
        c.result = result;
        c.sttnPT = stations[0];
        return c;
    }
    // Collects the display text of one column, row by row.
    QStringList column(QTreeView *v, int c)
    {
        QStringList out;
        for (int r = 0; r < v->model()->rowCount(); ++r)
            out << v->model()->index(r, c).data().toString();
        return out;
    }
    QString header(QTreeView *v, int c) { return v->model()->headerData(c, Qt::Horizontal).toString(); }
    void select(QTreeView *v, int row) { v->setCurrentIndex(v->model()->index(row, 0)); }
    void page(QWidget *w) { frm->AlarmMsgTabCntrl->setCurrentWidget(w); }

    ScopedManualClock clock;
    QTemporaryDir dir;
    TransportState state;
    Log log;
    ShellState shell;
    NetworkModel model;
    AlarmLists lists;
    TMyData data;
    TmiPacketList packets{log, state};
    AlarmMonitor monitor;
    std::vector<EquipObjectPtr> stations;
    ObjectTypePtr modemType;
    std::unique_ptr<TAlarmFrm> frm;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

TEST_F(AlarmListsTest, ClearedListSortsMasksAndFiltersByStation)
{
    // Begins 100, 300 and 200 are listed newest first as T300, T200, T100, and the caption counts
    // all three.
    lists.AlarmToArhiv = {alarm(3, 2, 4, 100, 500), alarm(4, 2, 2, 300, 400), alarm(3, 5, 1, 200, 600)};
    frm->FillArhListView(true);
    QTreeView *v = frm->AlrmToArhListView;
    EXPECT_EQ(column(v, 0), (QStringList{"T300", "T200", "T100"}));
    EXPECT_EQ(frm->AlrmToArhLabel->text(), QStringLiteral("  Cнятые аварийные события [в списке:3 всего:3]"));

    // The time columns.
    frm->AlrmToArhListViewColumnClick(0);
    // The click turns the begin column to ascending order.
    EXPECT_EQ(column(v, 0), (QStringList{"T100", "T200", "T300"}));
    EXPECT_EQ(header(v, 0), QStringLiteral("Начало(по возрастанию)"));
    // Sorting by the end column gives ends 600, 500, 400 in descending order, and the begin header
    // loses its marker.
    frm->AlrmToArhListViewColumnClick(1);
    EXPECT_EQ(column(v, 1), (QStringList{"T600", "T500", "T400"}));
    EXPECT_EQ(header(v, 0), QStringLiteral("Начало"));
    EXPECT_EQ(header(v, 1), QStringLiteral("Окончание(по убыванию)"));

    // The critical mask button on this page hides the critical alarm.
    page(frm->AlarmToArhivSht);
    // On the cleared page the critical button hides the severity 4 alarm, the one ending at 500,
    // and the caption counts 2 of 3.
    frm->AlrmCriticalSpdBtnClick();
    EXPECT_EQ(column(v, 1), (QStringList{"T600", "T400"}));
    EXPECT_EQ(frm->AlrmToArhLabel->text(), QStringLiteral("  Cнятые аварийные события [в списке:2 всего:3]"));
    // The second click shows it again.
    frm->AlrmCriticalSpdBtnClick();

    // No filter and no selection: the operator is asked to pick a row.
    frm->AlrmToArhListViewColumnClick(2);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text, QStringLiteral("Выберите в списке аварий ЗС для построения фильтра"));
    // The station of the selected row filters; a second click lifts the filter.
    select(v, column(v, 2).indexOf(QStringLiteral("Станция 4")));
    frm->AlrmToArhListViewColumnClick(2);
    EXPECT_EQ(column(v, 2), (QStringList{"Станция 4"}));
    EXPECT_EQ(header(v, 2), QStringLiteral("ЗС(*фильтр*)"));
    // A click with any row selected while the filter is on lifts the filter.
    select(v, 0);
    frm->AlrmToArhListViewColumnClick(2);
    EXPECT_EQ(v->model()->rowCount(), 3);
    EXPECT_EQ(header(v, 2), QStringLiteral("ЗС"));
}

TEST_F(AlarmListsTest, ArchiveListTakesTheReadersEventsAndKeepsItsSelection)
{
    // Rows added as the archive reader would add them. The modem type is unknown to the model, so
    // the equipment text names the type and number as unknown.
    frm->AddArchiveRows({alarm(3, 2, 3, 100, 150), alarm(4, 2, 3, 200, 250)});
    frm->ArhivLbl->setText(QStringLiteral("   Архивные аварийные события 14.12.2026"));
    QTreeView *v = frm->AlrmArhListView;
    EXPECT_EQ(column(v, 3), (QStringList{"Модем #2 неизвестный номер", "Модем #2 неизвестный номер"}));
    select(v, 1);
    // Filtering the column leaves one row; the selection moves to row 0, and the caption has the
    // row count appended.
    frm->AlrmArhListViewColumnClick(3);
    // The reader's rows keep their texts through the refill.
    EXPECT_EQ(column(v, 3), (QStringList{"Модем #2 неизвестный номер"}));
    EXPECT_EQ(header(v, 3), QStringLiteral("Оборудование(*тип*)"));
    EXPECT_EQ(frm->ArhivLbl->text(), QStringLiteral("   Архивные аварийные события 14.12.2026 [в списке:1]"));
    EXPECT_EQ(v->currentIndex().row(), 0);
    EXPECT_EQ(column(v, 0), (QStringList{"T100"}));

    // Clearing empties records, filter and captions.
    page(frm->AlarmArhivSheet);
    // Clearing acts on the current page, so the archive page is shown first.
    frm->MenuListClearClick();
    EXPECT_TRUE(lists.AlarmArhiv.empty());
    EXPECT_TRUE(shell.ArhFiltrList.empty());
    EXPECT_EQ(v->model()->rowCount(), 0);
    EXPECT_EQ(header(v, 3), QStringLiteral("Оборудование"));
    EXPECT_EQ(frm->ArhivLbl->text(), QStringLiteral("   Архивные аварийные события :"));
}

// The owner drawing of the past and command lists, one cell painted into a picture: only the
// cleared list colours its station cell, the command list is striped, grid lines when asked.
TEST_F(AlarmListsTest, PastAndCommandRowsAreDrawnByTheirOwnRules)
{
    // All the cleared and archive alarms are severity 4, so any difference in colour comes from
    // the list and not from the severity.
    lists.AlarmToArhiv = {alarm(3, 2, 4, 100, 500), alarm(3, 5, 4, 200, 600)};
    frm->FillArhListView(true);
    frm->AddArchiveRows({alarm(3, 2, 4, 100, 150), alarm(4, 2, 4, 200, 250)});
    frm->ShowCommands({command(10, QStringLiteral("oper")), command(20, QStringLiteral("oper"))});
    // Paints one cell into a magenta 100 by 20 picture and reads one pixel, by default at its
    // right edge, without alpha.
    const auto colourAt = [](QTreeView *v, int row, int column, QPoint at = {99, 1}) {
        QImage image(100, 20, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter p(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 100, 20);
        option.font = v->font();
        option.palette = v->palette();
        v->itemDelegate()->paint(&p, option, v->model()->index(row, column));
        p.end();
        return image.pixelColor(at).rgb() & 0xFFFFFF;
    };
    const QRgb critical = rgbFromColorRef(kDefaultStatusColors[4]) & 0xFFFFFF;
    const QRgb shade = frm->RowShadeColor & 0xFFFFFF;
    const QRgb plain = frm->RowColor & 0xFFFFFF;
    // Row 1's station cell takes the critical colour in the cleared list. The same cell in the
    // archive list only follows the stripe, which is shaded on row 0.
    EXPECT_EQ(colourAt(frm->AlrmToArhListView, 1, 2), critical);
    EXPECT_EQ(colourAt(frm->AlrmArhListView, 1, 2), plain);
    EXPECT_EQ(colourAt(frm->AlrmArhListView, 0, 2), shade);
    // Command rows alternate: shade on row 0, plain on row 1.
    EXPECT_EQ(colourAt(frm->CommndListView, 0, 1), shade);
    EXPECT_EQ(colourAt(frm->CommndListView, 1, 1), plain);

    auto *rows = static_cast<AlarmRowDelegate *>(frm->CommndListView->itemDelegate());
    // With grid lines, the right edge of the first column is grey, and a point near the bottom of
    // a later cell takes the text colour. Without them, the edge pixel is the row colour.
    rows->gridLines = true;
    EXPECT_EQ(colourAt(frm->CommndListView, 1, 0, {98, 5}), 0x808080u); // after the first column: grey
    EXPECT_EQ(colourAt(frm->CommndListView, 1, 3, {50, 18}),
              frm->CommndListView->palette().color(QPalette::Text).rgb() & 0xFFFFFF);
    rows->gridLines = false;
    EXPECT_EQ(colourAt(frm->CommndListView, 1, 0, {98, 5}), plain);
}

TEST_F(AlarmListsTest, CommandListFiltersByUserAndKeepsTheFilterThroughClearing)
{
    // Times 10, 20 and 30 are listed newest first, with dates marked UTC because GmtTime is set. A
    // result of -104 gets its error text appended.
    frm->ShowCommands({command(10, QStringLiteral("oper")), command(20, QStringLiteral("Oper"), -104),
                       command(30, QStringLiteral("oper"))});
    QTreeView *v = frm->CommndListView;
    EXPECT_EQ(column(v, 0),
              (QStringList{"14.12.2026 00:00:30 (UTC)", "14.12.2026 00:00:20 (UTC)", "14.12.2026 00:00:10 (UTC)"}));
    EXPECT_EQ(column(v, 7)[1], QStringLiteral("-104 [Ошибка: PERMISSION_DENIED - нет прав доступа к объекту]"));
    // Ascending date order puts the users as oper, Oper, oper.
    frm->CommndListViewColumnClick(0);
    EXPECT_EQ(header(v, 0), QStringLiteral("Дата(по возрастанию)"));
    EXPECT_EQ(column(v, 1), (QStringList{"oper", "Oper", "oper"}));

    // A click without a selected row does nothing; with one, the user filters exactly.
    frm->CommndListViewColumnClick(1);
    EXPECT_EQ(v->model()->rowCount(), 3);
    // Filtering on row 0's "oper" drops "Oper", so the match is case-sensitive.
    select(v, 0);
    frm->CommndListViewColumnClick(1);
    EXPECT_EQ(column(v, 1), (QStringList{"oper", "oper"}));
    EXPECT_EQ(header(v, 1), QStringLiteral("Пользователь*"));

    page(frm->MaintncSheet);
    // Clearing empties the rows and the caption but keeps the user filter, which the next commands
    // pass through: only the "oper" one of the two shows.
    frm->MenuListClearClick();
    EXPECT_EQ(v->model()->rowCount(), 0);
    EXPECT_EQ(frm->CommndArhLbl->text(), QStringLiteral("   Архивные команды управления :"));
    EXPECT_EQ(header(v, 1), QStringLiteral("Пользователь*"));
    frm->ShowCommands({command(40, QStringLiteral("Oper")), command(50, QStringLiteral("oper"))});
    EXPECT_EQ(column(v, 1), (QStringList{"oper"}));
    // Only ClearCommandFilter lifts the filter.
    frm->ClearCommandFilter();
    EXPECT_EQ(header(v, 1), QStringLiteral("Пользователь"));
}

TEST_F(AlarmListsTest, SaveWritesTheActiveListAndReportsAFileItCannotWrite)
{
    // The cleared list's proposed file name takes its date from CurrentDate.
    shell.CurrentDate = QDate(2026, 12, 14);
    frm->ShowCommands({command(10, QStringLiteral("oper"))});
    QString proposed;
    QString target = dir.filePath(QStringLiteral("cmds.txt"));
    // The dialog seam records the proposed name and returns the test's path instead of asking.
    frm->SaveDialog = [&](const QString &name) {
        proposed = name;
        return target;
    };
    page(frm->MaintncSheet);
    frm->CommndArhLbl->setText(QStringLiteral("Журнал"));
    frm->Menu_SaveClick();
    EXPECT_EQ(proposed, QStringLiteral("Commands.txt"));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is in CP1251 with CRLF line ends: the caption, the tab-separated headers, then one
    // line per row.
    EXPECT_EQ(f.readAll(),
              toCp1251(QStringLiteral("Журнал\r\nДата(по убыванию)\tПользователь\tХост\tЗС\tОборудование\tКоманда\t"
                                      "Значение\tРезультат\r\n14.12.2026 00:00:10 (UTC)\toper\th\tСтанция 3\t"
                                      "Оборудование[Tип=40:Ном.=2] неизвестно\t[5] cmd\t\t0 [Успешно]\r\n")));
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());

    page(frm->AlarmToArhivSht);
    // A path under missing folders cannot be opened, so the save reports it in a message box.
    target = dir.filePath(QStringLiteral("no/such/folder/x.txt"));
    frm->Menu_SaveClick();
    EXPECT_EQ(proposed, QStringLiteral("Events_to_archives_2026_12_14.txt"));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(MessageBoxSeam::shown()[0].text.startsWith(QStringLiteral("Не удалось сохранить список в файл ")));

    // The message pages save nothing and ask nothing.
    proposed.clear();
    page(frm->AlarmMsgSheet);
    frm->Menu_SaveClick();
    EXPECT_TRUE(proposed.isEmpty());
}

TEST_F(AlarmListsTest, ClipboardCopiesTheCommandListWithoutSeverity)
{
    frm->ShowCommands({command(10, QStringLiteral("oper"))});
    page(frm->MaintncSheet);
    frm->CommndArhLbl->setText(QStringLiteral("К"));
    frm->Menu_ClipboardClick();
    // The copy adds a numbering column first; otherwise the rows match the saved file.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("К\r\nНомер\tДата(по убыванию)\tПользователь\tХост\tЗС\tОборудование\tКоманда\t"
                             "Значение\tРезультат\r\n1\t14.12.2026 00:00:10 (UTC)\toper\th\tСтанция 3\t"
                             "Оборудование[Tип=40:Ном.=2] неизвестно\t[5] cmd\t\t0 [Успешно]\r\n"));
}

TEST_F(AlarmListsTest, PrintGoesToTheReportOnTheCommandAndArchivePagesOnly)
{
    // 120 commands, more than one page can hold.
    std::vector<COMMND_ARH> many;
    for (int i = 0; i < 120; ++i)
        many.push_back(command(i, QStringLiteral("oper")));
    frm->ShowCommands(many);
    TChannelPrint report;
    TPreviewForm preview;
    frm->ChannelPrint = &report;
    frm->PreviewForm = &preview;

    // On the current page, print shows nothing and leaves its item disabled.
    page(frm->AlarmCurSheet);
    frm->Menu_Print->setEnabled(true);
    frm->Menu_PrintClick();
    EXPECT_FALSE(frm->Menu_Print->isEnabled());
    EXPECT_FALSE(preview.isVisible());

    page(frm->MaintncSheet);
    frm->CommndArhLbl->setText(QStringLiteral("   Архивные команды управления"));
    // On the command page the preview opens with the report bound to that list, and the caption,
    // with its leading spaces trimmed, becomes the title.
    frm->Menu_PrintClick();
    EXPECT_TRUE(preview.isVisible());
    EXPECT_EQ(report.listView(), frm->CommndListView);
    EXPECT_EQ(report.QRTitleLbl->text(), QStringLiteral("Архивные команды управления"));

    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    const QString file = dir.filePath(QStringLiteral("list.pdf"));
    pdf.setOutputFileName(file);
    report.Printer = &pdf;
    // Printing goes to a PDF file, and the returned page count must match the page objects in it.
    const int pages = report.Print();
    EXPECT_GE(pages, 2); // 120 rows do not fit one A4 page
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Each "/Type /Pages" also matches "/Type /Page", so those matches are subtracted to count
    // only the pages.
    EXPECT_EQ(bytes.count("/Type /Page") - bytes.count("/Type /Pages"), pages);
    preview.hide();
}

TEST_F(AlarmListsTest, MessageTimerMovesOneLinePerTickAndFreezes)
{
    // Three lines are queued in the log; each tick moves one to the view, newest on top.
    for (int i = 0; i < 3; ++i)
        log.PutMsgInList(QStringLiteral("line %1").arg(i));
    QTreeView *v = frm->MsgListView;
    frm->MsgListTmrTimer();
    ASSERT_EQ(v->model()->rowCount(), 1);
    EXPECT_EQ(column(v, 1), (QStringList{"line 0"}));
    // After the first tick two lines wait, and the row's first column ends with " [2]".
    EXPECT_TRUE(column(v, 0)[0].endsWith(QStringLiteral(" [2]"))) << column(v, 0)[0].toStdString();
    EXPECT_EQ(log.listSize(), 2);
    frm->MsgListTmrTimer();
    EXPECT_EQ(column(v, 1), (QStringList{"line 1", "line 0"}));
    // The top row selected follows the newest line.
    EXPECT_EQ(v->currentIndex().row(), 0);

    // Frozen: nothing moves, the caption counts the waiting lines.
    frm->MsgListViewColumnClick();
    // One line was still waiting, so with 56 more the frozen header counts 57, and the tick moves
    // none.
    for (int i = 0; i < 56; ++i)
        log.PutMsgInList(QStringLiteral("more"));
    frm->MsgListTmrTimer();
    EXPECT_EQ(v->model()->rowCount(), 2);
    EXPECT_EQ(header(v, 1), QStringLiteral("Сообщение: 57"));
    // Unfreezing restores the header, and the next tick moves one line.
    frm->MsgListViewColumnClick();
    EXPECT_EQ(header(v, 1), QStringLiteral("Сообщение"));
    frm->MsgListTmrTimer();
    EXPECT_EQ(v->model()->rowCount(), 3);

    // A selection further down stays on its row.
    select(v, 2);
    const QString selected = column(v, 0)[2];
    frm->MsgListTmrTimer();
    EXPECT_EQ(v->currentIndex().row(), 3);
    EXPECT_EQ(v->currentIndex().data().toString(), selected);
}

TEST_F(AlarmListsTest, ListsAreTrimmedTenRowsATick)
{
    // 115 rows go into each of the check and login lists, newest on top.
    for (int i = 0; i < 115; ++i) {
        frm->addCheckRow(QStringLiteral("c"), QString::number(i));
        frm->addLoginRow(QStringLiteral("c"), QString::number(i));
    }
    log.PutMsgInList(QStringLiteral("a"));
    log.PutMsgInList(QStringLiteral("b"));
    // Each tick trims at most ten rows, down to a floor of 100: 115 becomes 105, then 100.
    frm->MsgListTmrTimer();
    EXPECT_EQ(frm->CheckList->model()->rowCount(), 105);
    frm->MsgListTmrTimer();
    EXPECT_EQ(frm->CheckList->model()->rowCount(), 100);
    EXPECT_EQ(frm->LoginList->model()->rowCount(), 100);
    // The newest row is on top, the oldest went.
    EXPECT_EQ(frm->CheckList->model()->index(0, 1).data().toString(), QStringLiteral("114"));
    EXPECT_EQ(frm->CheckList->model()->index(99, 1).data().toString(), QStringLiteral("15"));
}

TEST_F(AlarmListsTest, TelemetryViewsFreezeAndCycleForTheAdministrator)
{
    // The window switched on the packet list's view flag when it was built.
    EXPECT_TRUE(packets.viewExists.load()); // the window switched its rows on
    packets.PutTmiInTable(QStringLiteral("frame"));
    frm->MsgListTmrTimer();
    EXPECT_EQ(frm->TmiListView->model()->rowCount(), 1);
    // Freezing marks the header with "***", and a frozen tick keeps the view at one row.
    frm->TmiListViewColumnClick();
    EXPECT_EQ(header(frm->TmiListView, 1), QStringLiteral("***Сообщение"));
    packets.PutTmiInTable(QStringLiteral("frame 2"));
    frm->MsgListTmrTimer();
    EXPECT_EQ(frm->TmiListView->model()->rowCount(), 1);
    frm->TmiListViewColumnClick();
    EXPECT_EQ(header(frm->TmiListView, 1), QStringLiteral("Сообщение"));

    // With the default role, a Ctrl-click changes nothing.
    frm->TmiListViewMouseDown(frm->TmiListView, Qt::ControlModifier);
    EXPECT_FALSE(frm->TmiListView->isHidden()); // an operator
    // With role 1 a plain click does nothing, while Ctrl-clicks cycle through telemetry, login,
    // check and back to telemetry, hiding the view that was left.
    state.UserRole = 1;
    frm->TmiListViewMouseDown(frm->TmiListView, Qt::NoModifier);
    EXPECT_FALSE(frm->TmiListView->isHidden());
    frm->TmiListViewMouseDown(frm->TmiListView, Qt::ControlModifier);
    EXPECT_FALSE(frm->LoginList->isHidden());
    frm->TmiListViewMouseDown(frm->LoginList, Qt::ControlModifier);
    EXPECT_FALSE(frm->CheckList->isHidden());
    frm->TmiListViewMouseDown(frm->CheckList, Qt::ControlModifier);
    EXPECT_FALSE(frm->TmiListView->isHidden());
    EXPECT_TRUE(frm->CheckList->isHidden());
}

TEST_F(AlarmListsTest, ServerMessagesAreReadSelectedAndDeleted)
{
    // Three server messages: the total shows 3, and select-all is enabled.
    for (int i = 0; i < 3; ++i)
        frm->addServerMessage(QStringLiteral("t%1").arg(i), QStringLiteral("text %1").arg(i));
    EXPECT_EQ(frm->MailTotalLbl->text(), QStringLiteral("Всего: 3"));
    EXPECT_TRUE(frm->MailAllSelBtn->isEnabled());
    QTreeView *v = frm->MailListView;
    // Selecting row 1 shows its text and gives it a different image from unread row 0.
    select(v, 1);
    EXPECT_EQ(frm->MailMemo->toPlainText(), QStringLiteral("text 1"));
    EXPECT_EQ(v->model()->index(1, 0).data(AlarmImageRole).toInt(), 28);
    EXPECT_EQ(v->model()->index(0, 0).data(AlarmImageRole).toInt(), 25);
    EXPECT_TRUE(frm->MailDeleteBtn->isEnabled());

    // Select-all then delete removes every message, empties the memo and disables both buttons.
    frm->MailAllSelBtnClick();
    EXPECT_FALSE(frm->MailAllSelBtn->isEnabled());
    frm->MailDeleteBtnClick();
    EXPECT_EQ(v->model()->rowCount(), 0);
    EXPECT_EQ(frm->MailTotalLbl->text(), QStringLiteral("Всего:"));
    EXPECT_FALSE(frm->MailAllSelBtn->isEnabled());
    EXPECT_FALSE(frm->MailDeleteBtn->isEnabled());
    EXPECT_TRUE(frm->MailMemo->toPlainText().isEmpty());
}

} // namespace
