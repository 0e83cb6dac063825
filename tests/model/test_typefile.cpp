/*
 * Exercises ReadTypeFile, which fills an ObjectType from a type description: names, connect
 * command, image index, alarms, return codes, parameters, frames and chart settings. It also
 * exercises CreateParamValues, which builds an object's value cells from the filled type and so
 * only does anything once the type has been read. The fixture loads type 5 from the stored test
 * data with hooks that mute one alarm and record renamed objects, so its tests see both the type
 * and its effects on the model. The free tests feed small INI texts through iniOf to pin down
 * defaults, gaps, lenient reading of malformed values and limits on huge counts.
 */
#include "model/typefile.h"
#include "model_helpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>

using namespace duve;
using namespace duve::test;

namespace {

// Type 5 with one object, read from the stored modem fixture.
struct TypeFileModem : ::testing::Test
{
    // The model supplies equipmentDir, where ReadTypeFile finds the description, and the hooks the
    // reader calls for muted alarms and renamed objects.
    NetworkModel model;
    ObjectTypePtr type;
    EquipObjectPtr object;
    // Collects every name passed to objectRenamed, so a test can count how many renames
    // ReadTypeFile reported.
    QList<QString> renamed;

    void SetUp() override
    {
        model.equipmentDir = QStringLiteral(DUVE_TEST_DATA "/model");
        // Only event 2 of type 5 is muted, which is why the second alarm ends up with sound 0.
        model.hooks.alarmMuted = [](int32_t type, int32_t event) { return type == 5 && event == 2; };
        model.hooks.objectRenamed = [this](const EquipObject &o) { renamed.append(o.Name); };
        type = addPlacedType(model, 5, -1);
        EquipObject o;
        o.Station = 1;
        o.Number = 3;
        // The object starts with the type's configured name. When the file renames the type, an
        // object still carrying the old type name follows it, and the hook fires once.
        o.Name = type->Name;
        object = model.addObject(*type, std::move(o));
        // The object is added before the read so that the rename can reach it.
        ReadTypeFile(model, *type);
    }

    ParameterPtr param(const char *key) const { return findParameter(*type->Params, QString::fromUtf8(key)); }
};

} // namespace

TEST_F(TypeFileModem, TypeLevelKeys)
{
    EXPECT_EQ(type->Name, QStringLiteral("Модем спутниковый"));
    EXPECT_EQ(object->Name, type->Name);
    EXPECT_EQ(renamed, QList<QString>{type->Name});
    // The type tree node shows the type number in brackets after the name.
    EXPECT_EQ(model.typeTree.node(nodeOf(type))->text, QStringLiteral("Модем спутниковый [5]"));
    EXPECT_EQ(type->ImageIndex, 42); // 49 has no picture
    EXPECT_EQ(type->TypeFlags & 1, 1);
    EXPECT_EQ(type->ConnectExe, QStringLiteral("modem.exe"));
    // Connect keeps the $ placeholders once the executable name has been cut out of the command.
    EXPECT_EQ(type->Connect, QStringLiteral("$ -a $"));
    EXPECT_EQ(*type->SummaryDiag, (IntegerList{3, 4, 7}));

    ASSERT_EQ(type->Alarms->size(), 2u);
    const TypeAlarm &a0 = (*type->Alarms)[0];
    EXPECT_EQ(a0.name, QStringLiteral("Нет связи с модемом"));
    EXPECT_EQ(a0.sound, 1);
    const TypeAlarm &a2 = (*type->Alarms)[1];
    EXPECT_EQ(a2.event, 2);
    EXPECT_EQ(a2.name, QStringLiteral("Перегрев")); // both "#" gone, first of the two keys
    EXPECT_EQ(a2.noteFlag, 1);
    EXPECT_EQ(a2.note, QStringLiteral("Проверьте вентилятор"));
    EXPECT_EQ(a2.sound, 0); // muted by the operator

    ASSERT_EQ(type->RCodes->size(), 2u);
    EXPECT_EQ(type->findReturnCode(3)->text, QStringLiteral("Занято"));
    EXPECT_EQ(type->findReturnCode(4), nullptr); // beyond RCode_Max + 1
}

