// The settings dialog's archive query pages through the real main window against the simulator
// and the private MariaDB: "Архив команд..." and "Архив аварий..." fill "Команды" and "Из архива"
// and the wait indicator stops; the time switch relabels the pages and converts their fields.

#include "../archive/archive_fixture.h"
#include "alarms/ui/alarm.h"
#include "archive/arhquery.h"
#include "settings/ui/config.h"
#include "settings/ui/config_archive.h"
#include "support/chartstation.h"
#include "telemetry/ui/diag_chart.h"
#include "telemetry/ui/diag_tools.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Searches only the root's direct children and returns the tree id of the first one whose object
// still exists and has this Number; stations deeper in the tree are not found.
int stationNode(const StationTreeModel &tree, int32_t number)
{
    for (int id : tree.node(tree.root())->children)
        if (const EquipObjectPtr o = tree.node(id)->object.lock(); o && o->Number == number)
            return id;
    // -1 comes back when no child matches or every child's object has expired; callers pass it
    // straight to indexOf.
    return -1;
}

class ConfigArchiveE2E : public test::ChartWorkstationE2E
{
protected:
    void SetUp() override
    {
        // The skip check comes before the base SetUp, so a test skipped for want of a database
        // never runs the base fixture's setup.
        if (!test::haveTestDb())
            GTEST_SKIP() << "no private database (DUVE_DB_PORT unset)";
        test::ChartWorkstationE2E::SetUp();
    }
};

