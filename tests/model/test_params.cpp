/*
 * Checks the dotted-count parser and the slot layout derived from it, the parser for parameter
 * references in names, and ReadParameterTable. ReadParameterTable is fed INI text made with iniOf
 * and builds TParameter lists from it. Value types, record offsets, dropped entries, rereads,
 * named values and packed bits are each checked on a small table. The last test exercises the
 * PrmBuffer pool from several threads.
 */
#include "model/params.h"
#include "model/prmvalue.h"
#include "model_helpers.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace duve;
using namespace duve::test;

// Each case gives the text, the six group counts it must yield and their total; ParseDottedNumbers
// returns true for every one, even the empty text.
TEST(ParamParsers, DottedNumbers)
{
    struct Case
    {
        const char *text;
        std::array<int32_t, 6> counts;
        int32_t total;
    };
    // Fields past the sixth are dropped; a field that is no number, or a negative one, counts 0;
    // spaces around numbers are skipped, but "2 3" is rejected. Two counts of INT32_MAX give a
    // total that stays at INT32_MAX.
    const Case cases[] = {
        {"3.1.0.0.2.4", {3, 1, 0, 0, 2, 4}, 10},
        {"5", {5, 0, 0, 0, 0, 0}, 5},
        {" 1 . 2 .3", {1, 2, 3, 0, 0, 0}, 6},
        {"1.x.0.0.0.7", {1, 0, 0, 0, 0, 7}, 8},
        {"1.2.3.4.5.6.7.8", {1, 2, 3, 4, 5, 6}, 21},
        {"", {0, 0, 0, 0, 0, 0}, 0},
        {"-5.2", {0, 2, 0, 0, 0, 0}, 2},
        {"2147483647.2147483647", {INT32_MAX, INT32_MAX, 0, 0, 0, 0}, INT32_MAX},
        {"1.2 3", {1, 0, 0, 0, 0, 0}, 1},
    };
    for (const Case &c : cases) {
        StructCounts r;
        EXPECT_TRUE(ParseDottedNumbers(QString::fromUtf8(c.text), r));
        for (int g = 0; g < 6; ++g)
            EXPECT_EQ(r.counts[g], c.counts[size_t(g)]) << c.text << " count " << g;
        EXPECT_EQ(r.total, c.total) << c.text;
    }
}

TEST(ParamParsers, SlotGroupsAndOffsets)
{
    StructCounts c;
    ParseDottedNumbers(QStringLiteral("1.2.1.1.1.1"), c);
    // With counts 1, 2, 1, 1, 1, 1 the offsets show slot sizes of 8, 4, 4, 2, 1 and 30 bytes for
    // groups 0 to 5: slots 2 and 3 start at 8 and 12. The eighth slot, past the total of 7, has
    // group -1 and starts right after the last one, at 23 + 30 = 53.
    const int groups[] = {0, 1, 1, 2, 3, 4, 5, -1};
    const int64_t offsets[] = {0, 8, 12, 16, 20, 22, 23, 53};
    for (int j = 1; j <= 8; ++j) {
        EXPECT_EQ(c.groupOf(j), groups[j - 1]) << j;
        EXPECT_EQ(c.slotOffset(j), offsets[j - 1]) << j;
    }
}

