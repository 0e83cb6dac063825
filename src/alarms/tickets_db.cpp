/*
 * Runs the trouble-ticket SQL on one connection: the shared tticket table, the per-station daily
 * alarm tables, and the decoders that turn selected rows into ALARM_DATA, TicketNote or AlarmPart.
 * Most statements are prepared, then get the occurrence key and a time range bound in the order
 * their placeholders appear, and hand their rows to collectTicketRows with the matching decoder.
 * Failure shows as nullopt, false or -1, and the server's text is written through an optional
 * error pointer. Text bound into tticket first passes through ticketColumnText, which encodes it
 * as cp1251 and cuts it to the column width. Nothing is kept between calls except the connection
 * passed in.
 */
#include "alarms/tickets_db.h"

#include "main/my_data.h"
#include "platform/cp1251.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>
#include <QVariant>

namespace duve {

// The varchar widths here (60, 20, 12, 60, 200, 22) are the widths the kTicket*Width constants cut
// to, so the two must change together.
const char *const kCreateTicketTable =
    "CREATE TABLE tticket (id int(10) NOT NULL auto_increment,numzs smallint(5) NOT NULL default '0',typeeq "
    "smallint(5) NOT NULL default '0',numeq smallint(5) NOT NULL default '0',seta int(10) NOT NULL default "
    "'0',b_utime int(10) NOT NULL default '0',e_utime int(10) NOT NULL default '0',type smallint(5) NOT NULL "
    "default '0',alarmdesc varchar(60) NOT NULL default '',user varchar(20) NOT NULL default '',host varchar(12) "
    "NOT NULL default '',ticket varchar(60) NOT NULL default '',note varchar(200) NOT NULL default '',date "
    "varchar(22) NOT NULL default '',PRIMARY KEY  (id));";

namespace {

// Prefers the server's own message and falls back to the driver's text when the server gave none.
// Surrounding whitespace is trimmed.
QString errorOf(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.text();
    return text.trimmed();
}

// Always returns false, so bool functions can end with "return fail(q, error)". A null error
// pointer leaves only the false.
bool fail(const QSqlQuery &q, QString *error)
{
    if (error)
        *error = errorOf(q);
    return false;
}

// Converts each row of an executed statement; nullopt, with the error, when the statement failed
// or the rows could not all be read.
template <typename Convert>
auto collectTicketRows(QSqlQuery &q, bool executed, Convert convert, QString *error)
    -> std::optional<QList<decltype(convert(QSqlRecord()))>>
{
    // The caller runs the statement itself, either exec(sql) or exec() after prepare, so one
    // helper serves both forms.
    if (!executed) {
        fail(q, error);
        return std::nullopt;
    }
    QList<decltype(convert(QSqlRecord()))> out;
    while (q.next())
        out.append(convert(q.record()));
    // next() returns false both at the end and on a read error. This check tells the two apart, so
    // a partly read result is not returned as complete.
    if (q.lastError().isValid()) {
        fail(q, error);
        return std::nullopt;
    }
    return out;
}

// The occurrence's key conditions; the values are bound in this order by bindOccurrence.
const QString kOccurrence = QStringLiteral("numzs=? AND typeeq=? AND numeq=? AND type=?");

// The four values must follow kOccurrence's placeholders in order. Every caller binds the range
// after this, because rangeCondition is appended after kOccurrence.
void bindOccurrence(QSqlQuery &q, const ALARM_DATA &a)
{
    q.addBindValue(a.Alarm.numzs);
    q.addBindValue(a.Alarm.typeeq);
    q.addBindValue(a.Alarm.numeq);
    q.addBindValue(a.Alarm.type);
}

// exact takes precedence over to. Example: from 1000, to 2000, inclusiveEnd false gives
// "b_utime>=? AND b_utime<?" with 1000 and 2000 bound.
QString rangeCondition(const TicketTimeRange &r)
{
    if (r.exact)
        return QStringLiteral("b_utime=?");
    if (!r.to)
        return QStringLiteral("b_utime>=?");
    return r.inclusiveEnd ? QStringLiteral("b_utime>=? AND b_utime<=?") : QStringLiteral("b_utime>=? AND b_utime<?");
}

// Binds exactly as many values as rangeCondition writes placeholders: one when exact or
// open-ended, two otherwise. Both read the same fields, so they must change together.
void bindRange(QSqlQuery &q, const TicketTimeRange &r)
{
    q.addBindValue(r.from);
    if (!r.exact && r.to)
        q.addBindValue(*r.to);
}

// A null or non-numeric value gives 0 through toLongLong and is then narrowed to int32_t.
int32_t intOf(const QVariant &v)
{
    return int32_t(v.toLongLong());
}

} // namespace

// Station and year stay unpadded, while month 3 and day 5 become "03" and "05".
QString ticketDayTable(int station, const QDate &day)
{
    return QStringLiteral("alarm_%1_%2_%3_%4")
        .arg(station)
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

// The time is read as UTC and every field but the year is zero-padded. The 19 characters fit
// kTicketDateWidth (22).
QString ticketDateText(int64_t serverTime)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(serverTime, Qt::UTC);
    return QStringLiteral("%1.%2.%3 %4:%5:%6")
        .arg(t.date().year())
        .arg(t.date().month(), 2, 10, QLatin1Char('0'))
        .arg(t.date().day(), 2, 10, QLatin1Char('0'))
        .arg(t.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(t.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(t.time().second(), 2, 10, QLatin1Char('0'));
}

// The width counts cp1251 bytes. Example: a 75-byte description with width 60 logs "cut to 60
// characters from 75" and keeps the first 60 bytes. With no log function the cut happens silently.
QByteArray ticketColumnText(const QString &text, int width, const char *column, const TicketLogFn &log)
{
    QByteArray bytes = toCp1251(text);
    if (bytes.size() > width) {
        if (log)
            log(QStringLiteral("Trouble Ticket: %1 cut to %2 characters from %3: %4")
                    .arg(QString::fromLatin1(column))
                    .arg(width)
                    .arg(bytes.size())
                    .arg(text));
        bytes.truncate(width);
    }
    return bytes;
}

// Looks only in the connection's current schema. A failed prepare, a failed exec or a missing
// count row all give nullopt.
std::optional<bool> ticketTableExists(QSqlDatabase &db, const QString &table, QString *error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral(
            "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema=DATABASE() AND table_name=?"))) {
        fail(q, error);
        return std::nullopt;
    }
    q.addBindValue(TMyData::dbText(table));
    if (!q.exec() || !q.next()) {
        fail(q, error);
        return std::nullopt;
    }
    return q.value(0).toLongLong() > 0;
}

// Checks first, creates only when the check says the table is absent, and reports Created only
// after a successful CREATE.
TicketTableState ensureTicketTable(QSqlDatabase &db, QString *error)
{
    const std::optional<bool> present = ticketTableExists(db, QStringLiteral("tticket"), error);
    if (!present)
        return TicketTableState::CheckFailed;
    if (*present)
        return TicketTableState::Present;
    QSqlQuery q(db);
    if (!q.exec(QString::fromLatin1(kCreateTicketTable))) {
        // Another workstation may have created it meanwhile.
        const QString text = errorOf(q);
        // The recheck gets a null error pointer, so the CREATE's own error is the one reported
        // when the table is still absent.
        const std::optional<bool> now = ticketTableExists(db, QStringLiteral("tticket"), nullptr);
        if (now && *now)
            return TicketTableState::Present;
        if (error)
            *error = text;
        return TicketTableState::CreateFailed;
    }
    return TicketTableState::Created;
}

// Age receives the group's row count (g.cnt), and the alarm fields come from the ticket's
// lowest-id row.
ALARM_DATA ticketNumberOfRow(const QSqlRecord &row)
{
    ALARM_DATA r;
    r.Age = intOf(row.value(0));
    r.Ticket = TMyData::textFromDb(row.value(1));
    r.Alarm.numzs = intOf(row.value(2));
    r.Alarm.typeeq = intOf(row.value(3));
    r.Alarm.numeq = intOf(row.value(4));
    r.Alarm.b_utime = intOf(row.value(5));
    r.e_utime = intOf(row.value(6));
    r.Alarm.type = intOf(row.value(7));
    return r;
}

TicketNote ticketNoteOfRow(const QSqlRecord &row)
{
    TicketNote n;
    n.id = intOf(row.value(0));
    n.user = TMyData::textFromDb(row.value(1));
    n.host = TMyData::textFromDb(row.value(2));
    n.note = TMyData::textFromDb(row.value(3));
    n.date = TMyData::textFromDb(row.value(4));
    return n;
}

// Only the key, level, times and description are filled; the other ALARM_DATA fields keep their
// defaults.
ALARM_DATA dayAlarmOfRow(const QSqlRecord &row)
{
    ALARM_DATA r;
    r.Alarm.numzs = intOf(row.value(0));
    r.Alarm.typeeq = intOf(row.value(1));
    r.Alarm.numeq = intOf(row.value(2));
    r.Alarm.type = intOf(row.value(3));
    r.Alarm.seta = intOf(row.value(4));
    r.Alarm.b_utime = intOf(row.value(5));
    r.e_utime = intOf(row.value(6));
    // The wire entry holds 63 characters of description.
    r.Alarm.alarmdesc = TMyData::textFromDb(row.value(7)).left(63);
    return r;
}

AlarmPart latestPartOfRow(const QSqlRecord &row)
{
    AlarmPart part;
    part.begin = intOf(row.value(0));
    part.end = intOf(row.value(1));
    return part;
}

// LIMIT pages over ticket groups, not rows. Offset 100 with page size 100 gives groups 101 to 200
// in ticket-text order. Negative numbers are clamped to 0 before being written into the text.
std::optional<QList<ALARM_DATA>> readTicketNumbers(QSqlDatabase &db, int offset, int pageSize, QString *error)
{
    // Each ticket's alarm comes from its earliest row, so the statement also works where the
    // server refuses columns that are neither grouped nor aggregated.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString sql =
        QStringLiteral("SELECT g.cnt, t.ticket, t.numzs, t.typeeq, t.numeq, t.b_utime, t.e_utime, t.type FROM "
                       "(SELECT MIN(id) AS first_id, COUNT(id) AS cnt, ticket FROM tticket GROUP BY ticket "
                       "ORDER BY ticket LIMIT %1,%2) g JOIN tticket t ON t.id=g.first_id ORDER BY g.ticket")
            .arg(qMax(0, offset))
            .arg(qMax(0, pageSize));
    // Nothing is bound here, so the statement runs directly with exec(sql).
    return collectTicketRows(q, q.exec(sql), ticketNumberOfRow, error);
}

// Example: b_utime 5000, e_utime 9000 with TM_LOOKUP_QUEUED selects 5000 <= b_utime < 9000. With
// e_utime 0 it selects from 5000 on. Without the bit it selects exactly 5000.
TicketTimeRange saverRange(const ALARM_DATA &alarm)
{
    TicketTimeRange r;
    r.from = alarm.Alarm.b_utime;
    if (alarm.Mark & TM_LOOKUP_QUEUED) {
        r.exact = false;
        if (alarm.e_utime > 0)
            r.to = alarm.e_utime;
    }
    return r;
}

// Differs from saverRange: it keys on TM_LOOKED_UP, includes the end, and needs the end above 1,
// so an end of 0 or 1 leaves the range open.
TicketTimeRange noteRange(const ALARM_DATA &alarm)
{
    TicketTimeRange r;
    r.from = alarm.Alarm.b_utime;
    if (alarm.Mark & TM_LOOKED_UP) {
        r.exact = false;
        r.inclusiveEnd = true;
        if (alarm.e_utime > 1)
            r.to = alarm.e_utime;
    }
    return r;
}

// LIMIT 1 is enough, because the caller only needs to know whether any row matched.
std::optional<bool> ticketOccurrenceHasRows(QSqlDatabase &db, const ALARM_DATA &alarm, QString *error)
{
    const TicketTimeRange range = saverRange(alarm);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT ticket FROM tticket WHERE ") + kOccurrence + QStringLiteral(" AND ") +
                   rangeCondition(range) + QStringLiteral(" LIMIT 1"))) {
        fail(q, error);
        return std::nullopt;
    }
    bindOccurrence(q, alarm);
    bindRange(q, range);
    if (!q.exec()) {
        fail(q, error);
        return std::nullopt;
    }
    return q.next();
}