TEST_F(ConfigArchiveE2E, QueryPagesFillTheAlarmWindowsListsAndStopTheWait)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    // The constructor must have loaded the configuration, or nothing below has a model to work on.
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    EquipObjectPtr station;
    // Null entries are skipped, and if several objects carry Number 1, the last one in the list
    // wins.
    for (const EquipObjectPtr &s : *frm.model.FindType(0)->Objects)
        if (s && s->Number == 1)
            station = s;
    ASSERT_TRUE(station);
    // pump waits until the simulator has given the station a nonzero Access; queries are only made
    // after that.
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    test::ArchiveDb db;
    ASSERT_TRUE(db.isOpen()) << db.error().toStdString();
    // Each test in this file uses its own day offset (5, 6, 7 and 8), so they create separate day
    // tables and never read each other's rows.
    const QDate day = test::fixtureDay().addDays(5);
    const int32_t user = test::fixtureStation();
    ASSERT_TRUE(db.addUser(user, QStringLiteral("operator")));
    const QString cmd = commandTableName(day);
    ASSERT_TRUE(db.createCommandDay(cmd));
    // Two command rows for station 1 go into the day's table, so the command list below is
    // expected to hold exactly 2 rows.
    ASSERT_TRUE(db.insert(cmd, QStringLiteral("time, user, host, numzs, typeeq, numeq, commnd, value, result"),
                          {QStringLiteral("3600, %1, 'arm-1', 1, 1, 1, 'TxLevel', '-125', 0").arg(user),
                           QStringLiteral("7200, %1, 'arm-1', 1, 1, 1, 'Work', '2', 0").arg(user)}));
    const QString alarms = eventTableName(1, day);
    ASSERT_TRUE(db.createAlarmDay(alarms));
    // base is that day's UTC midnight in epoch seconds; the alarm starts at base+3600 (01:00 UTC)
    // and ends 100 seconds later.
    const int32_t base = int32_t(QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    ASSERT_TRUE(db.insert(alarms, QStringLiteral("numzs, typeeq, numeq, b_utime, type, seta, alarmdesc, e_utime"),
                          {QStringLiteral("1, 1, 1, %1, 1, 3, 'Демо', %2").arg(base + 3600).arg(base + 3700)}));
    QStringList questions;
    // Every message text is recorded. Yes/no questions get Yes and every other box gets OK, so no
    // dialog waits for a person.
    MessageBoxSeam::setHandler([&questions](const MsgRequest &r) {
        questions << r.text;
        return r.buttons == MB_YESNO ? IDYES : IDOK;
    });
    // The handler goes with the test: it may hold the test's locals.
    const auto unsetHandler = qScopeGuard([] { MessageBoxSeam::setHandler(nullptr); });
    // Uses the same dd.MM.yyyy form as the date fields, so it can fill them and also match the
    // question text.
    const QString dayText = day.toString(QStringLiteral("dd.MM.yyyy"));

    // "Архив команд...": the day, the station ticked, "Применить".
    frm.Menu_SetCommndArh->trigger();
    TConfigFrm *dlg = frm.ConfigFrm;
    ASSERT_TRUE(dlg && dlg->isVisible());
    ASSERT_EQ(dlg->PageControl->currentIndex(), int(PAGE_COMMND));
    // With true the commands page is returned, and with false the alarms page, as the two sections
    // here use it.
    ArchiveQueryPage *commands = archivePageOf(*dlg, true);
    ASSERT_TRUE(commands);
    commands->BegDateEdt->setText(dayText);
    commands->EndDateEdt->setText(dayText);
    // The tree holds at least a root and one station; otherwise stationNode has nothing to find.
    ASSERT_GE(commands->tree.nodeCount(), 2);
    commands->TreeView->setCurrentIndex(commands->tree.indexOf(stationNode(commands->tree, 1)));
    // Ticking the selected station is what enables Apply, which the next assertion checks before
    // clicking.
    commands->CheckBtnClick();
    ASSERT_TRUE(dlg->ApplyBtn->isEnabled());
    dlg->ApplyBtn->click();
    // Apply asks exactly one confirmation, covering the whole day from 00:00 to 23:59 in server
    // time.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QStringLiteral("Вы хотите загрузить архивные данные \rс %1 00:00\r по %1 23:59\r\rВремя "
                                           "сервера")
                                .arg(dayText));
    // The wait image is already shown when the click returns, before the reader has finished.
    EXPECT_TRUE(dlg->WaitImg->isVisible());
    TAlarmFrm *w = frm.AlarmFrm;
    ASSERT_TRUE(frm.archiveQueries->CommandRead());
    // Blocks until the command reader ends. Only then are the rows listed and the wait image
    // hidden.
    ASSERT_TRUE(test::waitReader(*frm.archiveQueries->CommandRead()));
    EXPECT_EQ(w->CommndListView->model()->rowCount(), 2);
    EXPECT_FALSE(dlg->WaitImg->isVisible());

    // "Архив аварий...": the station with all below it.
    frm.Menu_SetAlrmArh->trigger();
    // The same dialog is reused: the alarms menu switches it to the archive page instead of
    // opening a new one.
    ASSERT_EQ(dlg->PageControl->currentIndex(), int(PAGE_ARHIV));
    ArchiveQueryPage *events = archivePageOf(*dlg, false);
    ASSERT_TRUE(events);
    events->BegDateEdt->setText(dayText);
    events->EndDateEdt->setText(dayText);
    ASSERT_GE(events->tree.nodeCount(), 2);
    events->TreeView->setCurrentIndex(events->tree.indexOf(stationNode(events->tree, 1)));
    events->CheckBtnClick();
    dlg->ApplyBtn->click();
    // The second Apply adds the second confirmation, so the count becomes 2.
    ASSERT_EQ(questions.size(), 2);
    ASSERT_TRUE(frm.archiveQueries->EventRead());
    ASSERT_TRUE(test::waitReader(*frm.archiveQueries->EventRead()));
    EXPECT_EQ(w->AlrmArhListView->model()->rowCount(), 1);
    EXPECT_FALSE(dlg->WaitImg->isVisible());

    // The time switch relabels the pages; back again, the fields are what they were.
    frm.Menu_GmtTimeClick();
    // After the first switch, both pages show the same label, and it is not the server UTC label.
    EXPECT_NE(events->TimeLbl->text(), QStringLiteral("Время сервера (UTC)"));
    EXPECT_EQ(events->TimeLbl->text(), commands->TimeLbl->text());
    frm.Menu_GmtTimeClick();
    EXPECT_EQ(events->TimeLbl->text(), QStringLiteral("Время: UTC"));
    EXPECT_EQ(events->BegDateEdt->text(), dayText);
    // After switching back, the end time reads 24:00 even though the question above said 23:59.
    EXPECT_EQ(events->EndTimeEdt->text(), QStringLiteral("24:00"));
    // Set while frm is still alive; the frame is destroyed when the test's scope ends.
    state.flClosing = true;
}