TEST(ParamParsers, References)
{
    struct Case
    {
        const char *text;
        bool ok;
        int32_t kind;
        int32_t number;
        const char *name;
        const char *rest;
    };
    // "|" starts kind 1 with a number, an optional ":" prefix and a second bar before the rest;
    // "#" starts kind 2, with a name between two "#"s or none if only one is given. Any other text
    // is kind 0 and kept whole. A missing second bar or a non-number fails.
    const Case cases[] = {
        {"|3:pfx|Режим", true, 1, 3, "pfx", "Режим"},     {"|12|Text|with bar", true, 1, 12, "", "Text|with bar"},
        {"|3 no second bar", false, 1, 0, "", ""},        {"|x|bad number", false, 1, 0, "", ""},
        {"#st#Состояние", true, 2, 0, "st", "Состояние"}, {"#only one", true, 2, 0, "", "only one"},
        {"plain # text", true, 0, 0, "", "plain # text"}, {"", true, 0, 0, "", ""},
    };
    for (const Case &c : cases) {
        ParamProperty r;
        EXPECT_EQ(ParseParamReference(QString::fromUtf8(c.text), r), c.ok) << c.text;
        EXPECT_EQ(r.kind, c.kind) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(r.number, c.number) << c.text;
        EXPECT_EQ(r.name, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(r.rest, QString::fromUtf8(c.rest)) << c.text;
    }
}

TEST(ParamRead, ValueTypesByGroup)
{
    // One parameter per group, two of them strings by the Strings list, one in the strings group.
    const IniFile ini = iniOf("[BASE]\nStruct=1.1.2.1.2.1\nStrings=4:10,7:3\n"
                              "Param_1=d\nParam_2=f\nParam_3=i\nParam_4=is\nParam_5=j\nParam_6=c\nParam_7=cs\n"
                              "Param_8=s\n"
                              "[Client_View]\nd=1\nf=2\ni=3\nis=4\nj=5\nc=6\ncs=7\ns=8\n"
                              "[ViewFormat]\ni=3\nd=9\n");
    // Struct 1.1.2.1.2.1 gives eight parameters over six groups; Strings makes parameters 4 and 7
    // strings of 10 and 3 bytes in place of their groups' slots.
    ParameterList list;
    ASSERT_TRUE(ReadParameterTable(list, ini, nullptr));
    struct Expect
    {
        const char *key;
        char type;
        int32_t decimals;
        int32_t strLength;
        int32_t recordOffset;
        int32_t viewFormat;
    };
    // Offsets follow from the sizes: d takes 8 and f and i 4 each; the string of 10 at 16 puts j
    // at 26. j takes 2, c 1 and cs 3, putting s at 32. Only i picks up its ViewFormat value; d
    // stays 0 even though ViewFormat lists it.
    const Expect expect[] = {
        {"d", 'D', 4, 0, 0, 0},  {"f", 'F', 2, 0, 8, 0},  {"i", 'I', 0, 0, 12, 3},  {"is", 'S', 0, 10, 16, 0},
        {"j", 'J', 0, 0, 26, 0}, {"c", 'C', 0, 0, 28, 0}, {"cs", 'S', 0, 3, 29, 0}, {"s", 'S', 0, 0, 32, 0},
    };
    ASSERT_EQ(list.size(), std::size(expect));
    for (size_t k = 0; k < list.size(); ++k) {
        const TParameter &p = *list[k];
        EXPECT_EQ(p.key, QString::fromUtf8(expect[k].key));
        EXPECT_EQ(p.valueType, expect[k].type) << expect[k].key;
        EXPECT_EQ(p.decimals, expect[k].decimals) << expect[k].key;
        EXPECT_EQ(p.strLength, expect[k].strLength) << expect[k].key;
        EXPECT_EQ(p.recordOffset, expect[k].recordOffset) << expect[k].key;
        EXPECT_EQ(p.viewFormat, expect[k].viewFormat) << expect[k].key;
        EXPECT_EQ(p.editFlags, TYPE_NOEDIT);
    }
    // The string-group parameter takes the fixed string slot size, not a length of its own.
    EXPECT_EQ(valueSize(*list[7]), kStringSlotSize);
}

TEST(ParamRead, DroppedParametersTakeNoRoomAndTableKeysAreCollected)
{
    // Four group-2 parameters of 4 bytes each; "hidden" has display order 20000 and is dropped,
    // and "&" marks Tbl as a table key.
    const IniFile ini = iniOf("[BASE]\nStruct=0.0.4\n"
                              "Param_1=a\nParam_2=hidden\nParam_3=&Tbl\nParam_4=b\nControl_4=7\n"
                              "[Client_View]\na=2\nhidden=20000\nTbl=3\nb=1\n");
    ParameterList list;
    SectionList sections{SectionRef{QStringLiteral("BASE"), 0}};
    ASSERT_TRUE(ReadParameterTable(list, ini, &sections));
    ASSERT_EQ(list.size(), 3u);
    // Sorted by display order: b (1), a (2), Tbl (3). Since hidden takes no room, b, the fourth
    // parameter, lands at 8 rather than 12, and Tbl, the third, at 4.
    EXPECT_EQ(list[0]->key, QStringLiteral("b")); // sorted by display order
    EXPECT_EQ(list[0]->recordOffset, 8);
    EXPECT_EQ(list[0]->controlId, 7); // no section C_7: the plain identifier, not editable
    EXPECT_EQ(list[0]->editFlags, TYPE_NOEDIT);
    EXPECT_EQ(list[2]->key, QStringLiteral("Tbl"));
    EXPECT_EQ(list[2]->recordOffset, 4);
    // The table key is appended to the caller's section list with its name and number 3.
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[1].name, QStringLiteral("Tbl"));
    EXPECT_EQ(sections[1].number, 3);
    EXPECT_EQ(findParameter(list, QStringLiteral("hidden")), nullptr);
}