TEST_F(TypeFileModem, Parameters)
{
    QStringList keys;
    // Each key is paired with its displayOrder, so one comparison checks both which parameters
    // exist and their order. The group header Simple_1 comes first, and the bit parameters
    // Status_0 and Status_1 come after all the others.
    for (const ParameterPtr &p : *type->Params)
        keys << p->key + u':' + QString::number(p->displayOrder);
    EXPECT_EQ(keys, QStringList({"Simple_1:1", "Level:2", "Temp:3", "Mode:4", "Status:5", "Label:6", "Routes:7",
                                 "Flags:8", "Status_0:9", "Status_1:10"}));

    const ParameterPtr level = param("Level");
    EXPECT_EQ(level->displayName, QStringLiteral("Уровень сигнала"));
    EXPECT_EQ(level->unit, QStringLiteral("дБ"));
    EXPECT_EQ(level->decimals, 1);
    EXPECT_DOUBLE_EQ(level->minimum, -10.5);
    EXPECT_DOUBLE_EQ(level->maximum, 20.25);
    EXPECT_EQ(level->controlId, 99);
    // C_99 is not in the fixture, which the controls test relies on as well, so Level keeps its
    // control number but cannot be edited.
    EXPECT_EQ(level->editFlags, TYPE_NOEDIT);

    EXPECT_EQ(param("Temp")->note, QStringLiteral("Температура\nкорпуса"));
    EXPECT_EQ(param("Label")->valueType, 'S');
    EXPECT_EQ(param("Label")->strLength, 12);
    EXPECT_DOUBLE_EQ(param("Flags")->maximum, 44); // 300 as an 8-bit value

    const ParameterPtr mode = param("Mode");
    EXPECT_EQ(mode->controlId, 9);
    EXPECT_EQ(mode->controlCaption, QStringLiteral("Сменить режим"));
    EXPECT_EQ(mode->editFlags, TYPE_CBEDIT);
    ASSERT_EQ(mode->namedValues->size(), 2);
    EXPECT_EQ(mode->namedValues->at(0).name, QStringLiteral("Выключен"));
    EXPECT_EQ(mode->namedValues->at(0).offered, 0);
    EXPECT_EQ(mode->namedValues->at(1).value, 1);

    const ParameterPtr bit1 = param("Status_1");
    EXPECT_EQ(bit1->displayName, QStringLiteral("Резерв"));
    EXPECT_EQ(bit1->bitMask, 2u);
    // A bit parameter carries both flags, read-only and combo-box editing.
    EXPECT_EQ(bit1->editFlags, TYPE_NOEDIT | TYPE_CBEDIT);
    ASSERT_EQ(bit1->namedValues->size(), 2);
    EXPECT_EQ(bit1->namedValues->at(0).name, QStringLiteral("#нет")); // bit names stand as written
    EXPECT_EQ(param("Status_0")->displayName, QStringLiteral("Авария питания"));

    const ParameterPtr simple = param("Simple_1");
    EXPECT_EQ(simple->displayName, QStringLiteral("Основные параметры"));
    EXPECT_EQ(simple->groupFlag, 1);
    // The group header takes no place in any frame, so its offset is -1.
    EXPECT_EQ(simple->frameOffset, -1);
}

