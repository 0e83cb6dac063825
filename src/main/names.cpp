/*
 * Turns protocol values into text for the operator: command codes into names, and result codes
 * into messages, trying the general codes first and then a lookup for the equipment type. Unix
 * times become "dd.MM.yyyy hh:mm:ss (UTC±h:mm)", optionally with a std::tm. Local time uses the
 * zone's current offset, cached per thread for each minute, and converts by arithmetic for the
 * years 1970 to 9999, with QDateTime used outside that range.
 */
#include "main/names.h"

#include "platform/clock.h"
#include "platform/rowtext.h"
#include "transport/messages.h"

#include <QDateTime>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace duve {

namespace {

// Codes 8 and 12 share a name. Any other code above 100 becomes, for example, "ТМИ ОБЪЕКТА[150]";
// remaining codes, such as 6 or negative ones, become "Неизвестная команда[6]".
QString commandName(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("ТЕСТ СОЕДИНЕНИЯ");
    case 2:
        return QStringLiteral("РЕГИСТРАЦИЯ ПОЛЬЗОВАТЕЛЯ");
    case 3:
        return QStringLiteral("ЗАВЕРШЕНИЕ СОЕДИНЕНИЯ");
    case 4:
        return QStringLiteral("БЛОКИРОВКА ОБЪЕКТА");
    case 5:
        return QStringLiteral("РАЗБЛОКИРОВКА ОБЪЕКТА");
    case 7:
        return QStringLiteral("УПРАВЛЕНИЕ ОБЪЕКТОМ");
    case 8:
    case 12:
        return QStringLiteral("ПРАВА ПОЛЬЗОВАТЕЛЯ");
    case 9:
        return QStringLiteral("ДОБАВИТЬ ПОЛЬЗОВАТЕЛЯ");
    case 10:
        return QStringLiteral("ИЗМЕНИТЬ ПАРОЛЬ");
    case 11:
        return QStringLiteral("УДАЛИТЬ ПОЛЬЗОВАТЕЛЯ");
    case 13:
        return QStringLiteral("СПИСОК ПРАВ ПОЛЬЗОВАТЕЛЯ");
    case 14:
        return QStringLiteral("СПИСОК ПОЛЬЗОВАТЕЛЕЙ");
    case 15:
        return QStringLiteral("ДОБАВИТЬ СТАНЦИЮ");
    case 16:
        return QStringLiteral("УДАЛИТЬ СТАНЦИЮ");
    case 17:
        return QStringLiteral("ДОБАВИТЬ СОБЫТИЕ");
    case 18:
        return QStringLiteral("УДАЛИТЬ СОБЫТИЕ");
    case 19:
        return QStringLiteral("СООБЩЕНИЕ ОПЕРАТОРУ");
    case 25:
        return QStringLiteral("СПИСОК СТАНЦИЙ");
    case 26:
        return QStringLiteral("КОНФИГУРАЦИЯ ПРОЕКТА");
    case 27:
        return QStringLiteral("СПИСОК КАНАЛОВ СВЯЗИ");
    case 28:
        return QStringLiteral("ДОБАВИТЬ КАНАЛ СВЯЗИ");
    case 29:
        return QStringLiteral("УДАЛИТЬ КАНАЛ СВЯЗИ");
    case 30:
        return QStringLiteral("ПОЛУЧИТЬ ФАЙЛ");
    case 31:
        return QStringLiteral("ЗАПИСАТЬ ФАЙЛЫ ОПИСАНИЯ ОБЪЕКТОВ НА ЗС");
    case 32:
        return QStringLiteral("ЗАПИСАТЬ ФАЙЛЫ КОНФИГУРАЦИИ НА ЗС");
    case 33:
        return QStringLiteral("ЗАПИСАТЬ ФАЙЛ");
    case 34:
        return QStringLiteral("ПОЛУЧИТЬ ФАЙЛЫ КОНФИГУРАЦИИ ЗС");
    case 35:
        return QStringLiteral("ПОЛУЧИТЬ СПИСОК СКРИПТОВ ЗС");
    case 36:
        return QStringLiteral("ВЫПОЛНИТЬ СКРИПТ");
    case 37:
        return QStringLiteral("ИМЯ ОБЪЕКТА");
    case 38:
        return QStringLiteral("СОХРАНИТЬ ИМЯ");
    case 100:
        return QStringLiteral("ТМИ ОБЪЕКТА");
    default:
        break;
    }
    if (code > 100) {
        return QStringLiteral("ТМИ ОБЪЕКТА[%1]").arg(code);
    }
    return QStringLiteral("Неизвестная команда[%1]").arg(code);
}

