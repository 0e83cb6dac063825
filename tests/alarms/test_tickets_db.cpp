/*
 * Exercises the ticket database layer against a live server: row decoders on hand-built records,
 * table creation, the number saver, note add, load, browse and delete, paged reading of ticket
 * numbers, failure reporting, the day loader and the begin-time lookup. Each worker is a thread
 * started through the fixture's runToEnd or start. Its results are checked in what the recording
 * sink collected, in the fixture's log lines and in direct selects on the tables. Tests seed rows
 * through insertTicketRow or addDayRow. Because SetUp drops tticket first, most tests begin by
 * expecting ensureTicketTable to report Created.
 */
#include "ticket_db_fixture.h"

#include "platform/cp1251.h"
#include "platform/msgbox.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlRecord>
#include <QTimeZone>

using namespace duve;
using namespace duve::test;

namespace {

// Seconds since the epoch for a wall-clock time read as UTC, so day-table rows and expected begin
// times do not depend on the machine's time zone.
int64_t utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

// Builds an alarm occurrence with a fixed description and a ticket text made from its keys; for
// example alarmOf(5, 12, 3, 7, 1765700000) gets the ticket 1765700000-S05_T012_#03. seta defaults
// to 4 and end to 0, which the saver stores as an active alarm. Tests that need a particular
// ticket overwrite it.
ALARM_DATA alarmOf(int station, int type, int number, int event, int begin, int seta = 4, int end = 0)
{
    ALARM_DATA a;
    a.Alarm.numzs = station;
    a.Alarm.typeeq = type;
    a.Alarm.numeq = number;
    a.Alarm.type = event;
    a.Alarm.b_utime = begin;
    a.Alarm.seta = seta;
    a.Alarm.alarmdesc = QStringLiteral("Авария модема");
    a.e_utime = end;
    a.Ticket = QStringLiteral("%1-S%2_T%3_#%4")
                   .arg(begin)
                   .arg(station, 2, 10, QChar('0'))
                   .arg(type, 3, 10, QChar('0'))
                   .arg(number, 2, 10, QChar('0'));
    return a;
}

// Author stamped on every inserted row; its user and host are what loaded notes report back.
const TicketAuthor kAuthor{QStringLiteral("operator"), QStringLiteral("10.0.0.7"),
                           QStringLiteral("2026.12.14 10:00:00")};

} // namespace

