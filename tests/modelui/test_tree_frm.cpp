/*
 * Tests how the network tree window reacts to a selected node. A station opens or reuses its
 * docked diagram, equipment is highlighted on that diagram and gets a parameter window, the root
 * brings up the map, and a current-diagnostics node opens one chart window per object. TreeFixture
 * supplies the model, stations, tree and main-window widgets, and select drives the node-change
 * handler. Results are read from the objects' window pointers, the main title, menus, toolbar
 * states, the captured log and the message boxes recorded by MessageBoxSeam. Missing access rights
 * and blocked objects stop a selection with a log line or a message box.
 */
#include "tree_fixture.h"

#include "mimic/ui/frm_builder.h"
#include "telemetry/ui/diag_frm.h"
#include "views/ui/myTileMap.h"

#include <QStyle>
#include <gtest/gtest.h>

using namespace duve;
using duve::test::TreeFixture;

namespace {

TSttnBuilderFrm *diagramOf(const EquipObjectPtr &station)
{
    // Returns null when the station has no diagram, or when its window is of another kind.
    return dynamic_cast<TSttnBuilderFrm *>(station->clientFrm.data());
}

// A group object (type above 60000) under station st.
EquipObjectPtr addGroup(TreeFixture &f, int32_t st)
{
    ObjectType g;
    g.TypeNum = 60001;
    g.Name = QStringLiteral("Группа");
    const ObjectTypePtr type = f.net.model.addType(g);
    EquipObject o;
    o.TypeEQ = 60001;
    o.Number = 1;
    o.Station = st;
    o.Name = QStringLiteral("Группа 1");
    const EquipObjectPtr obj = f.net.model.addObject(*type, std::move(o));
    f.tree().addObjectNode(f.station(st), obj->Name, 5, obj);
    return obj;
}

} // namespace

TEST(TreeFrm, StationWithoutRightsOpensNothingAndItsGroupSaysWhy)
{
    TreeFixture f;
    f.net.station(3)->Access = 0;
    // The toolbar is enabled first so that the test can see the handler disable it.
    f.ToolBar_Diag->setEnabled(true);
    // Selecting the station itself with no rights only writes a log line. The message box appears
    // only when a group under it is selected.
    f.select(f.station(3));
    EXPECT_EQ(diagramOf(f.net.station(3)), nullptr);
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
    EXPECT_FALSE(f.ToolBar_Diag->isEnabled());
    EXPECT_EQ(f.frm.currentFrm, nullptr);
    EXPECT_TRUE(
        f.logs.contains("TTreeFrm::NetworkTreeChange Node: ЗС 3 can't go to TSttnBuilderFrm: NO GRANT STATION ЗС 3"));

    const EquipObjectPtr group = addGroup(f, 3);
    f.select(f.nodeOf(group));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    const MsgRequest box = MessageBoxSeam::shown().first();
    EXPECT_EQ(box.text, QStringLiteral("Пользователь'ivanov' не имеет прав доступа к ЗС ЗС 3"));
    EXPECT_EQ(box.caption, QStringLiteral("Внимание"));
    EXPECT_EQ(box.icon, MsgIcon::Warning);
    EXPECT_EQ(diagramOf(f.net.station(3)), nullptr);
    EXPECT_EQ(f.frm.currentFrm, nullptr);
}

TEST(TreeFrm, GroupOpensItsStationDiagramWithTheServerCaption)
{
    TreeFixture f;
    const EquipObjectPtr group = addGroup(f, 7);
    f.select(f.nodeOf(group));
    TSttnBuilderFrm *w = diagramOf(f.net.station(7));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->shownStation, 7);
    EXPECT_TRUE(w->isVisible());
    // Reached through a group, the title carries the server caption, not the one used when a
    // station is selected directly.
    EXPECT_EQ(f.main.windowTitle(),
              QStringLiteral("[Сервер: 10.0.0.5 Пользователь: ivanov Статус: Оператор ЗС ЗС 7 #7"));
}

