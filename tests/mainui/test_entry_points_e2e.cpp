// The main window's entry points as the operator uses them after logging in to the demo network:
// the station menus and caption, the name and rights requests, the "Перейти" menu, the object types
// button and the node moves.

#include "main/getname.h"
#include "model/treeselect.h"
#include "model/ui/type_view.h"
#include "support/workstation.h"

#include <QLabel>
#include <QMenu>
#include <QToolBar>

using namespace duve;

namespace {

class EntryPointsE2E : public test::WorkstationE2E
{
protected:
    static QList<int32_t> tags(const QMenu *menu)
    {
        QList<int32_t> out;
        for (const QAction *a : menu->actions())
            out << a->data().toInt();
        return out;
    }
    static QAction *entry(const QMenu *menu, int32_t station)
    {
        for (QAction *a : menu->actions())
            if (a->data().toInt() == station)
                return a;
        return nullptr;
    }
    // The requests of a code the simulator received from the index on.
    QList<sim::ReceivedRequest> requestsOf(int32_t code, std::size_t from) const
    {
        QList<sim::ReceivedRequest> out;
        const std::vector<sim::ReceivedRequest> all = sim.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].code == code)
                out << all[i];
        return out;
    }
    static int currentNode(TMainFrm &frm)
    {
        return frm.TreeFrm->treeModel().idOf(frm.TreeFrm->NetworkTree->currentIndex());
    }
};

TEST_F(EntryPointsE2E, StationMenusFollowTheListTheServerNamesAndTheOperatorsChoice)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();

    // One entry per listed station in both menus; the first station is the current one.
    const QList<int32_t> stations = network.stations();
    EXPECT_EQ(tags(frm.SubMenuStation), stations);
    EXPECT_EQ(tags(frm.StationListMenu), stations);
    EXPECT_EQ(frm.Menu_CurntSttn->data().toInt(), stations.front());
    EXPECT_TRUE(entry(frm.SubMenuStation, stations.front())->isChecked());
    EXPECT_EQ(frm.stationToolItem, entry(frm.StationListMenu, stations.front()));

    // The names the server keeps reach both menus.
    const QString moscow = QStringLiteral("ЗС Москва-Центральная #1");
    EXPECT_TRUE(pump([&] {
        return entry(frm.SubMenuStation, 1)->text() == moscow && entry(frm.StationListMenu, 1)->text() == moscow;
    })) << qPrintable(entry(frm.SubMenuStation, 1)->text() + " / " + entry(frm.StationListMenu, 1)->text());

    // Choosing a station selects its node and makes it current; the caption names it.
    const EquipObjectPtr novosibirsk = findStation(frm.model, 200);
    ASSERT_TRUE(novosibirsk);
    ASSERT_TRUE(pump([&] { return novosibirsk->Name == QStringLiteral("Новосибирск"); }));
    QAction *chosen = entry(frm.SubMenuStation, 200);
    chosen->trigger();
    EXPECT_EQ(frm.Menu_CurntSttn->data().toInt(), 200);
    EXPECT_EQ(frm.Menu_CurntSttn->text(), chosen->text());
    EXPECT_EQ(currentNode(frm), tree.nodeOf(novosibirsk.get()));
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("Server: 127.0.0.1 User: operator ЗС: Новосибирск #200"));
    EXPECT_EQ(frm.ToolBtn_Station->toolTip(), QStringLiteral("Показать структуру ЗС Новосибирск"));
    for (QAction *a : frm.SubMenuStation->actions())
        EXPECT_EQ(a->isChecked(), a == chosen) << a->data().toInt();
    EXPECT_FALSE(frm.ToolBtn_Diag->isEnabled());

    // A station the operator may not watch cannot be chosen.
    entry(frm.SubMenuStation, 7)->trigger();
    EXPECT_EQ(frm.Menu_CurntSttn->data().toInt(), 200);

    // The station button goes back to the current station's node.
    frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(tree.roots().front()));
    frm.ToolBtn_Station->trigger();
    EXPECT_EQ(currentNode(frm), tree.nodeOf(novosibirsk.get()));
    state.flClosing = true;
}

