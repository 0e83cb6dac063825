/*
 * Exercises the helpers that colour, classify and stripe network-tree nodes. A shared Branches
 * fixture builds one small tree through NetworkTreeModel's add calls, and each test reads it back
 * through ShadeColor, IsObjectNode, IsChannelNode, StripeMap or classifySelection. The stripe test
 * passes its own expansion predicate, so stripes are computed with no view at all. The selection
 * test first registers types and objects in a NetworkModel, so classification can find each node's
 * type there.
 */
#include "model/treeselect.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Root, a station with equipment and its current diagnostics, the links and archive branches.
struct Branches
{
    NetworkTreeModel tree;
    // In fatal mode the tester aborts as soon as an insertion leaves the model inconsistent, so
    // every add call in the constructor is checked as well.
    QAbstractItemModelTester tester{&tree, QAbstractItemModelTester::FailureReportingMode::Fatal};
    EquipObjectPtr root = std::make_shared<EquipObject>();
    EquipObjectPtr st = std::make_shared<EquipObject>();
    EquipObjectPtr modem = std::make_shared<EquipObject>();
    EquipObjectPtr conv = std::make_shared<EquipObject>();
    // Node ids returned by the add calls; the test cases refer to nodes by them.
    int rootN, stN, modemN, convN, diagN, diagTypeN, linksN, masterN, linkN, arhN, arhTypeN;

    Branches()
    {
        // A parent of -1 makes the node top-level.
        rootN = tree.addObjectNode(-1, "Сеть", 0, root);
        stN = tree.addObjectNode(rootN, "ЗС 1", 10, st);
        modemN = tree.addObjectNode(stN, "Модем", 20, modem);
        convN = tree.addObjectNode(modemN, "Конвертор", 40, conv);
        diagN = tree.addNode(stN, "Текущая диагностика", IMG_CUR_DIAG);
        // This node points at the modem object but with the ObjectRef kind, and the cases below
        // expect it not to count as an object node.
        diagTypeN = tree.addObjectNode(diagN, "Модем", IMG_CUR_DIAG_TYPE, modem, NodeKind::ObjectRef);
        linksN = tree.addNode(rootN, "Спутниковые тракты", IMG_LINKS);
        masterN = tree.addNode(linksN, "ЗС 1", IMG_LINK_STATION, NodeKind::Link);
        linkN = tree.addNode(masterN, "ЗС 1 - ЗС 2", IMG_LINK, NodeKind::Link);
        arhN = tree.addNode(rootN, "Архивная диагностика", IMG_ARH_DIAG);
        // A type node carries type number 1 instead of an object.
        arhTypeN = tree.addTypeNode(arhN, "Модем", IMG_ARH_DIAG_TYPE, 1);
    }
};

} // namespace

