// The cleared and archived lists without drawing: which records are listed, a rebuilt row's texts,
// the order of the rows, the header clicks and the titles.

#include "alarms/pastlists.h"
#include "model/objtypes.h"
#include "support/printto.h"

#include <gtest/gtest.h>

using namespace duve;

namespace {

struct PastFixture : ::testing::Test
{
    PastFixture()
    {
        // The type number 40 matches the typeeq that alarm() writes into every record. The modem
        // object's type 40 and number 2 match records built with number 2.
        modemType = std::make_shared<ObjectType>();
        modemType->TypeNum = 40;
        modemType->Name = QStringLiteral("Модем");
        station3 = std::make_shared<EquipObject>();
        station3->Number = 3;
        station3->Name = QStringLiteral("Москва");
        station4 = std::make_shared<EquipObject>();
        station4->Number = 4;
        station4->Name = QStringLiteral("Хабаровск");
        // station9 is built by its default member initializer, which runs before this constructor
        // body, so this dereference has an object.
        station9->Number = 9;
        modem = std::make_shared<EquipObject>();
        modem->Number = 2;
        modem->TypeEQ = 40;
        modem->Name = QStringLiteral("Модем-Ц");
    }
    // A null station leaves numzs at 9. Every record gets type 7, the "desc" description, and the
    // modem type object. An end of 0 means the record has no end time.
    ALARM_DATA alarm(const EquipObjectPtr &station, int32_t number, int32_t seta, int32_t begin, int32_t end = 0)
    {
        ALARM_DATA a;
        a.Alarm.numzs = station ? station->Number : 9;
        a.Alarm.typeeq = 40;
        a.Alarm.numeq = number;
        a.Alarm.type = 7;
        a.Alarm.seta = seta;
        a.Alarm.b_utime = begin;
        a.Alarm.alarmdesc = QStringLiteral("desc");
        a.e_utime = end;
        a.sttnPT = station;
        a.typePT = modemType;
        return a;
    }
    // Times are formatted as "t" followed by the seconds, so expected captions and ends can be
    // read directly, for example 200 becomes "t200".
    PastRowTexts texts()
    {
        PastRowTexts t;
        t.timeText = [](int64_t time) { return QStringLiteral("t%1").arg(time); };
        return t;
    }
    ObjectTypePtr modemType;
    EquipObjectPtr station3, station4, modem;
    EquipObjectPtr station9 = std::make_shared<EquipObject>();
};

TEST_F(PastFixture, MaskAndColumnFilterDecideWhichRecordsHaveRows)
{
    struct Case
    {
        const char *name;
        int32_t mask;
        std::vector<ALARM_FILTR> filter;
        std::vector<bool> listed; // per record: station 3 #2 critical, station 3 #5 warning, station 4 #2 minor, seta 0
    };
    // A filter entry holds station, type, number and a fourth field, with -1 meaning any value,
    // and a record is kept if any entry matches. The mask is applied as well: mask 8 hides only
    // the seta 4 record, and mask 15 hides seta 1, 2 and 4 but keeps seta 0.
    const std::vector<Case> cases = {
        {"no mask, no filter", 0, {}, {true, true, true, true}},
        {"critical bit", 8, {}, {false, true, true, true}},
        {"every bit: severity 0 still shown", 15, {}, {false, false, false, true}},
        {"station filter", 0, {{3, -1, -1, -1}}, {true, true, false, false}},
        {"type filter", 0, {{3, 40, -1, -1}}, {true, true, false, false}},
        {"number filter", 0, {{3, 40, 5, -1}}, {false, true, false, false}},
        {"other type", 0, {{3, 41, -1, -1}}, {false, false, false, false}},
        {"unknown station", 0, {{7, -1, -1, -1}}, {false, false, false, false}},
        {"mask beats filter", 8, {{3, -1, -1, -1}}, {false, true, false, false}},
        {"second entry qualifies", 0, {{3, 41, -1, -1}, {4, -1, -1, -1}}, {false, false, true, false}},
    };
    for (const Case &c : cases) {
        std::list<ALARM_DATA> records = {alarm(station3, 2, 4, 100), alarm(station3, 5, 1, 200),
                                         alarm(station4, 2, 2, 300), alarm(station4, 9, 0, 400)};
        // The last record's numzs is 4 but its station object is number 9. It is still excluded by
        // the station-4 entry in "second entry qualifies", which shows that matching follows the
        // station object rather than numzs.
        records.back().sttnPT = station9;
        // fillPastList sets or clears Row and the listed flag together. Each record is checked on
        // both, so they must agree.
        fillPastList(records, c.mask, c.filter, texts());
        int i = 0;
        for (const ALARM_DATA &r : records) {
            EXPECT_EQ(r.Row.has_value(), c.listed[std::size_t(i)]) << c.name << " record " << i;
            EXPECT_EQ(r.listed(), c.listed[std::size_t(i)]) << c.name << " record " << i;
            ++i;
        }
    }
}

TEST_F(PastFixture, RecordWithoutStationKeepsItsRowAndARowKeepsItsTexts)
{
    // The first record has no station: its ready-made Row and AF_LISTED survive mask 8, even
    // though its seta 4 would be hidden. The second has a station, so mask 8 removes its row and
    // drops the preset text. Mask 0 then rebuilds that row from begin 200, end 300 and seta 4.
    std::list<ALARM_DATA> records = {alarm(nullptr, 2, 4, 100), alarm(station3, 2, 4, 200, 300)};
    records.front().Row = AlarmRow{QStringLiteral("own")};
    records.front().Flags = AF_LISTED;
    records.back().Row = AlarmRow{QStringLiteral("reader's text")};
    fillPastList(records, 8, {}, texts());
    EXPECT_EQ(records.front().Row->caption, QStringLiteral("own"));
    EXPECT_TRUE(records.front().listed());
    EXPECT_FALSE(records.back().Row);
    fillPastList(records, 0, {}, texts());
    ASSERT_TRUE(records.back().Row);
    EXPECT_EQ(records.back().Row->caption, QStringLiteral("t200"));
    EXPECT_EQ(records.back().Row->end, QStringLiteral("t300"));
    EXPECT_EQ(records.back().Row->image, 4);
}

// The archive stores an alarm still active with an end of 0 or 1: no end is shown for it.
TEST_F(PastFixture, AnAlarmStillActiveHasNoEndText)
{
    // An end of 0 or 1 yields an empty end text, and any larger value goes through timeText.
    const struct
    {
        int32_t end;
        const char *text;
    } cases[] = {{0, ""}, {1, ""}, {2, "t2"}, {1700000000, "t1700000000"}};
    for (const auto &c : cases) {
        EXPECT_EQ(pastEndText(c.end, texts()), QString::fromUtf8(c.text)) << c.end;
        EXPECT_EQ(pastAlarmRow(alarm(station3, 2, 4, 200, c.end), texts()).end, QString::fromUtf8(c.text)) << c.end;
    }
}

TEST_F(PastFixture, RowTexts)
{
    ALARM_DATA a = alarm(station3, 2, 6, 100, 150);
    // The object's name "Модем-Ц" already starts with the type name "Модем", so the equipment text
    // is just the name plus " #2".
    a.equipPT = modem;
    AlarmRow row = pastAlarmRow(a, texts());
    EXPECT_EQ(row.image, 7);
    EXPECT_EQ(row.station, QStringLiteral("Москва"));
    EXPECT_EQ(row.equipment, QStringLiteral("Модем-Ц #2"));
    EXPECT_EQ(row.message, QStringLiteral("Тревога неопределена [7]"));
    EXPECT_EQ(row.number, QStringLiteral("7"));
    EXPECT_EQ(row.description, QStringLiteral("desc"));

    struct Case
    {
        const char *name;
        bool type;
        QString equipName; // empty: no object
        int32_t equipType;
        QString text;
    };
    // If the name does not hold the type name, the text is the type name, the number, two spaces
    // and the object name. An object of type 0 gives the type name, the number and a trailing
    // space. No object gives an undefined-number suffix, and no type object gives a fallback that
    // shows T=typeeq and N=numeq.
    const std::vector<Case> cases = {
        {"name holds type", true, QStringLiteral("Модем-Ц"), 40, QStringLiteral("Модем-Ц #2")},
        {"other name", true, QStringLiteral("Приёмник"), 40, QStringLiteral("Модем #2  Приёмник")},
        {"station object", true, QStringLiteral("Москва"), 0, QStringLiteral("Модем #2 ")},
        {"no object", true, QString(), 0, QStringLiteral("Модем #2  номер неопределен")},
        {"no type", false, QString(), 0, QStringLiteral("Оборудование неопределено [T=40:N=2]")},
    };
    for (const Case &c : cases) {
        ALARM_DATA b = alarm(station3, 2, 1, 1);
        if (!c.type)
            b.typePT.reset();
        if (!c.equipName.isEmpty()) {
            auto o = std::make_shared<EquipObject>();
            o->Number = 2;
            o->TypeEQ = c.equipType;
            o->Name = c.equipName;
            b.equipPT = o;
            EXPECT_EQ(pastEquipmentText(b), c.text) << c.name;
        } else {
            EXPECT_EQ(pastEquipmentText(b), c.text) << c.name;
        }
    }
}

TEST_F(PastFixture, SortModesOrderByBeginOrEnd)
{
    const ALARM_DATA early = alarm(station3, 2, 1, 100, 900);
    const ALARM_DATA late = alarm(station3, 2, 1, 200, 300);
    struct Case
    {
        int mode;
        int sign; // of compare(early, late)
    };
    // Early begins at 100 and ends at 900; late begins at 200 and ends at 300. Mode 0 puts the
    // later begin first and mode 1 the earlier begin. Mode 10 puts the later end first (early's
    // 900) and mode 11 the earlier end. Equal rows compare as 0 in every mode.
    for (const Case &c : {Case{0, 1}, Case{1, -1}, Case{10, -1}, Case{11, 1}}) {
        const int r = comparePastRows(early, late, c.mode);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << "mode " << c.mode;
        EXPECT_EQ(comparePastRows(early, early, c.mode), 0);
    }
    // The text comparison folds case: "abc" equals "ABC" and sorts before "ABD".
    EXPECT_LT(compareFoldedText(QStringLiteral("abc"), QStringLiteral("ABD")), 0);
    EXPECT_EQ(compareFoldedText(QStringLiteral("abc"), QStringLiteral("ABC")), 0);
}

TEST_F(PastFixture, TimeColumnClicksCycleSortModesAndCaptions)
{
    struct Case
    {
        int mode;
        int column;
        int next;
        QString begin;
        QString end;
    };
    // Column 0 leads to mode 1 only from mode 0, and otherwise to mode 0. Column 1 leads to mode
    // 11 from 10, and otherwise to 10. Only the clicked column's caption gets the direction of the
    // new mode; the other caption is plain.
    const std::vector<Case> cases = {
        {0, 0, 1, QStringLiteral("Начало(по возрастанию)"), QStringLiteral("Окончание")},
        {1, 0, 0, QStringLiteral("Начало(по убыванию)"), QStringLiteral("Окончание")},
        {10, 0, 0, QStringLiteral("Начало(по убыванию)"), QStringLiteral("Окончание")},
        {0, 1, 10, QStringLiteral("Начало"), QStringLiteral("Окончание(по убыванию)")},
        {10, 1, 11, QStringLiteral("Начало"), QStringLiteral("Окончание(по возрастанию)")},
        {11, 1, 10, QStringLiteral("Начало"), QStringLiteral("Окончание(по убыванию)")},
    };
    for (const Case &c : cases) {
        const PastSortStep s = pastSortStep(c.mode, c.column);
        EXPECT_EQ(s.sortMode, c.next) << c.mode << "/" << c.column;
        EXPECT_EQ(s.beginCaption, c.begin);
        EXPECT_EQ(s.endCaption, c.end);
    }
}

TEST_F(PastFixture, StationAndEquipmentClicksToggleTheFilter)
{
    // The key holds station 3, type 40, number 2 and 7. Column 2 is the station header and column
    // 3 the equipment header.
    const AlarmKey row{3, 40, 2, 7};
    std::vector<ALARM_FILTR> filter;
    // "ЗС" twice: on and off.
    PastFilterStep s = pastFilterStep(filter, row, 2, false, true);
    ASSERT_TRUE(s.changed);
    EXPECT_EQ(s.filter, (std::vector<ALARM_FILTR>{{3, -1, -1, -1}}));
    EXPECT_EQ(*s.stationCaption, QStringLiteral("ЗС(*фильтр*)"));
    s = pastFilterStep(s.filter, row, 2, false, true);
    EXPECT_TRUE(s.filter.empty());
    EXPECT_EQ(*s.stationCaption, QStringLiteral("ЗС"));
    EXPECT_EQ(*s.equipmentCaption, QStringLiteral("Оборудование"));
    // "Оборудование" alternates type and number.
    s = pastFilterStep({}, row, 3, false, true);
    EXPECT_EQ(s.filter, (std::vector<ALARM_FILTR>{{3, 40, -1, -1}}));
    EXPECT_EQ(*s.equipmentCaption, QStringLiteral("Оборудование(*тип*)"));
    s = pastFilterStep(s.filter, row, 3, false, true);
    EXPECT_EQ(s.filter, (std::vector<ALARM_FILTR>{{3, 40, 2, -1}}));
    EXPECT_EQ(*s.equipmentCaption, QStringLiteral("Оборудование(*номер*)"));
    s = pastFilterStep(s.filter, row, 3, false, true);
    EXPECT_EQ(s.filter, (std::vector<ALARM_FILTR>{{3, 40, -1, -1}}));
    // "ЗС" over an equipment filter makes it a station filter.
    s = pastFilterStep(s.filter, row, 2, false, true);
    EXPECT_EQ(s.filter, (std::vector<ALARM_FILTR>{{3, -1, -1, -1}}));
}

TEST_F(PastFixture, ClickWithoutSelection)
{
    // The archive list asks; so does the cleared list without a filter.
    EXPECT_TRUE(pastFilterStep({}, std::nullopt, 2, false, false).askForStation);
    EXPECT_TRUE(pastFilterStep({}, AlarmKey{3, 40, 2, 7}, 5, false, false).askForStation);
    EXPECT_TRUE(pastFilterStep({}, AlarmKey{3, 40, 2, 7}, 2, true, false).askForStation);
    // A filtered cleared list takes its first row and goes on.
    const std::vector<ALARM_FILTR> filter = {{3, -1, -1, -1}};
    // The first row is again station 3, so the station click toggles the existing {3,...} entry
    // off and the filter comes back empty.
    PastFilterStep s = pastFilterStep(filter, AlarmKey{3, 40, 2, 7}, 2, true, false);
    EXPECT_TRUE(s.selectFirstRow);
    EXPECT_TRUE(s.filter.empty());
    // ... and with no row at all drops the filter.
    s = pastFilterStep(filter, std::nullopt, 3, true, false);
    EXPECT_TRUE(s.changed);
    EXPECT_TRUE(s.filter.empty());
    EXPECT_EQ(*s.stationCaption, QStringLiteral("ЗС"));
    // Columns 4 to 6 with a selection change nothing.
    EXPECT_FALSE(pastFilterStep(filter, AlarmKey{3, 40, 2, 7}, 4, false, true).changed);
}

TEST(PastTitles, Texts)
{
    // The cleared title starts with two spaces and shows the listed and total counts.
    EXPECT_EQ(clearedListTitle(2, 5), QStringLiteral("  Cнятые аварийные события [в списке:2 всего:5]"));
    // An existing "[в списке:N]" suffix has its count replaced. A title without one gets it
    // appended after a space.
    EXPECT_EQ(archiveListTitle(QStringLiteral("   Архивные аварийные события 01.12.2026 [в списке:9]"), 3),
              QStringLiteral("   Архивные аварийные события 01.12.2026 [в списке:3]"));
    EXPECT_EQ(archiveListTitle(QStringLiteral("Архив"), 0), QStringLiteral("Архив [в списке:0]"));
    EXPECT_EQ(emptyArchiveTitle(), QStringLiteral("   Архивные аварийные события :"));
    EXPECT_EQ(emptyClearedTitle(), QStringLiteral("   Cнятые аварийные события :"));
    EXPECT_EQ(emptyCommandTitle(), QStringLiteral("   Архивные команды управления :"));
}

} // namespace
