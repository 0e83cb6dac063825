// The current alarm list: the table's merge, the added and removed events, the cleared list, the
// filter, the status levels and the ticket messages.

#include "alarm_fixture.h"
#include "support/recorder.h"

#include <QCoreApplication>
#include <set>

using namespace duve;
using namespace duve::test;

namespace {

using AlarmMonitorTest = AlarmFixture;

TEST_F(AlarmMonitorTest, TableNormalisesStationAndSpecialEntriesEventsOnlyStationOnes)
{
    ObjectType special;
    special.TypeNum = kSpecialAlarmType;
    special.Alarms.emplace();
    special.Alarms->push_back(TypeAlarm{1, 700, 12, 0, 0, {}, {}, {}, QStringLiteral("Особое")});
    model.addType(special);

    table({wire(3, 0, 9, 0, 2), wire(3, 700, 55, 12, 1)});
    EXPECT_EQ(keys(), (std::vector<AlarmKey>{{3, 700, 12, 12}, {3, 0, 3, 0}}));

    // An added event of type 700 keeps its number; one of type 0 takes the station's.
    lists.AlarmData.clear();
    state.flAlarmTable = true;
    add(wire(4, 0, 9, 0, 2));
    add(wire(3, 700, 55, 12, 1));
    ASSERT_TRUE(lists.AlarmData.find({4, 0, 4, 0}));
    EXPECT_FALSE(lists.AlarmData.find({3, 700, 12, 12}));
}

TEST_F(AlarmMonitorTest, TableMergeKeepsUpdatesAddsAndEndsHeldAlarms)
{
    settings.IniData.GmtTime = true;
    table({wire(3, kModem, 2, 7, 2), wire(3, kModem, 5, 8, 3), wire(4, kModem, 2, 7, 1)});
    ASSERT_EQ(lists.AlarmData.size(), 3u);
    ALARM_DATA *kept = lists.AlarmData.find({3, kModem, 2, 7});
    ASSERT_TRUE(kept && kept->Row);
    EXPECT_EQ(kept->Row->image, newAlarmImage(2));
    kept->Age = 5;
    // An ended one stays until it ages out, however the table goes.
    ALARM_DATA *endedHeld = lists.AlarmData.find({4, kModem, 2, 7});
    endedHeld->e_utime = 1700000100;

    // Kept (new begin time and severity), added, and 3/40/5 missing: it ends.
    table({wire(3, kModem, 2, 7, 4, QStringLiteral("другой"), 1700000500), wire(3, kModem, 2, 8, 1)});
    // Newest first: the added one before those the first table brought.
    EXPECT_EQ(keys(), (std::vector<AlarmKey>{{3, kModem, 2, 8}, {4, kModem, 2, 7}, {3, kModem, 2, 7}}));
    kept = lists.AlarmData.find({3, kModem, 2, 7});
    EXPECT_EQ(kept->Alarm.b_utime, 1700000500);
    EXPECT_EQ(kept->Alarm.seta, 2) << "severity, description and age stay as held";
    EXPECT_EQ(kept->Alarm.alarmdesc, QStringLiteral("описание"));
    EXPECT_EQ(kept->Age, 5);
    EXPECT_EQ(kept->Row->image, severityImage(2)) << "held alarms show their severity image";
    EXPECT_FALSE(kept->Flags & AF_UNACK);
    ALARM_DATA *ended = lists.AlarmData.find({4, kModem, 2, 7});
    EXPECT_EQ(ended->e_utime, 1700000100);
    EXPECT_TRUE(ended->Row->caption.startsWith(QStringLiteral("*Снято* ")));

    ASSERT_EQ(lists.AlarmToArhiv.size(), 1u);
    EXPECT_EQ(lists.AlarmToArhiv.front().key(), (AlarmKey{3, kModem, 5, 8}));
    EXPECT_NE(lists.AlarmToArhiv.front().e_utime, 0);
    // Counted afresh: the two in the table and the ended one.
    EXPECT_EQ(lists.SevCount, (AlarmSevCount{0, 0, 1, 2, 0}));

    // An empty table ends every active alarm and keeps the ended one.
    table({});
    EXPECT_EQ(keys(), (std::vector<AlarmKey>{{4, kModem, 2, 7}}));
    EXPECT_EQ(lists.AlarmToArhiv.size(), 3u);
    EXPECT_EQ(lists.SevCount, (AlarmSevCount{0, 0, 0, 1, 0}));
    EXPECT_EQ(object(3, 2)->AlarmLevel, 0) << "ended alarms take their levels with them";
}

TEST_F(AlarmMonitorTest, UnresolvedAndMaskedEntriesOfATable)
{
    settings.AlarmTypeMask = 4; // Major hidden
    settings.AlarmMaskList = {{3, kModem, 2, 7}};
    table({
        wire(3, kModem, 2, 42, 4), // event not in the type's list: dropped
        wire(3, kModem, 9, 7, 4),  // object not in the model: held, not counted, not listed
        wire(3, 77, 1, 1, 4),      // type not in the model: held, not counted, not listed
        wire(3, kModem, 5, 8, 3),  // Major under the mask word: held hidden, counted
        wire(3, kModem, 2, 7, 2),  // in the mask list: hidden
        wire(3, kModem, 2, 8, 2),  // the same object's other event: listed
    });
    EXPECT_FALSE(lists.AlarmData.find({3, kModem, 2, 42}));
    const ALARM_DATA *noObject = lists.AlarmData.find({3, kModem, 9, 7});
    ASSERT_TRUE(noObject);
    EXPECT_FALSE(noObject->Row);
    EXPECT_FALSE(noObject->listed());
    const ALARM_DATA *noType = lists.AlarmData.find({3, 77, 1, 1});
    ASSERT_TRUE(noType);
    EXPECT_FALSE(noType->Flags & AF_TYPE);
    const ALARM_DATA *major = lists.AlarmData.find({3, kModem, 5, 8});
    EXPECT_EQ(major->Mark, 1);
    EXPECT_FALSE(major->Row);
    EXPECT_EQ(object(3, 5)->AlarmLevel, 0) << "a masked alarm raises nothing";
    const ALARM_DATA *masked = lists.AlarmData.find({3, kModem, 2, 7});
    EXPECT_EQ(masked->Mark, 1);
    EXPECT_TRUE(lists.AlarmData.find({3, kModem, 2, 8})->Row);
    EXPECT_EQ(lists.SevCount, (AlarmSevCount{0, 1, 2, 0, 0}));
    EXPECT_EQ(object(3, 2)->AlarmLevel, 2);
    const QStringList lines = logLines();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Список алармов: неизвестный аларм [ЗС:3 ТипОб:40 НомерОб:2 Событие:42] ")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Список алармов: неизвестный номер объекта [ЗС:3 ТипОб:40 НомерОб:9 Событие:7] ")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Получен список алармов 6 (было 0)")));
}

