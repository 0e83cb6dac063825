// The archive query pages' arithmetic: the query window's fields, the question and log texts, the
// arrows and the time switch's conversion.

#include "settings/archivequery.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Returns the seconds since the epoch of a UTC wall time, narrowed to int32 as the query fields
// store them.
int32_t utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return int32_t(QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch());
}

} // namespace

TEST(ArchiveQueryFields, FieldsReadAsUtcOrAsLocalTimeOfTheirOwnDate)
{
    // A fixed +3 hour zone with no daylight saving, so local and UTC readings always differ by
    // exactly three hours.
    const QTimeZone plus3(3 * 3600);
    struct Case
    {
        const char *date, *time;
        bool allow24, gmt;
        int32_t secs; // 0: refused
    } cases[] = {
        {"05.03.2016", "10:00", false, true, utc(2016, 3, 5, 10, 0)},
        {"05.03.2016", "10:00", false, false, utc(2016, 3, 5, 7, 0)},
        {"05.03.2016", "24:00", true, true, utc(2016, 3, 5, 23, 59, 59)},
        {"05.03.2016", "24:00", false, true, 0},
        {" 1. 1.2001", " 0:00", false, true, utc(2001, 1, 1, 0, 0)},
        {"32.01.2016", "10:00", false, true, 0},
        {"05.03.2016", "25:00", true, true, 0},
    };
    // Local input subtracts the offset, so 10:00 at +3 reads as 07:00 UTC. When allowed, 24:00
    // stands for the day's last second, 23:59:59. Leading blanks in day, month and hour are
    // accepted, while day 32 and hour 25 are refused.
    for (const Case &c : cases) {
        const QueryInstant r =
            readQueryInstant(QString::fromUtf8(c.date), QString::fromUtf8(c.time), c.allow24, c.gmt, plus3);
        // A zero seconds value marks a refusal, which works because no accepted case falls on the
        // epoch itself.
        if (c.secs == 0)
            EXPECT_FALSE(r.error.isEmpty()) << c.date << ' ' << c.time;
        else
            EXPECT_EQ(r.secs, c.secs) << c.date << ' ' << c.time;
    }
    // The error text names which field failed, the date or the time.
    EXPECT_TRUE(readQueryInstant(QStringLiteral("32.01.2016"), QStringLiteral("10:00"), false, true, plus3)
                    .error.startsWith(QStringLiteral("Неверное значение даты\r")));
    EXPECT_TRUE(readQueryInstant(QStringLiteral("01.01.2016"), QStringLiteral("24:00"), false, true, plus3)
                    .error.startsWith(QStringLiteral("Неверное значение времени\r")));
    // Across a daylight-saving change each field takes its own date's offset.
    const QTimeZone berlin("Europe/Berlin");
    // The two days lie on either side of a daylight change: 10:00 reads as 09:00 UTC at +1 and as
    // 08:00 UTC at +2.
    ASSERT_TRUE(berlin.isValid());
    EXPECT_EQ(readQueryInstant(QStringLiteral("26.03.2016"), QStringLiteral("10:00"), false, false, berlin).secs,
              utc(2016, 3, 26, 9, 0));
    EXPECT_EQ(readQueryInstant(QStringLiteral("28.03.2016"), QStringLiteral("10:00"), false, false, berlin).secs,
              utc(2016, 3, 28, 8, 0));
}

// The question shows both instants in UTC without seconds, so 23:59:59 appears as 23:59. The log
// line gives the offset as a negated minute bias, so +3 hours is -180, with a daylight bias of 0
// for this fixed zone.
TEST(ArchiveQueryFields, QuestionAndLogLineInUtc)
{
    EXPECT_EQ(queryQuestion(utc(2016, 3, 5, 7, 0), utc(2016, 3, 5, 23, 59, 59)),
              QStringLiteral("Вы хотите загрузить архивные данные \rс 05.03.2016 07:00\r по 05.03.2016 23:59\r\r"
                             "Время сервера"));
    EXPECT_EQ(queryZoneLogLine(utc(2016, 3, 5, 7, 0), QTimeZone(3 * 3600)),
              QStringLiteral("Time zone bias: -180 DaylightBias: 0 05.03.2016 07:00"));
}