// The bind order follows the column list. The text columns are bound as cp1251 bytes cut to their
// widths, and each cut is reported through log.
bool insertTicketRow(QSqlDatabase &db, const ALARM_DATA &alarm, const TicketAuthor &author, const QString &note,
                     const TicketLogFn &log, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO tticket (numzs, typeeq, numeq, seta, b_utime, e_utime, type, "
                                  "alarmdesc, user, host, ticket, note, date) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)")))
        return fail(q, error);
    q.addBindValue(alarm.Alarm.numzs);
    q.addBindValue(alarm.Alarm.typeeq);
    q.addBindValue(alarm.Alarm.numeq);
    q.addBindValue(alarm.Alarm.seta);
    q.addBindValue(alarm.Alarm.b_utime);
    // An active alarm's rows hold 1, so that 0 never stands for a written row's end.
    q.addBindValue(alarm.e_utime != 0 ? alarm.e_utime : 1);
    q.addBindValue(alarm.Alarm.type);
    q.addBindValue(ticketColumnText(alarm.Alarm.alarmdesc, kTicketDescWidth, "alarmdesc", log));
    q.addBindValue(ticketColumnText(author.user, kTicketUserWidth, "user", log));
    q.addBindValue(ticketColumnText(author.host, kTicketHostWidth, "host", log));
    q.addBindValue(ticketColumnText(alarm.Ticket, kTicketTextWidth, "ticket", log));
    q.addBindValue(ticketColumnText(note, kTicketNoteWidth, "note", log));
    q.addBindValue(ticketColumnText(author.date, kTicketDateWidth, "date", log));
    if (!q.exec())
        return fail(q, error);
    return true;
}