// Results that read the same for every equipment type; nullopt lets MakeResultText go on to the
// lookup for the type. Codes -107 and -116 share a text.
std::optional<QString> generalResultText(int result)
{
    switch (result) {
    case 0:
        return msg(MsgId::sRslSuccess);
    case 120:
        return msg(MsgId::sRslAgntTmout);
    case 240:
        return QStringLiteral("ошибка сервера при записи команды в очередь");
    case -2:
        return msg(MsgId::sRslEqTimeout);
    case -4:
        return msg(MsgId::sRslNotRemote);
    case -5:
        return msg(MsgId::sRslBadAnswer);
    case -6:
        return msg(MsgId::sRslBadCommnd);
    case -7:
        return msg(MsgId::sRslNotSettng);
    case -101:
        return msg(MsgId::sRslPswrd);
    case -102:
        return msg(MsgId::sRslInvlBlck);
    case -104:
        return msg(MsgId::sRslPerms);
    case -105:
        return msg(MsgId::sRslNotBlock);
    case -107:
    case -116:
        return msg(MsgId::sRslUnknStn);
    case -108:
        return msg(MsgId::sRslUnknCmd);
    case -109:
        return msg(MsgId::sRslSnmpEr);
    case -110:
        return msg(MsgId::sRslErrServ);
    case -112:
        return msg(MsgId::sRslExistUsr);
    case -113:
        return msg(MsgId::sRslUnknUsr);
    case -115:
        return msg(MsgId::sRslExistStn);
    case -117:
        return msg(MsgId::sRslUnknEqNum);
    case -118:
        return msg(MsgId::sRslFileNoFound);
    case -119:
        return QStringLiteral("таймаут ответа от менеджера ЗС");
    default:
        return std::nullopt;
    }
}

// Reached only outside the fast range, so %d may print a year with more or fewer than four digits.
// snprintf returns the length it wanted, so that length is clamped to the buffer, and a negative
// result gives empty text.
QString formatDate(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    // The C library's formatter: QString::asprintf costs more than the rest of an alarm row.
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%02d.%02d.%d %02d:%02d:%02d", d.day(), d.month(), d.year(),
                                c.hour(), c.minute(), c.second());
    return QString::fromLatin1(text, n < 0 ? 0 : std::min<int>(n, int(sizeof text) - 1));
}

// Qt's dayOfWeek runs from Monday 1 to Sunday 7, so % 7 maps Sunday to 0. tm_mon counts from 0 and
// tm_year counts from 1900.
void fillBrokenDown(const QDateTime &t, std::tm &out)
{
    const QDate d = t.date();
    const QTime c = t.time();
    out = std::tm{};
    out.tm_sec = c.second();
    out.tm_min = c.minute();
    out.tm_hour = c.hour();
    out.tm_mday = d.day();
    out.tm_mon = d.month() - 1;
    out.tm_year = d.year() - 1900;
    out.tm_wday = d.dayOfWeek() % 7; // Sunday is 0
    out.tm_yday = d.dayOfYear() - 1;
    out.tm_isdst = 0; // the shown time is converted as UTC
}

// A UTC time of the years 1970 to 9999 taken apart by arithmetic, as QDateTime would give it:
// a list of thousands of times spends most of its text on building date objects otherwise.
struct CivilTime
{
    int year, month, day, hour, minute, second, weekDay, yearDay; // weekDay: Sunday 0; yearDay from 0
};