TEST(TreeFrm, SameStationTwiceReusesItsDiagram)
{
    TreeFixture f;
    f.select(f.station(1));
    TSttnBuilderFrm *first = diagramOf(f.net.station(1));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->flLiveMode);
    EXPECT_EQ(first->shownStation, 1);
    EXPECT_EQ(first->parentWidget(), f.Pnl_Client); // docked
    EXPECT_EQ(f.frm.currentFrm, first);
    EXPECT_EQ(f.main.windowTitle(),
              QStringLiteral("[АРМ СД: 10.0.0.5 Пользователь: ivanov Статус: Оператор ЗС ЗС 1 #1"));
    // The current-station menu item keeps the station number in its data and the station name in
    // its text.
    EXPECT_EQ(f.Menu_CurntSttn->data().toInt(), 1);
    EXPECT_EQ(f.Menu_CurntSttn->text(), QStringLiteral("ЗС 1"));
    EXPECT_TRUE(f.SubMenuStation->actions()[0]->isChecked());
    EXPECT_EQ(f.ToolBtn_Station->toolTip(), QStringLiteral("Показать структуру ЗС ЗС 1"));
    EXPECT_TRUE(f.ToolBtn_Diag->isEnabled());

    // Another station hides the first (docked); coming back reuses it. The caption changes only
    // when the station menu names another station.
    f.select(f.station(200));
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(f.SubMenuStation->actions()[0]->isChecked());
    f.select(f.nodeOf(f.net.modem->findObject(1, 1)));
    // The title is overwritten to show that returning to the same station does not rewrite the
    // caption.
    f.main.setWindowTitle(QStringLiteral("x"));
    f.select(f.station(1));
    EXPECT_EQ(diagramOf(f.net.station(1)), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(f.main.windowTitle(), QStringLiteral("x"));

    // A diagram closed elsewhere is noticed, not reused.
    delete first;
    f.select(f.station(200));
    f.select(f.station(1));
    ASSERT_NE(diagramOf(f.net.station(1)), nullptr);
    EXPECT_TRUE(diagramOf(f.net.station(1))->isVisible());
}

TEST(TreeFrm, EquipmentMarksTheDiagramAndBringsItsParameters)
{
    TreeFixture f;
    const EquipObjectPtr modem = f.net.modem->findObject(1, 2);
    f.select(f.nodeOf(modem));
    TSttnBuilderFrm *w = diagramOf(f.net.station(1));
    ASSERT_NE(w, nullptr);
    // The diagram marks the chosen object by a path. The amplifier test further down shows another
    // path for the same station.
    EXPECT_EQ(w->highlighted, QStringLiteral("1/1/2"));
    EXPECT_EQ(f.frm.currentFrm, w);
    EXPECT_TRUE(f.ToolBtn_Up->isEnabled());
    EXPECT_TRUE(f.ToolBtn_Dn->isEnabled());
    TParamtr_Frm *p = f.frm.paramFrm();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->shownObject(), modem);
    EXPECT_FALSE(p->Edit_ControlBar->isHidden()); // station access 16: write right

    // Unsent edits keep their window, bound to its object; the next object gets a new one.
    p->CommandList.emplace_back();
    const EquipObjectPtr amp = f.net.amp->findObject(1, 1);
    f.select(f.nodeOf(amp));
    ASSERT_EQ(f.frm.ParamtrFrmList.size(), 1u);
    EXPECT_EQ(f.frm.ParamtrFrmList[0], p);
    // The bound window stays in ParamtrFrmList while the amplifier gets a new current window.
    EXPECT_TRUE(p->flBound);
    ASSERT_NE(f.frm.paramFrm(), p);
    EXPECT_EQ(f.frm.paramFrm()->shownObject(), amp);
    // Selecting the bound object again brings its own window forward.
    f.select(f.nodeOf(modem));
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(f.frm.paramFrm()->shownObject(), amp);

    // Once the amplifier's window is pinned too, the next choice opens a window at the left edge of
    // the last bound window, one caption lower.
    TParamtr_Frm *ampWindow = f.frm.paramFrm();
    ampWindow->move(300, 200);
    ampWindow->SetWindowImgClick();
    f.frm.ParamtrFrmList.emplace_back(ampWindow);
    // The current window is cleared so that the next selection has to create one, and that one is
    // placed from the last bound window.
    f.frm.paramFrm() = nullptr;
    f.select(f.nodeOf(f.net.modem->findObject(1, 1)));
    ASSERT_NE(f.frm.paramFrm(), nullptr);
    const int caption = ampWindow->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    EXPECT_EQ(f.frm.paramFrm()->pos(), QPoint(300, 200 + caption));
}

TEST(TreeFrm, NoParameterWindowWhenTheSettingIsOff)
{
    TreeFixture f;
    // With the property-window setting off, the diagram still opens but no parameter window is
    // made.
    f.settings.MainWin.PropertyVisible = 0;
    f.select(f.nodeOf(f.net.modem->findObject(1, 1)));
    EXPECT_NE(diagramOf(f.net.station(1)), nullptr);
    EXPECT_EQ(f.frm.paramFrm(), nullptr);
}