TEST(ParamRead, MissingSectionOrStructLeavesListUntouched)
{
    ParameterList list{std::make_shared<TParameter>()};
    // No BASE section, then no Struct key, then a section list naming Tbl: each read fails and the
    // one existing entry stays.
    EXPECT_FALSE(ReadParameterTable(list, iniOf("[Other]\nStruct=1\n"), nullptr));
    EXPECT_FALSE(ReadParameterTable(list, iniOf("[BASE]\nParam_1=a\n"), nullptr));
    SectionList named{SectionRef{QStringLiteral("Tbl"), 1}};
    EXPECT_FALSE(ReadParameterTable(list, iniOf("[BASE]\nStruct=1\nParam_1=a\n[Client_View]\na=1\n"), &named));
    EXPECT_EQ(list.size(), 1u);
}

TEST(ParamRead, RereadUpdatesInPlaceAndKeepsOtherFields)
{
    ParameterList list;
    ASSERT_TRUE(ReadParameterTable(list,
                                   iniOf("[BASE]\nStruct=0.0.1\nParam_1=a\n[Client_View]\na=1\n"
                                         "[NOTE]\na=first\n[MEASUREMENT]\na=V\n"),
                                   nullptr));
    // The second read matches by key and updates this same object: type D from the new struct,
    // display order 5 and unit "mV"; the note stays "first" and the title set by hand stays.
    const ParameterPtr first = list[0];
    first->title = QStringLiteral("kept");
    ASSERT_TRUE(ReadParameterTable(list,
                                   iniOf("[BASE]\nStruct=1\nParam_1=a\n[Client_View]\na=5\n"
                                         "[NOTE]\na=second\n[MEASUREMENT]\na=mV\n"),
                                   nullptr));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(first->valueType, 'D');
    EXPECT_EQ(first->displayOrder, 5);
    EXPECT_EQ(first->unit, QStringLiteral("mV"));
    EXPECT_EQ(first->note, QStringLiteral("first"));
    EXPECT_EQ(first->title, QStringLiteral("kept"));
}

TEST(ParamRead, NamedValuesOfStringsAndUndefinedNames)
{
    // s becomes an 8-byte string whose Names entry "|2|" reads Enum keys s_1 and s_2; n's
    // "|3:pfx|" reads pfx_1 to pfx_3; Control_2=4 comes with a C_4 section.
    const IniFile ini = iniOf("[BASE]\nStruct=0.0.2\nStrings=1:8\nParam_1=s\nParam_2=n\nControl_2=4\n"
                              "[C_4]\n[Client_View]\ns=1\nn=2\n"
                              "[Names]\ns=|2|Строка\nn=|3:pfx|Число\n"
                              "[Enum]\ns_1_Nam=Первая\ns_1_Val=AB\ns_2_Nam=###Скрыта\ns_2_Val=CD\n"
                              "pfx_1_Nam=Один\npfx_1_Val=10\npfx_3_Val=30\n");
    ParameterList list;
    ASSERT_TRUE(ReadParameterTable(list, ini, nullptr));
    const TParameter &s = *list[0];
    EXPECT_EQ(s.displayName, QStringLiteral("Строка"));
    EXPECT_EQ(s.editFlags, TYPE_NOEDIT | TYPE_CBEDIT);
    ASSERT_TRUE(s.namedValues);
    ASSERT_EQ(s.namedValues->size(), 2);
    // "###" hides the second name: the marks are stripped and offered is 0. For this string
    // parameter, value is the entry's position, 1 here, while the Val text goes to valueText.
    EXPECT_EQ(s.namedValues->at(1).valueText, QStringLiteral("CD"));
    EXPECT_EQ(s.namedValues->at(1).value, 1);
    EXPECT_EQ(s.namedValues->at(1).name, QStringLiteral("Скрыта"));
    EXPECT_EQ(s.namedValues->at(1).offered, 0);
    EXPECT_EQ(s.namedValues->at(0).offered, 1);

    const TParameter &n = *list[1];
    // With section C_4 present, n is editable through the list, and its controlId comes out as 8.
    EXPECT_EQ(n.editFlags, TYPE_CBEDIT); // the line editor gives way to the list
    EXPECT_EQ(n.controlId, 2 + 6);
    EXPECT_EQ(n.controlCaption, QStringLiteral("Изменить значение параметра"));
    ASSERT_EQ(n.namedValues->size(), 3);
    EXPECT_EQ(n.namedValues->at(0).value, 10);
    // Entries missing a name read "[number:value] undefined": pfx_2 has neither key, so its value
    // is 0; pfx_3 has only its value 30.
    EXPECT_EQ(n.namedValues->at(1).name, QStringLiteral("[2:0] undefined"));
    EXPECT_EQ(n.namedValues->at(2).name, QStringLiteral("[3:30] undefined"));
}

