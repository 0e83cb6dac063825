// The event and command archive readers: their statements, the decoding of journal rows, and
// reading days from the private MariaDB in pages, through failures, questions and stops.

#include "archive/arhcommnd.h"
#include "archive/arhquery.h"
#include "archive/eventload.h"
#include "archive_fixture.h"
#include "model/objtypes.h"
#include "model/params.h"
#include "platform/msgbox.h"
#include "transport/state.h"

#include <QSqlField>
#include <algorithm>
#include <gtest/gtest.h>

using namespace duve;

// Lets gtest print QString values in failure messages as quoted text, converted through
// toStdString, instead of as raw bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Builds the date-time in UTC, so the seconds the statements expect do not depend on the machine's
// time zone.
QDateTime utc(const QDate &d, int h, int m)
{
    return QDateTime(d, QTime(h, m), Qt::UTC);
}

// Makes a filter entry for a station. Type and number default to -1, and the statements below add
// no type term for an entry whose type is -1.
ALARM_FILTR entry(int32_t station, int32_t type = -1, int32_t number = -1)
{
    return ALARM_FILTR{station, type, number, -1};
}

// The bound values are seconds within the table's own day. For example, 06:30 gives 6*3600+30*60 =
// 23400 and 18:00 gives 64800. A bound that falls outside the day is left out: a window from 23:30
// to 00:30 keeps only "time >= 84600" on the first day and only "time <= 1800" on the second.
TEST(ArchiveStatements, CommandAndEventDaysTakeTheirBoundsTermsAndResumePoint)
{
    const QDate d(2026, 3, 14);
    struct Case
    {
        const char *name;
        ArchiveStatement got;
        QString sql;
        QVariantList values;
    };
    // Each command day has its own table, named cmd_ followed by the date, and joined to
    // admin.user for the operator's name.
    const QString head = QStringLiteral("select cmd_2026_03_14.*, admin.user.name\nfrom cmd_2026_03_14, admin.user\n"
                                        "where user = admin.user.id\n");
    const QString head15 = QStringLiteral("select cmd_2026_03_15.*, admin.user.name\nfrom cmd_2026_03_15, admin.user\n"
                                          "where user = admin.user.id\n");
    // The resumed case skips 3 rows of time 600 onwards. Its limit's row count is the largest
    // unsigned 64-bit value, which takes every row left. A repeated station keeps its duplicate
    // term and value, {4, 2, 4}. In the event case, entry(2, 9) adds nothing because the table
    // belongs to station 4, and entry(4, 7, 2) adds a type-and-number pair.
    const std::vector<Case> cases = {
        {"one-day window",
         commandDayStatement(d, utc(d, 6, 30), utc(d, 18, 0), {entry(4)}),
         head + "and time >= ?\nand time <= ?\nand (numzs=?)\norder by time",
         {23400, 64800, 4}},
        {"23:30 on the first day",
         commandDayStatement(d, utc(d, 23, 30), utc(d.addDays(1), 0, 30), {entry(4)}),
         head + "and time >= ?\nand (numzs=?)\norder by time",
         {84600, 4}},
        {"00:30 on the second",
         commandDayStatement(d.addDays(1), utc(d, 23, 30), utc(d.addDays(1), 0, 30), {entry(4)}),
         head15 + "and time <= ?\nand (numzs=?)\norder by time",
         {1800, 4}},
        {"a repeated station",
         commandDayStatement(d, utc(d.addDays(-1), 0, 0), utc(d.addDays(1), 0, 0), {entry(4), entry(2), entry(4)}),
         head + "and (numzs=? or numzs=? or numzs=?)\norder by time",
         {4, 2, 4}},
        {"resumed after a failed page",
         commandDayStatement(d, utc(d.addDays(-1), 0, 0), utc(d.addDays(1), 0, 0), {entry(4)}, 600, 3),
         head + "and (numzs=?)\nand time >= ?\norder by time\nlimit 3,18446744073709551615",
         {4, 600}},
        {"event terms",
         eventDayStatement(4, d, 100, 200, {entry(4, 5), entry(2, 9), entry(4, 7, 2), entry(4)}),
         "select * from\nalarm_4_2026_03_14\nwhere\nnumzs=?\nand (\ntypeeq=?\nor\n(typeeq=? and numeq=?)\n)\n"
         "and (b_utime >= ? and e_utime <= ?)\norder by b_utime",
         {4, 5, 7, 2, 100, 200}},
        {"every event of a station",
         eventDayStatement(4, d, 100, 200, {entry(4), entry(4, -1, 3)}),
         "select * from\nalarm_4_2026_03_14\nwhere\nnumzs=?\nand (b_utime >= ? and e_utime <= ?)\norder by b_utime",
         {4, 100, 200}},
    };
    // SCOPED_TRACE names the failing case in every message the two checks below give.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got.sql, c.sql);
        EXPECT_EQ(c.got.values, c.values);
    }
    // A negative station or an invalid date gives an empty table name, not a malformed one.
    EXPECT_EQ(eventTableName(-1, d), QString());
    EXPECT_EQ(commandTableName(QDate()), QString());
}

