/*
 * Checks how LoadTypeFile reads a group type file into member types that hang under a group node
 * of the type tree. The fixture places a network top, a station, group 60001 and its members 60002
 * and 60003, each under the node of the one above. The types must be placed before loading,
 * because loading renames their tree nodes and pools chart parameters on the group. Each test
 * loads the same text into one or both members and checks names, alarms, the expanded parameter
 * list, frame offsets and the charts the members share.
 */
#include "model/typefile.h"
#include "model_helpers.h"

#include <gtest/gtest.h>

using namespace duve;
using namespace duve::test;

namespace {

// Param_1..3 give Pwr, Ber and Bits; the Names entry "#b#" ties Bits to the Pack section, whose
// only entry b_2 names bit 2; TM_KADR_1 charts parameters 1 and 2.
const char *kGroupFile = "[Alarm]\nAlarm_Max=1\nAlarm_0=#Группа\nAlarm_1=Второе\n"
                         "[BASE]\nName=Тракт\nStruct=0.2.0.0.1\n"
                         "Param_1=Pwr\nParam_2=Ber\nParam_3=Bits\nControl_2=1\n"
                         "[Client_View]\nPwr=1\nBer=2\nBits=3\n"
                         "[Names]\nBits=#b#Биты\n[Pack]\nb_2=Второй\n"
                         "[MEASUREMENT]\nPwr=дБм\n"
                         "[TM_KADR_1]\nStruct=0.2\nParam_1=1\nParam_2=2\nTitle_1=+Мощность\n";

// Station -> group 60001 (level 2) -> member groups 60002 and 60003.
struct TypeFileGroup : ::testing::Test
{
    NetworkModel m;
    ObjectTypePtr top, station, group, a, b;

    void SetUp() override
    {
        // The top has no parent type (-1); each later type passes the type number of the one above
        // as parentType.
        top = addPlacedType(m, TYPE_NETWORK, -1);
        station = addPlacedType(m, 0, nodeOf(top), TYPE_NETWORK);
        group = addPlacedType(m, 60001, nodeOf(station), 0);
        a = addPlacedType(m, 60002, nodeOf(group), 60001);
        b = addPlacedType(m, 60003, nodeOf(group), 60001);
    }
};

} // namespace

TEST_F(TypeFileGroup, ReadsTheReducedFormat)
{
    LoadTypeFile(m, *a, iniOf(kGroupFile));
    EXPECT_EQ(a->Name, QStringLiteral("Тракт"));
    // Loading also rewrites the tree node's text: the type number in brackets, then the name from
    // the file.
    EXPECT_EQ(m.typeTree.node(nodeOf(a))->text, QStringLiteral("[60002] Тракт"));
    ASSERT_EQ(a->Alarms->size(), 2u);
    EXPECT_EQ(a->Alarms->front().noteFlag, 1);

    // A character pack base always lists its eight bits; only bit 2 is named.
    QStringList keys;
    for (const ParameterPtr &p : *a->Params)
        keys << p->key;
    EXPECT_EQ(keys, QStringList({"Pwr", "Ber", "Bits", "Bits_0", "Bits_1", "Bits_2", "Bits_3", "Bits_4", "Bits_5",
                                 "Bits_6", "Bits_7"}));
    EXPECT_EQ(findParameter(*a->Params, QStringLiteral("Bits_2"))->displayName, QStringLiteral("Второй"));
    EXPECT_TRUE(findParameter(*a->Params, QStringLiteral("Bits_3"))->displayName.isEmpty());
    const ParameterPtr ber = findParameter(*a->Params, QStringLiteral("Ber"));
    // Ber has no entry in Names, so the test expects its generated name "[002] undefined".
    EXPECT_EQ(ber->displayName, QStringLiteral("[002] undefined"));
    EXPECT_EQ(ber->controlId, 8);
    EXPECT_EQ(ber->editFlags, TYPE_LNEDIT);

    // The BASE frame counts written slots only; the chart frame found parameters only.
    const KadrTMI *base = a->findKadr(0);
    ASSERT_TRUE(base);
    // Pwr, Ber and Bits each take one 4-byte slot, so Bits sits at 0, 4, 8; the eight expanded
    // bits add no slots.
    EXPECT_EQ(base->items.back().offset, 8);
    const ParameterPtr pwr = findParameter(*a->Params, QStringLiteral("Pwr"));
    EXPECT_EQ(pwr->title, QStringLiteral("Мощность"));
    // Ber has no title in the frame: it is charted under its name.
    EXPECT_EQ(ber->title, QStringLiteral("[002] undefined"));
    // The chart frame's offsets count only the parameters it lists: Pwr at 0, Ber at 4.
    EXPECT_EQ(pwr->frameOffset, 0);
    EXPECT_EQ(ber->frameOffset, 4);
}

TEST_F(TypeFileGroup, RereadGivesFreshLists)
{
    LoadTypeFile(m, *a, iniOf(kGroupFile));
    const ParameterPtr first = a->Params->front();
    // A second load replaces the lists: still 2 alarms and 11 parameters (3 plus 8 bits), and the
    // objects are new.
    LoadTypeFile(m, *a, iniOf(kGroupFile));
    EXPECT_EQ(a->Alarms->size(), 2u);
    EXPECT_EQ(a->Params->size(), 11u);
    EXPECT_NE(a->Params->front(), first);
}

TEST_F(TypeFileGroup, MembersShareTheGroupCharts)
{
    LoadTypeFile(m, *a, iniOf(kGroupFile));
    LoadTypeFile(m, *b, iniOf(kGroupFile));
    ASSERT_TRUE(group->TmiPrm);
    // Both members load Pwr and Ber, yet the group's list holds each once, so the members' archive
    // columns and menu items coincide.
    ASSERT_EQ(group->TmiPrm->size(), 2u); // Pwr and Ber once each
    const ParameterPtr pwrA = findParameter(*a->Params, QStringLiteral("Pwr"));
    const ParameterPtr pwrB = findParameter(*b->Params, QStringLiteral("Pwr"));
    EXPECT_EQ(pwrA->archiveColumn, 0);
    EXPECT_EQ(pwrB->archiveColumn, 0);
    EXPECT_EQ(pwrB->chartMenuItem, pwrA->chartMenuItem);
    EXPECT_EQ(findParameter(*b->Params, QStringLiteral("Ber"))->archiveColumn, 1);
    ASSERT_EQ(m.chartMenuItems.size(), 2u);
    // The menu caption is the frame title followed by the unit from MEASUREMENT in brackets.
    EXPECT_EQ(m.chartMenuItems[size_t(pwrA->chartMenuItem)].caption, QStringLiteral("Мощность (дБм)"));
    EXPECT_EQ(a->TmiPrm->size(), 2u);
    // A null parameter is not added.
    EXPECT_FALSE(AddTmiParameter(m, nullptr, *a));
}

TEST_F(TypeFileGroup, LeftAxisNeedsTheWholeText)
{
    a->LeftAxises = QStringLiteral("Pwr");
    b->LeftAxises = QStringLiteral("PwrBer");
    LoadTypeFile(m, *a, iniOf(kGroupFile));
    LoadTypeFile(m, *b, iniOf(kGroupFile));
    // The left-axis text must equal the key as a whole: "Pwr" gives axis 1, while "PwrBer" leaves
    // Pwr on axis 2.
    EXPECT_EQ(findParameter(*a->Params, QStringLiteral("Pwr"))->axis, 1);
    EXPECT_EQ(findParameter(*b->Params, QStringLiteral("Pwr"))->axis, 2);
}
