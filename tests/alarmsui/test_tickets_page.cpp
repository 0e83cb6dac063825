/*
 * Tests the trouble-ticket page on the private ticket database: the fixture builds an alarm
 * network, a ticket book whose user, host, server clock and time text come from fixed hooks, and a
 * tab control holding the page's sheet beside another tab. Each test drives the page's handlers
 * and buttons directly and answers message boxes by queueing replies in the seam. Work that
 * finishes later is awaited with waitUntil before the page's labels, the events model and the
 * tticket table are checked. The texts of the boxes the seam recorded are the main way a test
 * reads what happened.
 */
#include "alarms/alarm_fixture.h"
#include "alarms/ticket_db_fixture.h"

#include "alarms/ui/tickets_page.h"
#include "platform/msgbox.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

using namespace duve;
using namespace duve::test;

namespace {

// Seconds since the epoch for a day of the fixed month at a UTC time of day; utc(14, 12, 0, 0) is
// the server's "now" for every test.
int32_t utc(int d, int h, int mi, int s)
{
    return int32_t(QDateTime(QDate(2026, 12, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch());
}

// The page in a page control of its own, on the private database.
class TicketPageTest : public TicketDbTest
{
protected:
    void SetUp() override
    {
        TicketDbTest::SetUp();
        // Stop here if the database fixture skipped or failed, so no page is built without a
        // database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Starts the seam afresh, so boxes() holds only this test's boxes and no reply queued by
        // an earlier test is used.
        MessageBoxSeam::reset();
        alarms = std::make_unique<Alarms>();
        // Level 3 is the ticket level: the load test's day rows sit on either side of it, level 4
        // kept and level 2 dropped.
        book = std::make_unique<TroubleTickets>(&data, alarms->model, level, recCount);
        book->timings = timings;
        book->hooks.userName = [] { return QStringLiteral("operator"); };
        book->hooks.hostAddress = [] { return QStringLiteral("10.1.2.3"); };
        // A fixed server time makes Load offer day 14 and gives a saved note the date 12:00:00
        // that the note label shows.
        book->hooks.serverNow = [] { return int64_t(utc(14, 12, 0, 0)); };
        // UTC text in dd.MM.yyyy hh:mm:ss form, which the load test reads back in the clear
        // column.
        book->hooks.makeTimeText = [](int64_t t, QString &text) {
            text = QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString("dd.MM.yyyy hh:mm:ss");
            return true;
        };
        book->hooks.gmtTime = [] { return true; };
        book->hooks.log = logFn();
        tabs = std::make_unique<QTabWidget>();
        // The sheet is not the current tab at first, so a new event makes the page blink until the
        // sheet is shown.
        other = new QWidget;
        sheet = new QWidget;
        tabs->addTab(other, "Аварии");
        tabs->addTab(sheet, "Trouble Ticket");
        popup = new QMenu(tabs.get());
        page = new TTicketPage(*book, settings, nullptr, sheet, tabs.get(), popup);
        tabs->resize(1200, 420);
        tabs->show();
        // The ticket table must not exist yet; the first event's number load is expected to create
        // it.
        ASSERT_EQ(ensureTicketTable(db(), nullptr), TicketTableState::Created);
    }
    void TearDown() override
    {
        // The tab control, and the widgets under it, go before the book the page was built on.
        tabs.reset();
        book.reset();
        TicketDbTest::TearDown();
    }
    // A resolved copy of an alarm, as the alarm intake posts it.
    ALARM_DATA alarm(int station, int number, int event, int begin)
    {
        ALARM_DATA a;
        // A modem alarm at level 4 with a fixed text, then linked to the fixture's type, station
        // and object, with all four flags set to mark the links resolved.
        a.Alarm = wire(station, kModem, number, event, 4, QStringLiteral("Нет несущей"), begin);
        a.typePT = alarms->modemType;
        a.sttnPT = alarms->station(station);
        a.equipPT = alarms->object(station, number);
        a.Flags = AF_TYPE | AF_EVENT | AF_STATION | AF_EQUIP;
        return a;
    }
    // Selects through the view's current index, as a click on the events list would.
    void selectRow(int row) { page->TTicket_ListView->setCurrentIndex(book->events()->index(row, 0)); }
    QString cell(int row, int col) { return book->events()->index(row, col).data().toString(); }
    QStringList boxes()
    {
        QStringList out;
        for (const MsgRequest &r : MessageBoxSeam::shown())
            out << r.text;
        return out;
    }

    // The alarm fixture's network, without its test body.
    struct Alarms : AlarmFixture
    {
        using AlarmFixture::model;
        using AlarmFixture::modemType;
        using AlarmFixture::object;
        using AlarmFixture::station;
        // An empty body lets the fixture be created as a plain object outside a test.
        void TestBody() override {}
    };
    std::unique_ptr<Alarms> alarms;
    MainSettings settings;
    int32_t level = 3;
    int32_t recCount = 100;
    std::unique_ptr<TroubleTickets> book;
    std::unique_ptr<QTabWidget> tabs;
    QWidget *other = nullptr;
    QWidget *sheet = nullptr;
    QMenu *popup = nullptr;
    TTicketPage *page = nullptr;
};

} // namespace

TEST_F(TicketPageTest, OperatorGivesATicketNumberAndWritesAndReadsNotes)
{
    QAbstractItemModelTester numbersTester(book->numbers(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    book->WmTTicketCreate(alarm(3, 2, 7, utc(14, 9, 0, 0)));
    // The event becomes a row in the events model only after the book's rows are flushed.
    book->flushRows();
    ASSERT_EQ(book->events()->rowCount(), 1);
    EXPECT_EQ(page->TTicket_TotalLbl->text(), "Total: 1 events");
    EXPECT_TRUE(page->blinking());
    tabs->setCurrentWidget(sheet);
    EXPECT_FALSE(page->blinking());
    // The first event started the number load: it made the table and found no number.
    ASSERT_TRUE(waitUntil([&] { return book->TicketListFlags == 2; }));
    EXPECT_EQ(page->TTicket_HintInfoLbl->text(), "0");

    // Edit Ticket: empty and too long are refused; a new number is stored and saved.
    const int64_t id = book->tcktEventList[0].TicketId;
    page->EditTicketTag = id;
    // In order: empty, 61 characters against the 55 allowed, and a valid number with quotes, which
    // must be stored unchanged.
    QStringList answers = {"", QString(61, 'N'), "INC-4711 'urgent'"};
    page->inputQuery = [&](const QString &caption, const QString &prompt, const QString &) {
        EXPECT_EQ(caption, "Enter new number");
        EXPECT_EQ(prompt, "Ticket Number (55 chars):");
        return std::optional<QString>(answers.takeFirst());
    };
    page->Menu_EditTicketClick();
    page->Menu_EditTicketClick();
    // Both refused inputs only show a box; nothing reaches the table.
    EXPECT_EQ(boxes(), QStringList({"Wrong Ticket Number", "Wrong Ticket Number"}));
    EXPECT_EQ(select("SELECT COUNT(*) FROM tticket"), QStringList({"0"}));
    page->Menu_EditTicketClick();
    EXPECT_EQ(cell(0, TC_TICKET), "INC-4711 'urgent'");
    // The save finishes later, so the test waits for its third box, the success message.
    ASSERT_TRUE(waitUntil([&] { return boxes().size() == 3; }));
    EXPECT_EQ(boxes().last(), "Trouble Ticket Number - New Ticket Number successfully created");
    EXPECT_EQ(select("SELECT ticket, note, user, host FROM tticket"),
              QStringList({"INC-4711 'urgent'|Ticket created|operator|10.1.2.3"}));

    // A note: the memo's text as typed, then read back with the counter and tags.
    page->TTicket_NoteBtnClick();
    ASSERT_TRUE(page->TTicket_NotePnl->isVisible());
    selectRow(0);
    page->TTicket_NoteMemo->setPlainText("Модем перезапущен; it's back");
    // Answers the "save note?" question that the add button asks first.
    MessageBoxSeam::setNextAnswer(IDYES);
    page->TTicket_NoteAddBtnClick();
    ASSERT_TRUE(waitUntil([&] { return boxes().size() == 5; }));
    EXPECT_EQ(boxes()[3], "Do You want to save new Trouble Ticket Note?");
    EXPECT_TRUE(boxes()[4].startsWith("Trouble Ticket Note - New Note was successfully saved."));
    page->TTicket_NoteQueryBtnClick();
    EXPECT_EQ(page->TTicket_NoteMemo->toPlainText(), "Please wait...");
    // The new note is the ticket's second row, after the "Ticket created" row written with the
    // number, hence 2/2.
    ASSERT_TRUE(waitUntil([&] { return page->TTicket_NoteCntLbl->text() == "2/2"; }));
    EXPECT_EQ(page->TTicket_NoteMemo->toPlainText(), "Модем перезапущен; it's back");
    EXPECT_TRUE(
        page->TTicket_NoteUserLbl->text().startsWith("User: operator\nIP: 10.1.2.3\nDate: 2026.12.14 12:00:00"));
    EXPECT_EQ(std::tie(page->NoteFirstTag, page->NotePrevTag, page->NoteNextTag, page->NoteLastTag),
              std::make_tuple(1, 1, 2, 2));
    // Next on the last note does nothing; First shows the ticket's first row.
    page->TTicket_NoteNextBtn->click();
    EXPECT_EQ(page->TTicket_NoteMemo->toPlainText(), "Модем перезапущен; it's back");
    page->TTicket_NoteFirstBtn->click();
    ASSERT_TRUE(waitUntil([&] { return page->TTicket_NoteCntLbl->text() == "1/2"; }));
    EXPECT_EQ(page->TTicket_NoteMemo->toPlainText(), "Ticket created");

    // Delete before any note id: refused; then the shown note goes.
    const int shownBoxes = int(boxes().size());
    MessageBoxSeam::setNextAnswer(IDYES);
    page->TTicket_NoteDelBtnClick();
    ASSERT_TRUE(waitUntil([&] { return int(boxes().size()) == shownBoxes + 2; }));
    EXPECT_EQ(boxes().last(), "Trouble Ticket Note - Note was successfully removed");
    EXPECT_EQ(select("SELECT note FROM tticket"), QStringList({"Модем перезапущен; it's back"}));
    // With no note id the delete is refused with a box naming the id.
    page->NoteDelTag = 0;
    MessageBoxSeam::setNextAnswer(IDYES);
    page->TTicket_NoteDelBtnClick();
    EXPECT_EQ(boxes().last(), "Sorry, wrong Note ID - 0");

    // An empty memo is not saved.
    page->TTicket_NoteMemo->clear();
    page->TTicket_NoteAddBtnClick();
    EXPECT_EQ(boxes().last(), "Blank Ticket Note will not be saved");
}

TEST_F(TicketPageTest, LoadReadsTheServerDayAndStopsWhenTheOperatorDeclines)
{
    const QDate today(2026, 12, 14);
    // A day table for the ticket level's server day with one row above the ticket level and one
    // below it.
    const QString table = ticketDayTable(3, today);
    makeDayTable(table);
    addDayRow(table, 3, kModem, 5, 8, 4, utc(14, 3, 0, 0), utc(14, 4, 0, 0));
    addDayRow(table, 3, kModem, 2, 7, 2, utc(14, 5, 0, 0), 0); // below the ticket level
    tabs->setCurrentWidget(sheet);

    // The replies are used in order: yes to today, then no to going on to the day before.
    MessageBoxSeam::setNextAnswer(IDYES); // load today
    MessageBoxSeam::setNextAnswer(IDNO);  // not the day before
    page->TTicket_LoadBtn->click();
    EXPECT_EQ(boxes().value(0), "Do you want to load data for 14.12.2026 ?");
    // While the load runs, the button offers to stop it.
    EXPECT_EQ(page->TTicket_LoadBtn->text(), "Stop");
    ASSERT_TRUE(waitUntil([&] { return page->TTicket_LoadBtn->text() == "Load"; }));
    // Only the first line of the summary is compared, up to its carriage return.
    EXPECT_EQ(boxes().value(1).left(38), "Trouble Events for 14.12.2026 loaded.\r");
    ASSERT_EQ(book->events()->rowCount(), 1);
    EXPECT_EQ(cell(0, TC_STATION), "Станция 3 #3");
    EXPECT_EQ(cell(0, TC_EQUIPMENT), "Модем-Ц #5");
    EXPECT_EQ(cell(0, TC_EVENT), "Событие 8");
    EXPECT_EQ(cell(0, TC_CLEAR), "14.12.2026 04:00:00");
    EXPECT_FALSE(page->TTicket_HintLoadLbl->isVisible());
    // After the load ends, both the button's tag and the book's running count are back at zero.
    EXPECT_EQ(page->LoadBtnTag, 0);
    EXPECT_EQ(book->TicketLoadRunning.load(), 0);

    // The screenshot of the page with its note panel.
    selectRow(0);
    page->TTicket_NoteBtnClick();
    QCoreApplication::processEvents();
    // A picture is saved only when the environment names a file.
    const QString shot = qEnvironmentVariable("DUVE_TICKET_SHOT");
    if (!shot.isEmpty())
        tabs->grab().save(shot);
}

TEST_F(TicketPageTest, NumberListPopupOffersOnlyTheRefresh)
{
    for (const char *name : {"Menu_Print", "Menu_Save", "Menu_Mask", "Menu_Update", "AlrmParamShow"})
        popup->addAction(QString::fromLatin1(name))->setObjectName(QString::fromLatin1(name));
    popup->findChild<QAction *>("Menu_Update")->setVisible(false);

    // A press on the number list must hide every other action and show Menu_Update, enabled, even
    // though it was hidden.
    page->TTicket_NoteNumListMouseDown(QPoint(5, 5));
    for (QAction *a : popup->actions())
        EXPECT_EQ(a->isVisible(), a->objectName() == "Menu_Update") << a->objectName().toStdString();
    EXPECT_TRUE(popup->findChild<QAction *>("Menu_Update")->isEnabled());
    popup->hide();
}
