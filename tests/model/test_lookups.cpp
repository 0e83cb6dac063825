/*
 * Checks NetworkModel's look-ups of network, station, group and parent objects, starting from
 * types at any depth of a placed type tree. It also checks that addObject keeps one object per
 * station and number, that EquipmntList's station and number indexes agree with plain walks of the
 * list, and the NextSeriesColor cycle. The ModelLookup fixture places the types top-down, so each
 * new type can name its parent's node. It runs CreateGroupObjects on the root while no station
 * exists, and only then adds stations 1 and 2. Modems added through addModem are found as parents
 * only when their netPT and sttnPT links are filled.
 */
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
    // loose is placed with no parent node, so every look-up that climbs from it finds nothing
    // above.
    ObjectTypePtr root, station, group, modem, card, loose;

    // Order matters: each type needs its parent's node from nodeOf before it can be placed, and
    // the group gets a chart list before any group object is asked for.
    void SetUp() override
    {
        root = addPlacedType(m, TYPE_NETWORK, -1);
        station = addPlacedType(m, 0, nodeOf(root), TYPE_NETWORK);
        group = addPlacedType(m, 60001, nodeOf(station), 0);
        // An empty chart list is enough: FindGroupIndexCounter answers only while TmiPrm is set,
        // as the counter test shows by resetting it.
        group->TmiPrm.emplace();
        modem = addPlacedType(m, 5, nodeOf(group), 60001);
        card = addPlacedType(m, 6, nodeOf(modem), 5);
        loose = addPlacedType(m, 7, -1);
        // Run before any station exists, this leaves the single network object (Number 1, Network
        // 0) under the root, while the group type still has no object list.
        m.CreateGroupObjects(*root);
        for (int s : {1, 2})
            addStation(s);
    }

    // A station object keeps Station at zero and carries its station number in Number, so it is
    // found by station->findObject(0, number).
    EquipObjectPtr addStation(int number)
    {
        EquipObject o;
        o.Number = number;
        o.Network = 1;
        return m.addObject(*station, std::move(o));
    }

    // With linked false the object is stored with its keys only, and FindParentObject skips it
    // until netPT and sttnPT are set by hand.
    EquipObjectPtr addModem(int stationNumber, int number, bool linked)
    {
        EquipObject o;
        o.Network = 1;
        o.Station = stationNumber;
        o.Number = number;
        if (linked) {
            // Both links are looked up from the modem type, so the station with stationNumber must
            // already have been added.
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
    // The look-up climbs from card through modem, group and station to the root and matches the
    // network object by its Number; network 2 has none.
    EXPECT_EQ(m.FindNetworkObject(1, *card), net);
    EXPECT_EQ(m.FindNetworkObject(2, *card), nullptr);

    EXPECT_EQ(m.FindStationObject(1, 2, *modem), station->findObject(0, 2));
    // Station 9 was never added and network 2 matches no network object, so both give null.
    EXPECT_EQ(m.FindStationObject(1, 9, *modem), nullptr);
    EXPECT_EQ(m.FindStationObject(2, 1, *modem), nullptr);
    EXPECT_EQ(m.FindStationObject(1, 1, *loose), nullptr); // no station above a top type
    // A default ObjectType has no parent links, so nothing can be found above it.
    ObjectType unplaced;
    EXPECT_EQ(m.FindNetworkObject(1, unplaced), nullptr);
    EXPECT_EQ(m.FindGroupObject(1, 1, unplaced), nullptr);
}

TEST_F(ModelLookup, ParentObjectNeedsResolvedLinks)
{
    const EquipObjectPtr unlinked = addModem(1, 3, false);
    // The arguments are network 1, station 1, parent type 5 and parent number 3; the keys match
    // the modem, but its links are empty, so the result is null.
    EXPECT_EQ(m.FindParentObject(1, 1, 5, 3, *card), nullptr);
    unlinked->netPT = m.FindNetworkObject(1, *modem);
    unlinked->sttnPT = m.FindStationObject(1, 1, *modem);
    EXPECT_EQ(m.FindParentObject(1, 1, 5, 3, *card), unlinked);
    // Station 2 has no modem 3.
    EXPECT_EQ(m.FindParentObject(1, 2, 5, 3, *card), nullptr);
    EXPECT_EQ(m.FindParentObject(1, 1, 8, 3, *card), nullptr); // no such ancestor type
}

TEST_F(ModelLookup, GroupObjectsOnePerStation)
{
    // Group objects are made lazily: the first FindGroupObject creates one per existing station,
    // here two.
    EXPECT_FALSE(group->Objects);
    const EquipObjectPtr g1 = m.FindGroupObject(1, 1, *modem);
    ASSERT_TRUE(g1);
    ASSERT_EQ(group->Objects->size(), 2u);
    EXPECT_EQ(g1->Station, 1); // a station's own number stands in for its zero Station
    EXPECT_EQ(g1->Number, 1);
    EXPECT_EQ(g1->Name, group->Name);
    EXPECT_EQ(g1->myType.lock(), group);

    // A second call adds nothing for stations that already have a group object; once station 3
    // appears it adds just the third.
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
    // The counter is the address of the OrderIndex field inside station 2's group object (Station
    // 2, Number 1), and the same field is reached from the card below the modem.
    int32_t *counter = m.FindGroupIndexCounter(1, 2, *modem);
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter, &group->findObject(2, 1)->OrderIndex);
    EXPECT_EQ(m.FindGroupIndexCounter(1, 2, *card), counter);
    EXPECT_EQ(m.FindGroupIndexCounter(1, 9, *modem), nullptr);

    // Without charts the same look-up gives null, although the group object is still there.
    group->TmiPrm.reset();
    EXPECT_EQ(m.FindGroupIndexCounter(1, 2, *modem), nullptr);

    // A group type right under the root sits at level 1.
    ObjectTypePtr high = addPlacedType(m, 60002, nodeOf(root), TYPE_NETWORK);
    high->TmiPrm.emplace();
    ObjectTypePtr member = addPlacedType(m, 8, nodeOf(high), 60002);
    m.CreateGroupObjects(*high);
    // high sits directly under the root, at level 1, so it yields no counter even with charts and
    // group objects made.
    EXPECT_EQ(m.FindGroupIndexCounter(0, 0, *member), nullptr);
}