// A small model: type 3 "Модем" with objects at stations 1 and 2, parameters with named values,
// bits, decimals and a group.
struct DecodeModel
{
    // The model that owns the types and objects. The other fields keep the pointers the tests
    // compare decoded rows against.
    NetworkModel model;
    ObjectTypePtr type;
    EquipObjectPtr station1, modem;

    // Builds the parameter list of type 3, then a station type 0 with station 1, then modem 2 of
    // type 3 at that station, linked back to it through sttnPT.
    DecodeModel()
    {
        ObjectType t;
        t.TypeNum = 3;
        t.Name = QStringLiteral("Модем");
        // Params starts out empty, so the list is made before the add lambda pushes into it.
        t.Params.emplace();
        // Adds a parameter with a key, a display name, the numeric command id that a journal row
        // can carry, a value-type letter and a decimal count.
        auto add = [&](const QString &key, const QString &display, int id, char letter, int decimals = 0) {
            auto p = std::make_shared<TParameter>();
            p->key = key;
            p->displayName = display;
            p->controlId = id;
            p->valueType = letter;
            p->decimals = decimals;
            t.Params->push_back(p);
            return p;
        };
        // The expected command texts show RxLevel as "Приемник : Уровень". So the '+' parameter's
        // name heads the '-' one's, and id 0 stays free for the "command 0" case.
        add(QStringLiteral("Rx"), QStringLiteral("+Приемник"), 0, 'I');
        // Two decimals: a stored 1234 reads 12.34, and -5 reads -0.05.
        add(QStringLiteral("RxLevel"), QStringLiteral("-Уровень"), 10, 'I', 2);
        const ParameterPtr onOff = add(QStringLiteral("Power"), QStringLiteral("Питание"), 11, 'I');
        // A parameter with named values decodes "1" as "1 [вкл]", and an empty field as "Empty
        // field [выкл]", the name for 0.
        onOff->editFlags = TYPE_CBEDIT;
        onOff->namedValues =
            QList<TParameterValue>{{{}, QStringLiteral("выкл"), 1, 0}, {{}, QStringLiteral("вкл"), 1, 1}};
        const ParameterPtr bit = add(QStringLiteral("Alarm"), QStringLiteral("Авария"), 12, 'C');
        bit->editFlags = TYPE_CBEDIT;
        // Only bit 0x04 picks the name. A stored 6 has that bit set (6 & 4 = 4), so it reads "6
        // [есть]", the name given for 1.
        bit->bitMask = 0x04;
        bit->namedValues =
            QList<TParameterValue>{{{}, QStringLiteral("нет"), 1, 0}, {{}, QStringLiteral("есть"), 1, 1}};
        // Three decimals pad on the left: 7 reads 0.007.
        add(QStringLiteral("Delay"), QStringLiteral("Задержка"), 13, 'I', 3);
        type = model.addType(t);
        // Type 0 is the station type. Station 1 is an object of it, which the modem refers to by
        // its Station field.
        ObjectType st;
        st.TypeNum = 0;
        st.Name = QStringLiteral("ЗС");
        const ObjectTypePtr stations = model.addType(st);
        EquipObject s;
        s.Number = 1;
        s.Name = QStringLiteral("Москва");
        station1 = model.addObject(*stations, std::move(s));
        EquipObject m;
        m.TypeEQ = 3;
        m.Station = 1;
        m.Number = 2;
        m.Name = QStringLiteral("Модем 2");
        modem = model.addObject(*type, std::move(m));
        modem->sttnPT = station1;
    }
};

// Builds a journal row with every column the decoder reads. Each field's type is taken from its
// value, so commnd can be either text or a number. The defaults (type 3, station 1, number 2) name
// DecodeModel's modem.
QSqlRecord journalRow(const QVariant &commnd, const QString &value, int type = 3, int station = 1, int number = 2)
{
    QSqlRecord r;
    auto field = [&](const char *name, const QVariant &v) {
        QSqlField f(QString::fromLatin1(name), v.metaType());
        f.setValue(v);
        r.append(f);
    };
    field("time", 3600);
    field("user", 7);
    field("host", QStringLiteral("arm1"));
    field("numzs", station);
    field("typeeq", type);
    field("numeq", number);
    field("commnd", commnd);
    field("value", value);
    field("result", 0);
    field("name", QStringLiteral("oper"));
    return r;
}

