#include "model/typefile.h"
#include "model_helpers.h"

#include <gtest/gtest.h>

using namespace duve;
using namespace duve::test;

namespace {

// Network root -> earth station -> group 60001 (level 2) -> modem 5 -> card 6; type 7 at the top.
struct ModelLookup : ::testing::Test
{
    NetworkModel m;
    ObjectTypePtr root, station, group, modem, card, loose;

    void SetUp() override
    {
        root = addPlacedType(m, TYPE_NETWORK, -1);
        station = addPlacedType(m, 0, nodeOf(root), TYPE_NETWORK);
        group = addPlacedType(m, 60001, nodeOf(station), 0);
        group->TmiPrm.emplace();
        modem = addPlacedType(m, 5, nodeOf(group), 60001);
        card = addPlacedType(m, 6, nodeOf(modem), 5);
        loose = addPlacedType(m, 7, -1);
        m.CreateGroupObjects(*root);
        for (int s : {1, 2})
            addStation(s);
    }

    EquipObjectPtr addStation(int number)
    {
        EquipObject o;
        o.Number = number;
        o.Network = 1;
        return m.addObject(*station, std::move(o));
    }

    EquipObjectPtr addModem(int stationNumber, int number, bool linked)
    {
        EquipObject o;
        o.Network = 1;
        o.Station = stationNumber;
        o.Number = number;
        if (linked) {
            o.netPT = m.FindNetworkObject(1, *modem);
            o.sttnPT = m.FindStationObject(1, stationNumber, *modem);
        }
        return m.addObject(*modem, std::move(o));
    }
};

} // namespace

TEST_F(ModelLookup, NetworkAndStationObjects)
{
    ASSERT_EQ(root->Objects->size(), 1u);
    const EquipObjectPtr net = root->Objects->front();
    EXPECT_EQ(net->Number, 1);
    EXPECT_EQ(net->Network, 0);
    EXPECT_EQ(m.FindNetworkObject(1, *card), net);
    EXPECT_EQ(m.FindNetworkObject(2, *card), nullptr);

    EXPECT_EQ(m.FindStationObject(1, 2, *modem), station->findObject(0, 2));
    EXPECT_EQ(m.FindStationObject(1, 9, *modem), nullptr);
    EXPECT_EQ(m.FindStationObject(2, 1, *modem), nullptr);
    EXPECT_EQ(m.FindStationObject(1, 1, *loose), nullptr); // no station above a top type
    ObjectType unplaced;
    EXPECT_EQ(m.FindNetworkObject(1, unplaced), nullptr);
    EXPECT_EQ(m.FindGroupObject(1, 1, unplaced), nullptr);
}

TEST_F(ModelLookup, ParentObjectNeedsResolvedLinks)
{
    const EquipObjectPtr unlinked = addModem(1, 3, false);
    EXPECT_EQ(m.FindParentObject(1, 1, 5, 3, *card), nullptr);
    unlinked->netPT = m.FindNetworkObject(1, *modem);
    unlinked->sttnPT = m.FindStationObject(1, 1, *modem);
    EXPECT_EQ(m.FindParentObject(1, 1, 5, 3, *card), unlinked);
    EXPECT_EQ(m.FindParentObject(1, 2, 5, 3, *card), nullptr);
    EXPECT_EQ(m.FindParentObject(1, 1, 8, 3, *card), nullptr); // no such ancestor type
}

TEST_F(ModelLookup, GroupObjectsOnePerStation)
{
    EXPECT_FALSE(group->Objects);
    const EquipObjectPtr g1 = m.FindGroupObject(1, 1, *modem);
    ASSERT_TRUE(g1);
    ASSERT_EQ(group->Objects->size(), 2u);
    EXPECT_EQ(g1->Station, 1); // a station's own number stands in for its zero Station
    EXPECT_EQ(g1->Number, 1);
    EXPECT_EQ(g1->Name, group->Name);
    EXPECT_EQ(g1->myType.lock(), group);

    m.CreateGroupObjects(*group);
    EXPECT_EQ(group->Objects->size(), 2u);
    addStation(3);
    m.CreateGroupObjects(*group);
    EXPECT_EQ(group->Objects->size(), 3u);
    EXPECT_EQ(m.FindGroupObject(1, 3, *card)->Station, 3);
}

TEST_F(ModelLookup, GroupIndexCounterOnlyAtLevelTwoWithCharts)
{
    m.CreateGroupObjects(*group);
    int32_t *counter = m.FindGroupIndexCounter(1, 2, *modem);
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter, &group->findObject(2, 1)->OrderIndex);
    EXPECT_EQ(m.FindGroupIndexCounter(1, 2, *card), counter);
    EXPECT_EQ(m.FindGroupIndexCounter(1, 9, *modem), nullptr);

    group->TmiPrm.reset();
    EXPECT_EQ(m.FindGroupIndexCounter(1, 2, *modem), nullptr);

    // A group type right under the root sits at level 1.
    ObjectTypePtr high = addPlacedType(m, 60002, nodeOf(root), TYPE_NETWORK);
    high->TmiPrm.emplace();
    ObjectTypePtr member = addPlacedType(m, 8, nodeOf(high), 60002);
    m.CreateGroupObjects(*high);
    EXPECT_EQ(m.FindGroupIndexCounter(0, 0, *member), nullptr);
}

TEST_F(ModelLookup, ObjectsAreUniquePerStationAndNumber)
{
    const EquipObjectPtr a = addModem(1, 3, true);
    const EquipObjectPtr again = addModem(1, 3, true);
    EXPECT_EQ(a, again);
    EXPECT_EQ(modem->Objects->size(), 1u);
    EXPECT_NE(addModem(2, 3, true), a);
    EXPECT_EQ(m.FindType(5), modem);
    EXPECT_EQ(m.FindType(99), nullptr);
}

TEST(ModelSeries, ColourCycle)
{
    int32_t c = 0x80;
    std::vector<int32_t> seen;
    for (int i = 0; i < 11; ++i)
        seen.push_back(c = NextSeriesColor(c));
    EXPECT_EQ(seen, (std::vector<int32_t>{0xFF0000, 0xFF00FF, 0x8000, 0xFF00, 0x800000, 0x8080, 0x800080, 0xFF,
                                          0x808000, 0xFFFF, 0x80}));
    EXPECT_EQ(NextSeriesColor(0x123456), 0x80);
}