TEST_F(EntryPointsE2E, NameAndRightsRequestsGoOutFromTheirMenuItems)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());

    // The start-up's name walk runs: "Запрос наименований" waits for it to end.
    ASSERT_TRUE(frm.GetNameThread);
    EXPECT_FALSE(frm.N6->isEnabled());
    frm.GetNameThread->stop();
    ASSERT_TRUE(pump([&] { return !frm.GetNameThread; }));
    EXPECT_TRUE(frm.N6->isEnabled());
    std::size_t from = sim.requests().size();
    frm.N6->trigger();
    EXPECT_FALSE(frm.N6->isEnabled());
    ASSERT_TRUE(pump([&] { return !requestsOf(37, from).isEmpty(); }));
    EXPECT_EQ(getI32(reinterpret_cast<const uint8_t *>(requestsOf(37, from).front().record.constData()) + 12),
              network.stations().front());

    from = sim.requests().size();
    frm.Menu_Grant->trigger();
    ASSERT_TRUE(pump([&] { return !requestsOf(13, from).isEmpty(); }));
    EXPECT_EQ(requestsOf(13, from).front().text(12, 16), QStringLiteral("operator"));
    state.flClosing = true;
}

TEST_F(EntryPointsE2E, GoMenuObjectTypesAndNodeMovesReachTheTree)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    frm.GetNameThread.reset();

    // One entry per type shown in the tree, ahead of the separator that ends them.
    QList<int32_t> types;
    QAction *go = nullptr;
    for (QAction *a : frm.N14->actions()) {
        if (a == frm.Menu_EquipFinish)
            break;
        if (a == frm.Menu_CurntSttn || a->isSeparator() || a->menu())
            continue;
        types << a->data().toInt();
        if (a->data().toInt() == 2)
            go = a;
    }
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (QList<int32_t>{1, 2, 3}));

    // An entry selects its type under the current station's current diagnostics.
    ASSERT_TRUE(go);
    go->trigger();
    const int selected = currentNode(frm);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(tree.node(selected)->image, IMG_CUR_DIAG_TYPE);
    const EquipObjectPtr shown = tree.objectOf(selected);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->TypeEQ, 2);
    EXPECT_EQ(shown->Station, frm.Menu_CurntSttn->data().toInt());
    // The chart window shown sets the label: its station and the type.
    EXPECT_TRUE(frm.DiagLbl->text().endsWith(QStringLiteral(" #") + QString::number(shown->Station) +
                                             QStringLiteral("::") + frm.model.FindType(2)->Name))
        << qPrintable(frm.DiagLbl->text());

    // "Объекты" opens the type viewer on the types page; the station button comes back.
    EXPECT_EQ(frm.ToolBar_Main->widgetForAction(frm.ToolBtn_Objects), nullptr); // until the extended mode
    frm.ToolBtn_Objects->trigger();
    EXPECT_EQ(frm.TreeFrm->TreePageCntrl->currentWidget(), frm.TreeFrm->ObjectsSht);
    ASSERT_TRUE(frm.TreeFrm->TypeViewFrm);
    EXPECT_FALSE(frm.TreeFrm->TypeViewFrm->isHidden());
    frm.ToolBtn_Station->trigger();
    EXPECT_EQ(frm.TreeFrm->TreePageCntrl->currentWidget(), frm.TreeFrm->NetworkSht);

    // The second modem of station 1 moves above the first and back.
    const ObjectTypePtr modems = frm.model.FindType(1);
    ASSERT_TRUE(modems);
    const EquipObjectPtr first = modems->findObject(1, 1);
    const EquipObjectPtr second = modems->findObject(1, 2);
    ASSERT_TRUE(first && second);
    const int a = tree.nodeOf(first.get());
    const int b = tree.nodeOf(second.get());
    ASSERT_TRUE(a >= 0 && b >= 0);
    ASSERT_EQ(tree.indexInParent(b), tree.indexInParent(a) + 1);
    frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(b));
    ASSERT_TRUE(frm.ToolBtn_Up->isEnabled());
    frm.ToolBtn_Up->trigger();
    EXPECT_EQ(tree.indexInParent(b) + 1, tree.indexInParent(a));
    EXPECT_EQ(currentNode(frm), b);
    ASSERT_TRUE(frm.ToolBtn_Dn->isEnabled());
    frm.ToolBtn_Dn->trigger();
    EXPECT_EQ(tree.indexInParent(b), tree.indexInParent(a) + 1);
    state.flClosing = true;
}

} // namespace