// The equipment column of an archived event in each of its forms, with a type name that holds the
// formatting's own '%' marks.
TEST(ArchiveEventRow, EquipmentColumnOfEveryForm)
{
    // Each case builds a type with the given name and, unless equipType is -1, a device number 9
    // of that type.
    struct Case
    {
        const char *what;
        QString typeName;
        int equipType; // -1: no device
        QString equipName;
        QString text;
    };
    // The station form takes the station number 3, not the device's. A device name that contains
    // the type name stands alone. Any other name follows the type and number after two spaces.
    // With "Модем %1", the name's own %1 takes the number 9, and the "#%2" is left as text. A lone
    // '%' stays as written.
    const std::vector<Case> cases = {
        {"no device", QStringLiteral("Модем"), -1, {}, QStringLiteral("Модем #9 неизвестный номер")},
        {"station", QStringLiteral("ЗС"), 0, QStringLiteral("Москва"), QStringLiteral("ЗС #3 ")},
        {"name holds the type", QStringLiteral("Модем"), 40, QStringLiteral("Модем-Ц"), QStringLiteral("Модем-Ц #9")},
        {"other name", QStringLiteral("Модем"), 40, QStringLiteral("Ц-1"), QStringLiteral("Модем #9  Ц-1")},
        {"'%1' in the type name", QStringLiteral("Модем %1"), 40, QStringLiteral("Ц-1"),
         QStringLiteral("Модем 9 #%2  Ц-1")},
        {"'%' alone", QStringLiteral("100%"), -1, {}, QStringLiteral("100% #9 неизвестный номер")},
    };
    for (const Case &c : cases) {
        auto type = std::make_shared<ObjectType>();
        type->Name = c.typeName;
        ALARM_DATA a;
        a.Alarm.numzs = 3;
        a.Alarm.numeq = 9;
        a.typePT = type;
        std::shared_ptr<EquipObject> equip;
        if (c.equipType >= 0) {
            equip = std::make_shared<EquipObject>();
            equip->TypeEQ = c.equipType;
            equip->Number = 9;
            equip->Name = c.equipName;
            a.equipPT = equip;
        }
        // Default PastRowTexts, so only the equipment text is compared here.
        EXPECT_EQ(archiveEventRow(a, PastRowTexts{}).equipment, c.text) << c.what;
    }
}

// A page's rows made by one maker, which makes each text the rows share once: every row reads as
// made on its own, also when a later row of the same device, type or station differs in what its
// texts are made of.
TEST(ArchiveEventRow, RowsOfABatchReadAsRowsMadeOneByOne)
{
    // One type of each kind, and three devices. "other" shares type 40 with modem but has another
    // number and name.
    auto modemType = std::make_shared<ObjectType>();
    modemType->Name = QStringLiteral("Модем");
    auto stationType = std::make_shared<ObjectType>();
    stationType->Name = QStringLiteral("ЗС");
    auto modem = std::make_shared<EquipObject>();
    modem->TypeEQ = 40;
    modem->Number = 9;
    modem->Name = QStringLiteral("Модем-Ц");
    auto other = std::make_shared<EquipObject>();
    other->TypeEQ = 40;
    other->Number = 4;
    other->Name = QStringLiteral("Ц-1");
    auto station = std::make_shared<EquipObject>();
    station->TypeEQ = 0;
    station->Number = 3;
    station->Name = QStringLiteral("Москва");
    std::vector<ALARM_DATA> rows;
    // Every row starts as device 9 of type 40 at station 3 with seta 2 and the modem type. The
    // given lambda then changes one part, so that each row differs from an earlier one in a single
    // input.
    const auto add = [&](int32_t begin, int32_t end, auto change) {
        ALARM_DATA a;
        a.Alarm.numzs = 3;
        a.Alarm.typeeq = 40;
        a.Alarm.numeq = 9;
        a.Alarm.b_utime = begin;
        a.e_utime = end;
        a.Alarm.seta = 2;
        a.typePT = modemType;
        change(a);
        rows.push_back(a);
    };
    // In order, the rows change: the station flag and pointer; the device; the type behind the
    // same device; the number; the station as device; the station number; the seta; and finally
    // the type pointer, which is cleared. Ends of 0, 1, and one before its begin cover the odd end
    // times.
    add(100, 100, [&](ALARM_DATA &a) { a.equipPT = modem; });
    add(100, 160, [&](ALARM_DATA &a) { a.equipPT = modem, a.sttnPT = station, a.Flags |= AF_STATION; });
    add(160, 0, [&](ALARM_DATA &a) { a.equipPT = other, a.Alarm.numeq = 4; });
    add(170, 1, [&](ALARM_DATA &a) { a.equipPT = modem, a.typePT = stationType; });
    add(100, 170, [&](ALARM_DATA &a) { a.equipPT = modem, a.Alarm.numeq = 5; });
    add(180, 200, [&](ALARM_DATA &a) { a.equipPT = station, a.typePT = stationType, a.Alarm.typeeq = 0; });
    add(180, 200, [&](ALARM_DATA &a) { a.equipPT = station, a.typePT = stationType, a.Alarm.numzs = 8; });
    add(200, 100, [&](ALARM_DATA &a) { a.Alarm.numzs = 8; });
    add(210, 210, [&](ALARM_DATA &a) { a.Alarm.numzs = 9, a.Alarm.seta = 9; });
    add(220, 230, [&](ALARM_DATA &a) { a.typePT.reset(); });
    PastRowTexts texts;
    // With a time formatter, begin and end texts depend on the row's times. Without one, they come
    // from the default texts.
    texts.timeText = [](int64_t t) { return QStringLiteral("t=") + QString::number(t); };
    for (const bool withTimes : {true, false}) {
        SCOPED_TRACE(withTimes);
        const PastRowTexts given = withTimes ? texts : PastRowTexts{};
        // One maker per pass, shared by all rows, so any text it keeps from an earlier row would
        // show up as a mismatch with the row made alone.
        ArchiveRowMaker maker(given);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const AlarmRow got = maker(rows[i]);
            const AlarmRow alone = archiveEventRow(rows[i], given);
            EXPECT_EQ(got.caption, alone.caption) << "row " << i;
            EXPECT_EQ(got.end, alone.end) << "row " << i;
            // The end column must also equal the end text made from e_utime alone.
            EXPECT_EQ(got.end, pastEndText(rows[i].e_utime, given)) << "row " << i;
            EXPECT_EQ(got.station, alone.station) << "row " << i;
            EXPECT_EQ(got.equipment, alone.equipment) << "row " << i;
            EXPECT_EQ(got.message, alone.message) << "row " << i;
            EXPECT_EQ(got.number, alone.number) << "row " << i;
            EXPECT_EQ(got.description, alone.description) << "row " << i;
            EXPECT_EQ(got.image, alone.image) << "row " << i;
        }
    }
}