// The row decoders on values as another server or workstation may have stored them: numbers as
// text or wider than the column, cp1251 bytes, NULLs and missing columns.
TEST(TicketRows, DecodeWhateverTheColumnsHold)
{
    // Builds a record from bare values with fields named c0, c1 and so on, names that match no
    // ticket column, so the decoders are exercised by column position and a short list stands for
    // missing trailing columns.
    const auto rowOf = [](const QVariantList &values) {
        QSqlRecord r;
        for (int i = 0; i < values.size(); ++i) {
            QSqlField f(QStringLiteral("c%1").arg(i), values[i].metaType());
            f.setValue(values[i]);
            r.append(f);
        }
        return r;
    };
    // 84 characters as cp1251 bytes, longer than the 63 characters the decoded description keeps.
    const QByteArray longDesc = toCp1251(QStringLiteral("Авария ").repeated(12));
    // Mixed types per column: the station as text, the type as the 64-bit number 5<<32|7 =
    // 21474836487, a typed NULL for the event and the double 4.0 for seta; the NULL decodes to 0
    // and 4.0 to 4.
    const ALARM_DATA day = dayAlarmOfRow(rowOf({QStringLiteral("3"), qlonglong(5) << 32 | 7, 2,
                                                QVariant(QMetaType::fromType<int>()), 4.0, 1000, 2000, longDesc}));
    EXPECT_EQ(day.Alarm.numzs, 3);
    EXPECT_EQ(day.Alarm.typeeq, 7); // the column's 32 bits
    EXPECT_EQ(day.Alarm.numeq, 2);
    EXPECT_EQ(day.Alarm.type, 0);
    EXPECT_EQ(day.Alarm.seta, 4);
    EXPECT_EQ(day.e_utime, 2000);
    EXPECT_EQ(day.Alarm.alarmdesc, QStringLiteral("Авария ").repeated(12).left(63));

    // The note column holds three bytes with a zero in the middle; the expected text keeps the
    // zero as a character instead of ending at it.
    const TicketNote note = ticketNoteOfRow(
        rowOf({12, toCp1251(QStringLiteral("Иванов")), QStringLiteral("10.0.0.7"), QByteArray("\xff\x00x", 3)}));
    EXPECT_EQ(note.id, 12);
    EXPECT_EQ(note.user, QStringLiteral("Иванов"));
    EXPECT_EQ(note.host, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(note.note, QStringLiteral("я") + QChar(0) + QStringLiteral("x"));
    EXPECT_TRUE(note.date.isEmpty()); // no such column

    // Text that is not a number decodes to 0 rather than failing the row; the eighth value lands
    // in the event type.
    const ALARM_DATA number = ticketNumberOfRow(rowOf({QStringLiteral("два"), QByteArray("T-1"), 1, 5, 2, 100, 1, 3}));
    EXPECT_EQ(number.Age, 0);
    EXPECT_EQ(number.Ticket, QStringLiteral("T-1"));
    EXPECT_EQ(number.Alarm.type, 3);
    // A one-column row: the end is absent and reads as 0.
    const AlarmPart part = latestPartOfRow(rowOf({100}));
    EXPECT_EQ(part.begin, 100);
    EXPECT_EQ(part.end, 0);
}

TEST_F(TicketDbTest, FirstUseCreatesTheSharedTableOnce)
{
    QString error;
    // Creation is reported once; a second call on the existing table only reports it present.
    EXPECT_EQ(ensureTicketTable(db(), &error), TicketTableState::Created) << error.toStdString();
    EXPECT_EQ(ensureTicketTable(db(), &error), TicketTableState::Present);
    // The columns every workstation relies on, with their widths.
    EXPECT_EQ(select("SELECT column_name, column_type FROM information_schema.columns WHERE table_schema=DATABASE()"
                     " AND table_name='tticket' ORDER BY ordinal_position"),
              QStringList({"id|int(10)", "numzs|smallint(5)", "typeeq|smallint(5)", "numeq|smallint(5)", "seta|int(10)",
                           "b_utime|int(10)", "e_utime|int(10)", "type|smallint(5)", "alarmdesc|varchar(60)",
                           "user|varchar(20)", "host|varchar(12)", "ticket|varchar(60)", "note|varchar(200)",
                           "date|varchar(22)"}));

    // The numbers reader makes it too, when it is missing, and publishes an empty list.
    exec("DROP TABLE tticket");
    // With the table dropped, the reader creates it again and still publishes exactly once, with
    // no rows and no error text.
    TTroubleTicketInfo reader(data, sink, logFn(), timings, 100);
    runToEnd(reader);
    ASSERT_EQ(sink.numbers.size(), 1u);
    EXPECT_TRUE(sink.numbers[0].published);
    EXPECT_TRUE(sink.numbers[0].numbers.isEmpty());
    EXPECT_TRUE(sink.numbers[0].message.isEmpty()) << sink.numbers[0].message.toStdString();
    EXPECT_EQ(select("SHOW TABLES LIKE 'tticket'").size(), 1);
}

TEST_F(TicketDbTest, SaverInsertsTheFirstRowThenUpdatesEveryRowOfTheOccurrence)
{
    ASSERT_EQ(ensureTicketTable(db(), nullptr), TicketTableState::Created);
    ALARM_DATA a = alarmOf(5, 12, 3, 7, 1765700000);
    a.Ticket = QStringLiteral("CUST-1");
    {
        // The first save of an occurrence finds no row, so it inserts one with the note "Ticket
        // created" and reports status 40.
        TTroubleTicketSaveNumber saver(data, sink, logFn(), &a, kAuthor);
        runToEnd(saver);
    }
    ASSERT_EQ(sink.saved.size(), 1u);
    EXPECT_EQ(sink.saved[0].first, 40);
    EXPECT_EQ(sink.saved[0].second, "Trouble Ticket Number - New Ticket Number successfully created");
    // An active alarm's row holds end time 1.
    EXPECT_EQ(select("SELECT numzs, typeeq, numeq, seta, b_utime, e_utime, type, alarmdesc, user, host, ticket, note,"
                     " date FROM tticket"),
              QStringList({"5|12|3|4|1765700000|1|7|Авария модема|operator|10.0.0.7|CUST-1|Ticket created|2026.12.14 "
                           "10:00:00"}));

    // A second note row of the same occurrence, and one of another occurrence.
    ASSERT_TRUE(insertTicketRow(db(), a, kAuthor, "second", {}, nullptr));
    // Same keys but a begin 999 seconds later: a different occurrence, which the update must leave
    // alone.
    ALARM_DATA other = alarmOf(5, 12, 3, 7, 1765700999);
    other.Ticket = "OTHER";
    ASSERT_TRUE(insertTicketRow(db(), other, kAuthor, "x", {}, nullptr));

    a.Ticket = QStringLiteral("CUST-2");
    {
        // The second save finds rows, so it rewrites the ticket of both rows of the occurrence and
        // reports status 50.
        TTroubleTicketSaveNumber saver(data, sink, logFn(), &a, kAuthor);
        runToEnd(saver);
    }
    ASSERT_EQ(sink.saved.size(), 2u);
    EXPECT_EQ(sink.saved[1].first, 50);
    EXPECT_EQ(sink.saved[1].second, "Trouble Ticket Number - New Ticket Number successfully updated");
    EXPECT_EQ(select("SELECT ticket, note FROM tticket ORDER BY id"),
              QStringList({"CUST-2|Ticket created", "CUST-2|second", "OTHER|x"}));

    // Without an alarm nothing reaches the database.
    TTroubleTicketSaveNumber none(data, sink, logFn(), nullptr, kAuthor);
    // A null alarm pointer makes the worker report at once without touching the database.
    runToEnd(none);
    ASSERT_EQ(sink.saved.size(), 3u);
    EXPECT_EQ(sink.saved[2].second, "Trouble Ticket Number - Cannot start Thread for updating");
}

TEST_F(TicketDbTest, SaverRangeFollowsTheQueuedLookup)
{
    ASSERT_EQ(ensureTicketTable(db(), nullptr), TicketTableState::Created);
    const int begin = 1765700000;
    for (int b : {begin - 10, begin, begin + 50, begin + 100})
        ASSERT_TRUE(insertTicketRow(db(), alarmOf(1, 2, 3, 4, b), kAuthor, "n", {}, nullptr));
    // Which rows get the new ticket, traced over rows at begin-10, begin, begin+50 and begin+100.
    // Without the queued-lookup mark only the exact begin matches (1). With the mark and no end,
    // every row from begin onward matches (3). With end begin+100 only the rows before the end
    // match (2), so the end itself is excluded.
    const struct
    {
        int mark;
        int end;
        int changed;
    } cases[] = {{0, 0, 1}, {TM_LOOKUP_QUEUED, 0, 3}, {TM_LOOKUP_QUEUED, begin + 100, 2}};
    for (const auto &c : cases) {
        // Resets every row so that each case counts only its own changes.
        exec("UPDATE tticket SET ticket='old'");
        ALARM_DATA a = alarmOf(1, 2, 3, 4, begin);
        a.Mark = c.mark;
        a.e_utime = c.end;
        a.Ticket = "new";
        // A negative result is failure; the number of changed rows is checked in the table
        // afterwards.
        ASSERT_GE(updateTicketNumber(db(), a, {}, nullptr), 0);
        EXPECT_EQ(select("SELECT COUNT(*) FROM tticket WHERE ticket='new'"), QStringList({QString::number(c.changed)}))
            << "mark " << c.mark << " end " << c.end;
    }
}

TEST_F(TicketDbTest, NotesRoundTripAsTypedAndLongTextsAreCutAndLogged)
{
    ASSERT_EQ(ensureTicketTable(db(), nullptr), TicketTableState::Created);
    ALARM_DATA a = alarmOf(3, 40, 1, 2, 1765711111);
    // A quote and a backslash in the ticket, and quotes, a backslash, semicolons, a comment marker
    // and cp1251 letters in the note, must all come back exactly as typed.
    a.Ticket = QStringLiteral("O'Brien\\42");
    const QString note = QStringLiteral("It's the \"modem\" \\ again; 'x' -- ; DROP TABLE tticket; Ёлка № 5");
    {
        TTroubleTicketNote add(data, sink, logFn(), a, TTroubleTicketNote::Add, 0, note, kAuthor);
        runToEnd(add);
    }
    ASSERT_EQ(sink.notes.size(), 1u);
    EXPECT_EQ(sink.notes[0].outcome, TicketNoteResult::Added);
    EXPECT_EQ(sink.notes[0].message,
              "Trouble Ticket Note - New Note was successfully saved.\rYou can press (?)-button for update.");
    {
        TTroubleTicketNote load(data, sink, logFn(), a, TTroubleTicketNote::Load, 0, {}, {});
        runToEnd(load);
    }
    ASSERT_EQ(sink.notes.size(), 2u);
    ASSERT_EQ(sink.notes[1].outcome, TicketNoteResult::Shown);
    EXPECT_EQ(sink.notes[1].note.note, note);
    // Checks that the loaded note also converts to the same cp1251 bytes as the typed one.
    EXPECT_EQ(toCp1251(sink.notes[1].note.note), toCp1251(note));
    EXPECT_EQ(sink.notes[1].note.user, "operator");
    EXPECT_EQ(sink.notes[1].note.host, "10.0.0.7");
    EXPECT_EQ(select("SELECT ticket FROM tticket"), QStringList({"O'Brien\\42"}));

    // Longer than the columns: cut, stored (strict mode would refuse the whole row) and logged.
    ALARM_DATA b = alarmOf(3, 40, 1, 2, 1765722222);
    b.Ticket = QString(70, 'T');
    const QString longNote = QString(150, QChar(0x0416)) + QString(100, 'z'); // 250 characters
    TicketAuthor author = kAuthor;
    author.user = QString(25, 'u');
    // The ticket is cut from 70 to 60 characters, the note from 250 to 200 and the user from 25 to
    // 20; each cut is logged once through the log function passed here.
    ASSERT_TRUE(insertTicketRow(db(), b, author, longNote, logFn(), nullptr));
    EXPECT_EQ(select("SELECT CHAR_LENGTH(ticket), CHAR_LENGTH(note), CHAR_LENGTH(user) FROM tticket WHERE "
                     "b_utime=1765722222"),
              QStringList({"60|200|20"}));
    const QStringList lines = logLines();
    EXPECT_EQ(lines.filter("ticket cut to 60").size(), 1);
    EXPECT_EQ(lines.filter("note cut to 200").size(), 1);
    EXPECT_EQ(lines.filter("user cut to 20").size(), 1);
}

TEST_F(TicketDbTest, NotesAreBrowsedInTheOrderWritten)
{
    ASSERT_EQ(ensureTicketTable(db(), nullptr), TicketTableState::Created);
    ALARM_DATA a = alarmOf(2, 10, 4, 1, 1765700000);
    for (const char *n : {"first", "second", "third"})
        ASSERT_TRUE(insertTicketRow(db(), a, kAuthor, n, {}, nullptr));
    // Positions count from 1 in the order written and 0 wraps to the last note, so positions 0 and
    // 3 both show "third"; the count is always the three notes.
    const struct
    {
        int position;
        int shown;
        const char *text;
    } cases[] = {{0, 3, "third"}, {1, 1, "first"}, {2, 2, "second"}, {3, 3, "third"}};
    for (const auto &c : cases) {
        sink.notes.clear();
        TTroubleTicketNote load(data, sink, logFn(), a, TTroubleTicketNote::Load, c.position, {}, {});
        runToEnd(load);
        ASSERT_EQ(sink.notes.size(), 1u);
        EXPECT_EQ(sink.notes[0].outcome, TicketNoteResult::Shown);
        EXPECT_EQ(sink.notes[0].position, c.shown);
        EXPECT_EQ(sink.notes[0].count, 3);
        EXPECT_EQ(sink.notes[0].note.note, c.text);
    }
    // Past the last note (one was removed meanwhile): nothing is shown.
    sink.notes.clear();
    // Position 4 is one past the three notes.
    TTroubleTicketNote beyond(data, sink, logFn(), a, TTroubleTicketNote::Load, 4, {}, {});
    runToEnd(beyond);
    ASSERT_EQ(sink.notes.size(), 1u);
    EXPECT_EQ(sink.notes[0].outcome, TicketNoteResult::Nothing);
    EXPECT_TRUE(sink.notes[0].message.isEmpty());

    // Another occurrence has none.
    sink.notes.clear();
    // A begin one second later is another occurrence; it reports NoNotes, which is kept apart from
    // Nothing, and both come with empty messages.
    TTroubleTicketNote none(data, sink, logFn(), alarmOf(2, 10, 4, 1, 1765700001), TTroubleTicketNote::Load, 0, {}, {});
    runToEnd(none);
    ASSERT_EQ(sink.notes.size(), 1u);
    EXPECT_EQ(sink.notes[0].outcome, TicketNoteResult::NoNotes);
    EXPECT_TRUE(sink.notes[0].message.isEmpty());
}

TEST_F(TicketDbTest, NotesOfALookedUpAlarmSpanItsTimeRange)
{
    ASSERT_EQ(ensureTicketTable(db(), nullptr), TicketTableState::Created);
    const int begin = 1765700000;
    for (int b : {begin - 1, begin, begin + 86400, begin + 2 * 86400})
        ASSERT_TRUE(insertTicketRow(db(), alarmOf(6, 1, 1, 9, b), kAuthor, QString::number(b), {}, nullptr));
    // Rows lie at begin-1, begin, begin+86400 and begin+2*86400, and the lookup carries the
    // looked-up mark. End 0 and end 1 both take every row from begin on (3). End begin+86400 takes
    // begin and the row at the end itself (2). The row at begin-1 is never taken.
    const struct
    {
        int end;
        int count;
    } cases[] = {{0, 3}, {1, 3}, {begin + 86400, 2}};
    for (const auto &c : cases) {
        ALARM_DATA a = alarmOf(6, 1, 1, 9, begin);
        a.Mark = TM_LOOKED_UP;
        a.e_utime = c.end;
        const auto notes = readTicketNotes(db(), a, nullptr);
        ASSERT_TRUE(notes);
        EXPECT_EQ(notes->size(), c.count) << "end " << c.end;
    }
    // Without the mark only the row at the exact begin counts.
    ALARM_DATA exact = alarmOf(6, 1, 1, 9, begin);
    EXPECT_EQ(readTicketNotes(db(), exact, nullptr)->size(), 1);
}

TEST_F(TicketDbTest, DeleteReportsOnlyARemovedNoteAsDone)
{
    ASSERT_EQ(ensureTicketTable(db(), nullptr), TicketTableState::Created);
    ALARM_DATA a = alarmOf(2, 10, 4, 1, 1765700000);
    ASSERT_TRUE(insertTicketRow(db(), a, kAuthor, "keep", {}, nullptr));
    ASSERT_TRUE(insertTicketRow(db(), a, kAuthor, "drop", {}, nullptr));
    const int id = select("SELECT id FROM tticket WHERE note='drop'").value(0).toInt();
    ASSERT_GT(id, 0);

    // The delete needs both the row id and the occurrence. An unknown id, or the right id with a
    // begin one second off, gives NotFound. Deleting the same id twice gives Removed and then
    // NotFound.
    const struct
    {
        int id;
        int begin;
        TicketNoteResult::Outcome outcome;
        const char *message;
    } cases[] = {
        {id + 100, 1765700000, TicketNoteResult::NotFound, "Trouble Ticket Note - Note was not removed"},
        {id, 1765700001, TicketNoteResult::NotFound, "Trouble Ticket Note - Note was not removed"},
        {id, 1765700000, TicketNoteResult::Removed, "Trouble Ticket Note - Note was successfully removed"},
        {id, 1765700000, TicketNoteResult::NotFound, "Trouble Ticket Note - Note was not removed"},
    };
    for (const auto &c : cases) {
        sink.notes.clear();
        ALARM_DATA target = a;
        target.Alarm.b_utime = c.begin;
        TTroubleTicketNote del(data, sink, logFn(), target, TTroubleTicketNote::Delete, c.id, {}, {});
        runToEnd(del);
        ASSERT_EQ(sink.notes.size(), 1u);
        EXPECT_EQ(sink.notes[0].outcome, c.outcome);
        EXPECT_TRUE(sink.notes[0].message.startsWith(c.message)) << sink.notes[0].message.toStdString();
    }
    // Only the matching delete removed a row.
    EXPECT_EQ(select("SELECT note FROM tticket"), QStringList({"keep"}));
}

TEST_F(TicketDbTest, NumbersReaderReadsEveryPageUnderStrictGrouping)
{
    ASSERT_EQ(ensureTicketTable(db(), nullptr), TicketTableState::Created);
    // 250 tickets; ticket T000 has three rows, the earliest of which carries its alarm.
    QSqlQuery q(db());
    ASSERT_TRUE(db().transaction());
    // The station cycles through 1..5 and the number through 0..6 by i, so the first row of ticket
    // i has numzs 1+i%5 and numeq i%7.
    for (int i = 0; i < 250; ++i) {
        ALARM_DATA a = alarmOf(1 + i % 5, 10, i % 7, 3, 1765000000 + i);
        a.Ticket = QStringLiteral("T%1").arg(i, 3, 10, QChar('0'));
        ASSERT_TRUE(insertTicketRow(db(), a, kAuthor, "n", {}, nullptr));
    }
    // Two more rows for T000 with a later begin and other keys; they count in Age but must not
    // replace the alarm of the earliest row.
    ALARM_DATA later = alarmOf(9, 9, 9, 9, 1766000000);
    later.Ticket = "T000";
    ASSERT_TRUE(insertTicketRow(db(), later, kAuthor, "n", {}, nullptr));
    ASSERT_TRUE(insertTicketRow(db(), later, kAuthor, "n", {}, nullptr));
    ASSERT_TRUE(db().commit());

    // Where the server refuses ungrouped columns, a page still reads.
    exec("SET SESSION sql_mode='ONLY_FULL_GROUP_BY,STRICT_TRANS_TABLES'");
    // Offset 0, 100 rows: T000 comes first with Age 3 for its three rows and end 1 as an active
    // alarm. At offset 200 only 50 tickets remain.
    const auto first = readTicketNumbers(db(), 0, 100, nullptr);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 100);
    EXPECT_EQ(first->at(0).Ticket, "T000");
    EXPECT_EQ(first->at(0).Age, 3);
    EXPECT_EQ(first->at(0).Alarm.numzs, 1);
    EXPECT_EQ(first->at(0).Alarm.b_utime, 1765000000);
    EXPECT_EQ(first->at(0).e_utime, 1);
    EXPECT_EQ(first->at(99).Ticket, "T099");
    EXPECT_EQ(readTicketNumbers(db(), 200, 100, nullptr)->size(), 50);

    // The reader goes through every page of 100: all 250 tickets arrive in order, and index 137,
    // for example, has numeq 137 % 7 = 4.
    TTroubleTicketInfo reader(data, sink, logFn(), timings, 100);
    runToEnd(reader);
    ASSERT_EQ(sink.numbers.size(), 1u);
    const TicketNumbersResult &r = sink.numbers[0];
    EXPECT_TRUE(r.published);
    EXPECT_EQ(r.rowsRead, 250);
    ASSERT_EQ(r.numbers.size(), 250);
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(r.numbers[i].Ticket, QStringLiteral("T%1").arg(i, 3, 10, QChar('0')));
    EXPECT_EQ(r.numbers[137].Alarm.numeq, 137 % 7);
    EXPECT_TRUE(r.message.isEmpty());
}