TEST_F(TypeFileModem, TablesFramesAndCharts)
{
    ASSERT_EQ(type->PrmTables->size(), 1u);
    const ParamTable &table = *(*type->PrmTables)[0];
    EXPECT_EQ(table.name, QStringLiteral("Таблица маршрутов"));
    EXPECT_EQ(table.imageIndex, 36);
    EXPECT_EQ(table.baseNumber, 3);
    EXPECT_EQ(table.controlId, 5 + 6);
    // The table's control number goes to the table itself, so the Routes parameter has none and is
    // read-only.
    EXPECT_EQ(param("Routes")->controlId, 0); // the table is set through its own command
    EXPECT_EQ(param("Routes")->editFlags, TYPE_NOEDIT);

    // Turns a frame into its number and length, then key@offset for each item, so one string
    // comparison checks item order, offsets and frame length together.
    auto frameText = [](const KadrTMI &k) {
        QStringList s;
        for (const KadrItem &i : k.items)
            s << i.param.lock()->key + u'@' + QString::number(i.offset);
        return QString::number(k.number) + u'/' + QString::number(k.length) + u' ' + s.join(u' ');
    };
    QStringList frames;
    for (const KadrTMI &k : *type->Kadrs)
        frames << frameText(k);
    // Frame 3 holds the table's columns and shows up twice. Frame 0, the BASE frame, has length 0.
    // Bit parameters share the offset of the word they belong to, 24 in frame 0 and 12 in frame 1.
    EXPECT_EQ(frames,
              QStringList({"3/6 Dest@0 Port@4",
                           "0/0 Level@0 Temp@8 Mode@12 Label@16 Routes@20 Status@24 Status_0@24 Status_1@24 Flags@26",
                           "1/14 Level@0 Temp@8 Status@12 Status_0@12 Status_1@12", "3/6 Dest@0 Port@4"}));

    const ParameterPtr level = param("Level");
    EXPECT_EQ(type->LeftAxises, QStringLiteral("Level"));
    EXPECT_EQ(level->axis, 1);
    EXPECT_DOUBLE_EQ(level->scale, 0.5);
    EXPECT_EQ(level->title, QStringLiteral("Уровень"));
    EXPECT_EQ(level->chartColour, 0xFF0000);
    EXPECT_EQ(level->archiveColumn, 0);
    const ParameterPtr temp = param("Temp");
    // Temp is drawn on axis 2 but has no archive column and no chart menu item, so it adds neither
    // a colour nor a menu entry below.
    EXPECT_EQ(temp->archiveColumn, -1);
    EXPECT_EQ(temp->chartMenuItem, -1);
    EXPECT_EQ(temp->axis, 2);
    EXPECT_EQ(param("Status")->archiveColumn, 1);
    // The frame gives Status no title: its chart series and legend take its name.
    EXPECT_EQ(param("Status")->title, QStringLiteral("Состояние"));
    EXPECT_EQ(param("Status")->chartColour, 0x8000);

    ASSERT_EQ(type->TmiPrm->size(), 3u);
    // chartImages holds one colour for each parameter that has a menu item, in order: Level, then
    // Status.
    EXPECT_EQ(model.chartImages, (std::vector<int32_t>{0xFF0000, 0x8000}));
    ASSERT_EQ(model.chartMenuItems.size(), 2u);
    EXPECT_EQ(model.chartMenuItems[0].caption, QStringLiteral("Уровень (дБ)"));
    EXPECT_TRUE(model.chartMenuItems[0].leftAxisClick);
    EXPECT_EQ(model.chartMenuItems[1].tag, 1);
    EXPECT_FALSE(model.chartMenuItems[1].leftAxisClick);
}

TEST_F(TypeFileModem, DiagnosticsBindAlarms)
{
    const TypeAlarm &a0 = (*type->Alarms)[0];
    EXPECT_EQ(a0.severity, 4);
    // The alarm holds a weak reference, which must resolve to the same parameter object that the
    // type's list holds.
    EXPECT_EQ(a0.param.lock(), param("Status_1"));
    const TypeAlarm &a2 = (*type->Alarms)[1];
    EXPECT_EQ(a2.severity, 3);
    EXPECT_EQ(a2.param.lock(), param("Mode"));
}

TEST_F(TypeFileModem, RereadKeepsEveryReferenceAlive)
{
    // A second read over a filled type replaces its lists. Every frame's weak references are
    // locked below to show that none of them still points at a parameter or table from the first
    // read.
    ReadTypeFile(model, *type);
    EXPECT_EQ(type->Params->size(), 10u); // the client-view line survives its own re-read
    EXPECT_EQ(type->Alarms->size(), 2u);
    EXPECT_EQ(type->PrmTables->size(), 1u);
    int tableFrames = 0;
    for (const KadrTMI &k : *type->Kadrs) {
        if (k.carriesTable) {
            ++tableFrames;
            EXPECT_TRUE(k.table.lock()) << "frame " << k.number << " lost its table";
        }
        for (const KadrItem &i : k.items)
            EXPECT_TRUE(i.param.lock()) << "frame " << k.number;
    }
    // Both copies of frame 3 carry the table, and findKadr returns one that is bound to the
    // current table object.
    EXPECT_EQ(tableFrames, 2);
    ASSERT_TRUE(type->findKadr(3));
    EXPECT_EQ(type->findKadr(3)->table.lock(), (*type->PrmTables)[0]);
}