TEST(DecodeRow, EveryRuleOfTheJournalRow)
{
    // Every row is decoded on 2026-03-14 against DecodeModel; row defaults point at the modem.
    DecodeModel m;
    const QDate day(2026, 3, 14);
    struct Case
    {
        const char *name;
        QSqlRecord row;
        int commnd;
        QString cmdText;
        QString value;
        bool resolved; // type name and objects
        QString problem;
    };
    // "Work" maps to command 4 with its mode names: 1 reads "рабочий" and 7 "неопределенный". A
    // non-number is kept and reported through the problem text. "SaveInBase" maps to 6 but keeps
    // its raw text when the type is unknown. A numeric command finds its parameter by control id.
    // A text no parameter takes becomes kTextOnlyCommand. Type -1 and command 0 leave cmdText
    // empty.
    const std::vector<Case> cases = {
        {"Work with a mode",
         journalRow(QStringLiteral("Work"), QStringLiteral("1")),
         4,
         QStringLiteral("Режим функционирования"),
         QStringLiteral("1 [рабочий]"),
         true,
         {}},
        {"Work with another mode",
         journalRow(QStringLiteral("Work"), QStringLiteral("7")),
         4,
         QStringLiteral("Режим функционирования"),
         QStringLiteral("7 [неопределенный]"),
         true,
         {}},
        {"Work with no number is kept as read", journalRow(QStringLiteral("Work"), QStringLiteral("x")), 4,
         QStringLiteral("Режим функционирования"), QStringLiteral("x"), true,
         QStringLiteral("'x' is not a mode number")},
        {"SaveInBase",
         journalRow(QStringLiteral("SaveInBase"), QStringLiteral("5")),
         6,
         QStringLiteral("Синхронизация данных"),
         QStringLiteral("5"),
         true,
         {}},
        {"SaveInBase of an unknown type",
         journalRow(QStringLiteral("SaveInBase"), QStringLiteral("5"), 99),
         6,
         QStringLiteral("SaveInBase"),
         QStringLiteral("5"),
         false,
         {}},
        {"a text naming a parameter, in its group",
         journalRow(QStringLiteral("RxLevel"), QStringLiteral("-5")),
         10,
         QStringLiteral("Приемник : Уровень"),
         QStringLiteral("-0.05"),
         true,
         {}},
        {"a numeric command with decimals",
         journalRow(10, QStringLiteral("1234")),
         10,
         QStringLiteral("Приемник : Уровень"),
         QStringLiteral("12.34"),
         true,
         {}},
        {"decimals 3 of 7",
         journalRow(13, QStringLiteral("7")),
         13,
         QStringLiteral("Задержка"),
         QStringLiteral("0.007"),
         true,
         {}},
        {"a named value",
         journalRow(11, QStringLiteral("1")),
         11,
         QStringLiteral("Питание"),
         QStringLiteral("1 [вкл]"),
         true,
         {}},
        {"an empty named value",
         journalRow(11, QString()),
         11,
         QStringLiteral("Питание"),
         QStringLiteral("Empty field [выкл]"),
         true,
         {}},
        {"a named value that is no number",
         journalRow(11, QStringLiteral("abc")),
         11,
         QStringLiteral("Питание"),
         QStringLiteral("abc"),
         true,
         {}},
        {"a bit of a packed value",
         journalRow(12, QStringLiteral("6")),
         12,
         QStringLiteral("Авария"),
         QStringLiteral("6 [есть]"),
         true,
         {}},
        {"a text no parameter takes",
         journalRow(QStringLiteral("Reset"), QStringLiteral("1")),
         kTextOnlyCommand,
         QStringLiteral("Reset"),
         QStringLiteral("1"),
         true,
         {}},
        {"an unknown type keeps its raw texts",
         journalRow(QStringLiteral("Reset"), QStringLiteral("1"), 99),
         kTextOnlyCommand,
         QStringLiteral("Reset"),
         QStringLiteral("1"),
         false,
         {}},
        {"a negative type is not resolved",
         journalRow(10, QStringLiteral("1234"), -1),
         10,
         QString(),
         QStringLiteral("1234"),
         false,
         {}},
        {"command 0 is not resolved",
         journalRow(0, QStringLiteral("1234")),
         0,
         QString(),
         QStringLiteral("1234"),
         false,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString problem;
        // The date fields come from the day passed in, not from the row. The model is what the
        // type name and objects are resolved against.
        const COMMND_ARH r = DecodeRow(c.row, day, &m.model, &problem);
        EXPECT_EQ(r.commnd, c.commnd);
        EXPECT_EQ(r.cmdText, c.cmdText);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(r.day, 14);
        EXPECT_EQ(r.month, 3);
        EXPECT_EQ(r.year, 2026);
        EXPECT_EQ(r.user, QStringLiteral("oper"));
        EXPECT_EQ(r.host, QStringLiteral("arm1"));
        EXPECT_EQ(r.time, 3600);
        EXPECT_EQ(!r.typeName.isEmpty(), c.resolved);
        EXPECT_EQ(r.equipPT.lock() == m.modem, c.resolved);
        EXPECT_EQ(r.sttnPT.lock() == m.station1, c.resolved);
        // A resolved row carries flags 1 | 4 | 8; an unresolved one carries none.
        EXPECT_EQ(r.flags, c.resolved ? 1 | 4 | 8 : 0);
    }
    // An object of the type at another station is not this record's.
    const COMMND_ARH other = DecodeRow(journalRow(11, QStringLiteral("1"), 3, 5, 2), day, &m.model);
    EXPECT_TRUE(other.equipPT.expired());
    EXPECT_EQ(other.flags, 0);
    // The separator is a parameter: "5" with 2 decimals and ',' gives "0,05".
    EXPECT_EQ(commandFixedPoint(QStringLiteral("5"), 2, u','), QStringLiteral("0,05"));
}

// ---- reading the private database ----

class ArchiveReadDb : public ::testing::Test
{
protected:
    // Runs only with the private database. The reader's environment points at this fixture's
    // state, model and page size, so a test that changes pageSize changes the reader's pages.
    void SetUp() override
    {
        if (!test::haveTestDb())
            GTEST_SKIP() << "no private database (DUVE_DB_PORT unset)";
        ASSERT_TRUE(db.isOpen()) << db.error().toStdString();
        state.setLogin(test::testDbUser(), test::testDbPassword());
        env.state = &state;
        env.model = &m.model;
        env.TmiRecCount = &pageSize;
        // A zero pause between days keeps multi-day reads fast. One test raises it on purpose.
        env.passMs = 0;
        MessageBoxSeam::reset();
        // The operator id is added to admin.user under "oper", so the command join finds a name
        // for every row.
        userId = test::fixtureStation();
        ASSERT_TRUE(db.addUser(userId, QStringLiteral("oper"))) << db.lastError().toStdString();
    }
    // Clears queued answers and shown boxes, so none leak into the next test.
    void TearDown() override { MessageBoxSeam::reset(); }

    // A command day of n rows at station 1, times from 'first' a second apart, each 'ties' rows
    // sharing a time; the value says the row's position.
    bool commandDay(const QDate &day, int n, int ties = 1, int first = 0)
    {
        // Row i gets time first + i / ties and value i. With 250 rows and ties 7, times run 0 to
        // 35 (249 / 7 = 35) in groups of seven sharing a time.
        const QString table = commandTableName(day);
        QStringList rows;
        for (int i = 0; i < n; ++i)
            rows << QStringLiteral("%1, %2, 'arm', 1, 3, 2, 'Power', '%3', 0").arg(first + i / ties).arg(userId).arg(i);
        // The table is created even for zero rows, since an insert of no rows is skipped.
        return db.createCommandDay(table) &&
               (rows.isEmpty() || db.insert(table,
                                            QStringLiteral("time, user, host, numzs, typeeq, numeq, commnd, "
                                                           "value, result"),
                                            rows));
    }
    // The window is given both as int32 epoch seconds and as date-times; the summary check reads
    // BeginTm and EndTm.
    std::unique_ptr<TArchivCommandRead> commands(const QDateTime &from, const QDateTime &to,
                                                 std::vector<ALARM_FILTR> stations = {entry(1)})
    {
        auto r = std::make_unique<TArchivCommandRead>(env, view);
        r->BeginTime = int32_t(from.toSecsSinceEpoch());
        r->EndTime = int32_t(to.toSecsSinceEpoch());
        r->BeginTm = from;
        r->EndTm = to;
        r->FiltrList = std::move(stations);
        return r;
    }
    // Keeps the text before the first space, dropping any "[name]" the decoder appends, so the
    // row's number is left.
    QStringList values(const std::vector<COMMND_ARH> &list)
    {
        QStringList out;
        for (const COMMND_ARH &c : list)
            out << c.value.section(QLatin1Char(' '), 0, 0);
        return out;
    }

    test::ArchiveDb db;
    DecodeModel m;
    TransportState state;
    ArchiveReadEnv env;
    // Read by the reader through env.TmiRecCount, so a change before a read takes effect.
    int32_t pageSize = 100;
    int32_t userId = 0;
    // The view stub collects the rows, page sizes and summaries the reader hands back.
    test::ArchiveViewStub view;
};

TEST_F(ArchiveReadDb, PagesOfADayHoldTheRowsOfOneStatementWhateverFails)
{
    const QDate day = test::fixtureDay();
    struct Case
    {
        const char *name;
        int rows, ties;
        // Given the page index, returns whether that page's query fails. An empty function fails
        // nothing.
        std::function<bool(int)> fail;
        std::vector<int> pages;
        int statements;
    };
    // The rows of one statement without failures are the baseline of the same table.
    const std::vector<Case> cases = {
        {"exactly a page", 100, 1, {}, {100}, 1},
        {"250 rows with ties", 250, 7, {}, {100, 100, 50}, 1},
        {"a failure mid-day", 250, 7, [](int page) { return page == 1; }, {100, 100, 50}, 2},
        {"two failures running", 250, 7, [](int page) { return page == 1 || page == 2; }, {100, 100, 50}, 2},
    };
    std::vector<int64_t> baseline;
    // The 250-row day is created once and read by three cases. The first of them, with no
    // failures, gives the baseline times.
    ASSERT_TRUE(commandDay(day, 250, 7)) << db.lastError().toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the 100-row case reads the following day, so its table is filled there.
        if (c.rows != 250)
            ASSERT_TRUE(commandDay(day.addDays(1), c.rows, c.ties)) << db.lastError().toStdString();
        // Set before the reader is made, so each case's failures apply from its first page.
        env.failPage = c.fail;
        view.commands.clear();
        view.commandPages.clear();
        const QDate read = c.rows == 250 ? day : day.addDays(1);
        auto r = commands(utc(read, 0, 0), utc(read, 23, 59));
        // Resume starts the thread. Setting flLoad lets it begin reading; until then it waits.
        r->Resume();
        r->flLoad = 1;
        ASSERT_TRUE(test::waitReader(*r));
        QStringList got = values(view.commands);
        std::vector<int64_t> times;
        for (const COMMND_ARH &cmd : view.commands)
            times.push_back(int64_t(cmd.time));
        // Times rather than values are compared, because rows sharing a time may come back in any
        // order from a second statement.
        if (c.rows == 250 && baseline.empty())
            baseline = times;
        // Up to the failed page, the rows are those of the first statement. Rows of one time come
        // in any order from one statement to the next, so their times are compared.
        if (c.rows == 250)
            EXPECT_EQ(
                std::vector<int64_t>(times.begin(), times.begin() + std::min<std::size_t>(100, times.size())),
                std::vector<int64_t>(baseline.begin(), baseline.begin() + std::min<std::size_t>(100, baseline.size())));
        // Every row once, in the order of their times.
        for (int i = 1; i < int(view.commands.size()); ++i)
            EXPECT_LE(view.commands[std::size_t(i - 1)].time, view.commands[std::size_t(i)].time);
        // Sorted by number, not as text, so "10" comes after "9" and the list matches 0 to rows-1
        // exactly.
        std::sort(got.begin(), got.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        QStringList all;
        for (int i = 0; i < c.rows; ++i)
            all << QString::number(i);
        EXPECT_EQ(got, all);
        // The page sizes stay 100, 100, 50 through failures. A failed page is read again from a
        // resumed statement, which is counted as a second statement below.
        EXPECT_EQ(view.commandPages, c.pages);
        EXPECT_EQ(int(r->statements().size()), c.statements);
        EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
        ASSERT_EQ(view.commandSummaries.size(), 1);
        view.commandSummaries.clear();
        // Every row was decoded on this thread against the model.
        EXPECT_EQ(view.commands.front().cmdText, QStringLiteral("Питание"));
        EXPECT_EQ(view.commands.front().equipPT.lock(), m.modem);
    }
}

TEST_F(ArchiveReadDb, TheFourthPageFailureAsksAndTheAnswerDecides)
{
    // Two days of 5 rows, and every page fails, so no rows are ever read.
    const QDate day = test::fixtureDay().addDays(1);
    ASSERT_TRUE(commandDay(day, 5));
    ASSERT_TRUE(commandDay(day.addDays(1), 5));
    env.failPage = [](int) { return true; };
    struct Case
    {
        int answer;
        int questions;
        int32_t errCount;
    };
    // Yes: the count starts again and the walk goes on to the next day, whose fourth failure asks
    // again; No: the reader ends with its summary.
    for (const Case c : {Case{IDYES, 2, 0}, Case{IDNO, 1, 4}}) {
        SCOPED_TRACE(c.answer);
        MessageBoxSeam::reset();
        MessageBoxSeam::setNextAnswer(c.answer);
        MessageBoxSeam::setNextAnswer(c.answer);
        view.commandSummaries.clear();
        // The window spans both days, so after a "yes" the reader moves on to the second.
        auto r = commands(utc(day, 0, 0), utc(day.addDays(1), 23, 0));
        r->Resume();
        r->flLoad = 1;
        ASSERT_TRUE(test::waitReader(*r));
        const QList<MsgRequest> shown = MessageBoxSeam::shown();
        ASSERT_EQ(shown.size(), c.questions);
        EXPECT_EQ(shown[0].buttons, int(MB_YESNO));
        EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("TArchivCommandRead::LoadEvent Ошибка запроса к архиву")));
        EXPECT_TRUE(shown[0].text.endsWith(QStringLiteral("\rПродолжить попытки чтения БД?")));
        // After "yes" the count starts over, and the second day's question ends the read at 0.
        // After "no" the count stays at the 4 failures that led to the question.
        EXPECT_EQ(r->ErrCount, c.errCount);
        EXPECT_EQ(view.commandSummaries.size(), 1);
        EXPECT_TRUE(view.commands.empty());
    }
}

