/*
 * Tests trouble-ticket handling in two parts: first the free matching rules (occurrence and number
 * matching, colour lightening, note navigation tags and ticket keys), then a TroubleTickets book
 * driven through its handlers for create, clear, loaded numbers and day rows. Handlers post their
 * row changes, so rows appear only after flushRows or delivered posted events; the column helper
 * flushes before reading. A RecordingView collects what the book sends to the page, and a
 * QAbstractItemModelTester watches the event model the whole time.
 */
#include "alarm_fixture.h"

#include "alarms/tickets.h"
#include "platform/msgbox.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDateTime>

using namespace duve;
using namespace duve::test;

namespace {

// The date is December 2026 in UTC, which still fits the int32 seconds the wire records hold.
int32_t utc(int d, int h, int mi, int s)
{
    return int32_t(QDateTime(QDate(2026, 12, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch());
}

// By default the record is still active (end 0), has no mark and has seta 4.
ALARM_DATA ev(int32_t station, int32_t type, int32_t number, int32_t event, int32_t begin, int32_t end = 0,
              int32_t mark = 0, int32_t seta = 4)
{
    ALARM_DATA a;
    a.Alarm = wire(station, type, number, event, seta, QStringLiteral("описание"), begin);
    a.e_utime = end;
    a.Mark = mark;
    return a;
}

// Counters and last values let the tests check how often the page was asked to blink, and which
// totals and hints it was given.
struct RecordingView : TicketView
{
    bool active = false;
    int blinks = 0;
    QString total;
    int infoHint = -1;
    QStringList loadHints;
    int loadEnded = 0;
    int numbersChanged = 0;
    bool ticketTabActive() const override { return active; }
    void startTicketBlink() override { ++blinks; }
    void showTicketTotal(const QString &t) override { total = t; }
    void showTicketInfoHint(int n) override { infoHint = n; }
    void showTicketLoadHint(const QString &t) override { loadHints << t; }
    void ticketLoadEnded() override { ++loadEnded; }
    void showTicketNote(const TicketNoteResult &, const NoteTags &) override {}
    void showNoTicketNotes() override {}
    void ticketNoteAdded() override {}
    void ticketNumbersChanged() override { ++numbersChanged; }
};

class TicketBookTest : public AlarmFixture
{
protected:
    // level and recCount are declared before book, so they are initialized when book is
    // constructed with them.
    TicketBookTest() : book(nullptr, model, level, recCount)
    {
        book.view = &view;
        // Times are formatted in UTC so the expected texts do not depend on the machine's time
        // zone.
        book.hooks.makeTimeText = [](int64_t t, QString &text) {
            text = QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString("dd.MM.yyyy hh:mm:ss");
            return true;
        };
        book.hooks.gmtTime = [] { return true; };
        // Warnings only: the first column counts rows, which the tester's insertion check cannot
        // follow.
        tester = std::make_unique<QAbstractItemModelTester>(book.events(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    // The copy the alarm intake posts: resolved against the model.
    ALARM_DATA r(ALARM_DATA a)
    {
        // typeeq 0 means a station record: its equipment object is the station itself and its type
        // is stationType.
        a.typePT = a.Alarm.typeeq == 0 ? stationType : modemType;
        a.sttnPT = station(a.Alarm.numzs);
        a.equipPT = a.Alarm.typeeq == 0 ? station(a.Alarm.numzs) : object(a.Alarm.numzs, a.Alarm.numeq);
        // These flags mark the record as fully resolved, listed and unacknowledged, as the
        // intake's copy is before it reaches the book.
        a.Flags = AF_TYPE | AF_EVENT | AF_STATION | AF_EQUIP | AF_LISTED | AF_UNACK;
        return a;
    }
    // One message handled, then the event loop: the rows follow.
    void create(const ALARM_DATA &a)
    {
        book.WmTTicketCreate(r(a));
        book.flushRows();
    }
    QStringList column(int col)
    {
        book.flushRows();
        QStringList out;
        for (int r = 0; r < book.events()->rowCount(); ++r)
            out << book.events()->index(r, col).data().toString();
        return out;
    }

    int32_t level = 3;
    int32_t recCount = 100;
    RecordingView view;
    TroubleTickets book;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST(TicketRules, OccurrenceMatch)
{
    const int32_t day1 = utc(13, 14, 20, 0), start = utc(14, 0, 0, 1);
    // An alarm matches an event only with the same station, type, number and event. It then
    // matches if the begins are equal, or if the event began earlier and is active or ends after
    // the alarm's begin. An event marked TM_LOOKED_UP from the day before also matches a re-report
    // at exactly 00:00:01 of the next day, and no other time.
    const struct
    {
        const char *what;
        ALARM_DATA event;
        ALARM_DATA alarm;
        bool match;
    } cases[] = {
        {"same begin", ev(3, 40, 2, 7, day1, day1 + 50), ev(3, 40, 2, 7, day1), true},
        {"other event number", ev(3, 40, 2, 7, day1), ev(3, 40, 2, 8, day1), false},
        {"other object", ev(3, 40, 2, 7, day1), ev(3, 40, 5, 7, day1), false},
        {"earlier and still active", ev(3, 40, 2, 7, day1), ev(3, 40, 2, 7, day1 + 10), true},
        {"earlier, ends after the new begin", ev(3, 40, 2, 7, day1, day1 + 20), ev(3, 40, 2, 7, day1 + 10), true},
        {"earlier, ended at the new begin", ev(3, 40, 2, 7, day1, day1 + 10), ev(3, 40, 2, 7, day1 + 10), false},
        {"later event", ev(3, 40, 2, 7, day1 + 10), ev(3, 40, 2, 7, day1), false},
        {"carried over, re-reported at 00:00:01", ev(3, 40, 2, 7, day1, day1 + 5, TM_LOOKED_UP), ev(3, 40, 2, 7, start),
         true},
        {"not carried over, 00:00:01", ev(3, 40, 2, 7, day1, day1 + 5), ev(3, 40, 2, 7, start), false},
        {"carried over, another time", ev(3, 40, 2, 7, day1, day1 + 5, TM_LOOKED_UP), ev(3, 40, 2, 7, start + 1),
         false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ticketOccurrenceMatches(c.event, c.alarm), c.match) << c.what;
}

TEST(TicketRules, NumberMatch)
{
    const int32_t b = utc(13, 14, 20, 0);
    // A number matches an event with the same key and the same begin. A later number matches only
    // a TM_LOOKED_UP event that is active or ended no earlier than the number's begin: an end at
    // b+86400 matches, b+86399 does not.
    const struct
    {
        const char *what;
        ALARM_DATA number;
        ALARM_DATA event;
        bool match;
    } cases[] = {
        {"same begin", ev(3, 40, 2, 7, b), ev(3, 40, 2, 7, b, b + 9), true},
        {"same begin, other event", ev(3, 40, 2, 8, b), ev(3, 40, 2, 7, b), false},
        {"later, event not looked up", ev(3, 40, 2, 7, b + 86400), ev(3, 40, 2, 7, b), false},
        {"later, looked up and active", ev(3, 40, 2, 7, b + 86400), ev(3, 40, 2, 7, b, 0, TM_LOOKED_UP), true},
        {"later, looked up, ended at its begin", ev(3, 40, 2, 7, b + 86400),
         ev(3, 40, 2, 7, b, b + 86400, TM_LOOKED_UP), true},
        {"later, looked up, ended before", ev(3, 40, 2, 7, b + 86400), ev(3, 40, 2, 7, b, b + 86399, TM_LOOKED_UP),
         false},
        {"earlier, looked up", ev(3, 40, 2, 7, b - 1), ev(3, 40, 2, 7, b, 0, TM_LOOKED_UP), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ticketNumberMatches(c.number, c.event), c.match) << c.what;
}

TEST(TicketRules, ColoursTagsAndKeys)
{
    const struct
    {
        uint32_t in, out;
    } colours[] = {{0x0000FF, 0x1010FF}, {0xFFFFFF, 0xFFFFFF}, {0x00F5FF, 0x0AFFFF}, {0x808080, 0x909090}};
    for (const auto &c : colours)
        EXPECT_EQ(lightenTicketColor(c.in), c.out) << std::hex << c.in;

    const struct
    {
        int position, count;
        NoteTags tags;
    } tags[] = {{3, 3, {3, 1, 2, 3, 3, 77}}, {1, 3, {1, 1, 1, 2, 3, 77}}, {0, 0, {}}, {1, 1, {1, 1, 1, 1, 1, 77}}};
    for (const auto &t : tags) {
        const NoteTags got = noteTagsFor(t.position, t.count, t.position ? 77 : 0);
        EXPECT_EQ(std::tie(got.counter, got.first, got.prev, got.next, got.last, got.del),
                  std::tie(t.tags.counter, t.tags.first, t.tags.prev, t.tags.next, t.tags.last, t.tags.del))
            << t.position << "/" << t.count;
    }
    // The key is the begin seconds, then the station padded to two digits, the type to three and
    // the number to two.
    EXPECT_EQ(ticketKey(ev(3, 40, 2, 7, 1700000000)), "1700000000-S03_T040_#02");
}

TEST_F(TicketBookTest, EventsAreAddedReactivatedClearedAndOrdered)
{
    const int32_t b = utc(13, 10, 0, 0);
    create(ev(3, kModem, 2, 7, b));
    create(ev(3, kModem, 5, 7, b + 100));
    EXPECT_EQ(view.total, "Total: 2 events");
    EXPECT_EQ(view.blinks, 2); // the page is not shown: every new event asks for the blink
    ASSERT_EQ(book.events()->rowCount(), 2);
    // Newest first: the event that began at b+100 is above the one at b.
    EXPECT_EQ(column(TC_TICKET),
              QStringList({ticketKey(ev(3, kModem, 5, 7, b + 100)), ticketKey(ev(3, kModem, 2, 7, b))}));
    EXPECT_EQ(column(TC_STATION), QStringList({"Станция 3 #3", "Станция 3 #3"}));
    EXPECT_EQ(column(TC_EVENT), QStringList({"Событие 7", "Событие 7"}));
    EXPECT_EQ(column(TC_CLEAR), QStringList({"active", "active"}));
    // The notes column holds the row's 1-based position, then a slash and the ticket's Age, which
    // is 0 until a number is loaded.
    EXPECT_EQ(column(TC_NOTES), QStringList({"1/0", "2/0"}));

    // Cleared: keeps its row with its clear time and goes after the active one.
    ALARM_DATA cleared = ev(3, kModem, 5, 7, b + 100, b + 200);
    // The clear finds the event by its begin, sets its end and TM_CLEARED, and the row moves after
    // the active one.
    book.WmTTicketClear(cleared);
    EXPECT_EQ(column(TC_CLEAR), QStringList({"active", "13.12.2026 10:03:20"}));
    EXPECT_EQ(book.tcktEventList[1].Mark, TM_CLEARED);

    // The same occurrence again: active again, no second event, no blink.
    view.active = true;
    // The page is shown now, so no blink is requested, and the matching occurrence just becomes
    // active again.
    create(ev(3, kModem, 5, 7, b + 100));
    EXPECT_EQ(book.tcktEventList.size(), 2u);
    EXPECT_EQ(column(TC_CLEAR), QStringList({"active", "active"}));
    // After its clear, a later begin is a new event.
    book.WmTTicketClear(cleared);
    // The clear time b+200 is before the new begin b+300, so the occurrence rule does not match
    // and a third event is made.
    create(ev(3, kModem, 5, 7, b + 300));
    EXPECT_EQ(book.tcktEventList.size(), 3u);
    EXPECT_EQ(view.blinks, 2);
    EXPECT_EQ(column(TC_TICKET)[0], ticketKey(ev(3, kModem, 5, 7, b + 300)));
    EXPECT_EQ(column(TC_CLEAR), QStringList({"active", "active", "13.12.2026 10:03:20"}));
    // A clear whose begin differs finds nothing.
    book.WmTTicketClear(ev(3, kModem, 2, 7, b + 1, b + 500));
    // The clear's begin b+1 differs from the stored b, so the event stays active with end 0.
    EXPECT_EQ(book.tcktEventList[0].e_utime, 0);
}

// A table posts every ticket-level alarm: the rows follow once for all of them, and a post of an
// event that is still active changes nothing at all.
TEST_F(TicketBookTest, ATableIsTakenInOneStepAndItsRepeatCostsNothing)
{
    const int32_t b = utc(13, 10, 0, 0);
    int changes = 0;
    int inserts = 0;
    QAbstractItemModel *m = book.events();
    QObject::connect(m, &QAbstractItemModel::rowsInserted, [&] { ++changes; });
    QObject::connect(m, &QAbstractItemModel::rowsRemoved, [&] { ++changes; });
    QObject::connect(m, &QAbstractItemModel::layoutChanged, [&] { ++changes; });
    QObject::connect(m, &QAbstractItemModel::modelReset, [&] { ++changes; });
    QObject::connect(m, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    QObject::connect(m, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    for (int i = 0; i < 300; ++i)
        book.WmTTicketCreate(r(ev(3, kModem, 2 + i % 2, i, b + i * 7 % 100)));
    EXPECT_EQ(m->rowCount(), 0); // nothing until control returns to the event loop
    QCoreApplication::sendPostedEvents(&book);
    ASSERT_EQ(m->rowCount(), 300);
    // All 300 rows arrive in one insertion once the posted update is delivered.
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(book.tcktEventList.size(), 300u);
    // Newest first; equal begin times in the order they came.
    EXPECT_EQ(book.events()->eventAt(0)->Alarm.b_utime, b + 99);
    EXPECT_EQ(book.events()->eventAt(299)->Alarm.b_utime, b);

    changes = 0;
    for (int i = 0; i < 300; ++i)
        book.WmTTicketCreate(r(ev(3, kModem, 2 + i % 2, i, b + i * 7 % 100)));
    QCoreApplication::sendPostedEvents(&book);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(book.tcktEventList.size(), 300u);
}

TEST_F(TicketBookTest, NumbersAreMatchedOntoEventsAndFiltersHideRows)
{
    const int32_t b = utc(13, 10, 0, 0);
    create(ev(3, kModem, 2, 7, b));
    create(ev(4, kModem, 2, 7, b + 10));
    // This number has station 3's key and begin, so it goes onto that event and its Age 3 shows as
    // "2/3".
    ALARM_DATA n1 = ev(3, kModem, 2, 7, b);
    n1.Ticket = "CUST-7";
    n1.Age = 3;
    TicketNumbersResult loaded;
    loaded.numbers = {n1};
    loaded.rowsRead = 1;
    loaded.published = true;
    // After this call the flags hold 2, and the info hint gets the rows read (1).
    book.numbersDone(loaded);
    EXPECT_EQ(book.TicketListFlags, 2);
    EXPECT_EQ(view.infoHint, 1);
    QCoreApplication::sendPostedEvents(&book); // WM_TTICKET_UPDATE
    EXPECT_EQ(column(TC_TICKET), QStringList({ticketKey(ev(4, kModem, 2, 7, b + 10)), "* CUST-7"}));
    EXPECT_EQ(column(TC_NOTES), QStringList({"1/0", "2/3"}));
    EXPECT_EQ(book.numbers()->rowCount(), 1);
    // With numbers loaded a new event takes its number at once.
    ALARM_DATA again = ev(3, kModem, 2, 7, b);
    book.WmTTicketClear(ev(3, kModem, 2, 7, b, b + 5));
    // The number is pushed straight into the list so the next create can match it without a load.
    book.tcktNumberList.push_back(ev(3, kModem, 5, 7, b + 20));
    book.tcktNumberList.back().Ticket = "CUST-9";
    create(ev(3, kModem, 5, 7, b + 20));
    EXPECT_EQ(book.tcktEventList.back().Ticket, "CUST-9");

    // Station filter on station 4's event: station 3's rows go; a new alarm of station 3 still
    // gets a row; the second click removes the filter.
    const int64_t st4 = book.tcktEventList[1].TicketId;
    book.ticketColumnClicked(TC_STATION, st4);
    EXPECT_EQ(book.stationFilter, 4);
    EXPECT_EQ(column(TC_STATION), QStringList({"Станция 4 #4"}));
    // The UserRole header data tells the view that this column is filtered.
    EXPECT_TRUE(book.events()->headerData(TC_STATION, Qt::Horizontal, Qt::UserRole).toBool());
    // A new alarm of station 3 still gets a row while the station-4 filter is on, so the count is
    // 2, not 1.
    create(ev(3, kModem, 2, 8, b + 30));
    EXPECT_EQ(book.events()->rowCount(), 2);
    book.ticketColumnClicked(TC_STATION, st4);
    EXPECT_EQ(book.events()->rowCount(), 4);
    // Equipment filter: its station too.
    const int64_t modem5 = book.tcktEventList[2].TicketId;
    book.ticketColumnClicked(TC_EQUIPMENT, modem5);
    EXPECT_EQ(book.stationFilter, 3);
    // The equipment filter packs the object number into the high 16 bits and the type into the low
    // bits, and also sets the station.
    EXPECT_EQ(book.equipFilter, (5 << 16) | kModem);
    EXPECT_EQ(column(TC_TICKET), QStringList({"CUST-9"}));

    // A connection failure of the reader still clears its running bit and keeps the numbers.
    book.TicketListFlags = 1 | 2;
    TicketNumbersResult failed;
    failed.message = "Trouble Ticket Number - Database connection error\rno";
    MessageBoxSeam::reset();
    book.numbersDone(failed);
    EXPECT_EQ(book.TicketListFlags, 2);
    EXPECT_EQ(book.tcktNumberList.size(), 2u);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].caption, "Внимание");
}

TEST_F(TicketBookTest, DayRowsMergeIntoEventsOrAddThem)
{
    const int32_t b = utc(13, 10, 0, 0);
    create(ev(3, kModem, 2, 7, b));
    // dayRows takes rows only while a load is running; at 0 below, the row is dropped.
    book.TicketLoadRunning = 1;
    // This row matches the active event: its end is not taken but its seta 2 is, and the leading
    // "*" marks the changed time cell.
    ALARM_DATA same = ev(3, kModem, 2, 7, b, b + 60, 0, 2);
    ALARM_DATA unchanged = ev(3, kModem, 2, 7, b, 0, 0, 2); // already merged: changes nothing
    // A station row (type 0) with no match is added as its own event. Its equipment shows "---"
    // and its begin b-50 shows 09:59:10.
    ALARM_DATA other = ev(4, 0, 0, 1, b - 50, b - 10);
    book.dayRows({same, unchanged, other});
    ASSERT_EQ(book.tcktEventList.size(), 2u);
    // The active event keeps end 0, takes the severity and marks its changed cells.
    EXPECT_EQ(book.tcktEventList[0].e_utime, 0);
    EXPECT_EQ(book.tcktEventList[0].Alarm.seta, 2);
    EXPECT_EQ(column(TC_TIME), QStringList({"*13.12.2026 10:00:00", "13.12.2026 09:59:10"}));
    EXPECT_EQ(column(TC_EQUIPMENT), QStringList({"Модем-Ц #2", "---"}));
    EXPECT_EQ(column(TC_STATION)[1], "Станция 4 #4");
    EXPECT_TRUE(book.tcktEventList[1].Ticket.isEmpty());
    EXPECT_EQ(view.total, "Total: 2 events");
    // Once the load is stopped, rows still waiting are dropped.
    book.TicketLoadRunning = 0;
    book.dayRows({ev(4, 0, 0, 1, b - 500)});
    EXPECT_EQ(book.tcktEventList.size(), 2u);
}
