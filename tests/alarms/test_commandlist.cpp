// The command journal list without drawing: row texts (UTC and local dates, equipment, results),
// the filter and its header clicks, the order.

#include "alarms/commandlist.h"
#include "platform/clock.h"
#include "support/printto.h"

#include <gtest/gtest.h>
#include <tuple>

using namespace duve;

namespace {

// Makes a journal row for 2026-12-(day) at time seconds into the day. It uses station 3, type 40,
// number 2 and command 12, and has no station or equipment object. The tests then change single
// fields of it.
COMMND_ARH command(int32_t day, int32_t time, const QString &user = QStringLiteral("oper"))
{
    COMMND_ARH c;
    c.day = day;
    c.month = 12;
    c.year = 2026;
    c.time = time;
    c.numzs = 3;
    c.typeeq = 40;
    c.numeq = 2;
    c.commnd = 12;
    c.cmdText = QStringLiteral("Выход");
    c.typeName = QStringLiteral("Модем");
    c.user = user;
    c.host = QStringLiteral("10.0.0.5");
    return c;
}

TEST(CommandList, ResultTexts)
{
    // Each text is the code followed by a bracketed meaning. Codes without a meaning of their own,
    // such as 240, get the general command error text.
    const std::vector<std::pair<int32_t, QString>> cases = {
        {0, QStringLiteral("0 [Успешно]")},
        {-104, QStringLiteral("-104 [Ошибка: PERMISSION_DENIED - нет прав доступа к объекту]")},
        {120, QStringLiteral("120 [Ошибка: SNMP_AGENT_TIMEOUT - таймаут ожидания ответа агентом SNMP]")},
        {-101, QStringLiteral("-101 [Ошибка: Неверный пароль или имя пользователя]")},
        {-2, QStringLiteral("-2 [Ошибка: таймаут выполнения команды устройством]")},
        {-103, QStringLiteral("-103 [Ошибка: DEFAULT  неизвестный код возврата]")},
        {240, QStringLiteral("240 [Ошибка: ошибка выполнения команды]")},
    };
    for (const auto &[code, text] : cases)
        EXPECT_EQ(commandResultText(code), text) << code;
}

TEST(CommandList, DateInServerTimeAndLocalTime)
{
    // The manual clock fixes "now" for the whole test. The local forms take their UTC offset from
    // it, as the comment gives.
    ScopedManualClock clock; // 1 January 2026: summer in the south, winter in the north
    struct Case
    {
        const char *zone;
        bool gmt;
        int32_t time;
        QString text;
    };
    // Time 3723 is 1 h 2 min 3 s, so server time gives 01:02:03 and Moscow (+3) gives 04:02:03.
    // New York's 3600 is 01:00 UTC on the 14th, which becomes 20:00 on the 13th at -5, so the
    // local form can move the date back a day.
    const std::vector<Case> cases = {
        {"Europe/Moscow", true, 0, QStringLiteral("14.12.2026 00:00:00 (UTC)")},
        {"Europe/Moscow", true, 3723, QStringLiteral("14.12.2026 01:02:03 (UTC)")},
        {"Europe/Moscow", false, 3723, QStringLiteral("14.12.2026 04:02:03UTC+3:00")},
        {"Asia/Kolkata", false, 0, QStringLiteral("14.12.2026 05:30:00UTC+5:30")},
        {"America/New_York", false, 3600, QStringLiteral("13.12.2026 20:00:00UTC-5:00")},
        {"Australia/Sydney", false, 0, QStringLiteral("14.12.2026 11:00:00 UTC+11:00")},
    };
    for (const Case &c : cases) {
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid()) << c.zone;
        EXPECT_EQ(commandDateText(command(14, c.time), c.gmt, zone), c.text) << c.zone << " " << c.time;
    }
}