TEST_F(ArchiveReadDb, AMissingTableASecondDayAndAStopMidPage)
{
    const QDate day = test::fixtureDay().addDays(3);
    // The first day's table is dropped to show a missing table is passed over without a question.
    db.exec(QStringLiteral("drop table if exists ") + commandTableName(day));
    // 30 rows at times 100 to 129 on the second day.
    ASSERT_TRUE(commandDay(day.addDays(1), 30, 1, 100));

    // The missing day is passed over; the window's upper bound holds on the last day.
    auto r = commands(utc(day, 12, 0), QDateTime(day.addDays(1), QTime(0, 1, 59), Qt::UTC));
    r->Resume();
    r->flLoad = 1;
    ASSERT_TRUE(test::waitReader(*r));
    EXPECT_EQ(view.commands.size(), 20u);
    for (const MsgRequest &m : MessageBoxSeam::shown())
        ADD_FAILURE() << m.text.toStdString();
    // Only one statement is recorded: the missing day issues none.
    ASSERT_EQ(r->statements().size(), 1u);
    EXPECT_EQ(view.commandSummaries, QStringList{commandSummaryText(r->BeginTm, r->EndTm, 20)});

    // A stop while a page is read keeps the rows read so far.
    pageSize = 10;
    view.commands.clear();
    auto s = commands(utc(day.addDays(1), 0, 0), utc(day.addDays(1), 23, 0));
    // The stop comes while the first page is being handed over, and the rows read so far are kept.
    view.onPage = [&] { s->stop(); };
    s->Resume();
    s->flLoad = 1;
    ASSERT_TRUE(test::waitReader(*s));
    EXPECT_EQ(view.commands.size(), 10u);
}