TEST(ParamRead, UnparsableNamesKeepTheKeyAsDisplayName)
{
    ParameterList list;
    ASSERT_TRUE(ReadParameterTable(list,
                                   iniOf("[BASE]\nStruct=0.0.1\nParam_1=k\n[Client_View]\nk=1\n"
                                         "[Names]\nk=|3 no bar\n[Enum]\nk_1_Nam=x\n"),
                                   nullptr));
    // k's reference lacks its second bar, so the key stays as display name and the Enum entry is
    // not read.
    EXPECT_EQ(list[0]->displayName, QStringLiteral("k"));
    EXPECT_FALSE(list[0]->namedValues);
}

TEST(ParamRead, PackBitsOfEveryWidth)
{
    // A double packs 64 bits: the highest bit's mask needs all 64.
    const IniFile ini = iniOf("[BASE]\nStruct=1.0.0.0.1\nParam_1=d\nParam_2=c\n"
                              "[Client_View]\nd=1\nc=2\nd_63=5\n"
                              "[Names]\nd=#\nc=#p#Флаги\n"
                              "[Pack]\nd_0=bit0\nd_63=bit63\np_7=top\np_8=beyond a char\n");
    // d's Names entry is a bare "#", and its pack keys are d_0 and d_63; c's "#p#" takes p_7 and
    // p_8. p_8 is past a char's 8 bits and dropped, leaving five parameters: d, c, d_0, d_63 and
    // c_7.
    ParameterList list;
    ASSERT_TRUE(ReadParameterTable(list, ini, nullptr));
    const ParameterPtr d63 = findParameter(list, QStringLiteral("d_63"));
    ASSERT_TRUE(d63);
    EXPECT_EQ(d63->bitMask, uint64_t(1) << 63);
    EXPECT_EQ(d63->displayOrder, 5);
    EXPECT_EQ(d63->frameOffset, -1);
    const ParameterPtr c7 = findParameter(list, QStringLiteral("c_7"));
    ASSERT_TRUE(c7);
    EXPECT_EQ(c7->bitMask, 0x80u);
    // c_7 has no Client_View entry; its display order comes out as 2000.
    EXPECT_EQ(c7->displayOrder, 2000);
    EXPECT_EQ(c7->displayName, QStringLiteral("top"));
    EXPECT_FALSE(findParameter(list, QStringLiteral("c_8")));
    EXPECT_EQ(findParameter(list, QStringLiteral("c"))->packFlag, 1);
    EXPECT_EQ(findParameter(list, QStringLiteral("c"))->viewFormat, 1);
    EXPECT_EQ(list.size(), 5u);
}

// Value cells come from a pool of their own: cells taken and given back from several threads at
// once, over many blocks, never share memory, keep what was written into them, and a cell taken
// again starts empty.
TEST(PrmBufferPool, CellsStayApartAndStartEmptyAcrossThreads)
{
    constexpr int kThreads = 4;
    // Each thread takes 3000 cells, frees every even one, and takes those again as 'D', checking
    // that they come back zeroed; then it checks that the odd ones kept their marks.
    constexpr int kCells = 3000; // several blocks each
    // Each thread writes only its own entry, and the entries are checked after every thread is
    // joined.
    std::vector<std::string> faults(kThreads);
    const auto work = [&](int t) {
        std::vector<std::unique_ptr<PrmBuffer>> cells;
        // Marks from different threads lie a million apart, so a cell shared between threads would
        // show another thread's value.
        const auto mark = [t](int i) { return double(t) * 1e6 + i; };
        for (int i = 0; i < kCells; ++i) {
            cells.push_back(std::make_unique<PrmBuffer>('S'));
            cells.back()->d = mark(i);
            cells.back()->s = QString::number(mark(i));
        }
        for (int i = 0; i < kCells; i += 2)
            cells[i].reset();
        for (int i = 0; i < kCells; i += 2) {
            cells[i] = std::make_unique<PrmBuffer>('D');
            if (cells[i]->d != 0 || !cells[i]->s.isNull() || cells[i]->i != 0 || cells[i]->letter() != 'D') {
                faults[t] = "a cell taken again is not empty";
                return;
            }
        }
        for (int i = 1; i < kCells; i += 2)
            if (cells[i]->d != mark(i) || cells[i]->s != QString::number(mark(i)) || cells[i]->letter() != 'S') {
                faults[t] = "a kept cell changed: " + std::to_string(i);
                return;
            }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    for (std::thread &th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(faults[t], "") << "thread " << t;
}
