#pragma once
// The trouble-ticket statements on one database connection: the table "tticket" (shared with the
// other workstations), the server's daily alarm tables, ticket numbers, notes and the begin time of
// an alarm carried over midnight. Every value is bound; only table names built from numbers and the
// paging numbers are written into the statements. Text goes in as cp1251 bytes, cut to its column.
//
// These run on whatever thread owns the connection (the ticket workers, each on its own).

#include "alarms/alarmlist.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <functional>
#include <optional>

namespace duve {

// The table as every workstation creates it; the text is kept exactly as the others send it.
extern const char *const kCreateTicketTable;

// Widths of the text columns of tticket.
constexpr int kTicketDescWidth = 60;
constexpr int kTicketUserWidth = 20;
constexpr int kTicketHostWidth = 12;
constexpr int kTicketTextWidth = 60;
constexpr int kTicketNoteWidth = 200;
constexpr int kTicketDateWidth = 22;

// The note of the row that a new ticket number creates.
inline const QString kTicketCreatedNote = QStringLiteral("Ticket created");

// Ticket state bits of ALARM_DATA::Mark in the ticket lists.
enum TicketMark : int32_t { TM_CLEARED = 1, TM_LOOKUP_QUEUED = 2, TM_LOOKED_UP = 4 };

using TicketLogFn = std::function<void(const QString &)>;

// The server's daily alarm table of a station: "alarm_<station>_<year>_<mm>_<dd>".
QString ticketDayTable(int station, const QDate &day);

// The date text of a written row, "yyyy.mm.dd hh:mm:ss" of a server time (UTC).
QString ticketDateText(int64_t serverTime);

// Text as the bytes of a column of the given width; a longer text is cut and the cut logged.
QByteArray ticketColumnText(const QString &text, int width, const char *column, const TicketLogFn &log);

// Whether a table of this exact name exists in the connection's database; nullopt and the error
// text when the check itself failed.
std::optional<bool> ticketTableExists(QSqlDatabase &db, const QString &table, QString *error);

enum class TicketTableState { Present, Created, CheckFailed, CreateFailed };
// Makes sure tticket exists, creating it with the shared statement when it is missing. A failed
// check never leads to a create.
TicketTableState ensureTicketTable(QSqlDatabase &db, QString *error);

// One page of ticket numbers, grouped by ticket text in text order: the count of rows and, from
// the ticket's earliest row (lowest id), its alarm. Records carry numzs, typeeq, numeq, type,
// b_utime, e_utime, Age (the count) and Ticket. nullopt when the select failed.
std::optional<QList<ALARM_DATA>> readTicketNumbers(QSqlDatabase &db, int offset, int pageSize, QString *error);

// What the rows of an occurrence are selected by: exactly its begin time, or from it on (and up
// to an end time when one is given).
struct TicketTimeRange
{
    int32_t from = 0;
    std::optional<int32_t> to;
    bool exact = true;
    bool inclusiveEnd = false;
};
// The number saver's range: from the begin time while a begin-time lookup is queued (before the
// end time when it has one), else the begin time exactly.
TicketTimeRange saverRange(const ALARM_DATA &alarm);
// The note range: from the begin time once the begin time was looked up (to the end time
// inclusive when it has one above 1), else the begin time exactly.
TicketTimeRange noteRange(const ALARM_DATA &alarm);

// The values a written row carries beside the alarm.
struct TicketAuthor
{
    QString user;
    QString host;
    QString date;
};

// The number saver's two steps: whether the occurrence has rows; the insert of its first row or
// the update of all of its rows.
std::optional<bool> ticketOccurrenceHasRows(QSqlDatabase &db, const ALARM_DATA &alarm, QString *error);
bool insertTicketRow(QSqlDatabase &db, const ALARM_DATA &alarm, const TicketAuthor &author, const QString &note,
                     const TicketLogFn &log, QString *error);
// Rows changed, or -1 on failure.
int updateTicketNumber(QSqlDatabase &db, const ALARM_DATA &alarm, const TicketLogFn &log, QString *error);

// One note row.
struct TicketNote
{
    int32_t id = 0;
    QString user;
    QString host;
    QString note;
    QString date;
};
// The notes of an occurrence in the order they were written (by id). nullopt when the select failed.
std::optional<QList<TicketNote>> readTicketNotes(QSqlDatabase &db, const ALARM_DATA &alarm, QString *error);
// Deletes one note by its id (and the occurrence's station, object and begin time); rows deleted,
// or -1 on failure.
int deleteTicketNote(QSqlDatabase &db, int32_t id, const ALARM_DATA &alarm, QString *error);

// One page of a daily alarm table: the alarms at or above the level. nullopt when the select failed.
std::optional<QList<ALARM_DATA>> readDayPage(QSqlDatabase &db, const QString &table, int32_t level, int offset,
                                             int pageSize, QString *error);

// The latest part of an alarm in a day table: its begin and end time. nullopt with an error text
// when the select failed; a default (0, 0) pair and *found false when the day has no part of it.
struct AlarmPart
{
    int32_t begin = 0;
    int32_t end = 0;
};
std::optional<AlarmPart> readLatestPart(QSqlDatabase &db, const QString &table, const AlarmKey &key, bool *found,
                                        QString *error);

// The row decoders of the selects above, each from one row's values in the order its select names
// the columns. Whatever a value holds (another type, text for a number, no value at all) gives a
// number or a text: 0 or empty when it is none.
ALARM_DATA ticketNumberOfRow(const QSqlRecord &row); // readTicketNumbers
TicketNote ticketNoteOfRow(const QSqlRecord &row);   // readTicketNotes
ALARM_DATA dayAlarmOfRow(const QSqlRecord &row);     // readDayPage
AlarmPart latestPartOfRow(const QSqlRecord &row);    // readLatestPart

} // namespace duve
