// The alarm window's logic without widgets: stripe colours, value formatting and the value panel's
// words, the station filter's states, masks and the refresh's reset.

#include "alarm_fixture.h"
#include "alarms/alarmview.h"
#include "main/links.h"
#include "model/params.h"

#include <gtest/gtest.h>

using namespace duve;
using namespace duve::test;

namespace {

// Each lit channel drops by the smallest lit channel, capped at 32; zero channels stay zero. For
// (200,0,10) the step is 10, giving (190,0,0). For white the step is capped, giving 255-32 = 223.
// Black is unchanged. Alpha is masked off before comparing.
TEST(AlarmColors, DarkerColorLowersEveryLitChannelBySmallestCappedOne)
{
    struct Case
    {
        QRgb in;
        QRgb out;
    };
    const Case cases[] = {
        {qRgb(200, 0, 10), qRgb(190, 0, 0)},
        {qRgb(255, 255, 255), qRgb(223, 223, 223)},
        {qRgb(0, 0, 0), qRgb(0, 0, 0)},
        {qRgb(40, 100, 255), qRgb(8, 68, 223)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DarkerColor(c.in) & 0xFFFFFF, c.out & 0xFFFFFF) << std::hex << c.in;
}

// Channels below 255 rise by the least room among them, capped at 16. For (250,100,0) the rooms
// are 5, 155 and 255, so each rises by 5. For (255,0,0) the room is 255, capped to 16. Full
// channels are left as they are.
TEST(AlarmColors, LightenRaisesChannelsBelowFullByTheSmallestRoom)
{
    struct Case
    {
        QRgb in;
        QRgb out;
    };
    const Case cases[] = {
        {qRgb(255, 0, 0), qRgb(255, 16, 16)},       // full channel stays
        {qRgb(250, 100, 0), qRgb(255, 105, 5)},     // 5 is the least room
        {qRgb(255, 255, 255), qRgb(255, 255, 255)}, // nothing to raise
    };
    for (const Case &c : cases)
        EXPECT_EQ(lightenAlarmColor(c.in) & 0xFFFFFF, c.out & 0xFFFFFF) << std::hex << c.in;
}

// An alarm of event 7 whose description refers to a parameter.
struct ValueAlarm
{
    // Builds a parameter, a type whose one event 7 carries that parameter and the given noteFlag,
    // and an alarm of type 7 flagged AF_TYPE | AF_EVENT. The shared pointers keep the type and
    // parameter alive as long as the alarm refers to them.
    ValueAlarm(char letter, int decimals, QList<std::pair<int, QString>> named = {}, const QString &unit = {},
               int noteFlag = 1)
    {
        param = std::make_shared<TParameter>();
        param->valueType = letter;
        param->decimals = decimals;
        param->unit = unit;
        if (!named.isEmpty()) {
            param->namedValues.emplace();
            for (const auto &[value, name] : named) {
                TParameterValue v;
                v.value = value;
                v.name = name;
                param->namedValues->append(v);
            }
        }
        type = std::make_shared<ObjectType>();
        type->Alarms.emplace();
        TypeAlarm event;
        event.event = 7;
        event.noteFlag = noteFlag;
        event.param = param;
        type->Alarms->push_back(event);
        alarm.Alarm.type = 7;
        alarm.typePT = type;
        alarm.Flags = AF_TYPE | AF_EVENT;
    }
    std::shared_ptr<TParameter> param;
    ObjectTypePtr type;
    ALARM_DATA alarm;
};

TEST(FormatAlarmValue, ScalesOrNamesTheWordAndReportsWordsThatAreNoNumber)
{
    struct Case
    {
        const char *what;
        char letter;
        int decimals;
        QList<std::pair<int, QString>> named;
        QString word;
        ValueFormat result;
        QString text;
    };
    const QList<std::pair<int, QString>> alarmNamed = {{1, QStringLiteral("Авария")}};
    const Case cases[] = {
        {"two decimals, integer letter",
         'I',
         2,
         {},
         QStringLiteral("1234"),
         ValueFormat::Changed,
         QStringLiteral("12.34")},
        {"float letter keeps the word",
         'F',
         2,
         {},
         QStringLiteral("1234"),
         ValueFormat::Unchanged,
         QStringLiteral("1234")},
        {"double letter keeps the word", 'D', 1, {}, QStringLiteral("5"), ValueFormat::Unchanged, QStringLiteral("5")},
        {"named value", 'I', 0, alarmNamed, QStringLiteral("1"), ValueFormat::Changed, QStringLiteral("Авария [1]")},
        {"number without a name", 'I', 0, alarmNamed, QStringLiteral("3"), ValueFormat::Unchanged, QStringLiteral("3")},
        {"scaled word that is no number",
         'I',
         1,
         {},
         QStringLiteral("-"),
         ValueFormat::NotANumber,
         QStringLiteral("-")},
        {"named list and a word that is no number", 'I', 0, alarmNamed, QStringLiteral("x1"), ValueFormat::NotANumber,
         QStringLiteral("x1")},
        {"no decimals, no names", 'I', 0, {}, QStringLiteral("abc"), ValueFormat::Unchanged, QStringLiteral("abc")},
    };
    for (const Case &c : cases) {
        ValueAlarm v(c.letter, c.decimals, c.named);
        QString text = c.word;
        EXPECT_EQ(FormatAlarmValue(&v.alarm, text), c.result) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
    // A null alarm and a default alarm with no type both give Unchanged and leave the word as it
    // is.
    QString text = QStringLiteral("12");
    EXPECT_EQ(FormatAlarmValue(nullptr, text), ValueFormat::Unchanged);
    ALARM_DATA bare;
    EXPECT_EQ(FormatAlarmValue(&bare, text), ValueFormat::Unchanged);
    EXPECT_EQ(text, QStringLiteral("12"));
}

// The unit is appended only to the current and previous values; minimum and maximum are shown
// bare. Two words hide minimum and maximum, and three words hide only the maximum. One word fills
// current, previous and minimum and keeps the maximum. A leading blank makes the current value
// empty and hidden.
TEST(AlarmValuePanel, TakesCurrentPreviousMinimumAndMaximumFromTheWords)
{
    using A = ValuePair::Action;
    struct Case
    {
        const char *what;
        QString description;
        std::array<A, 4> actions;
        std::array<QString, 4> texts;
    };
    const Case cases[] = {
        {"four words",
         QStringLiteral("12 10 5 20"),
         {A::Show, A::Show, A::Show, A::Show},
         {QStringLiteral("12 В"), QStringLiteral("10 В"), QStringLiteral("5"), QStringLiteral("20")}},
        {"five words, the dash nowhere",
         QStringLiteral("12 10 5 - 20"),
         {A::Show, A::Show, A::Show, A::Show},
         {QStringLiteral("12 В"), QStringLiteral("10 В"), QStringLiteral("5"), QStringLiteral("20")}},
        {"seven words: the maximum is the rest",
         QStringLiteral("1 2 3 4 5 6 7"),
         {A::Show, A::Show, A::Show, A::Show},
         {QStringLiteral("1 В"), QStringLiteral("2 В"), QStringLiteral("3"), QStringLiteral("6 7")}},
        {"two words hide minimum and maximum",
         QStringLiteral("12 10"),
         {A::Show, A::Show, A::Hide, A::Hide},
         {QStringLiteral("12 В"), QStringLiteral("10 В"), QString(), QString()}},
        {"one word everywhere but the maximum",
         QStringLiteral("12"),
         {A::Show, A::Show, A::Show, A::Keep},
         {QStringLiteral("12 В"), QStringLiteral("12 В"), QStringLiteral("12"), QString()}},
        {"three words: no maximum",
         QStringLiteral("12 10 5"),
         {A::Show, A::Show, A::Show, A::Hide},
         {QStringLiteral("12 В"), QStringLiteral("10 В"), QStringLiteral("5"), QString()}},
        {"two blanks give an empty current",
         QStringLiteral(" 10 5 20"),
         {A::Hide, A::Show, A::Show, A::Show},
         {QString(), QStringLiteral("10 В"), QStringLiteral("5"), QStringLiteral("20")}},
    };
    for (const Case &c : cases) {
        // The unit starts with a blank, which is why the expected texts read 12 В.
        ValueAlarm v('I', 0, {}, QStringLiteral(" В"));
        v.alarm.Alarm.alarmdesc = c.description;
        ASSERT_TRUE(isValueAlarm(v.alarm));
        const std::array<ValuePair, 4> pairs = alarmValuePanel(v.alarm);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(pairs[i].action, c.actions[i]) << c.what << " pair " << i;
            // Text is compared only for Show, since the panel's text for Hide or Keep is not
            // specified.
            if (c.actions[i] == A::Show)
                EXPECT_EQ(pairs[i].text, c.texts[i]) << c.what << " pair " << i;
        }
    }
}

// With 2 decimals, 1234 shows as 12.34. The word x is no number, so filling stops there and the
// remaining three pairs are Keep, not Hide.
TEST(AlarmValuePanel, AWordThatIsNoNumberStopsTheFillingThere)
{
    ValueAlarm v('I', 2, {}, {});
    v.alarm.Alarm.alarmdesc = QStringLiteral("1234 x 5 9");
    const std::array<ValuePair, 4> pairs = alarmValuePanel(v.alarm);
    EXPECT_EQ(pairs[VP_CURRENT].action, ValuePair::Show);
    EXPECT_EQ(pairs[VP_CURRENT].text, QStringLiteral("12.34"));
    // The previous value fails: it and the later pairs stay as they were.
    EXPECT_EQ(pairs[VP_PREVIOUS].action, ValuePair::Keep);
    EXPECT_EQ(pairs[VP_MINIMUM].action, ValuePair::Keep);
    EXPECT_EQ(pairs[VP_MAXIMUM].action, ValuePair::Keep);
}

// A default noteFlag of 1 with a type makes a value alarm. noteFlag 0 does not, and neither does
// an alarm with no type.
TEST(AlarmValuePanel, OnlyAnEventWithItsNoteFlagAndAKnownTypeIsAValueAlarm)
{
    ValueAlarm flagged('I', 0);
    EXPECT_TRUE(isValueAlarm(flagged.alarm));
    ValueAlarm plain('I', 0, {}, {}, 0);
    EXPECT_FALSE(isValueAlarm(plain.alarm));
    ALARM_DATA unknown;
    EXPECT_FALSE(isValueAlarm(unknown));
}

// The station filter's states, click by click.
TEST(ColumnFilter, ClicksMoveTheFilterThroughItsStates)
{
    const ALARM_FILTR none{};
    // The first three fields are station, type and object, as the expected filters built from r
    // show: {3,5,2,-1}.
    const SelectedAlarmRow r{3, 5, 2, QStringLiteral("Станция 3")};
    const SelectedAlarmRow other{4, 5, 7, QString()};
    // Input is the current filter, an optional selected row and the clicked column. Expected are
    // the ask and changed results, the new filter and the captions, where nullopt means the
    // caption is left alone.
    struct Case
    {
        const char *what;
        std::vector<ALARM_FILTR> filter;
        std::optional<SelectedAlarmRow> row;
        int column;
        bool ask;
        bool changed;
        std::vector<ALARM_FILTR> after;
        std::optional<QString> station;
        std::optional<QString> equipment;
    };
    // A filter entry is station, type, object and a fourth field, with -1 as unset. Each of these
    // narrows one step further than the one before.
    const std::vector<ALARM_FILTR> station3 = {{3, -1, -1, -1}};
    const std::vector<ALARM_FILTR> type5 = {{3, 5, -1, -1}};
    const std::vector<ALARM_FILTR> object2 = {{3, 5, 2, -1}};
    const std::vector<ALARM_FILTR> type9 = {{3, 9, -1, -1}};
    // Column 1 toggles a station filter; on a type filter it goes back to the station. Column 2
    // moves from station to type to object and back to type. A different type starts over at type.
    // Column 3 clears the filter only when no row is selected. With neither filter nor row, any
    // column asks for a station.
    const Case cases[] = {
        {"no filter, no row: ask", {}, std::nullopt, 1, true, false, {}, {}, {}},
        {"no filter, no row, column 3: ask", {}, std::nullopt, 3, true, false, {}, {}, {}},
        {"filter, no row, column 3: cleared",
         station3,
         std::nullopt,
         3,
         false,
         true,
         {},
         kStationCaption,
         kEquipCaption},
        {"column 1 sets the station", {}, r, 1, false, true, station3, kStationFilterCaption, kEquipCaption},
        {"column 1 on a station filter clears it", station3, other, 1, false, true, {}, kStationCaption, kEquipCaption},
        {"column 1 on a type filter goes back to the station", type5, r, 1, false, true, station3,
         kStationFilterCaption, kEquipCaption},
        {"column 2 takes the type", {}, r, 2, false, true, type5, kStationFilterCaption, kEquipTypeCaption},
        {"column 2 again takes the object", type5, r, 2, false, true, object2, kStationFilterCaption,
         kEquipNumberCaption},
        {"column 2 once more goes back to the type", object2, r, 2, false, true, type5, kStationFilterCaption,
         kEquipTypeCaption},
        {"column 2 keeps the filter's station",
         type5,
         other,
         2,
         false,
         true,
         {{3, 5, 7, -1}},
         kStationFilterCaption,
         kEquipNumberCaption},
        {"column 2 with another type starts over", type9, r, 2, false, true, type5, kStationFilterCaption,
         kEquipTypeCaption},
        {"column 3 with a row changes nothing", type5, r, 3, false, false, type5, {}, {}},
    };
    Q_UNUSED(none);
    for (const Case &c : cases) {
        const ColumnFilterStep step = columnFilterStep(c.filter, c.row, c.column);
        EXPECT_EQ(step.askForStation, c.ask) << c.what;
        EXPECT_EQ(step.changed, c.changed) << c.what;
        EXPECT_EQ(step.filter, c.after) << c.what;
        EXPECT_EQ(step.stationCaption, c.station) << c.what;
        EXPECT_EQ(step.equipmentCaption, c.equipment) << c.what;
    }
}

TEST(ColumnFilter, SortCaptionsFollowTheMode)
{
    // Mode 0 sorts by time descending and mode 1 ascending; the captions are compared word for
    // word.
    EXPECT_EQ(alarmSortCaption(0), QStringLiteral("Время(по убывыанию)"));
    EXPECT_EQ(alarmSortCaption(1), QStringLiteral("Время(по возрастанию)"));
}

class AlarmViewTest : public AlarmFixture
{
protected:
    // Counts the alarms currently linked to a view row; a null Row means hidden.
    int rows() const
    {
        int n = 0;
        for (const ALARM_DATA &a : lists.AlarmData)
            n += a.Row ? 1 : 0;
        return n;
    }
};

// The filter {3,kModem,2,-1} shows only object 2 of station 3. An alarm on the mask list stays
// hidden with Mark 1 even when no filter is set.
TEST_F(AlarmViewTest, VisibilityRuleListsOnlyTheFiltersObjectsAndKeepsMaskedOnesHidden)
{
    table({wire(3, kModem, 2, 7, 3), wire(3, kModem, 5, 8, 2), wire(4, kModem, 2, 7, 4)});
    ASSERT_EQ(rows(), 3);
    settings.AlarmMaskList.push_back({3, kModem, 5, 8});

    applyAlarmVisibility(monitor, settings, {{3, kModem, 2, -1}});
    EXPECT_TRUE(lists.AlarmData.find({3, kModem, 2, 7})->Row);
    EXPECT_FALSE(lists.AlarmData.find({3, kModem, 5, 8})->Row);
    EXPECT_EQ(lists.AlarmData.find({3, kModem, 5, 8})->Mark, 1);
    EXPECT_FALSE(lists.AlarmData.find({4, kModem, 2, 7})->Row);

    // Without a filter every unmasked alarm comes back; the masked one stays hidden.
    applyAlarmVisibility(monitor, settings, {});
    EXPECT_TRUE(lists.AlarmData.find({4, kModem, 2, 7})->Row);
    EXPECT_FALSE(lists.AlarmData.find({3, kModem, 5, 8})->Row);

    // A severity mask hides Critical.
    settings.AlarmTypeMask = 8;
    // The type mask of 8 hides the alarm of level 4 and marks it the same way as a listed mask.
    applyAlarmVisibility(monitor, settings, {});
    EXPECT_FALSE(lists.AlarmData.find({4, kModem, 2, 7})->Row);
    EXPECT_EQ(lists.AlarmData.find({4, kModem, 2, 7})->Mark, 1);
}

// maskAlarm returns true only for an alarm it finds, and adds it to the mask list. The sound
// request is cleared only when no shown alarm is still waiting. An unknown key returns false and
// adds nothing.
TEST_F(AlarmViewTest, MaskingEndsTheSoundRequestOnlyWhenNoShownAlarmWaits)
{
    table({});
    add(wire(3, kModem, 2, 7, 3));
    add(wire(3, kModem, 5, 8, 2));
    ASSERT_TRUE(monitor.flSoundAlarm->load());

    EXPECT_TRUE(maskAlarm(monitor, settings, {3, kModem, 2, 7}));
    EXPECT_EQ(settings.AlarmMaskList.size(), 1u);
    EXPECT_FALSE(lists.AlarmData.find({3, kModem, 2, 7})->Row);
    EXPECT_TRUE(monitor.flSoundAlarm->load()); // the other one still waits
    EXPECT_TRUE(maskAlarm(monitor, settings, {3, kModem, 5, 8}));
    EXPECT_FALSE(monitor.flSoundAlarm->load());
    EXPECT_FALSE(maskAlarm(monitor, settings, {9, 9, 9, 9}));
    EXPECT_EQ(settings.AlarmMaskList.size(), 2u);

    lists.AlarmData.find({3, kModem, 2, 7})->Mark = 1;
    // Clearing empties the mask list and resets Mark on the alarms it had marked.
    clearAlarmMasks(monitor, settings);
    EXPECT_TRUE(settings.AlarmMaskList.empty());
    EXPECT_EQ(lists.AlarmData.find({3, kModem, 2, 7})->Mark, 0);
}

// The reset unlinks every row but keeps the records and their AF_UNACK flag. It sets object and
// station levels back to 0 and restores the base images, since the image is the base plus the
// level (kStationImage + 4 before). It zeroes the severity counts. A new table then restores rows,
// levels and counts.
TEST_F(AlarmViewTest, RefreshResetUnlinksRowsAndBringsEveryLevelDownUntilTheTableArrives)
{
    table({wire(3, kModem, 2, 7, 4)});
    const EquipObjectPtr modem = object(3, 2);
    ASSERT_EQ(modem->AlarmLevel, 4);
    ASSERT_EQ(station(3)->AlarmLevel, 4);
    ASSERT_EQ(image(station(3)), kStationImage + 4);
    ASSERT_EQ(lists.SevCount[CNT_CRITICAL], 1);
    lists.AlarmData.find({3, kModem, 2, 7})->Flags |= AF_UNACK;

    resetCurrentView(monitor, model);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(lists.AlarmData.size(), 1u); // the records stay
    EXPECT_EQ(modem->AlarmLevel, 0);
    EXPECT_EQ(station(3)->AlarmLevel, 0);
    EXPECT_EQ(image(station(3)), kStationImage);
    EXPECT_EQ(image(modem), kModemImage);
    EXPECT_EQ(lists.SevCount[CNT_CRITICAL], 0);
    EXPECT_TRUE(lists.AlarmData.find({3, kModem, 2, 7})->Flags & AF_UNACK);

    table({wire(3, kModem, 2, 7, 4)});
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(station(3)->AlarmLevel, 4);
    EXPECT_EQ(lists.SevCount[CNT_CRITICAL], 1);
}

} // namespace