// The list writes the usual dates digit by digit; a journal row may carry any time of day (a negative
// one, one past a day) and the date fields of a corrupt row: those read as the general formatting
// reads them.
TEST(CommandList, DateTextOfOddFields)
{
    // This is the reference formatting. Day and month are padded to two digits, the year is not,
    // and the time is split into hours, minutes and seconds with no limit of 24 hours.
    const auto general = [](const COMMND_ARH &c) {
        const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        // C++ integer division truncates toward zero, so a negative time gives negative parts:
        // -3723 gives h = -1, m = -2 and s = -3.
        const int h = c.time / 3600;
        const int m = (c.time - h * 3600) / 60;
        const int s = c.time - h * 3600 - m * 60;
        return QStringLiteral("%1.%2.%3 %4:%5:%6 (UTC)")
            .arg(two(c.day), two(c.month))
            .arg(c.year)
            .arg(two(h), two(m), two(s));
    };
    struct Case
    {
        int day, month, year, time;
        QString text; // empty: as the general formatting
    };
    // 86400 s gives 24:00:00 and 360000 s gives 100:00:00. Years 999 and 10000 are written with as
    // many digits as they have. The empty texts are checked only against the reference.
    const std::vector<Case> cases = {
        {1, 1, 2030, 0, QStringLiteral("01.01.2030 00:00:00 (UTC)")},
        {31, 12, 9999, 86399, QStringLiteral("31.12.9999 23:59:59 (UTC)")},
        {5, 7, 1000, 45296, QStringLiteral("05.07.1000 12:34:56 (UTC)")},
        {14, 12, 2026, 86400, QStringLiteral("14.12.2026 24:00:00 (UTC)")},
        {14, 12, 2026, 359999, QStringLiteral("14.12.2026 99:59:59 (UTC)")},
        {14, 12, 2026, 360000, QStringLiteral("14.12.2026 100:00:00 (UTC)")},
        {14, 12, 999, 0, QStringLiteral("14.12.999 00:00:00 (UTC)")},
        {14, 12, 10000, 0, QStringLiteral("14.12.10000 00:00:00 (UTC)")},
        {0, 0, 0, 0, QStringLiteral("00.00.0 00:00:00 (UTC)")},
        {14, 12, 2026, -1, {}},
        {14, 12, 2026, -3723, {}},
        {-1, 123, -5, 61, {}},
    };
    for (const Case &k : cases) {
        COMMND_ARH c = command(k.day, k.time);
        c.month = k.month;
        c.year = k.year;
        // Server time (gmt true) is formatted here, so the zone passed has no effect on the text.
        const QString text = commandDateText(c, true, QTimeZone::utc());
        EXPECT_EQ(text, general(c)) << k.day << "." << k.month << "." << k.year << " " << k.time;
        if (!k.text.isEmpty())
            EXPECT_EQ(text, k.text);
    }
    // The local form writes its own zone text after the same date.
    ScopedManualClock clock;
    // -1 s on the 14th is 23:59:59 UTC on the 13th. Adding Moscow's 3 h gives 02:59:59 on the
    // 14th, so the local form carries a negative time over into the row's own day.
    EXPECT_EQ(commandDateText(command(14, -1), false, QTimeZone("Europe/Moscow")),
              QStringLiteral("14.12.2026 02:59:59UTC+3:00"));
}

TEST(CommandList, OtherColumns)
{
    COMMND_ARH c = command(14, 0);
    // With no station or equipment object, both texts are built from the row's numbers.
    EXPECT_EQ(commandStationText(c), QStringLiteral("ЗС #3 неизвестна"));
    EXPECT_EQ(commandEquipmentText(c), QStringLiteral("Оборудование[Tип=40:Ном.=2] неизвестно"));
    EXPECT_EQ(commandText(c), QStringLiteral("[12] Выход"));
    // kTextOnlyCommand drops the bracketed command code and leaves only cmdText.
    c.commnd = kTextOnlyCommand;
    EXPECT_EQ(commandText(c), QStringLiteral("Выход"));
    auto station = std::make_shared<EquipObject>();
    station->Name = QStringLiteral("Москва");
    auto modem = std::make_shared<EquipObject>();
    modem->Number = 2;
    modem->Name = QStringLiteral("Модем-Ц");
    c.sttnPT = station;
    c.equipPT = modem;
    EXPECT_EQ(commandStationText(c), QStringLiteral("Москва"));
    // The equipment text is typeName, " #", the object's Number, a space, and the object's name
    // with the type name taken out. "Модем-Ц" therefore becomes "-Ц".
    EXPECT_EQ(commandEquipmentText(c), QStringLiteral("Модем #2 -Ц"));
}

TEST(CommandList, EquipmentTextTakesTheTypeNameOutOnce)
{
    struct Case
    {
        QString typeName, deviceName, text;
    };
    // Only the first match is removed, so "Ц-Модем-Модем" keeps its second "Модем". The match is
    // case sensitive, so "модем-Ц" stays whole. An empty type name leaves the text starting with "
    // #", and an empty device name leaves the trailing space.
    const std::vector<Case> cases = {
        {QStringLiteral("Модем"), QStringLiteral("Модем"), QStringLiteral("Модем #2 ")},
        {QStringLiteral("Модем"), QStringLiteral("Ц-Модем-Модем"), QStringLiteral("Модем #2 Ц--Модем")},
        {QStringLiteral("Модем"), QStringLiteral("модем-Ц"), QStringLiteral("Модем #2 модем-Ц")},
        {QString(), QStringLiteral("Модем-Ц"), QStringLiteral(" #2 Модем-Ц")},
        {QStringLiteral("Модем"), QString(), QStringLiteral("Модем #2 ")},
    };
    for (const Case &k : cases) {
        COMMND_ARH c = command(14, 0);
        c.typeName = k.typeName;
        auto device = std::make_shared<EquipObject>();
        device->Number = 2;
        device->Name = k.deviceName;
        c.equipPT = device;
        EXPECT_EQ(commandEquipmentText(c), k.text) << k.typeName.toStdString() << " / " << k.deviceName.toStdString();
    }
    // A negative station number is shown as it is. Command 0 still gets its "[0]" prefix, because
    // only kTextOnlyCommand drops it.
    COMMND_ARH unknown = command(14, 0);
    unknown.numzs = -4;
    unknown.commnd = 0;
    EXPECT_EQ(commandStationText(unknown), QStringLiteral("ЗС #-4 неизвестна"));
    EXPECT_EQ(commandText(unknown), QStringLiteral("[0] Выход"));
}