TEST_F(ArchiveReadDb, EventsOfStationsInTurnInsideTheWindow)
{
    const QDate day = test::fixtureDay();
    const int32_t a = test::fixtureStation(), b = a + 1;
    // The window runs from 06:00 on the first day to 06:00 on the second, in epoch seconds.
    const int32_t begin = int32_t(utc(day, 6, 0).toSecsSinceEpoch());
    const int32_t end = int32_t(utc(day.addDays(1), 6, 0).toSecsSinceEpoch());
    // Each station gets two day tables, with the same four rows set relative to each day's
    // midnight.
    for (int32_t station : {a, b}) {
        for (int d = 0; d < 2; ++d) {
            const QString table = eventTableName(station, day.addDays(d));
            const int32_t base = int32_t(utc(day.addDays(d), 0, 0).toSecsSinceEpoch());
            ASSERT_TRUE(db.createAlarmDay(table)) << db.lastError().toStdString();
            QStringList rows;
            // Inside the window, before its begin, ending after its end, of another type.
            rows << QStringLiteral("%1, 5, 1, %2, 7, 3, 'in', %3")
                        .arg(station)
                        .arg(base + 5 * 3600 + 1)
                        .arg(base + 5 * 3600 + 60)
                 << QStringLiteral("%1, 5, 1, %2, 7, 3, 'in', %3")
                        .arg(station)
                        .arg(base + 7 * 3600)
                        .arg(base + 7 * 3600 + 60)
                 << QStringLiteral("%1, 7, 2, %2, 8, 9, 'in', %3")
                        .arg(station)
                        .arg(base + 7 * 3600 + 600)
                        .arg(base + 8 * 3600)
                 << QStringLiteral("%1, 6, 1, %2, 7, 3, 'other', %3")
                        .arg(station)
                        .arg(base + 7 * 3600 + 1200)
                        .arg(base + 8 * 3600);
            ASSERT_TRUE(
                db.insert(table, QStringLiteral("numzs, typeeq, numeq, b_utime, type, seta, alarmdesc, e_utime"), rows))
                << db.lastError().toStdString();
        }
    }
    test::ArchiveViewStub events;
    ArchiveQueries queries(env);
    // Station a keeps type 5 and type 7 number 2, and drops type 6. Station b takes every type.
    // That gives a:5,7 then a:5, and b:5,7,6 then b:5: seven in all.
    TArchivEventRead *r = queries.startEvents(events, begin, end, {entry(a, 5), entry(b), entry(a, 7, 2)});
    ASSERT_TRUE(test::waitReader(*r));
    for (const MsgRequest &m : MessageBoxSeam::shown())
        ADD_FAILURE() << m.text.toStdString();
    QStringList tables;
    for (const ArchiveStatement &s : r->statements())
        tables << s.sql.section(QLatin1Char('\n'), 1, 1);
    EXPECT_EQ(tables, (QStringList{eventTableName(a, day), eventTableName(a, day.addDays(1)), eventTableName(b, day),
                                   eventTableName(b, day.addDays(1))}));
    // Station a: its types 5 and 7 only; b: every type. The first row of a day begins before the
    // window on the first day and lies inside it on the second; the others end after it there.
    QStringList got;
    for (const ALARM_DATA &e : events.events)
        got << QStringLiteral("%1:%2").arg(e.Alarm.numzs == a ? "a" : "b").arg(e.Alarm.typeeq);
    EXPECT_EQ(got, (QStringList{"a:5", "a:7", "a:5", "b:5", "b:7", "b:6", "b:5"}));
    EXPECT_EQ(events.eventLabel, eventLoadingText());
    ASSERT_EQ(events.eventSummaries.size(), 1);
    EXPECT_TRUE(events.eventSummaries[0].endsWith(QStringLiteral("кол-во: 7 шт.")));
}

