/*
 * Reads the archive query fields' date and time texts into Unix seconds and writes seconds back as
 * texts, with every blank in a field read as "0" before parsing. readQueryInstant checks the date
 * first and then the time, stopping at the first that fails with the message box's text. The
 * arrows and switchQueryPair parse with the same blank rule and the same "dd.MM.yyyy" and "hh:mm"
 * formats. "24:00" is handled separately everywhere: it reads as 23:59:59, it is the ceiling when
 * stepping, and it converts as midnight of the next day.
 */
#include "settings/archivequery.h"

#include "transport/messages.h"

#include <QDateTime>

namespace duve {

namespace {

QString zerosForBlanks(QString text)
{
    // A partly typed time such as " 9:05" reads as "09:05".
    return text.replace(QLatin1Char(' '), QLatin1Char('0'));
}

QString dayText(const QDate &d)
{
    return QStringLiteral("%1.%2.%3")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year());
}

QString clockText(int hours, int minutes)
{
    return QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<QDate> readQueryDate(const QString &text)
{
    const QDate d = QDate::fromString(zerosForBlanks(text), QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<QTime> readQueryTime(const QString &text, bool allow24)
{
    const QString t = zerosForBlanks(text);
    if (t == QLatin1String("24:00"))
        return allow24 ? std::optional<QTime>(QTime(23, 59, 59)) : std::nullopt;
    const QTime time = QTime::fromString(t, QStringLiteral("hh:mm"));
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QueryInstant readQueryInstant(const QString &dateText, const QString &timeText, bool allow24, bool gmt,
                              const QTimeZone &zone)
{
    QueryInstant r;
    const std::optional<QDate> d = readQueryDate(dateText);
    if (!d) {
        // A bad date returns at once with secs left at 0, and the time field is not examined.
        r.error = msgText(MsgId::sCfgDate_Error) + QStringLiteral("\r'%1' is not a valid date").arg(dateText);
        return r;
    }
    const std::optional<QTime> t = readQueryTime(timeText, allow24);
    if (!t) {
        r.error = msgText(MsgId::sCfgTime_Error) + QStringLiteral("\r'%1' is not a valid time").arg(timeText);
        return r;
    }
    // Each field with its own date's offset: a query across a daylight-saving change is not an hour off.
    const QDateTime at =
        gmt ? QDateTime(*d, *t, QTimeZone::utc()) : QDateTime(*d, *t, zone.isValid() ? zone : QTimeZone::utc());
    // toSecsSinceEpoch gives 64 bits; the cast keeps the int32_t that the query carries.
    r.secs = int32_t(at.toSecsSinceEpoch());
    return r;
}

QString queryUtcText(int32_t secs)
{
    const QDateTime u = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    // Seconds are dropped, so an allowed 24:00 (23:59:59) shows as 23:59.
    return dayText(u.date()) + QLatin1Char(' ') + clockText(u.time().hour(), u.time().minute());
}

QString queryQuestion(int32_t begin, int32_t end)
{
    // Both bounds are shown in UTC whatever the display mode. The lines are separated by "\r",
    // with a blank line before the server-time note.
    return msgText(MsgId::sCfgCmd_Load) + QLatin1Char('\r') + msgText(MsgId::sCfgCmdLoadFrm) + queryUtcText(begin) +
           QLatin1Char('\r') + msgText(MsgId::sCfgCmdLoadTo) + queryUtcText(end) + QStringLiteral("\r\r") +
           msgText(MsgId::sCfgServrTime);
}

QString queryZoneLogLine(int32_t secs, const QTimeZone &zone)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    // Biases are minutes added to local time to get UTC, so a zone at UTC+3 gives -180. The
    // daylight bias is -60 whenever the zone has daylight time at all. Without a valid zone, both
    // are 0.
    const int bias = zone.isValid() ? -zone.standardTimeOffset(at) / 60 : 0;
    const int daylightBias = zone.isValid() && zone.hasDaylightTime() ? -60 : 0;
    return QStringLiteral("Time zone bias: %1 DaylightBias: %2 ").arg(bias).arg(daylightBias) + queryUtcText(secs);
}

QString stepQueryTime(const QString &text, bool up, bool endField)
{
    const QString t = zerosForBlanks(text);
    int h = 0, m = 0;
    // 24:00 is kept as h = 24, m = 0, so a step down gives 23:59.
    if (t == QLatin1String("24:00")) {
        h = 24;
    } else {
        const QTime time = QTime::fromString(t, QStringLiteral("hh:mm"));
        if (!time.isValid())
            return endField ? QStringLiteral("24:00") : QStringLiteral("00:00");
        h = time.hour();
        m = time.minute();
    }
    // Up from 23:59, the minute rolls to 0 and the hour to 24, giving 24:00. At 24:00, h < 24
    // fails and the clamp keeps 24:00. Down from 00:00, neither branch runs, so it stays.
    if (up) {
        if (h < 24 && ++m >= 60) {
            m = 0;
            ++h;
        }
        if (h >= 24) {
            h = 24;
            m = 0;
        }
    } else if (m > 0) {
        --m;
    } else if (h > 0) {
        --h;
        m = 59;
    }
    return clockText(h, m);
}

std::optional<QString> stepQueryDate(const QString &text, bool up)
{
    const std::optional<QDate> d = readQueryDate(text);
    if (!d)
        return std::nullopt;
    // addDays carries across month and year ends.
    return dayText(d->addDays(up ? 1 : -1));
}

QueryPair switchQueryPair(const QueryPair &pair, bool endPair, bool toGmt, const QTimeZone &zone)
{
    const std::optional<QDate> d = readQueryDate(pair.date);
    const QString t = zerosForBlanks(pair.time);
    // An end of "24:00" converts as 00:00 of the next day.
    const bool midnightEnd = t == QLatin1String("24:00");
    const std::optional<QTime> time = midnightEnd ? std::optional<QTime>(QTime(0, 0)) : readQueryTime(pair.time, false);
    // An unreadable date or time leaves the pair exactly as typed.
    if (!d || !time)
        return pair;
    const QTimeZone local = zone.isValid() ? zone : QTimeZone::utc();
    const QDate day = midnightEnd ? d->addDays(1) : *d;
    // The fields hold the old mode's time: local before a switch to server time, UTC before a
    // switch to local time.
    const QDateTime from = toGmt ? QDateTime(day, *time, local) : QDateTime(day, *time, QTimeZone::utc());
    QDateTime to = toGmt ? from.toTimeZone(QTimeZone::utc()) : from.toTimeZone(local);
    // Only an end pair folds midnight back. For example, 21:00 UTC switched to UTC+3 local is
    // 00:00 of the next day, shown as 24:00 of the earlier day.
    if (endPair && to.time() == QTime(0, 0))
        return QueryPair{dayText(to.date().addDays(-1)), QStringLiteral("24:00")};
    return QueryPair{dayText(to.date()), clockText(to.time().hour(), to.time().minute())};
}

bool typeTextLess(const QString &a, const QString &b)
{
    // Only ASCII A-Z fold to lower case; Cyrillic and all other characters compare by their UTF-16
    // code.
    const auto fold = [](QChar c) -> char16_t {
        const char16_t u = c.unicode();
        return u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = fold(a[i]);
        const char16_t y = fold(b[i]);
        if (x != y)
            return x < y;
    }
    // When one text is a prefix of the other, the shorter sorts first; equal texts are not less.
    return a.size() < b.size();
}

} // namespace duve