// A page's rows made by one maker, which makes each text the rows share once: every row reads as
// made on its own, also when a later row of the same device, command or station differs in what
// its text is made of.
TEST(CommandList, RowsOfABatchReadAsRowsMadeOneByOne)
{
    auto station = std::make_shared<EquipObject>();
    station->Name = QStringLiteral("Москва");
    auto modem = std::make_shared<EquipObject>();
    modem->Number = 2;
    modem->Name = QStringLiteral("Модем-Ц");
    auto other = std::make_shared<EquipObject>();
    other->Number = 7;
    other->Name = QStringLiteral("Конвертер");
    std::vector<COMMND_ARH> rows;
    const auto add = [&](auto change) {
        // Each row's time is 3600 plus its index, so no two rows are alike, and each change alters
        // one part of the row's texts.
        COMMND_ARH c = command(14, 3600 + int32_t(rows.size()));
        change(c);
        rows.push_back(c);
    };
    add([](COMMND_ARH &) {});
    add([](COMMND_ARH &c) { c.numzs = 4; });
    add([](COMMND_ARH &) {});
    // The comma operator makes each of these lambdas set two fields in one statement.
    add([&](COMMND_ARH &c) { c.sttnPT = station, c.equipPT = modem; });
    add([&](COMMND_ARH &c) { c.equipPT = modem, c.typeName = QStringLiteral("Конвертер"); });
    add([&](COMMND_ARH &c) { c.equipPT = other, c.typeName = QStringLiteral("Конвертер"); });
    add([&](COMMND_ARH &c) { c.equipPT = modem; });
    add([](COMMND_ARH &c) { c.cmdText = QStringLiteral("Вход"); });
    add([](COMMND_ARH &c) { c.commnd = 13; });
    add([](COMMND_ARH &c) { c.commnd = kTextOnlyCommand, c.cmdText = QStringLiteral("Reset"); });
    add([](COMMND_ARH &c) { c.result = -104; });
    add([](COMMND_ARH &c) { c.result = 0, c.value = QStringLiteral("1 [рабочий]"); });
    add([](COMMND_ARH &c) { c.result = -104, c.typeeq = 41, c.numeq = 9; });
    // Local times on both sides of the zones' daylight changes (29 March, 25 October 2026 at 01:00
    // UTC in Berlin; 4 April at 16:00 UTC in Sydney), forth and back, and before 1970.
    const std::vector<std::tuple<int, int, int32_t>> nearChanges = {
        {3, 29, 3599},  {3, 29, 3600}, {3, 29, 3601}, {3, 29, 3599}, {10, 25, 3599},
        {10, 25, 3600}, {4, 4, 57599}, {4, 4, 57600}, {4, 5, 0},     {10, 25, 3599}};
    // add runs each lambda at once, so capturing the loop element by reference is enough here.
    for (const auto &change : nearChanges)
        add([&](COMMND_ARH &c) {
            c.month = std::get<0>(change), c.day = std::get<1>(change), c.time = std::get<2>(change);
        });
    // These are a year before 1970, the very start of 1970, and February 30, a date that does not
    // exist.
    add([](COMMND_ARH &c) { c.year = 1969, c.time = 100; });
    add([](COMMND_ARH &c) { c.year = 1970, c.month = 1, c.day = 1, c.time = 0; });
    add([](COMMND_ARH &c) { c.month = 2, c.day = 30; });
    ScopedManualClock clock;
    for (const char *zoneName : {"UTC", "Europe/Moscow", "Europe/Berlin", "Australia/Sydney"}) {
        const QTimeZone zone(zoneName);
        for (const bool gmt : {true, false}) {
            SCOPED_TRACE(std::string(zoneName) + (gmt ? " server time" : " local time"));
            // One maker serves every row for a given zone and mode, so any texts it keeps from
            // earlier rows carry over. Each row is compared with commandRowTexts, which formats
            // the row alone.
            CommandRowMaker maker(gmt, zone);
            for (std::size_t i = 0; i < rows.size(); ++i)
                EXPECT_EQ(maker(rows[i]), commandRowTexts(rows[i], gmt, zone)) << "row " << i;
        }
    }
}

