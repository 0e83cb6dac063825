#pragma once
// The archive query pages' fields without their window: a date and time pair read into seconds
// (UTC fields as UTC, local ones with their own date's offset), the question's and the log's
// texts, the arrows' steps and the conversion of a pair when the time display switches.

#include <QDate>
#include <QString>
#include <QTime>
#include <QTimeZone>
#include <cstdint>
#include <optional>

namespace duve {

// A date text read as the fields hold it: blanks become "0", day.month.year.
std::optional<QDate> readQueryDate(const QString &text);
// A time text: blanks become "0", "hh:mm"; "24:00" is 23:59:59 when allowed (end times and the
// command page's begin).
std::optional<QTime> readQueryTime(const QString &text, bool allow24);

struct QueryInstant
{
    int32_t secs = 0;
    QString error; // the box's text when the fields cannot be read
};
// The pair as Unix seconds: in server time (gmt) the fields are UTC, else local time of zone.
QueryInstant readQueryInstant(const QString &dateText, const QString &timeText, bool allow24, bool gmt,
                              const QTimeZone &zone);

// "%02d.%02d.%d %02d:%02d" of a time in UTC.
QString queryUtcText(int32_t secs);
// The confirmation question of an archive query.
QString queryQuestion(int32_t begin, int32_t end);
// The alarm page's log line of one bound.
QString queryZoneLogLine(int32_t secs, const QTimeZone &zone);

// The time arrows: one minute up or down, held to 00:00 .. 24:00. A text that is no time gives
// 00:00 for a begin field and 24:00 for an end field.
QString stepQueryTime(const QString &text, bool up, bool endField);
// The date arrows: one day; nullopt when the text is no date.
std::optional<QString> stepQueryDate(const QString &text, bool up);

// A pair converted when the display switches to server time (toGmt) or to local time; an end pair
// that lands on midnight keeps "24:00" of the day before. Unreadable pairs stay as they are.
struct QueryPair
{
    QString date;
    QString time;
};
QueryPair switchQueryPair(const QueryPair &pair, bool endPair, bool toGmt, const QTimeZone &zone);

// Type nodes are ordered by text, Latin letters without case, other characters by code.
bool typeTextLess(const QString &a, const QString &b);

} // namespace duve