// The station ticked on an archive page for one day and "Применить" pressed: the reader's end waited for.
template <class Reader>
bool queryDay(TMainFrm &frm, QAction *menu, bool commands, const QDate &from, const QDate &to, Reader reader)
{
    // Runs one full query on the page: opens it, fills the dates, ticks station 1 and applies. It
    // returns false when there is no dialog or page, or when reader() gives null.
    menu->trigger();
    TConfigFrm *dlg = frm.ConfigFrm;
    ArchiveQueryPage *page = dlg ? archivePageOf(*dlg, commands) : nullptr;
    if (!page)
        return false;
    page->BegDateEdt->setText(from.toString(QStringLiteral("dd.MM.yyyy")));
    page->EndDateEdt->setText(to.toString(QStringLiteral("dd.MM.yyyy")));
    page->TreeView->setCurrentIndex(page->tree.indexOf(stationNode(page->tree, 1)));
    page->CheckBtnClick();
    dlg->ApplyBtn->click();
    // reader is called only after Apply, so it sees the reader object that the click started.
    const auto *r = reader();
    return r && test::waitReader(*r);
}

// An alarm still active is stored with an end of 0 or 1: its end cell is empty, a real end is shown.
TEST_F(ConfigArchiveE2E, AnOpenAlarmsEndCellIsEmpty)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    const EquipObjectPtr station = frm.model.FindType(0)->findObject(0, 1);
    ASSERT_TRUE(station);
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    test::ArchiveDb db;
    ASSERT_TRUE(db.isOpen()) << db.error().toStdString();
    const QDate day = test::fixtureDay().addDays(6);
    const QString table = eventTableName(1, day);
    ASSERT_TRUE(db.createAlarmDay(table));
    const int32_t base = int32_t(QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    struct Case
    {
        int event;
        int32_t end;
        bool shown;
    };
    // Events 1 and 2 have ends of 0 and 1 and must show an empty end cell; event 3 has a real end
    // of base+3700 and must show it.
    const Case cases[] = {{1, 0, false}, {2, 1, false}, {3, base + 3700, true}};
    QStringList rows;
    for (const Case &c : cases)
        rows << QStringLiteral("1, 1, 1, %1, %2, 3, 'Демо', %3").arg(base + 3600).arg(c.event).arg(c.end);
    ASSERT_TRUE(
        db.insert(table, QStringLiteral("numzs, typeeq, numeq, b_utime, type, seta, alarmdesc, e_utime"), rows));
    MessageBoxSeam::setHandler([](const MsgRequest &r) { return r.buttons == MB_YESNO ? IDYES : IDOK; });
    // The handler goes with the test: it may hold the test's locals.
    const auto unsetHandler = qScopeGuard([] { MessageBoxSeam::setHandler(nullptr); });
    ASSERT_TRUE(queryDay(frm, frm.Menu_SetAlrmArh, false, day, day, [&] { return frm.archiveQueries->EventRead(); }));
    QAbstractItemModel *list = frm.AlarmFrm->AlrmArhListView->model();
    ASSERT_EQ(list->rowCount(), 3);
    for (const Case &c : cases) {
        int row = -1;
        // Rows are matched by the event number in column 5, so the list's sort order does not
        // matter. If several rows match, the last one is kept.
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->index(r, 5).data().toString() == QString::number(c.event))
                row = r;
        ASSERT_GE(row, 0) << c.event;
        const QString end = list->index(row, 1).data().toString();
        EXPECT_EQ(!end.isEmpty(), c.shown) << c.event << " " << end.toStdString();
        // An end of 0 or 1, if formatted as a time, would give a 1970 date; no end cell may show
        // one.
        EXPECT_FALSE(end.contains(QStringLiteral("1970"))) << c.event;
    }
    state.flClosing = true;
}

