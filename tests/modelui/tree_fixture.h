/*
 * Builds the demo network, fills the tree model with the startup views and attaches a TTreeFrm to
 * a TreeHost whose panels, menus and actions are plain Qt objects owned by one top-level widget.
 * Tests drive the form through frm and find nodes with the helpers at the end, which map station
 * numbers, objects and child texts to node ids. A model tester watches the tree model for the
 * fixture's whole life. The message-box seam is reset when the fixture is made and again when it
 * goes away.
 */
#pragma once
// The demo network in a tree window with stand-ins for the main window's parts.

#include "control/ui/param_frm.h"
#include "main/my_data.h"
#include "main/views.h"
#include "model/test_names_fixture.h"
#include "model/ui/tree.h"
#include "platform/msgbox.h"
#include "views/ui/myTileMap.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace duve::test {

struct TreeFixture
{
    // Members are built in declaration order, so net, settings and the host widgets exist before
    // frm, and the tester comes after frm because it watches frm's model.
    DemoNet net;
    MainSettings settings;
    TMyData data;
    QWidget main;
    // Every host part is parented to main and is deleted with it.
    QWidget *Pnl_Client = new QWidget(&main);
    QWidget *ToolBar_Diag = new QWidget(&main);
    QLabel *DiagLbl = new QLabel(&main);
    QMenu *SubMenuStation = new QMenu(&main);
    QMenu *DiagListMenu = new QMenu(&main);
    QAction *Menu_CurntSttn = new QAction(&main);
    QAction *ToolBtn_Station = new QAction(&main);
    QAction *ToolBtn_Diag = new QAction(&main);
    QAction *ToolBtn_Up = new QAction(&main);
    QAction *ToolBtn_Dn = new QAction(&main);
    QStringList logs;
    TTreeFrm frm;
    QAbstractItemModelTester tester{&frm.treeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    int root = -1;

    TreeFixture()
    {
        MessageBoxSeam::reset();
        new QVBoxLayout(Pnl_Client);
        settings.MainWin.ChildInClient = 1;
        settings.MainWin.PropertyVisible = 1;
        // Equipment with parameters opens a parameter window.
        for (const ObjectTypePtr &t : {net.modem, net.amp}) {
            t->Params.emplace();
            t->Params->push_back(std::make_shared<TParameter>());
        }
        for (int32_t st : {1, 200, 3, 7})
            SubMenuStation->addAction(QStringLiteral("ЗС %1").arg(st))->setData(st);
        for (QAction *a : SubMenuStation->actions())
            a->setCheckable(true);
        DiagListMenu->addAction(QStringLiteral("Схема 1"));

        StartupViews v{net.model};
        v.tree = &frm.treeModel();
        v.store.profileKey = net.profileKey;
        buildStartupViews(v);
        // The first node of the built tree is kept as the network root for the tests.
        root = frm.treeModel().firstNode();

        TreeHost h;
        h.mainWindow = &main;
        h.Pnl_Client = Pnl_Client;
        h.ToolBar_Diag = ToolBar_Diag;
        h.DiagLbl = DiagLbl;
        h.SubMenuStation = SubMenuStation;
        h.Menu_CurntSttn = Menu_CurntSttn;
        h.ToolBtn_Station = ToolBtn_Station;
        h.ToolBtn_Diag = ToolBtn_Diag;
        h.DiagListMenu = DiagListMenu;
        h.ToolBtn_Up = ToolBtn_Up;
        h.ToolBtn_Dn = ToolBtn_Dn;
        h.model = &net.model;
        h.settings = &settings;
        h.images = &data.ImgLst_NetworkTree;
        // Server, user and role are fixed values; log lines are collected in logs for the tests to
        // inspect.
        h.serverAddress = [] { return QStringLiteral("10.0.0.5"); };
        h.userName = [] { return QStringLiteral("ivanov"); };
        h.userRole = [] { return 0; };
        h.log = [this](int, const QString &t) { logs << t; };
        // The main window's one map, made in the client panel when first asked for.
        h.KartaFrm = [this] {
            // The QPointer becomes null if the map widget is deleted, so the next call creates a
            // new one.
            if (!map)
                map = new TMyTileMapForm(Pnl_Client, 37.6, 55.7, 4, 5);
            return map.data();
        };
        frm.attach(h);
        main.show(); // docked windows are visible only inside a shown main window
    }
    ~TreeFixture() { MessageBoxSeam::reset(); }

    // Although declared after the constructor, this member is still initialised to null before the
    // constructor body runs.
    QPointer<TMyTileMapForm> map;
    NetworkTreeModel &tree() { return frm.treeModel(); }
    int child(int parent, const QString &text)
    {
        for (int c : tree().childrenOf(parent))
            if (tree().node(c)->text == text)
                return c;
        // Returns -1 when no child has that text.
        return -1;
    }
    // Finds the node by the station object's raw pointer.
    int station(int32_t n) { return tree().nodeOf(net.station(n).get()); }
    int nodeOf(const EquipObjectPtr &o) { return tree().nodeOf(o.get()); }
    void select(int id) { frm.NetworkTree->setCurrentIndex(tree().indexOf(id)); }
};

} // namespace duve::test