TEST_F(TicketDbTest, FailuresEndTheWorkersOnceAndTellTheOperatorOnce)
{
    // A wrong login: every worker ends with its connection text and sends no statement.
    TMyData wrong;
    wrong.setLogin("opuser", "not-the-password");
    TTroubleTicketInfo reader(wrong, sink, logFn(), timings, 100);
    runToEnd(reader);
    ASSERT_EQ(sink.numbers.size(), 1u);
    EXPECT_FALSE(sink.numbers[0].published);
    EXPECT_TRUE(sink.numbers[0].message.startsWith("Trouble Ticket Number - Database connection error\r"));
    const ALARM_DATA any = alarmOf(1, 1, 1, 1, 1);
    TTroubleTicketSaveNumber saver(wrong, sink, logFn(), &any, kAuthor);
    runToEnd(saver);
    ASSERT_EQ(sink.saved.size(), 1u);
    EXPECT_TRUE(sink.saved[0].second.startsWith("Trouble Ticket Number - Database connection error\r"));
    // The failed connection also left no tticket behind.
    EXPECT_EQ(select("SHOW TABLES LIKE 'tticket'").size(), 0);

    // A table that cannot be read (its columns are not the ticket columns): a few tries, then
    // the reader gives up and publishes what it has, with one message.
    exec("CREATE TABLE tticket (id int)");
    TTroubleTicketInfo broken(data, sink, logFn(), timings, 100);
    runToEnd(broken);
    ASSERT_EQ(sink.numbers.size(), 2u);
    EXPECT_TRUE(sink.numbers[1].published);
    EXPECT_TRUE(sink.numbers[1].message.startsWith("Trouble Ticket Number - Select Query activation error\r"));
    // One log line per try, so the number of tries comes from the timings.
    EXPECT_EQ(logLines().filter("Select Query activation error").size(), timings.readerTries);
}