TEST(TreeSelect, ShadeColorTakesTheSmallestCappedChannel)
{
    struct Case
    {
        // The expected values lower every channel by one amount: 32 for white (255 to 223) and for
        // 0xB1 (177 to 145), but only 10 for (255,10,0), where 10 is the smallest non-zero channel
        // and the zero channel stays zero; black stays black.
        uint32_t in, out;
    } cases[] = {
        {colorRef(255, 255, 255), colorRef(223, 223, 223)},
        {colorRef(0xB1, 0xB1, 0xB1), colorRef(0x91, 0x91, 0x91)},
        {colorRef(255, 10, 0), colorRef(245, 0, 0)}, // zero channels stay zero, 10 is the smallest cap
        {colorRef(0, 0, 0), colorRef(0, 0, 0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShadeColor(c.in), c.out) << std::hex << c.in;
}

TEST(TreeSelect, NodeKindsByImageAndBranch)
{
    Branches b;
    struct Case
    {
        int node;
        bool object, channel;
    } cases[] = {
        {b.rootN, false, false}, {b.stN, true, false},        {b.modemN, true, false},    {b.convN, true, false},
        {b.diagN, false, false}, {b.diagTypeN, false, false}, {b.linksN, false, true},    {b.masterN, false, true},
        {b.linkN, false, true},  {b.arhN, false, false},      {b.arhTypeN, false, false},
    };
    for (const Case &c : cases) {
        // The node's text is streamed so that a failing case names its row.
        EXPECT_EQ(IsObjectNode(b.tree, c.node), c.object) << b.tree.node(c.node)->text.toStdString();
        EXPECT_EQ(IsChannelNode(b.tree, c.node), c.channel) << b.tree.node(c.node)->text.toStdString();
    }
    // A node whose object is gone carries no data.
    b.conv.reset();
    EXPECT_FALSE(IsObjectNode(b.tree, b.convN));
}

TEST(TreeSelect, StripesRestartUnderEveryStationAndFollowVisibleRows)
{
    Branches b;
    const int st2 = b.tree.addObjectNode(b.rootN, "ЗС 2", 10, std::make_shared<EquipObject>());
    const int amp = b.tree.addNode(st2, "Усилитель", 30);
    // Nodes in this set count as expanded; the predicate passed to compute is the only visibility
    // information StripeMap gets.
    std::set<int> expanded{b.rootN, b.stN, b.modemN, st2};
    StripeMap m;
    // Traced for station 1: the visible rows are modem, converter (the modem is open) and
    // diagnostics (its child is hidden because diagN is closed), which gives light, shaded, light.
    m.compute(b.tree, [&](int id) { return expanded.count(id) > 0; });
    // Station 1: modem, converter, diagnostics: light, shaded, light; station 2 starts light again.
    EXPECT_TRUE(m.light(b.modemN));
    EXPECT_FALSE(m.light(b.convN));
    EXPECT_TRUE(m.light(b.diagN));
    EXPECT_TRUE(m.light(amp));

    // Collapsing the modem hides one row: the diagnostics row swaps.
    expanded.erase(b.modemN);
    // A second compute on the same map must reflect the new predicate; with the converter hidden,
    // diagnostics becomes the second row and turns shaded.
    m.compute(b.tree, [&](int id) { return expanded.count(id) > 0; });
    EXPECT_FALSE(m.light(b.diagN));
}

TEST(TreeSelect, SelectionTargetsByNode)
{
    NetworkModel model;
    ObjectType st;
    // These three types back the station, equipment and root objects added below; the equipment
    // type gets one parameter.
    st.TypeNum = 0;
    const ObjectTypePtr stType = model.addType(st);
    ObjectType eq;
    eq.TypeNum = 1;
    eq.Params.emplace();
    eq.Params->push_back(std::make_shared<TParameter>());
    const ObjectTypePtr eqType = model.addType(eq);
    ObjectType net;
    net.TypeNum = TYPE_NETWORK;
    const ObjectTypePtr netType = model.addType(net);

    Branches b;
    // Put the branch objects into the model so that their types are known.
    EquipObject s;
    s.Number = 1;
    // A non-zero access is kept here; setting it to 0 at the end turns the station's selection
    // into StationNoAccess.
    s.Access = 11;
    b.st = model.addObject(*stType, std::move(s));
    EquipObject m;
    m.TypeEQ = 1;
    m.Station = 1;
    m.Number = 1;
    b.modem = model.addObject(*eqType, std::move(m));
    // Links the modem to its station object.
    b.modem->sttnPT = b.st;
    EquipObject r;
    r.TypeEQ = TYPE_NETWORK;
    b.root = model.addObject(*netType, std::move(r));
    NetworkTreeModel &t = b.tree;
    // These nodes form a second top-level branch beside the fixture's own, while the links and
    // archive nodes are still taken from the fixture.
    const int rootN = t.addObjectNode(-1, "Сеть", 0, b.root);
    const int stN = t.addObjectNode(rootN, "ЗС 1", 10, b.st);
    const int modemN = t.addObjectNode(stN, "Модем", 20, b.modem);
    const int diagTypeN = t.addObjectNode(stN, "Модем", IMG_CUR_DIAG_TYPE, b.modem, NodeKind::ObjectRef);
    const auto stray = std::make_shared<EquipObject>();
    stray->TypeEQ = 99;
    // Type 99 is never registered in the model.
    const int unknown = t.addObjectNode(stN, "?", 20, stray);

    EXPECT_EQ(classifySelection(t, model, rootN).kind, SelectKind::Root);
    EXPECT_EQ(classifySelection(t, model, stN).kind, SelectKind::Station);
    EXPECT_EQ(classifySelection(t, model, modemN).kind, SelectKind::Equipment);
    EXPECT_EQ(classifySelection(t, model, diagTypeN).kind, SelectKind::CurrentDiag);
    EXPECT_EQ(classifySelection(t, model, b.linkN).kind, SelectKind::LinkGroups);
    EXPECT_EQ(classifySelection(t, model, b.linksN).kind, SelectKind::LinksBranch);
    EXPECT_EQ(classifySelection(t, model, b.arhN).kind, SelectKind::ArchiveBranch);
    EXPECT_EQ(classifySelection(t, model, b.arhTypeN).kind, SelectKind::ArchiveDiag);
    // An object of a type the model does not know is dropped and logged.
    const SelectTarget dropped = classifySelection(t, model, unknown);
    EXPECT_EQ(dropped.kind, SelectKind::Nothing);
    // The dropped messages, joined with '|', must equal this single entry exactly.
    EXPECT_EQ(dropped.droppedLog.join('|').toStdString(), " objct set to NULL - BAD EqTYPE 99");
    b.st->Access = 0;
    EXPECT_EQ(classifySelection(t, model, stN).kind, SelectKind::StationNoAccess);
}