constexpr int64_t kFirstFastSecond = 0;           // 1970-01-01 00:00:00
// 1970 to the year 10000 spans 2932897 days, that is 253402300800 seconds; the last second before
// that is the limit.
constexpr int64_t kLastFastSecond = 253402300799; // 9999-12-31 23:59:59

// Needs secs >= 0, because C++ division truncates toward zero; the caller checks the range.
// Example: 86400 gives 1 day with weekday (1+4)%7 = 5, a Friday. Then z = 719469, era = 4, doe =
// 135081, yoe = 369, doy = 307, mp = 10, so day = 2, month = 1 and year = 369 + 1600 + 1 = 1970.
CivilTime civilOf(int64_t secs)
{
    const int64_t days = secs / 86400;
    const int rest = int(secs % 86400);
    CivilTime t{};
    t.hour = rest / 3600;
    t.minute = rest % 3600 / 60;
    t.second = rest % 60;
    t.weekDay = int((days + 4) % 7); // 1970-01-01 was a Thursday
    // Days to year, month and day in the proleptic Gregorian calendar (eras of 400 years from
    // 0000-03-01).
    const int64_t z = days + 719468;
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    t.day = int(doy - (153 * mp + 2) / 5 + 1);
    t.month = int(mp < 10 ? mp + 3 : mp - 9);
    t.year = int(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    // Days before each month in a common year; in a leap year one more day counts from March on.
    // Example: 2024-03-01 gives 59 + 0 + 1 = 60.
    static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    t.yearDay = kBefore[t.month - 1] + t.day - 1 + (leap && t.month > 2 ? 1 : 0);
    return t;
}

// formatDate of a civil time of four-digit years: "dd.MM.yyyy hh:mm:ss", followed by suffix, in
// one allocation.
QString formatCivil(const CivilTime &t, const QString &suffix)
{
    return dateTimeDigits(t.day, t.month, t.year, t.hour, t.minute, t.second, suffix);
}

// Weekday and day of the year come ready from civilOf, so no date object is built.
void fillBrokenDown(const CivilTime &t, std::tm &out)
{
    out = std::tm{};
    out.tm_sec = t.second;
    out.tm_min = t.minute;
    out.tm_hour = t.hour;
    out.tm_mday = t.day;
    out.tm_mon = t.month - 1;
    out.tm_year = t.year - 1900;
    out.tm_wday = t.weekDay;
    out.tm_yday = t.yearDay;
    out.tm_isdst = 0;
}

} // namespace

// A space is appended after the name. The text is written into the caller's string and a reference
// to it is returned, so repeated calls reuse its buffer.
const QString &MakeCommandName(int code, QString &text)
{
    text = commandName(code) + u' ';
    return text;
}

QString MakeCommandName(int code)
{
    QString text;
    return MakeCommandName(code, text);
}

// The lookup is asked only for eqType 0 to 59999 and only when one is given. Without an answer, a
// result of zero or below falls back to sNumUnknown and a positive one to sRslErrExecut: result 5
// with eqType 70000 skips the lookup and gets sRslErrExecut.
const QString &MakeResultText(int result, int eqType, QString &text, const ReturnCodeLookup &lookup)
{
    text = msg(MsgId::sRetCode) + QString::number(result) + QStringLiteral(": ");
    if (const auto general = generalResultText(result)) {
        text += *general;
        return text;
    }
    if (eqType >= 0 && eqType <= 59999 && lookup) {
        if (const auto own = lookup(eqType, result)) {
            text += *own;
            return text;
        }
    }
    text += result <= 0 ? msg(MsgId::sNumUnknown) : msg(MsgId::sRslErrExecut);
    return text;
}

QString MakeResultText(int result, int eqType, const ReturnCodeLookup &lookup)
{
    QString text;
    return MakeResultText(result, eqType, text, lookup);
}