TEST_F(TicketDbTest, DayLoaderReadsEveryStationPageByPageAndAsksForThePreviousDay)
{
    const QDate day(2026, 12, 12);
    // Day table names follow alarm_<station>_<year>_<month>_<day>; t0 is station 71's previous
    // day.
    const QString t1 = ticketDayTable(71, day), t2 = ticketDayTable(72, day), t0 = ticketDayTable(71, day.addDays(-1));
    EXPECT_EQ(t1, "alarm_71_2026_12_12");
    makeDayTable(t1);
    makeDayTable(t2);
    makeDayTable(t0);
    // b is 08:00 UTC on the loaded day.
    const int b = int(utc(2026, 12, 12, 8, 0, 0));
    // Station 71: four at or above level 3 (exactly two pages of 2), one below.
    for (int i = 0; i < 4; ++i)
        addDayRow(t1, 71, 10, i, 5, 3 + i % 2, b + i, 0);
    // seta 2 is below level 3, so this row is never delivered.
    addDayRow(t1, 71, 10, 9, 5, 2, b, 0);
    // A 64-character description, which arrives cut to 63 characters.
    addDayRow(t2, 72, 0, 0, 1, 4, b, b + 60, QString(64, 'D'));
    addDayRow(t0, 71, 10, 1, 5, 4, b - 86400, b - 86000);

    std::atomic<int> running{1};
    // The first question is answered yes, so the previous day is loaded; the second is answered
    // no, which ends the load as a user cancel.
    sink.answers = {IDYES, IDNO};
    // Stations 71, 73 and 72 at level 3 with pages of 2 rows; the test expects running to be 0
    // once the loader has ended.
    TTroubleTicketLoad loader(data, sink, logFn(), timings, running, day, {71, 73, 72}, 3, 2);
    runToEnd(loader);
    EXPECT_EQ(running.load(), 0);
    // Six rows: four of station 71, one of 72, then the previous day's row of 71; station 72 has
    // no previous-day table.
    ASSERT_EQ(sink.rows.size(), 6);
    EXPECT_EQ(sink.rows[0].Alarm.numeq, 0);
    EXPECT_EQ(sink.rows[3].Alarm.numeq, 3);
    EXPECT_EQ(sink.rows[4].Alarm.numzs, 72);
    EXPECT_EQ(sink.rows[4].e_utime, b + 60);
    EXPECT_EQ(sink.rows[4].Alarm.alarmdesc.size(), 63);
    EXPECT_EQ(sink.rows[5].Alarm.b_utime, b - 86400);
    // Three pages of station 71 (the last empty), one of 72; station 73 has no table.
    EXPECT_EQ(sink.hints.filter("Loading from alarm_71_2026_12_12").size(), 3);
    EXPECT_EQ(sink.hints.filter("Loaded from alarm_72_2026_12_12").size(), 1);
    EXPECT_TRUE(sink.hints.filter("alarm_73").isEmpty());
    EXPECT_EQ(sink.questions,
              QStringList({"Trouble Events for 12.12.2026 loaded.\rDo you want to load data for the previous day "
                           "11.12.2026 ?",
                           "Trouble Events for 11.12.2026 loaded.\rDo you want to load data for the previous day "
                           "10.12.2026 ?"}));
    EXPECT_EQ(logLines().filter("Trouble Ticket Load: User cancel the download of data").size(), 1);
    ASSERT_EQ(sink.loadEnded.size(), 1);
    EXPECT_TRUE(sink.loadEnded[0].isEmpty());
}