TEST_F(ModelLookup, ObjectsAreUniquePerStationAndNumber)
{
    // A second addObject with the same station and number returns the stored object and the list
    // stays at one; the same number under station 2 is a new object.
    const EquipObjectPtr a = addModem(1, 3, true);
    const EquipObjectPtr again = addModem(1, 3, true);
    EXPECT_EQ(a, again);
    EXPECT_EQ(modem->Objects->size(), 1u);
    EXPECT_NE(addModem(2, 3, true), a);
    // FindType matches by type number; 99 is not placed.
    EXPECT_EQ(m.FindType(5), modem);
    EXPECT_EQ(m.FindType(99), nullptr);
}

// The list's indexes against a plain walk of the list after every change: adds (duplicates
// included), erasures from the front, middle and end, removal by object, renames and a clear.
TEST(EquipmntListIndex, AgreesWithAWalkOfTheListAfterEveryChange)
{
    EquipmntList list;
    auto make = [](int32_t station, int32_t number, int32_t network = 1) {
        auto o = std::make_shared<EquipObject>();
        o->Station = station;
        o->Number = number;
        o->Network = network;
        return o;
    };
    // Every station and number from -1 to 4 is compared, so absent keys are checked as well as
    // present ones, and find must return the first match in list order.
    auto check = [&](const char *step) {
        SCOPED_TRACE(step);
        for (int32_t st = -1; st <= 4; ++st) {
            EquipmntList::Bucket byStation, reference;
            for (const EquipObjectPtr &o : list)
                if (o->Station == st)
                    byStation.push_back(o);
            EXPECT_EQ(list.withStation(st), byStation) << "station " << st;
            for (int32_t n = -1; n <= 4; ++n) {
                reference.clear();
                for (const EquipObjectPtr &o : list)
                    if (o->Station == st && o->Number == n)
                        reference.push_back(o);
                EXPECT_EQ(list.withKey(st, n), reference) << st << "/" << n;
                EXPECT_EQ(list.find(st, n), reference.empty() ? nullptr : reference.front()) << st << "/" << n;
            }
        }
        for (int32_t n = -1; n <= 4; ++n) {
            EquipmntList::Bucket reference;
            for (const EquipObjectPtr &o : list)
                if (o->Number == n)
                    reference.push_back(o);
            EXPECT_EQ(list.withNumber(n), reference) << "number " << n;
        }
    };

    // Twelve objects, stations 0 to 3 with numbers 1 to 3; the twin makes 13, and the null pointer
    // is not stored, so the size stays 13.
    for (int32_t st = 0; st <= 3; ++st)
        for (int32_t n = 1; n <= 3; ++n)
            list.push_back(make(st, n));
    const EquipObjectPtr twin = make(2, 2, 7); // same keys as an earlier object, another network
    list.push_back(twin);
    list.push_back(nullptr); // not taken
    check("added");
    EXPECT_EQ(list.size(), 13u);
    EXPECT_NE(list.find(2, 2), twin); // the first in list order wins

    // The first erase drops 0/1; the list then begins 0/2, 0/3, 1/1, 1/2, 1/3, so begin() + 4
    // erases 1/3; the last erase drops the twin, leaving 10.
    list.erase(list.begin());
    list.erase(list.begin() + 4);
    list.erase(list.end() - 1);
    check("erased");
    EXPECT_FALSE(list.remove(twin)); // already erased from the end
    const EquipObjectPtr first22 = list.find(2, 2);
    ASSERT_TRUE(first22);
    // Removing 2/2 leaves 9; pushing it back makes 10 and the -1/-1 object makes 11, the size the
    // copy reports at the end. remove answers false for an object no longer in the list.
    EXPECT_TRUE(list.remove(first22));
    list.push_back(first22); // back, now behind the others of its station
    list.push_back(make(-1, -1));
    check("removed and added again");

    // Names are not keys, so renaming must leave every index as it was.
    for (const EquipObjectPtr &o : list)
        o->Name = QStringLiteral("renamed");
    check("renamed");

    // The copy keeps its own entries and indexes: clearing the original leaves all 11 in the copy,
    // and find(3, 3) still answers.
    const EquipmntList copy = list;
    list.clear();
    check("cleared");
    EXPECT_TRUE(list.withStation(1).empty());
    EXPECT_EQ(copy.size(), 11u);
    EXPECT_TRUE(copy.find(3, 3));
}