TEST(TreeFrm, BlockedObjectKeepsTheParameterWindow)
{
    TreeFixture f;
    const EquipObjectPtr modem = f.net.modem->findObject(1, 1);
    f.select(f.nodeOf(modem));
    TParamtr_Frm *p = f.frm.paramFrm();
    ASSERT_NE(p, nullptr);
    // A nonzero session id blocks the modem, which is the object already on display.
    modem->Block.SessionID = 100;
    const EquipObjectPtr amp = f.net.amp->findObject(1, 1);
    f.select(f.nodeOf(amp));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text,
              QStringLiteral("Ранее выбранный Вами объект заблокирован для управления."));
    EXPECT_EQ(MessageBoxSeam::shown()[0].icon, MsgIcon::Information);
    EXPECT_EQ(f.frm.paramFrm(), p);
    EXPECT_EQ(p->shownObject(), modem);
    // The diagram still follows the selection.
    EXPECT_EQ(diagramOf(f.net.station(1))->highlighted, QStringLiteral("1/2/1"));
}

TEST(TreeFrm, RootBringsTheMapDockedEvenWhenWindowsFloat)
{
    TreeFixture f;
    // ChildInClient 0 makes child windows float, except the map, which still docks.
    f.settings.MainWin.ChildInClient = 0;
    f.select(f.station(1));
    TSttnBuilderFrm *diagram = diagramOf(f.net.station(1));
    ASSERT_NE(diagram, nullptr);
    EXPECT_TRUE(diagram->isWindow()); // floating
    f.select(f.root);
    TMyTileMapForm *map = f.frm.kartaFrm();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->parentWidget(), f.Pnl_Client);
    EXPECT_TRUE(map->isVisible());
    EXPECT_EQ(f.frm.currentFrm, map);
    EXPECT_TRUE(diagram->isVisible()); // floating windows stay
    EXPECT_FALSE(f.ToolBar_Diag->isEnabled());
}

TEST(TreeFrm, CurrentDiagnosticsOpenOneChartWindowPerObject)
{
    TreeFixture f;
    const int diag = f.child(f.station(1), QStringLiteral("Текущая диагностика"));
    const int modemDiag = f.child(diag, QStringLiteral("Модем"));
    f.select(modemDiag);
    const EquipObjectPtr modem = f.net.modem->findObject(1, 1);
    auto *w = dynamic_cast<TDiagnosticFrm *>(modem->TmiDiagFrm.data());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Текущая диагностика> ЗС ЗС 1 : Модем"));
    EXPECT_EQ(f.DiagLbl->text(), QStringLiteral("ЗС ЗС 1 : Модем"));
    // Selecting the same node again reuses the object's window and shows it once more, which
    // raises shownCount.
    EXPECT_EQ(w->shownCount, 1);
    EXPECT_EQ(f.frm.currentFrm, w);
    f.select(f.station(1));
    f.select(modemDiag);
    EXPECT_EQ(modem->TmiDiagFrm.data(), w);
    EXPECT_EQ(w->shownCount, 2);
}

TEST(TreeFrm, NodeWhoseObjectIsGoneOpensNothing)
{
    TreeFixture f;
    const int node = f.nodeOf(f.net.modem->findObject(7, 1));
    // The node still refers to the removed object. The handler logs the bad pointer exactly once
    // and opens no diagram.
    f.net.modem->Objects->remove(f.net.modem->findObject(7, 1));
    f.select(node);
    EXPECT_EQ(diagramOf(f.net.station(7)), nullptr);
    EXPECT_EQ(f.logs.filter(" BAD READ PTR (EquipObject*)Node->Data").size(), 1);
}

TEST(TreeFrm, WindowHidesTheTabsAndKeepsTheTypeTree)
{
    TreeFixture f;
    EXPECT_TRUE(f.frm.TreePageCntrl->isHidden());
    EXPECT_EQ(f.frm.NetworkTree->parentWidget(), &f.frm);
    EXPECT_EQ(f.frm.windowTitle(), QStringLiteral("Сеть ЗС"));
    // The main font replaces the design font only when both size and name are set.
    f.settings.MainWin.MainFont = QStringLiteral("DejaVu Sans");
    f.settings.MainWin.MainFontSize = 0;
    const QFont before = f.frm.NetworkTree->font();
    f.frm.ApplyMainFont();
    EXPECT_EQ(f.frm.NetworkTree->font(), before);
    f.settings.MainWin.MainFontSize = 12;
    f.settings.MainWin.MainFontBold = 0;
    f.frm.ApplyMainFont();
    EXPECT_EQ(f.frm.NetworkTree->font().pointSize(), 12);
    EXPECT_FALSE(f.frm.TypeTree->font().bold());
}