// The SET value is bound before the WHERE values because its placeholder comes first. Returns the
// rows changed, which can be 0, or -1 on failure.
int updateTicketNumber(QSqlDatabase &db, const ALARM_DATA &alarm, const TicketLogFn &log, QString *error)
{
    const TicketTimeRange range = saverRange(alarm);
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("UPDATE tticket SET ticket=? WHERE ") + kOccurrence + QStringLiteral(" AND ") +
                   rangeCondition(range))) {
        fail(q, error);
        return -1;
    }
    q.addBindValue(ticketColumnText(alarm.Ticket, kTicketTextWidth, "ticket", log));
    bindOccurrence(q, alarm);
    bindRange(q, range);
    if (!q.exec()) {
        fail(q, error);
        return -1;
    }
    return q.numRowsAffected();
}

std::optional<QList<TicketNote>> readTicketNotes(QSqlDatabase &db, const ALARM_DATA &alarm, QString *error)
{
    const TicketTimeRange range = noteRange(alarm);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT id, user, host, note, date FROM tticket WHERE ") + kOccurrence +
                   QStringLiteral(" AND ") + rangeCondition(range) + QStringLiteral(" ORDER BY id"))) {
        fail(q, error);
        return std::nullopt;
    }
    bindOccurrence(q, alarm);
    bindRange(q, range);
    return collectTicketRows(q, q.exec(), ticketNoteOfRow, error);
}