// In the UTC case the zone passed on is not used by the other overload. The system zone is asked
// again only when the minute of Clock::current() changes, separately for each thread.
int MakeTimeText(int64_t time, QString &text, std::tm *brokenDown, bool gmtTime)
{
    if (gmtTime) {
        static const QTimeZone unused = QTimeZone::utc();
        return MakeTimeText(time, text, brokenDown, true, unused);
    }
    // Asking for the system zone reads the zone settings afresh (tens of microseconds): a list of
    // thousands of times asks once a minute, as the offset below is kept.
    struct SystemZone
    {
        int64_t minute = std::numeric_limits<int64_t>::min();
        QTimeZone zone;
    };
    thread_local SystemZone system;
    const int64_t minute = Clock::current()->unixTime() / 60;
    if (system.minute != minute) {
        system.zone = QTimeZone::systemTimeZone();
        system.minute = minute;
    }
    return MakeTimeText(time, text, brokenDown, false, system.zone);
}

// The cache is refreshed when the minute, the zone's validity or the zone id changes. An invalid
// zone gives offset 0 and " (UTC+0:00)". In UTC+3 the offset is 180, so the suffix is "
// (UTC+3:00)"; UTC-5 gives " (UTC-5:00)", and an offset of 330 gives " (UTC+5:30)".
int MakeTimeText(int64_t time, QString &text, std::tm *brokenDown, bool gmtTime, const QTimeZone &zone)
{
    text.clear();
    QString suffix;
    int offsetMinutes = 0;
    if (!gmtTime) {
        // The zone's offset now, as the workstation's clock shows it, not at the time shown. Kept
        // for the minute: a list of thousands of times asks the zone once.
        struct ZoneNow
        {
            QByteArray id;
            bool valid = false;
            int64_t minute = std::numeric_limits<int64_t>::min();
            int offsetMinutes = 0;
            QString suffix;
        };
        thread_local ZoneNow cached;
        const int64_t now = Clock::current()->unixTime();
        const QByteArray id = zone.isValid() ? zone.id() : QByteArray();
        if (cached.minute != now / 60 || cached.valid != zone.isValid() || cached.id != id) {
            int biasMinutes = 0;
            int offset = 0;
            if (zone.isValid()) {
                const QDateTime current = QDateTime::fromSecsSinceEpoch(now, QTimeZone::utc());
                offset = zone.offsetFromUtc(current) / 60;
                biasMinutes = -zone.standardTimeOffset(current) / 60;
            }
            const int absOffset = std::abs(offset);
            const int minutes = absOffset % 60;
            cached.suffix = QStringLiteral(" (UTC") + (biasMinutes > 0 ? u'-' : u'+') +
                            QString::number(absOffset / 60) + u':' +
                            (minutes == 0 ? QStringLiteral("00") : QString::number(minutes)) + u')';
            cached.offsetMinutes = offset;
            cached.id = id;
            cached.valid = zone.isValid();
            cached.minute = now / 60;
        }
        offsetMinutes = cached.offsetMinutes;
        suffix = cached.suffix;
    }

    // Example: time 0 in UTC+3 gives 10800, which is "01.01.1970 03:00:00 (UTC+3:00)", and the
    // function returns 1.
    const int64_t shownSecs = time + int64_t(offsetMinutes) * 60;
    if (shownSecs >= kFirstFastSecond && shownSecs <= kLastFastSecond) {
        const CivilTime civil = civilOf(shownSecs);
        text = formatCivil(civil, suffix);
        if (brokenDown)
            fillBrokenDown(civil, *brokenDown);
        return 1;
    }
    // Outside the fast range QDateTime decides. An invalid result leaves the text empty and the tm
    // untouched, and returns 0 only when a tm was asked for.
    const QDateTime shown = QDateTime::fromSecsSinceEpoch(shownSecs, QTimeZone::utc());
    if (!shown.isValid()) {
        return brokenDown ? 0 : 1;
    }
    text = formatDate(shown) + suffix;
    if (brokenDown) {
        fillBrokenDown(shown, *brokenDown);
    }
    return 1;
}

} // namespace duve