TEST_F(AlarmMonitorTest, AddedEventsNewRepeatedMaskedAndUnknown)
{
    settings.AlarmTypeMask = 1; // Warning hidden
    add(wire(3, kModem, 2, 7, 4));
    add(wire(3, kModem, 5, 8, 1));  // masked Warning: counted, hidden, no sound
    add(wire(3, kModem, 2, 42, 4)); // unknown event: dropped
    add(wire(3, 77, 2, 1, 4));      // unknown type: dropped
    add(wire(9, kModem, 2, 7, 4));  // no such station: dropped
    EXPECT_EQ(keys(), (std::vector<AlarmKey>{{3, kModem, 5, 8}, {3, kModem, 2, 7}}));
    EXPECT_EQ(lists.SevCount, (AlarmSevCount{1, 0, 0, 1, 0}));
    EXPECT_TRUE(monitor.flSoundAlarm->load());
    const ALARM_DATA *warning = lists.AlarmData.find({3, kModem, 5, 8});
    EXPECT_EQ(warning->Mark, 1);
    EXPECT_FALSE(warning->Row);
    EXPECT_FALSE(warning->Flags & AF_UNACK);
    ALARM_DATA *critical = lists.AlarmData.find({3, kModem, 2, 7});
    EXPECT_EQ(critical->Row->image, 14);
    EXPECT_EQ(critical->Row->equipment, QStringLiteral("Модем-Ц #2"));

    // Repeated: only the age and the text change.
    critical->Age = 3;
    critical->Row->image = 4; // acknowledged meanwhile
    add(wire(3, kModem, 2, 7, 4, QStringLiteral("снова")));
    EXPECT_EQ(critical->Age, 0);
    EXPECT_EQ(critical->Row->description, QStringLiteral("снова"));
    EXPECT_EQ(critical->Row->image, 4);
    EXPECT_EQ(lists.SevCount, (AlarmSevCount{1, 0, 0, 1, 0}));
    EXPECT_TRUE(logLines().contains(
        QStringLiteral("Добавление события [ЗС:3 ТипОб:40 НомерОб:2 Событие:7] описание успешно выполнено.")));

    // Events of an object the network does not have: none kept, the object logged once.
    for (int event : {7, 8, 7})
        add(wire(3, kModem, 9, event, 4));
    add(wire(3, kModem, 10, 7, 4));
    EXPECT_EQ(lists.AlarmData.size(), 2u);
    EXPECT_EQ(lists.SevCount, (AlarmSevCount{1, 0, 0, 1, 0}));
    const QStringList lines = logLines();
    const QString unknown9 =
        QStringLiteral("Добавление события: объекта нет в сети [ЗС:3 ТипОб:40 НомерОб:9], его события не сохраняются");
    EXPECT_EQ(lines.count(unknown9), 1) << qPrintable(lines.join('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "Добавление события: объекта нет в сети [ЗС:3 ТипОб:40 НомерОб:10], его события не сохраняются")));
}

TEST_F(AlarmMonitorTest, RemovalEndsThenAgeingDeletesAndReRaiseRevives)
{
    add(wire(3, kModem, 2, 7, 3));
    ASSERT_EQ(lists.AlarmData.size(), 1u);
    // The server's removal ends it: kept with its caption marked, a copy in the cleared list.
    del({3, kModem, 2, 7});
    ALARM_DATA *a = lists.AlarmData.find({3, kModem, 2, 7});
    ASSERT_TRUE(a);
    EXPECT_NE(a->e_utime, 0);
    EXPECT_TRUE(a->Row->caption.startsWith(QStringLiteral("*Снято* ")));
    EXPECT_EQ(lists.AlarmToArhiv.size(), 1u);
    EXPECT_EQ(lists.SevCount[CNT_MAJOR], 1);
    EXPECT_EQ(object(3, 2)->AlarmLevel, 3);

    // An added event of the ended alarm makes it active again without counting it twice.
    add(wire(3, kModem, 2, 7, 3, QStringLiteral("описание"), 1700000900));
    EXPECT_EQ(a->e_utime, 0);
    EXPECT_EQ(a->Alarm.b_utime, 1700000900);
    EXPECT_EQ(a->Row->image, newAlarmImage(3));
    EXPECT_FALSE(a->Row->caption.startsWith(QStringLiteral("*")));
    EXPECT_EQ(lists.SevCount[CNT_MAJOR], 1);

    // Ended again, then the ageing's removal once a tick has passed deletes it.
    del({3, kModem, 2, 7});
    ++a->Age;
    logLines();
    del({3, kModem, 2, 7}, 1);
    EXPECT_TRUE(lists.AlarmData.empty());
    EXPECT_EQ(lists.SevCount[CNT_MAJOR], 0);
    EXPECT_EQ(object(3, 2)->AlarmLevel, 0);
    EXPECT_EQ(lists.AlarmToArhiv.size(), 2u);
    EXPECT_TRUE(logLines().contains(
        QStringLiteral("Снятие события ЗС:3 ТипОб:40 НомерОб:2 Событие:7 тревога снята по непотверждению.")));

    del({3, kModem, 2, 7});
    EXPECT_TRUE(
        logLines().contains(QStringLiteral("Cнятие события > Событие не найденo ЗС:3 НомерОб:2 ТипОб:40 Событие:7")));
}

TEST_F(AlarmMonitorTest, HiddenAlarmGoesAtOnceAndLastUnacknowledgedStopsTheSound)
{
    add(wire(3, kModem, 2, 7, 2));
    add(wire(3, kModem, 5, 8, 1));
    settings.AlarmTypeMask = 1;
    monitor.FilterAlarmList();
    ASSERT_EQ(lists.AlarmData.find({3, kModem, 5, 8})->Mark, 1);
    del({3, kModem, 5, 8});
    EXPECT_FALSE(lists.AlarmData.find({3, kModem, 5, 8}));
    EXPECT_TRUE(lists.AlarmToArhiv.empty()) << "a hidden alarm is not cleared, it goes";
    EXPECT_TRUE(monitor.flSoundAlarm->load());

    del({3, kModem, 2, 7});
    lists.AlarmData.find({3, kModem, 2, 7})->Age = 1;
    del({3, kModem, 2, 7});
    EXPECT_TRUE(lists.AlarmData.empty());
    EXPECT_FALSE(monitor.flSoundAlarm->load());
}

TEST_F(AlarmMonitorTest, LevelsFollowTheHighestCountingAlarm)
{
    const EquipObjectPtr modem = object(3, 2);
    const EquipObjectPtr st = station(3);
    struct Step
    {
        const char *what;
        std::function<void()> act;
        int32_t modemLevel;
        int32_t stationLevel;
    };
    const auto end = [this](AlarmKey k) {
        del(k);
        if (ALARM_DATA *a = lists.AlarmData.find(k))
            a->Age = 1;
        del(k);
    };
    const Step steps[] = {
        {"Minor", [&] { add(wire(3, kModem, 2, 7, 2)); }, 2, 2},
        {"Critical on the same device", [&] { add(wire(3, kModem, 2, 8, 4)); }, 4, 4},
        {"Critical removed",
         [&] {
             end({3, kModem, 2, 8});
         },
         2, 2},
        {"Warning of the station", [&] { add(wire(3, 0, 3, 0, 1)); }, 2, 2},
        {"Minor removed",
         [&] {
             end({3, kModem, 2, 7});
         },
         0, 1},
        {"station's Warning removed",
         [&] {
             end({3, 0, 3, 0});
         },
         0, 0},
    };
    for (const Step &s : steps) {
        s.act();
        EXPECT_EQ(modem->AlarmLevel, s.modemLevel) << s.what;
        EXPECT_EQ(st->AlarmLevel, s.stationLevel) << s.what;
        EXPECT_EQ(image(modem), kModemImage + s.modemLevel) << s.what;
        EXPECT_EQ(image(st), kStationImage + s.stationLevel) << s.what;
    }
    EXPECT_EQ(object(3, 5)->AlarmLevel, 0);
    EXPECT_EQ(station(4)->AlarmLevel, 0);

    // A device out of working mode shows the not-working image once its alarms are gone.
    modem->Mode = 2;
    add(wire(3, kModem, 2, 7, 2));
    end({3, kModem, 2, 7});
    EXPECT_EQ(image(modem), kModemImage + ST_ABSENT);

    // Masked alarms never raise a level.
    settings.AlarmTypeMask = 8;
    add(wire(3, kModem, 5, 8, 4));
    EXPECT_EQ(object(3, 5)->AlarmLevel, 0);
    settings.AlarmTypeMask = 0;
    monitor.FilterAlarmList();
    EXPECT_EQ(object(3, 5)->AlarmLevel, 4);
    settings.AlarmTypeMask = 8;
    monitor.FilterAlarmList();
    EXPECT_EQ(object(3, 5)->AlarmLevel, 0);
    EXPECT_EQ(st->AlarmLevel, 0);
}

TEST_F(AlarmMonitorTest, StatusChangesAreAnnouncedToTheStationsWindow)
{
    MessageRecorder stationWindow;
    station(3)->clientFrm = &stationWindow;
    add(wire(3, kModem, 5, 8, 4));
    QCoreApplication::sendPostedEvents(&stationWindow);
    ASSERT_EQ(stationWindow.received.size(), 1);
    EXPECT_EQ(stationWindow.received[0], (Msg{WM_ALARM_STATUS, kModem, (3 << 16) | 5}));
}

TEST_F(AlarmMonitorTest, ClearedListHoldsAtMost101)
{
    for (int i = 0; i < 102; ++i) {
        add(wire(3, kModem, 2, 7, 2, QStringLiteral("№%1").arg(i)));
        del({3, kModem, 2, 7});
    }
    ASSERT_EQ(lists.AlarmToArhiv.size(), 101u);
    EXPECT_EQ(lists.AlarmToArhiv.front().Alarm.alarmdesc, QStringLiteral("№1"));
    EXPECT_EQ(lists.AlarmToArhiv.back().Alarm.alarmdesc, QStringLiteral("№101"));
}

TEST_F(AlarmMonitorTest, ClearedViewFilterDecidesTheRowNotTheList)
{
    QString title;
    monitor.hooks.showClearedTitle = [&](const QString &t) { title = t; };
    std::vector<ALARM_FILTR> filter;
    monitor.ToArhFiltrList = &filter;
    struct Case
    {
        std::vector<ALARM_FILTR> filter;
        bool row;
    };
    const Case cases[] = {
        {{}, true},
        {{{4, -1, -1, -1}}, false},
        {{{3, kModem, -1, -1}}, true},
        {{{3, kModem, 5, -1}}, false},
        {{{3, 12, -1, -1}, {3, kModem, 2, -1}}, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        filter = c.filter;
        add(wire(3, kModem, 2, 7, 2));
        del({3, kModem, 2, 7});
        ++n;
        EXPECT_EQ(lists.AlarmToArhiv.back().Row.has_value(), c.row) << n;
        lists.AlarmData.clear();
    }
    EXPECT_EQ(title, QStringLiteral("   Cнятые аварийные события [в списке:3 всего:5]"));
}

TEST_F(AlarmMonitorTest, CurrentFilterListsByStationTypeAndNumber)
{
    add(wire(3, kModem, 2, 7, 2));
    add(wire(3, kModem, 5, 7, 2));
    add(wire(4, kModem, 2, 7, 2));
    const auto listed = [this] {
        std::vector<AlarmKey> out;
        for (const ALARM_DATA &a : lists.AlarmData)
            if (a.Row)
                out.push_back(a.key());
        return out;
    };
    struct Case
    {
        std::vector<ALARM_FILTR> filter;
        std::vector<AlarmKey> rows;
    };
    const Case cases[] = {
        {{}, {{4, kModem, 2, 7}, {3, kModem, 5, 7}, {3, kModem, 2, 7}}},
        {{{3, -1, -1, -1}}, {{3, kModem, 5, 7}, {3, kModem, 2, 7}}},
        {{{3, 12, -1, -1}, {3, kModem, 5, -1}}, {{3, kModem, 5, 7}}},
        {{{4, kModem, -1, -1}}, {{4, kModem, 2, 7}}},
    };
    for (const Case &c : cases) {
        *monitor.AlarmFiltrList = c.filter;
        monitor.FilterAlarmList();
        EXPECT_EQ(listed(), c.rows);
        // Filtered out, not masked: the levels stay.
        EXPECT_EQ(object(3, 2)->AlarmLevel, 2);
        EXPECT_EQ(object(4, 2)->AlarmLevel, 2);
    }
}

TEST_F(AlarmMonitorTest, TicketMessagesCarryAKeyToACopy)
{
    MessageRecorder window;
    monitor.hooks.alarmWindow = [&] { return QPointer<QObject>(&window); };
    settings.IniData.TTicketLevel = 3;
    add(wire(3, kModem, 2, 7, 2)); // below the level
    add(wire(3, kModem, 5, 7, 3));
    del({3, kModem, 5, 7});
    // The records the messages were about are gone before the window handles them.
    lists.AlarmData.clear();
    lists.AlarmToArhiv.clear();
    QCoreApplication::sendPostedEvents(&window);
    ASSERT_EQ(window.received.size(), 2);
    EXPECT_EQ(std::get<0>(window.received[0]), WM_TTICKET_CREATE);
    EXPECT_EQ(std::get<0>(window.received[1]), WM_TTICKET_CLEAR);
    for (const Msg &m : window.received) {
        const auto copy = monitor.takeTicketAlarm(std::get<2>(m));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->key(), (AlarmKey{3, kModem, 5, 7}));
    }
    EXPECT_EQ(monitor.ticketAlarmsWaiting(), 0u);
}

// A table's ticket-level alarms all wait for the window, however many: none is dropped unseen.
TEST_F(AlarmMonitorTest, EveryTicketOfALargeTableWaitsForTheWindow)
{
    MessageRecorder window;
    monitor.hooks.alarmWindow = [&] { return QPointer<QObject>(&window); };
    settings.IniData.TTicketLevel = 3;
    ObjectType &modems = *modemType;
    for (int32_t ev = 100; ev < 1600; ++ev)
        modems.Alarms->push_back(TypeAlarm{1, kModem, ev, 0, 0, {}, {}, {}, QStringLiteral("Событие %1").arg(ev)});
    std::vector<AlarmWireEntry> entries;
    for (int32_t ev = 100; ev < 1600; ++ev)
        entries.push_back(wire(3, kModem, 2, ev, 4));
    table(entries);
    EXPECT_EQ(monitor.ticketAlarmsWaiting(), 1500u);
    QCoreApplication::sendPostedEvents(&window);
    ASSERT_EQ(window.received.size(), 1500);
    std::set<int32_t> events;
    for (const Msg &m : window.received) {
        const auto copy = monitor.takeTicketAlarm(std::get<2>(m));
        ASSERT_TRUE(copy);
        events.insert(copy->Alarm.type);
    }
    EXPECT_EQ(events.size(), 1500u);
    EXPECT_EQ(monitor.ticketAlarmsWaiting(), 0u);
}

// A name that arrives for a station or a device goes into the current rows that show it.
TEST_F(AlarmMonitorTest, RenamesReachTheCurrentRows)
{
    table({wire(3, kModem, 2, 7, 3), wire(3, kModem, 5, 7, 2), wire(4, kModem, 2, 7, 2)});
    const auto row = [&](AlarmKey k) { return *lists.AlarmData.find(k)->Row; };
    station(3)->Name = QStringLiteral("Хабаровск");
    monitor.renameInRows(*station(3));
    EXPECT_EQ(row({3, kModem, 2, 7}).station, QStringLiteral("Хабаровск"));
    EXPECT_EQ(row({3, kModem, 5, 7}).station, QStringLiteral("Хабаровск"));
    EXPECT_EQ(row({4, kModem, 2, 7}).station, QStringLiteral("Станция 4"));
    // A device: its name with its number when it names the type, else after the type and number.
    object(3, 2)->Name = QStringLiteral("Модем основной");
    monitor.renameInRows(*object(3, 2));
    EXPECT_EQ(row({3, kModem, 2, 7}).equipment, QStringLiteral("Модем основной #2"));
    object(3, 2)->Name = QStringLiteral("Резерв");
    monitor.renameInRows(*object(3, 2));
    EXPECT_EQ(row({3, kModem, 2, 7}).equipment, QStringLiteral("Модем #2 Резерв"));
    EXPECT_EQ(row({4, kModem, 2, 7}).equipment.contains(QStringLiteral("Резерв")), false);
    // Without a shown alarm nothing is looked at.
    station(4)->AlarmLevel = 0;
    station(4)->Name = QStringLiteral("Калининград");
    monitor.renameInRows(*station(4));
    EXPECT_EQ(row({4, kModem, 2, 7}).station, QStringLiteral("Станция 4"));
}

// The device column of a table row: the device's own name and number when its name holds the
// type's name, else the type's name and the alarm's number, a blank, and the device's name. Names
// are shown as they stand: a "%2" in a type's name is no place for the number.
TEST_F(AlarmMonitorTest, TableRowsNameTheDevice)
{
    const struct
    {
        const char *type;
        const char *device;
        const char *shown;
    } cases[] = {
        {"Модем", "Модем-Ц", "Модем-Ц #2"},
        {"Модем", "Резерв", "Модем #2  Резерв"},
        {"Усилитель %2", "Резерв", "Усилитель %2 #2  Резерв"},
        {"Канал %1", "Канал %1 основной", "Канал %1 основной #2"},
        {"", "Резерв", "Резерв #2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        modemType->Name = QString::fromUtf8(c.type);
        object(3, 2)->Name = QString::fromUtf8(c.device);
        lists.AlarmData.clear();
        table({wire(3, kModem, 2, 7, 3)});
        const ALARM_DATA *alarm = lists.AlarmData.find({3, kModem, 2, 7});
        ASSERT_TRUE(alarm && alarm->Row);
        EXPECT_EQ(alarm->Row->equipment, QString::fromUtf8(c.shown));
    }
}

TEST_F(AlarmMonitorTest, TableRequestOnlyWhenRegisteredAndConnected)
{
    struct Case
    {
        const char *what;
        bool registered;
        bool up;
        bool reconnects;
        int counterStep;
        bool queued;
    };
    const Case cases[] = {
        {"not registered", false, true, true, 0, false},
        {"reconnect fails", true, false, false, 1, false},
        {"reconnected", true, false, true, 1, true},
        {"connected", true, true, true, 1, true},
    };
    for (const Case &c : cases) {
        state.flRegistered = c.registered;
        bool up = c.up;
        monitor.hooks.connectionUp = [&] { return up; };
        monitor.hooks.reconnect = [&] {
            up = c.reconnects;
            state.SessionID = 4242;
            return c.reconnects;
        };
        state.SessionID = 17;
        const int32_t before = state.RequestCounter.load();
        state.ToWriteQueue.clear();
        state.AwaitList.clear();
        monitor.GetAlarmTable();
        EXPECT_EQ(state.RequestCounter.load() - before, c.counterStep) << c.what;
        ASSERT_EQ(state.ToWriteQueue.size(), c.queued ? 1u : 0u) << c.what;
        EXPECT_EQ(state.AwaitList.size(), c.queued ? 1u : 0u) << c.what;
        if (c.queued) {
            const Control &r = state.ToWriteQueue.front();
            EXPECT_EQ(r.code(), 103);
            EXPECT_EQ(r.id(), state.RequestCounter.load());
            EXPECT_EQ(r.sessionId(), c.up ? 17 : 4242) << c.what;
        }
    }
}

} // namespace