TEST_F(TicketDbTest, DayLoaderStopsWhenTheFlagIsClearedWhileItAsks)
{
    const QDate day(2026, 12, 12);
    makeDayTable(ticketDayTable(71, day));
    addDayRow(ticketDayTable(71, day), 71, 10, 1, 5, 4, int(utc(2026, 12, 12, 1, 0, 0)), 0);
    std::atomic<int> running{1};
    // A sink that records the question but never answers, which leaves the loader waiting.
    struct NoAnswer : RecordingSink
    {
        std::atomic<int> *flag = nullptr;
        QPointer<TTroubleTicketLoad> asked;
        void dayAsk(const QPointer<TTroubleTicketLoad> &loader, const QString &q) override
        {
            questions << q;
            asked = loader;
        }
    } quiet;
    TTroubleTicketLoad loader(data, quiet, logFn(), timings, running, day, {71}, 3, 100);
    loader.start();
    ASSERT_TRUE(waitUntil([&] { return !quiet.questions.isEmpty(); }));
    // "Stop": the flag is cleared and the waiting loader woken.
    running = 0;
    // requestStop wakes the waiting loader; it must end without logging a user cancel.
    quiet.asked->requestStop();
    ASSERT_TRUE(waitUntil([&] { return loader.isFinished(); }));
    // Delivers the end notice the loader posted to the sink.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(quiet.loadEnded.size(), 1);
    EXPECT_TRUE(logLines().filter("User cancel").isEmpty());
}