TEST(TypeFile, ConnectCommands)
{
    struct Case
    {
        const char *value;
        const char *exe;
        const char *connect;
    };
    // In "$tool.exe$ -o $" the name between the first two dollars is cut out and one $ remains.
    // With no closing dollar the name runs to the end of the text. With no dollar at all, or an
    // empty value, both fields end up empty.
    const Case cases[] = {
        {"$tool.exe$ -o $", "tool.exe", "$ -o $"},
        {"run $tool.exe", "tool.exe", "run $"},
        {"no dollar", "", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        NetworkModel m;
        ObjectType t;
        // The fields are seeded with old text so the cases show that ReadTypeFile overwrites them
        // and does not keep them.
        t.Connect = QStringLiteral("old");
        t.ConnectExe = QStringLiteral("old");
        ReadTypeFile(m, t, iniOf((QByteArray("[Base]\nConnect=") + c.value + "\n").constData()));
        EXPECT_EQ(t.ConnectExe, QString::fromUtf8(c.exe)) << c.value;
        EXPECT_EQ(t.Connect, QString::fromUtf8(c.connect)) << c.value;
    }
}

TEST(TypeFile, ImageIndexes)
{
    // Unreadable and negative values fall back to 42, and so do 43 and 49. 0, 50, 57 and 98 are
    // kept as written.
    const std::pair<const char *, int32_t> cases[] = {{"98", 98}, {"50", 50}, {"57", 57}, {"43", 42},
                                                      {"49", 42}, {"0", 0},   {"x", 42},  {"-7", 42}};
    for (const auto &[value, expected] : cases) {
        NetworkModel m;
        ObjectType t;
        ReadTypeFile(m, t, iniOf((QByteArray("[BASE]\nIMG_INDEX=") + value + "\n").constData()));
        EXPECT_EQ(t.ImageIndex, expected) << value;
    }
}

TEST(TypeFile, SeriesWithDefaultsAndGaps)
{
    NetworkModel m;
    ObjectType t;
    t.TypeNum = 9;
    // 121 result codes by default; frames 1 and 3 read, 2 missing, 4 beyond TM_KADR_NUM.
    ReadTypeFile(m, t,
                 iniOf("[ERRORS]\nError_1=a\nError_121=last\nError_122=beyond\n"
                       "[BASE]\nStruct=0.2\nParam_1=a\nParam_2=b\nTM_KADR_NUM= 1 , 3\n"
                       "[Client_View]\na=1\nb=2\n"
                       "[TM_KADR_1]\nStruct=0.2\nParam_2=2\n"
                       "[TM_KADR_3]\nStruct=0.1\nParam_1=1\n"
                       "[TM_KADR_4]\nStruct=0.1\nParam_1=1\n"));
    // Only Error_1 and Error_121 are read. Error_122 lies past the default count of 121 and is
    // dropped.
    ASSERT_EQ(t.RCodes->size(), 2u);
    EXPECT_EQ(t.RCodes->back().code, 121);
    QList<int32_t> numbers;
    for (const KadrTMI &k : *t.Kadrs)
        numbers << k.number;
    // Frame 0 is built from BASE, and then come the frames listed in TM_KADR_NUM that have
    // sections, within the list.
    EXPECT_EQ(numbers, (QList<int32_t>{0, 1, 3}));
    // An empty slot keeps its room: b sits behind the unused first float.
    const KadrTMI &f1 = *t.findKadr(1);
    ASSERT_EQ(f1.items.size(), 1u);
    EXPECT_EQ(f1.items[0].param.lock()->key, QStringLiteral("b"));
    EXPECT_EQ(f1.items[0].offset, 4);
    // With two four-byte slots the frame is 8 bytes long, even though only the second slot is
    // used.
    EXPECT_EQ(f1.length, 8);
}

TEST(TypeFile, MissingFileKeepsConfigurationName)
{
    QTemporaryDir dir;
    NetworkModel m;
    m.equipmentDir = dir.path();
    ObjectTypePtr t = addPlacedType(m, 77, -1);
    t->SummaryDiag.emplace(IntegerList{1});
    t->Connect = QStringLiteral("x$y");
    ReadTypeFile(m, *t);
    // With no file the configured name is kept. The summary list, connect command and frames are
    // cleared, and Params and Alarms stay unset.
    EXPECT_EQ(t->Name, QStringLiteral("T077"));
    EXPECT_FALSE(t->Params);
    EXPECT_FALSE(t->Alarms);
    EXPECT_TRUE(t->SummaryDiag->empty());
    EXPECT_TRUE(t->Connect.isEmpty());
    EXPECT_TRUE(t->Kadrs->empty());
}

TEST(TypeFile, MalformedValuesAreReadLeniently)
{
    NetworkModel m;
    ObjectType t;
    t.TypeNum = 3;
    ReadTypeFile(m, t,
                 iniOf("[Base]\nSummaryDiag=1,x,3\n"
                       "[Alarm]\nAlarm_Max=oops\nAlarm_0=zero\nAlarm_1=one\n"
                       "[BASE]\nStruct=x.1\nParam_1=a\nParam_2=b\nTM_KADR_NUM=1,zz\nDiagnostics=1,q\n"
                       "[Client_View]\na=1\n"
                       "[TM_KADR_1]\nStruct=0.1\nParam_1=2\nScale_1=abc\n"
                       "[C_1]\nAlarm_1=0.2\nParam_1=2\n"));
    // 1,x,3 stops at the first unreadable item, so only 1 is kept.
    EXPECT_EQ(*t.SummaryDiag, IntegerList{1});
    ASSERT_EQ(t.Alarms->size(), 1u);          // Alarm_Max reads as 0
    EXPECT_EQ(t.Alarms->front().severity, 0); // an unreadable Diagnostics list binds nothing
    ASSERT_EQ(t.Params->size(), 1u);
    // The unreadable first Struct field counts as zero, so one parameter is left, read as a float.
    EXPECT_EQ(t.Params->front()->valueType, 'F');
    EXPECT_EQ(t.Kadrs->size(), 1u); // the BASE frame; an unreadable TM_KADR_NUM skips the frames
}

TEST(TypeFile, HugeCountsStayBounded)
{
    // The elapsed-time check catches any loop that runs once for each declared count, since every
    // count here is near INT32_MAX.
    const auto start = std::chrono::steady_clock::now();
    NetworkModel m;
    ObjectType t;
    t.TypeNum = 4;
    ReadTypeFile(m, t,
                 iniOf("[Alarm]\nAlarm_Max=2147483647\nAlarm_2147483647=last\n"
                       "[ERRORS]\nRCode_Max=2147483647\nError_2147483647=last\n"
                       "[BASE]\nStruct=2147483647.2147483647.2147483647.9.9.9\n"
                       "Param_1=a\nParam_2147483647=b\nStrings=2147483647:2147483647\n"
                       "TM_KADR_NUM=2147483647\nDiagnostics=1,1,1,1,1,1,1,1\n"
                       "[Client_View]\na=1\nb=2\nSimpleCount=2147483647\n"
                       "[Names]\na=|2147483647|huge\n[Enum]\na_1_Nam=x\n"
                       "[TM_KADR_2147483647]\nStruct=2147483647.5\nParam_2147483647=1\n"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(t.Alarms->size(), 1u);
    EXPECT_EQ(t.RCodes->size(), 1u);
    // However large Struct and SimpleCount are, the parameter list stays within 4096 entries plus
    // two.
    EXPECT_LE(t.Params->size(), 4096u + 2);
    const ParameterPtr a = findParameter(*t.Params, QStringLiteral("a"));
    ASSERT_TRUE(a);
    // A single huge Names entry is cut to kMaxNamedValues named values.
    EXPECT_EQ(a->namedValues->size(), kMaxNamedValues);
    const KadrTMI *frame = t.findKadr(2147483647);
    ASSERT_TRUE(frame);
    // Frame length and item offset stop at INT32_MAX instead of overflowing.
    EXPECT_EQ(frame->length, INT32_MAX);
    ASSERT_EQ(frame->items.size(), 1u);
    EXPECT_EQ(frame->items[0].offset, INT32_MAX);
}

TEST(TypeFile, ParamValueCells)
{
    NetworkModel m;
    ObjectType t;
    EquipObject o;
    CreateParamValues(m, o, t);
    EXPECT_FALSE(o.PrmValues); // an undescribed type leaves the object alone

    ReadTypeFile(m, t,
                 iniOf("[BASE]\nStruct=0.1.2\nParam_1=f\nParam_2=&T1\nParam_3=&T2\n"
                       "[Client_View]\nf=1\nT1=2\nT2=3\nc1=1\nc2=2\nc3=3\nd1=1\nd2=2\n"
                       "[T1]\nStruct=0.0.3\nParam_1=c1\nParam_2=c2\nParam_3=c3\n"
                       "[T2]\nStruct=0.0.0.2\nBaseNumber=5\nParam_1=d1\nParam_2=d2\n"));
    // A parameter of letter E that is also a group header gets a cell with no value buffers, but
    // its groupFlag still sets the cell's groupOpen.
    auto odd = std::make_shared<TParameter>();
    odd->key = QStringLiteral("odd");
    odd->valueType = 'E';
    odd->groupFlag = 1;
    t.Params->push_back(odd);

    CreateParamValues(m, o, t);
    CreateParamValues(m, o, t); // rebuilt, not doubled
    // The four cells are f, the two table references T1 and T2, and odd, in list order.
    ASSERT_EQ(o.PrmValues->size(), 4u);
    const PrmValue &fCell = (*o.PrmValues)[0];
    ASSERT_TRUE(fCell.current && fCell.edited);
    EXPECT_EQ(fCell.current->letter(), 'F');
    const PrmValue &oddCell = (*o.PrmValues)[3];
    EXPECT_FALSE(oddCell.current);
    EXPECT_FALSE(oddCell.edited);
    EXPECT_EQ(oddCell.param.lock(), odd);
    EXPECT_EQ(oddCell.groupOpen, 1);

    // T1 has three columns and T2 two, which gives five table cells grouped by table. Each cell
    // starts with row number 255 and marked stale.
    ASSERT_EQ(o.TblValues->size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const PrmValue &c = (*o.TblValues)[i];
        EXPECT_EQ(c.table.lock(), (*t.PrmTables)[i < 3 ? 0 : 1]) << i;
        EXPECT_EQ(c.rowNumber, 255);
        EXPECT_EQ(c.stale, 1);
    }
    // Cell 3 is T2's first column. T2's Struct puts its columns in the fourth field, which the
    // cell reports as J.
    EXPECT_EQ((*o.TblValues)[3].current->letter(), 'J');

    // A type with no BASE parameters but a table still gets its table cells.
    ObjectType tablesOnly;
    // An empty but present parameter list is enough for CreateParamValues to treat the type as
    // described.
    tablesOnly.Params.emplace();
    tablesOnly.PrmTables.emplace(PrmTableList{(*t.PrmTables)[1]});
    EquipObject o2;
    CreateParamValues(m, o2, tablesOnly);
    EXPECT_TRUE(o2.PrmValues->empty());
    EXPECT_EQ(o2.TblValues->size(), 2u);
}

TEST(TypeFile, StringCellsHaveTheirOwnBuffers)
{
    NetworkModel m;
    ObjectType t;
    ReadTypeFile(m, t, iniOf("[BASE]\nStruct=0.0.0.0.0.1\nParam_1=s\n[Client_View]\ns=1\n"));
    EquipObject o;
    CreateParamValues(m, o, t);
    PrmValue &cell = (*o.PrmValues)[0];
    // Writing the received string must leave the edited one untouched, which only holds if each
    // cell has two separate buffers.
    cell.current->s = QStringLiteral("received");
    EXPECT_TRUE(cell.edited->s.isEmpty());
}
