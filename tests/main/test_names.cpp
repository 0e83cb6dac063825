/*
 * Tests the name and text helpers: command names by code, result texts with per-type lookups, and
 * time texts in server and local time. Expected strings are compared exactly, including the
 * trailing blank after command names and the double blank in the undefined result text. The
 * calendar test builds its expectations from QDateTime, so MakeTimeText's text and std::tm fields
 * are checked against an independent calendar.
 */
#include "main/names.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace duve;

// Each call both returns the name and overwrites the out argument, replacing "old". Codes 8 and 12
// share a name, and 101 has the name of 100 with its code appended. Codes with no name, including
// 0 and negatives, give the unknown-command text with the code in brackets.
TEST(Names, CommandNamesAndFallBacks)
{
    const struct
    {
        int code;
        const char *name;
    } cases[] = {
        {1, "ТЕСТ СОЕДИНЕНИЯ "},
        {2, "РЕГИСТРАЦИЯ ПОЛЬЗОВАТЕЛЯ "},
        {8, "ПРАВА ПОЛЬЗОВАТЕЛЯ "},
        {12, "ПРАВА ПОЛЬЗОВАТЕЛЯ "},
        {13, "СПИСОК ПРАВ ПОЛЬЗОВАТЕЛЯ "},
        {19, "СООБЩЕНИЕ ОПЕРАТОРУ "},
        {25, "СПИСОК СТАНЦИЙ "},
        {31, "ЗАПИСАТЬ ФАЙЛЫ ОПИСАНИЯ ОБЪЕКТОВ НА ЗС "},
        {38, "СОХРАНИТЬ ИМЯ "},
        {100, "ТМИ ОБЪЕКТА "},
        {101, "ТМИ ОБЪЕКТА[101] "},
        {0, "Неизвестная команда[0] "},
        {6, "Неизвестная команда[6] "},
        {20, "Неизвестная команда[20] "},
        {39, "Неизвестная команда[39] "},
        {73, "Неизвестная команда[73] "},
        {-3, "Неизвестная команда[-3] "},
    };
    for (const auto &c : cases) {
        QString out = QStringLiteral("old");
        EXPECT_EQ(MakeCommandName(c.code, out), QString::fromUtf8(c.name)) << c.code;
        EXPECT_EQ(out, QString::fromUtf8(c.name));
    }
}

TEST(Names, ResultTextsGeneralTypeOwnAndFallBacks)
{
    // Type 7 lists its own codes; the general table still wins for code 0.
    const ReturnCodeLookup lookup = [](int type, int result) -> std::optional<QString> {
        if (type == 7 && result == -103) {
            return QStringLiteral("сессия устарела");
        }
        if (type == 7 && result == 0) {
            return QStringLiteral("своё");
        }
        return std::nullopt;
    };
    // -107 and -116 share a text, and positive codes such as 240, 120 and 7 have texts of their
    // own. For -103, only type 7's lookup has a text; types 8 and 60000 fall back.
    const struct
    {
        int result;
        int type;
        const char *text;
    } cases[] = {
        {0, 7, "Код возврата 0: Запрос успешно выполнен."},
        {-101, 0, "Код возврата -101: Неверный пароль или имя пользователя"},
        {-107, -1, "Код возврата -107: неизвестная ЗС"},
        {-116, -1, "Код возврата -116: неизвестная ЗС"},
        {240, -1, "Код возврата 240: ошибка сервера при записи команды в очередь"},
        {-119, -1, "Код возврата -119: таймаут ответа от менеджера ЗС"},
        {120, -1, "Код возврата 120: таймаут ожидания ответа агентом SNMP"},
        {-103, 7, "Код возврата -103: сессия устарела"},
        {-103, 8, "Код возврата -103:  неопределен"}, // two blanks: the fall-back starts with one
        {-103, 60000, "Код возврата -103:  неопределен"},
        {7, -1, "Код возврата 7: ошибка выполнения команды"},
        {-122, 7, "Код возврата -122:  неопределен"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MakeResultText(c.result, c.type, lookup), QString::fromUtf8(c.text)) << c.result << " " << c.type;
    }
    EXPECT_EQ(MakeResultText(-103, 7), QStringLiteral("Код возврата -103:  неопределен")); // no type list at all
}