TEST_F(TicketDbTest, BeginTimeLookupFollowsAnAlarmBackOverThreeDays)
{
    const int st = 74;
    const QDate d(2026, 12, 14);
    const QString tm1 = ticketDayTable(st, d.addDays(-1)), tm2 = ticketDayTable(st, d.addDays(-2));
    makeDayTable(tm1);
    makeDayTable(tm2);
    const int b2 = int(utc(2026, 12, 12, 10, 0, 0));
    // Day D-2: the alarm began at 10:00 and ran to the end of the day.
    addDayRow(tm2, st, 10, 2, 5, 4, b2, int(utc(2026, 12, 12, 23, 59, 59)));
    // Day D-1: the same alarm began one second after midnight and ran to the end of the day,
    // continuing the D-2 row.
    addDayRow(tm1, st, 10, 2, 5, 4, int(utc(2026, 12, 13, 0, 0, 1)), int(utc(2026, 12, 13, 23, 59, 59)));
    // Another alarm of day D-1 ended before midnight: its begin time stays.
    addDayRow(tm1, st, 10, 3, 5, 4, int(utc(2026, 12, 13, 14, 20, 0)), int(utc(2026, 12, 13, 18, 0, 0)));

    // Begins one second after midnight of day D, so the lookup steps back to D-1 and then to D-2.
    ALARM_DATA chain = alarmOf(st, 10, 2, 5, int(utc(2026, 12, 14, 0, 0, 1)));
    chain.TicketId = 101;
    ALARM_DATA ended = alarmOf(st, 10, 3, 5, int(utc(2026, 12, 14, 0, 0, 1)));
    ended.TicketId = 102;
    // Station 75 has no day tables.
    ALARM_DATA noTable = alarmOf(st + 1, 10, 3, 5, int(utc(2026, 12, 14, 0, 0, 1)));
    noTable.TicketId = 103;

    TTroubleTicketTime lookup(data, sink, logFn(), timings);
    // Alarms are queued before start; each one reports done once with its TicketId.
    lookup.QueueAlarm(chain);
    lookup.QueueAlarm(ended);
    lookup.start();
    ASSERT_TRUE(waitUntil([&] { return sink.done.size() == 2; }));
    // Queued while it waits idle: it wakes.
    lookup.QueueAlarm(noTable);
    ASSERT_TRUE(waitUntil([&] { return sink.done.size() == 3; }));
    EXPECT_EQ(sink.done, (std::vector<int64_t>{101, 102, 103}));
    // 101 is reported at each step back, first with the D-1 begin and then with b2; 102 and 103
    // find nothing earlier and report their own begin.
    const std::vector<std::pair<int64_t, int32_t>> expected = {{101, int(utc(2026, 12, 13, 0, 0, 1))},
                                                               {101, b2},
                                                               {102, int(utc(2026, 12, 14, 0, 0, 1))},
                                                               {103, int(utc(2026, 12, 14, 0, 0, 1))}};
    EXPECT_EQ(sink.found, expected);
    // Across the three lookups, exactly one logged line starts with the query error text.
    EXPECT_EQ(logLines().filter(QRegularExpression("^Trouble Ticket Time - Query Activate error\r")).size(), 1);

    // The lookup keeps waiting for more alarms until it is asked to stop, then posts one end
    // notice.
    lookup.requestStop();
    ASSERT_TRUE(waitUntil([&] { return lookup.isFinished(); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(sink.lookupEnd.size(), 1);
}