// Matches the id together with station, equipment type, number and exact b_utime, but not type. An
// id belonging to another occurrence deletes nothing and returns 0.
int deleteTicketNote(QSqlDatabase &db, int32_t id, const ALARM_DATA &alarm, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(
            QStringLiteral("DELETE FROM tticket WHERE id=? AND numzs=? AND typeeq=? AND numeq=? AND b_utime=?"))) {
        fail(q, error);
        return -1;
    }
    q.addBindValue(id);
    q.addBindValue(alarm.Alarm.numzs);
    q.addBindValue(alarm.Alarm.typeeq);
    q.addBindValue(alarm.Alarm.numeq);
    q.addBindValue(alarm.Alarm.b_utime);
    if (!q.exec()) {
        fail(q, error);
        return -1;
    }
    return q.numRowsAffected();
}

// The table name and paging numbers are written into the text, and only the level is bound. Rows
// with seta at or above level are returned.
std::optional<QList<ALARM_DATA>> readDayPage(QSqlDatabase &db, const QString &table, int32_t level, int offset,
                                             int pageSize, QString *error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT numzs, typeeq, numeq, type, seta, b_utime, e_utime, alarmdesc FROM %1 "
                                  "WHERE seta>=? LIMIT %2,%3")
                       .arg(table)
                       .arg(qMax(0, offset))
                       .arg(qMax(0, pageSize)))) {
        fail(q, error);
        return std::nullopt;
    }
    q.addBindValue(level);
    return collectTicketRows(q, q.exec(), dayAlarmOfRow, error);
}

// found is written before anything else, so it is false on every early return and must not be
// null. The row with the greatest e_utime is the latest part.
std::optional<AlarmPart> readLatestPart(QSqlDatabase &db, const QString &table, const AlarmKey &key, bool *found,
                                        QString *error)
{
    *found = false;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT b_utime, e_utime FROM %1 WHERE numzs=? AND typeeq=? AND numeq=? AND "
                                  "type=? ORDER BY e_utime DESC LIMIT 1")
                       .arg(table))) {
        fail(q, error);
        return std::nullopt;
    }
    q.addBindValue(key.station);
    q.addBindValue(key.type);
    q.addBindValue(key.number);
    q.addBindValue(key.event);
    if (!q.exec()) {
        fail(q, error);
        return std::nullopt;
    }
    if (!q.next())
        return AlarmPart{};
    *found = true;
    return latestPartOfRow(q.record());
}

} // namespace duve