// The model's look-ups go through those indexes: removing a station's objects takes them out of
// every look-up, and objects added afterwards are found at once.
TEST_F(ModelLookup, LookupsFollowRemovedAndAddedObjects)
{
    const EquipObjectPtr m1 = addModem(1, 3, true);
    const EquipObjectPtr m2 = addModem(2, 3, true);
    // Removing from the type's list takes the object out of FindParentObject, while the other
    // station's modem is still found.
    EXPECT_EQ(m.FindParentObject(1, 2, 5, 3, *card), m2);
    EXPECT_TRUE(modem->Objects->remove(m2));
    EXPECT_EQ(m.FindParentObject(1, 2, 5, 3, *card), nullptr);
    EXPECT_EQ(m.FindParentObject(1, 1, 5, 3, *card), m1);

    const EquipObjectPtr s2 = station->findObject(0, 2);
    ASSERT_TRUE(s2);
    EXPECT_TRUE(station->Objects->remove(s2));
    EXPECT_EQ(m.FindStationObject(1, 2, *modem), nullptr);
    // This is the first FindGroupObject in this test, made after station 2 is gone, so only
    // station 1 gets a group object.
    EXPECT_EQ(m.FindGroupObject(1, 2, *modem), nullptr); // made for station 1 only
    const EquipObjectPtr s9 = addStation(9);
    EXPECT_EQ(m.FindStationObject(1, 9, *modem), s9);
    // The new station 9 gets its group object only when CreateGroupObjects runs again.
    m.CreateGroupObjects(*group);
    EXPECT_EQ(m.FindGroupObject(1, 9, *modem)->Station, 9);
    const EquipObjectPtr m9 = addModem(9, 3, true);
    EXPECT_EQ(m9->sttnPT.lock(), s9);
    EXPECT_EQ(m.FindParentObject(1, 9, 5, 3, *card), m9);
}

TEST(ModelSeries, ColourCycle)
{
    // Eleven steps from 0x80 run through the whole cycle and end on 0x80 again; a value outside
    // the cycle, such as 0x123456, also gives 0x80.
    int32_t c = 0x80;
    std::vector<int32_t> seen;
    for (int i = 0; i < 11; ++i)
        seen.push_back(c = NextSeriesColor(c));
    EXPECT_EQ(seen, (std::vector<int32_t>{0xFF0000, 0xFF00FF, 0x8000, 0xFF00, 0x800000, 0x8080, 0x800080, 0xFF,
                                          0x808000, 0xFFFF, 0x80}));
    EXPECT_EQ(NextSeriesColor(0x123456), 0x80);
}