TEST(ArchiveQueryFields, Arrows)
{
    struct TimeCase
    {
        const char *text;
        bool up, end;
        const char *result;
    } times[] = {{"10:00", false, false, "09:59"}, {"10:01", false, false, "10:00"}, {"23:59", true, true, "24:00"},
                 {"24:00", true, true, "24:00"},   {"00:00", false, false, "00:00"}, {"24:00", false, true, "23:59"},
                 {"xx", true, false, "00:00"},     {"xx", true, true, "24:00"},      {" 9:59", true, false, "10:00"}};
    // Arrows step one minute and clamp at 00:00 and 24:00, and an end field steps down from 24:00
    // to 23:59. Unreadable text becomes 00:00, or 24:00 for an end field, and " 9:59" stepped up
    // comes back zero-padded as 10:00.
    for (const TimeCase &c : times)
        EXPECT_EQ(stepQueryTime(QString::fromUtf8(c.text), c.up, c.end), QString::fromUtf8(c.result)) << c.text;
    struct DateCase
    {
        const char *text;
        bool up;
        const char *result;
    } dates[] = {{"28.02.2015", true, "01.03.2015"},
                 {"01.03.2016", false, "29.02.2016"},
                 {"31.12.2015", true, "01.01.2016"},
                 {" 1. 1.2001", false, "31.12.2000"}};
    // Dates step one day across month ends, year ends and a leap February, and the result is
    // zero-padded even when the input used blanks.
    for (const DateCase &c : dates)
        EXPECT_EQ(stepQueryDate(QString::fromUtf8(c.text), c.up), QString::fromUtf8(c.result)) << c.text;
    // An unreadable date gives no result.
    EXPECT_FALSE(stepQueryDate(QStringLiteral("99.99.2016"), true));
}

TEST(ArchiveQueryFields, TheTimeSwitchConvertsPairsAndKeepsTheDaysEnd)
{
    const QTimeZone plus3(3 * 3600);
    struct Case
    {
        const char *date, *time;
        bool end, toGmt;
        const char *newDate, *newTime;
    } cases[] = {
        {"05.03.2016", "10:00", false, true, "05.03.2016", "07:00"},
        {"05.03.2016", "07:00", false, false, "05.03.2016", "10:00"},
        {"05.03.2016", "24:00", true, true, "05.03.2016", "21:00"},
        {"05.03.2016", "21:00", true, false, "05.03.2016", "24:00"},
        {"05.03.2016", "02:00", false, true, "04.03.2016", "23:00"},
        {"bad", "10:00", false, true, "bad", "10:00"},
    };
    // Switching subtracts the offset to reach UTC and adds it back to return, moving the date when
    // the hour crosses midnight. An end field shows local midnight as 24:00 of its own day, not
    // 00:00 of the next, and an unreadable pair comes back unchanged.
    for (const Case &c : cases) {
        const QueryPair r =
            switchQueryPair({QString::fromUtf8(c.date), QString::fromUtf8(c.time)}, c.end, c.toGmt, plus3);
        EXPECT_EQ(r.date, QString::fromUtf8(c.newDate)) << c.date << ' ' << c.time;
        EXPECT_EQ(r.time, QString::fromUtf8(c.newTime)) << c.date << ' ' << c.time;
    }
    // Without an offset "24:00" and "00:00" stay what they are.
    const QTimeZone zero(0);
    EXPECT_EQ(switchQueryPair({QStringLiteral("05.03.2016"), QStringLiteral("24:00")}, true, true, zero).time,
              QStringLiteral("24:00"));
    EXPECT_EQ(switchQueryPair({QStringLiteral("05.03.2016"), QStringLiteral("00:00")}, false, false, zero).time,
              QStringLiteral("00:00"));
}

// Latin letters compare without case, so names that differ only in case are not less either way,
// and Latin sorts before Cyrillic.
TEST(ArchiveQueryFields, TypeNodesCompareLatinWithoutCase)
{
    EXPECT_TRUE(typeTextLess(QStringLiteral("abc"), QStringLiteral("ABD")));
    EXPECT_TRUE(typeTextLess(QStringLiteral("a"), QStringLiteral("B")));
    EXPECT_FALSE(typeTextLess(QStringLiteral("Modem"), QStringLiteral("modem")));
    EXPECT_FALSE(typeTextLess(QStringLiteral("modem"), QStringLiteral("Modem")));
    EXPECT_TRUE(typeTextLess(QStringLiteral("Z"), QStringLiteral("Б")));
}