TEST(CommandList, FilterByUserHostStationAndEquipment)
{
    auto station = std::make_shared<EquipObject>();
    auto other = std::make_shared<EquipObject>();
    COMMND_ARH a = command(14, 0, QStringLiteral("oper"));
    a.sttnPT = station;
    // Row b differs from a only in the user's case and in having no station object.
    const COMMND_ARH b = command(14, 0, QStringLiteral("Oper"));
    struct Case
    {
        const char *name;
        COMMAND_FILTR filter;
        bool a, b;
    };
    COMMAND_FILTR byUser;
    byUser.user = QStringLiteral("oper");
    COMMAND_FILTR byHost;
    byHost.host = QStringLiteral("10.0.0.6");
    COMMAND_FILTR byStation;
    byStation.station = station;
    COMMAND_FILTR byOther;
    byOther.equipment = other;
    // An empty filter passes every row. The station filter passes only a, since b has no station
    // object. A host or equipment that neither row has fails both rows.
    const std::vector<Case> cases = {{"empty", {}, true, true},
                                     {"user is case sensitive", byUser, true, false},
                                     {"host", byHost, false, false},
                                     {"station", byStation, true, false},
                                     {"equipment", byOther, false, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(commandPasses(a, c.filter), c.a) << c.name;
        EXPECT_EQ(commandPasses(b, c.filter), c.b) << c.name;
    }
}

TEST(CommandList, HeaderClicksSetAndDropFilters)
{
    auto station = std::make_shared<EquipObject>();
    auto modem = std::make_shared<EquipObject>();
    COMMND_ARH row = command(14, 0);
    row.sttnPT = station;
    row.equipPT = modem;
    // The step decides from the captions it is given, so the test writes each returned caption
    // back into the list, as a header would show it.
    QStringList captions = commandHeaders();
    COMMAND_FILTR filter;

    // Clicking column 1 on an unfiltered column sets the user filter from the row and returns the
    // caption marked with "*". A second click on the marked caption clears the filter and the
    // mark.
    CommandFilterStep s = commandFilterStep(filter, row, captions, 1);
    EXPECT_EQ(filter.user, QStringLiteral("oper"));
    EXPECT_EQ(*s.caption, QStringLiteral("Пользователь*"));
    captions[1] = *s.caption;
    s = commandFilterStep(filter, row, captions, 1);
    EXPECT_TRUE(filter.user.isEmpty());
    EXPECT_EQ(*s.caption, QStringLiteral("Пользователь"));

    // Station, then equipment; "ЗС" first drops the equipment, then the station.
    s = commandFilterStep(filter, row, captions, 3);
    captions[3] = *s.caption;
    s = commandFilterStep(filter, row, captions, 4);
    captions[4] = *s.caption;
    EXPECT_EQ(captions[3], QStringLiteral("ЗС*"));
    EXPECT_EQ(captions[4], QStringLiteral("Оборудование*"));
    // While the equipment filter is set, clicking the station column first drops only the
    // equipment. It returns the equipment column's caption and leaves the station caption
    // unchanged. A second click then drops the station.
    s = commandFilterStep(filter, row, captions, 3);
    EXPECT_FALSE(s.caption);
    EXPECT_EQ(*s.equipmentCaption, QStringLiteral("Оборудование"));
    // The filter holds weak references. expired() is true here because the filter was reset, since
    // the station and modem objects are still alive.
    EXPECT_TRUE(filter.equipment.expired());
    EXPECT_FALSE(filter.station.expired());
    s = commandFilterStep(filter, row, captions, 3);
    EXPECT_EQ(*s.caption, QStringLiteral("ЗС"));
    EXPECT_TRUE(filter.station.expired());

    // A row without its station object marks the caption and filters nothing.
    row.sttnPT.reset();
    s = commandFilterStep(filter, row, captions, 3);
    EXPECT_EQ(*s.caption, QStringLiteral("ЗС*"));
    EXPECT_TRUE(filter.station.expired());
    // Column 6 has no filter, so clicking it reports no change.
    EXPECT_FALSE(commandFilterStep(filter, row, captions, 6).changed);
}

TEST(CommandList, OrderByJournalDayAndTime)
{
    const QTimeZone zone("Europe/Moscow");
    const COMMND_ARH early = command(13, 86000);
    const COMMND_ARH late = command(14, 10);
    // The rows are ordered by journal day before time of day: the 13th at 86000 s comes before the
    // 14th at 10 s. Mode 0 puts the later row first, mode 1 puts the earlier row first, and a row
    // compares equal to itself.
    EXPECT_GT(compareCommands(early, late, 0, zone), 0);
    EXPECT_LT(compareCommands(early, late, 1, zone), 0);
    EXPECT_EQ(compareCommands(late, late, 0, zone), 0);
}

} // namespace