TEST_F(ArchiveReadDb, AReaderWaitingForItsStartReadsAsSoonAsItIsStarted)
{
    const QDate day = test::fixtureDay().addDays(8);
    ASSERT_TRUE(commandDay(day, 5));
    // The program's pause between days, made longer than any wait here: a reader that took it
    // before its first day would not end in time.
    env.passMs = 3600 * 1000;
    auto r = commands(utc(day, 0, 0), utc(day, 23, 0));
    r->Resume();
    // Not started: the thread runs but reads nothing.
    EXPECT_FALSE(r->waitEnded(100));
    EXPECT_TRUE(r->statements().empty());
    r->startLoad();
    ASSERT_TRUE(test::waitReader(*r));
    EXPECT_EQ(values(view.commands), (QStringList{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(view.commandSummaries.size(), 1);

    // The same through the starter, which starts the thread before the list is emptied.
    view.commands.clear();
    ArchiveQueries queries(env);
    // The starter must also start the load, since the test never sets flLoad for this reader.
    TArchivCommandRead *q = queries.startCommands(view, int32_t(utc(day, 0, 0).toSecsSinceEpoch()),
                                                  int32_t(utc(day, 23, 0).toSecsSinceEpoch()), {entry(1)});
    ASSERT_TRUE(test::waitReader(*q));
    EXPECT_EQ(view.commands.size(), 5u);
}

TEST_F(ArchiveReadDb, AStoppedReaderIsDestroyedWithoutWaitingForItsStep)
{
    const QDate day = test::fixtureDay().addDays(6);
    ASSERT_TRUE(commandDay(day, 50));
    pageSize = 10;
    auto r = commands(utc(day, 0, 0), utc(day, 23, 0));
    r->Resume();
    r->flLoad = 1;
    // The reader waits for its first page's step, which this thread never runs.
    r.reset();
    // Processes any step queued for the destroyed reader; no rows may reach the view.
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.commands.empty());
}

} // namespace