// A mode command whose value is no number ends its day's read with a message: the rows before it
// are listed, none after it, and the next day is read.
TEST_F(ConfigArchiveE2E, AModeThatIsNoNumberEndsItsDaysRead)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    const EquipObjectPtr station = frm.model.FindType(0)->findObject(0, 1);
    ASSERT_TRUE(station);
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    test::ArchiveDb db;
    ASSERT_TRUE(db.isOpen()) << db.error().toStdString();
    const int32_t user = test::fixtureStation();
    ASSERT_TRUE(db.addUser(user, QStringLiteral("operator")));
    const QDate first = test::fixtureDay().addDays(7);
    const QDate second = first.addDays(1);
    const QString columns = QStringLiteral("time, user, host, numzs, typeeq, numeq, commnd, value, result");
    for (const QDate &day : {first, second})
        ASSERT_TRUE(db.createCommandDay(commandTableName(day)));
    // The first day has a valid TxLevel, then a Work command with value 'x', then a valid Work '2'
    // that comes after the bad row.
    ASSERT_TRUE(db.insert(commandTableName(first), columns,
                          {QStringLiteral("3600, %1, 'arm-1', 1, 1, 1, 'TxLevel', '-125', 0").arg(user),
                           QStringLiteral("7200, %1, 'arm-1', 1, 1, 1, 'Work', 'x', 0").arg(user),
                           QStringLiteral("10800, %1, 'arm-1', 1, 1, 1, 'Work', '2', 0").arg(user)}));
    ASSERT_TRUE(db.insert(commandTableName(second), columns,
                          {QStringLiteral("3600, %1, 'arm-1', 1, 1, 1, 'Work', '1', 0").arg(user)}));
    QStringList boxes;
    // Only boxes other than yes/no are recorded, so the confirmation is excluded and boxes holds
    // the error messages alone.
    MessageBoxSeam::setHandler([&boxes](const MsgRequest &r) {
        if (r.buttons != MB_YESNO)
            boxes << r.text;
        return r.buttons == MB_YESNO ? IDYES : IDOK;
    });
    // The handler goes with the test: it may hold the test's locals.
    const auto unsetHandler = qScopeGuard([] { MessageBoxSeam::setHandler(nullptr); });
    // The range spans both days, so after the first day fails, reading must go on to the second.
    ASSERT_TRUE(
        queryDay(frm, frm.Menu_SetCommndArh, true, first, second, [&] { return frm.archiveQueries->CommandRead(); }));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Ошибка обращения к архивной базе данных:\r")))
        << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("'x'"))) << boxes[0].toStdString();
    QAbstractItemModel *list = frm.AlarmFrm->CommndListView->model();
    // Two rows remain: TxLevel from the first day and Work '1' from the second. The 'x' row and
    // the '2' row after it are both missing.
    ASSERT_EQ(list->rowCount(), 2);
    QStringList values;
    for (int r = 0; r < list->rowCount(); ++r)
        for (int c = 0; c < list->columnCount(); ++c)
            values << list->index(r, c).data().toString();
    // Every cell of every column is checked, so neither value can appear in any column.
    EXPECT_FALSE(values.contains(QStringLiteral("x")));
    EXPECT_FALSE(values.contains(QStringLiteral("2 [технологический]")));
    EXPECT_TRUE(values.contains(QStringLiteral("1 [рабочий]")));
    state.flClosing = true;
}

} // namespace