TEST(Names, TimeTextInServerTime)
{
    QString text;
    std::tm tm{};
    // With the fourth argument true the text has no offset suffix, and tm is filled with the UTC
    // fields.
    EXPECT_EQ(MakeTimeText(0, text, &tm, true), 1);
    EXPECT_EQ(text, QStringLiteral("01.01.1970 00:00:00"));
    EXPECT_EQ(tm.tm_year, 70);
    EXPECT_EQ(tm.tm_wday, 4); // a Thursday

    EXPECT_EQ(MakeTimeText(1767225600 + 3723, text, &tm, true), 1); // 2026-01-01 01:02:03 UTC
    EXPECT_EQ(text, QStringLiteral("01.01.2026 01:02:03"));
    EXPECT_EQ(tm.tm_mon, 0);
    EXPECT_EQ(tm.tm_mday, 1);
    EXPECT_EQ(tm.tm_hour, 1);
}

// Text and broken-down time agree with the calendar's own dates across leap days, century years,
// the ends of months and years, and at both ends of the dates that are written with four digits
// and beyond them.
TEST(Names, TimeTextMatchesTheCalendarAcrossItsEdges)
{
    // Cases cover day boundaries (59, 86399, 86400), leap and non-leap century years, year ends,
    // the 32-bit limit, the first five-digit year and times before 1970.
    const int64_t cases[] = {
        0,
        59,
        86399,
        86400,
        951782400 - 1,   // 2000-02-28 23:59:59
        951782400,       // 2000-02-29 (a leap century year)
        951868800,       // 2000-03-01
        978220800 + 5,   // 2000-12-31 00:00:05
        1709164800,      // 2024-02-29
        1735689599,      // 2024-12-31 23:59:59
        1767225600 + 3723,
        2147483647,      // the largest 32-bit time
        4107542400,      // 2100-03-01 (2100 is not a leap year)
        4107456000,      // 2100-02-28
        253402300799,    // 9999-12-31 23:59:59
        253402300800,    // 10000-01-01
        -1,              // before 1970
        -86400 * 366,
    };
    for (const int64_t t : cases) {
        const QDateTime dt = QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc());
        ASSERT_TRUE(dt.isValid()) << t;
        const QDate d = dt.date();
        const QTime c = dt.time();
        // The year is printed with %d, so 10000 shows as five digits and years are never padded or
        // cut to four.
        const QString expected = QString::asprintf("%02d.%02d.%d %02d:%02d:%02d", d.day(), d.month(), d.year(),
                                                   c.hour(), c.minute(), c.second());
        QString text;
        std::tm tm{};
        EXPECT_EQ(MakeTimeText(t, text, &tm, true), 1) << t;
        EXPECT_EQ(text, expected) << t;
        EXPECT_EQ(tm.tm_year, d.year() - 1900) << t;
        EXPECT_EQ(tm.tm_mon, d.month() - 1) << t;
        EXPECT_EQ(tm.tm_mday, d.day()) << t;
        EXPECT_EQ(tm.tm_hour, c.hour()) << t;
        EXPECT_EQ(tm.tm_min, c.minute()) << t;
        EXPECT_EQ(tm.tm_sec, c.second()) << t;
        // Qt numbers Monday 1 to Sunday 7 while tm_wday counts Sunday as 0, hence % 7; tm_yday
        // counts from 0.
        EXPECT_EQ(tm.tm_wday, d.dayOfWeek() % 7) << t;
        EXPECT_EQ(tm.tm_yday, d.dayOfYear() - 1) << t;
    }
}

TEST(Names, TimeTextInLocalTimeCarriesTheOffset)
{
    ScopedManualClock clock; // the offset in use is taken at the clock's moment
    const struct
    {
        QTimeZone zone;
        const char *text;
    } cases[] = {
        {QTimeZone(QByteArray("Europe/Moscow")), "01.01.1970 03:00:00 (UTC+3:00)"},
        {QTimeZone(QByteArray("Asia/Kolkata")), "01.01.1970 05:30:00 (UTC+5:30)"},
        {QTimeZone(-5 * 3600), "31.12.1969 19:00:00 (UTC-5:00)"},
        {QTimeZone(0), "01.01.1970 00:00:00 (UTC+0:00)"},
        {QTimeZone(), "01.01.1970 00:00:00 (UTC+0:00)"}, // zone unknown: unadjusted
    };
    // Each zone's offset is applied to time 0 and written as (UTC+h:mm); a default-constructed
    // zone gives offset 0.
    for (const auto &c : cases) {
        QString text;
        std::tm tm{};
        EXPECT_EQ(MakeTimeText(0, text, &tm, false, c.zone), 1);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.zone.id().toStdString();
    }

    std::tm tm{};
    QString text;
    MakeTimeText(0, text, &tm, false, QTimeZone(QByteArray("Europe/Moscow")));
    EXPECT_EQ(tm.tm_hour, 3); // the broken-down time is the time shown
}
