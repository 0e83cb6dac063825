#include "main/views.h"
#include "model/test_names_fixture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace duve;
using duve::test::DemoNet;

namespace {

struct Built
{
    DemoNet net;
    NetworkTreeModel tree;
    QAbstractItemModelTester tester{&tree, QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::vector<GoMenuItem> menu;
    QStringList rows;
    QStringList logs;
    int32_t msgVisible = 0;
    StartupViews views{net.model};

    Built()
    {
        views.tree = &tree;
        views.store.profileKey = net.profileKey;
        views.store.showNumbers = true;
        views.goMenu = &menu;
        views.addLoadingStep = [this](const QString &t) { rows << t; };
        views.logList = [this](const QString &t) { logs << t; };
        views.MsgVisible = &msgVisible;
    }

    QStringList childTexts(int id) const
    {
        QStringList out;
        for (int c : tree.childrenOf(id))
            out << tree.node(c)->text;
        return out;
    }
    int child(int id, const QString &text) const
    {
        for (int c : tree.childrenOf(id))
            if (tree.node(c)->text == text)
                return c;
        return -1;
    }
    // The whole tree as the views show it: each node in display order with its depth, text,
    // images, kind and the object it stands for.
    QStringList flat() const
    {
        QStringList out;
        const auto walk = [&](const auto &self, int parent, int depth) -> void {
            for (int c : tree.childrenOf(parent)) {
                const NetNode *n = tree.node(c);
                const EquipObjectPtr o = tree.objectOf(c);
                out << QStringLiteral("%1%2 [%3/%4] kind %5 row %6 %7")
                           .arg(QString(depth * 2, QLatin1Char(' ')), n->text)
                           .arg(n->image)
                           .arg(n->selectedImage)
                           .arg(int(n->kind))
                           .arg(tree.indexInParent(c))
                           .arg(o ? QStringLiteral("object %1/%2/%3 at %4")
                                        .arg(o->TypeEQ)
                                        .arg(o->Station)
                                        .arg(o->Number)
                                        .arg(o->Position)
                                  : QString());
                self(self, c, depth + 1);
            }
        };
        walk(walk, -1, 0);
        return out;
    }
    // Runs the views' steps in shares of the budget; returns the number of shares.
    int buildInShares(int budget)
    {
        const bool first = tree.nodeCount() == 0;
        StartupViewsBuild build(views);
        int shares = 0;
        for (;;) {
            ++shares;
            int left = budget;
            if (build.run(left))
                break;
            // A share stops once its budget is spent, and spends no more.
            EXPECT_EQ(left, 0);
            // Between the shares of a first build the views wait for the whole tree; a later build
            // shows each node as it comes.
            EXPECT_EQ(tree.building(), first);
        }
        return shares;
    }
};

} // namespace

TEST(Views, BuildsTheNetworkTreeLevelByLevel)
{
    Built b;
    buildStartupViews(b.views);

    ASSERT_EQ(b.tree.roots().size(), 1u);
    const int root = b.tree.firstNode();
    EXPECT_EQ(b.tree.node(root)->text, QStringLiteral("Сеть"));
    EXPECT_EQ(b.childTexts(root), (QStringList{"ЗС 1 #1", "ЗС 200 #200", "ЗС 3 #3", "ЗС 7 #7"}));

    const int st1 = b.child(root, "ЗС 1 #1");
    EXPECT_EQ(b.childTexts(st1),
              (QStringList{"Модем #1", "Модем #2", "Усилитель #1", "Конвертор #1", "Текущая диагностика"}));
    // Current diagnostics: one entry per charted type at the station, by name; none for type 3.
    const int diag = b.child(st1, "Текущая диагностика");
    EXPECT_EQ(b.tree.node(diag)->image, IMG_CUR_DIAG);
    EXPECT_EQ(b.childTexts(diag), (QStringList{"Модем", "Усилитель"}));
    EXPECT_EQ(b.tree.objectOf(b.tree.childrenOf(diag)[0]), b.net.modem->findObject(1, 1));
    // The entry refers to the object without being its node.
    EXPECT_EQ(b.tree.nodeOf(b.net.modem->findObject(1, 1).get()), b.child(st1, "Модем #1"));

    // The converter of station 200 hangs under its amplifier, through the type entry step 3 made.
    const int st200 = b.child(root, "ЗС 200 #200");
    const int amp = b.child(st200, "Усилитель #1");
    EXPECT_EQ(b.childTexts(amp), QStringList{"Конвертор #1"});
    EXPECT_EQ(b.child(st200, "Конвертор #1"), -1);
    EXPECT_TRUE(b.net.conv->findObject(200, 1)->parentPT.lock() == b.net.amp->findObject(200, 1));
    EXPECT_TRUE(b.net.modem->findObject(7, 1)->sttnPT.lock() == b.net.station(7));

    // One progress row per level and one for the empty level that ends the walk.
    EXPECT_EQ(b.rows, (QStringList{"Построение уровня  0...", "Построение уровня  1...", "Построение уровня  2...",
                                   "Построение уровня  3...", "Построение уровня  4..."}));
    ASSERT_EQ(b.menu.size(), 2u);
    EXPECT_EQ(b.menu[0].tag, 1);
    EXPECT_EQ(b.menu[1].caption, QStringLiteral("Усилитель"));
    EXPECT_EQ(b.menu[1].image, 12);
}

// Built in shares of any size, the tree, its progress rows, the log, the menu and the window flags
// come out as from a build in one go. The amplifier's type is renamed so that its current
// diagnostics entry sorts before the modem's, which the stations list first.
TEST(Views, ABuildInSharesGivesWhatABuildInOneGoGives)
{
    const auto prepare = [](Built &b) {
        b.net.amp->Name = QStringLiteral("Антенна");
        b.net.station(3)->Access = 0;
        b.tree.hiddenStations.insert(7);
    };
    Built whole;
    prepare(whole);
    buildStartupViews(whole.views);
    const QStringList want = whole.flat();
    ASSERT_EQ(whole.childTexts(whole.child(whole.child(whole.tree.firstNode(), "ЗС 1 #1"), "Текущая диагностика")),
              (QStringList{"Антенна", "Модем"}));

    for (int budget : {1, 2, 5, 13, 1000}) {
        SCOPED_TRACE(budget);
        Built b;
        prepare(b);
        const int shares = b.buildInShares(budget);
        if (budget < 13)
            EXPECT_GT(shares, 3);
        EXPECT_FALSE(b.tree.building());
        EXPECT_EQ(b.flat(), want);
        EXPECT_EQ(b.rows, whole.rows);
        EXPECT_EQ(b.logs, whole.logs);
        ASSERT_EQ(b.menu.size(), whole.menu.size());
        for (std::size_t i = 0; i < b.menu.size(); ++i)
            EXPECT_EQ(b.menu[i].caption, whole.menu[i].caption);
        EXPECT_EQ(b.msgVisible, whole.msgVisible);

        // A later build in shares adds nothing twice and keeps the order.
        b.buildInShares(budget);
        EXPECT_EQ(b.flat(), want);
    }
}

// Dropped half-way (the program closing), the build closes the tree's reset: the views get what
// was built and the model stays usable.
TEST(Views, ABuildDroppedHalfWayEndsTheTreesReset)
{
    Built b;
    {
        StartupViewsBuild build(b.views);
        for (int share = 0; share < 2; ++share) {
            int budget = 6;
            ASSERT_FALSE(build.run(budget));
        }
        EXPECT_TRUE(b.tree.building());
    }
    EXPECT_FALSE(b.tree.building());
    EXPECT_GT(b.tree.nodeCount(), 0);
}

TEST(Views, SecondFinalPhaseAddsNothingTwice)
{
    Built b;
    buildStartupViews(b.views);
    const int nodes = b.tree.nodeCount();
    const int typeNodes = b.net.model.typeTree.size();
    b.net.amp->Name = QStringLiteral("УМ");
    buildStartupViews(b.views);
    EXPECT_EQ(b.tree.nodeCount(), nodes);
    EXPECT_EQ(b.net.model.typeTree.size(), typeNodes);
    ASSERT_EQ(b.menu.size(), 2u);
    EXPECT_EQ(b.menu[1].caption, QStringLiteral("УМ")); // the existing item takes the new name
}

TEST(Views, BrokenOrCyclicParentChainsEndWithALogLine)
{
    Built b;
    // Types 4 and 5 each wait for the other to be placed; type 6 names a parent type without places.
    for (int32_t n : {4, 5, 6}) {
        ObjectType t;
        t.TypeNum = n;
        t.Name = QStringLiteral("T%1").arg(n);
        ObjectTypePtr type = b.net.model.addType(t);
        type->Parents->push_back(ParentType{0, n == 4 ? 5 : n == 5 ? 4 : 9, -1});
        b.net.add(type, 1, 1, n == 4 ? 5 : n == 5 ? 4 : 9, 1);
    }
    ObjectType nine;
    nine.TypeNum = 9;
    ObjectTypePtr t9 = b.net.model.addType(nine);
    t9->Parents->push_back(ParentType{0, 4, -1});

    buildStartupViews(b.views);
    const int passes = linkPassLimit(b.net.model);
    ASSERT_FALSE(b.logs.filter("не размещены после " + QString::number(passes) + " проходов").isEmpty())
        << qPrintable(b.logs.join('\n'));
    for (int32_t n : {4, 5, 6})
        EXPECT_EQ(b.tree.nodeOf(b.net.model.FindType(n)->findObject(1, 1).get()), -1) << n;
    // The rest of the network is still built.
    EXPECT_GE(b.tree.nodeOf(b.net.modem->findObject(7, 1).get()), 0);
}

TEST(Views, WindowVisibility)
{
    struct Case
    {
        int32_t childInClient, childMsgInClient, msgVisible;
        bool shown;
        int32_t msgVisibleAfter;
    };
    for (const Case &c :
         {Case{1, 1, 0, false, 0}, Case{1, 1, 1, true, 1}, Case{1, 0, 0, true, 1}, Case{0, 1, 0, true, 1}}) {
        Built b;
        b.msgVisible = c.msgVisible;
        b.views.ChildInClient = c.childInClient;
        b.views.ChildMsgInClient = c.childMsgInClient;
        b.views.treePanelShown = false;
        std::optional<bool> alarm, treeShown;
        b.views.showAlarmWindow = [&](bool s) { alarm = s; };
        b.views.showTree = [&](bool s) { treeShown = s; };
        setWindowVisibility(b.views);
        EXPECT_EQ(alarm, c.shown);
        EXPECT_EQ(b.msgVisible, c.msgVisibleAfter);
        EXPECT_EQ(treeShown, false);
    }
}

TEST(Views, ScreenshotOfTheNetworkTree)
{
    Built b;
    buildStartupViews(b.views);
    b.net.station(7)->Access = 0; // as an administrator sees a station without the read right
    QTreeView view;
    view.setModel(&b.tree);
    view.setHeaderHidden(true);
    view.resize(320, 520);
    view.expandAll();
    view.show();
    const QImage shot = view.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // Kept where DUVE_SHOT_DIR says, for a look; otherwise in a folder of this test's own.
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    const QString shots = qEnvironmentVariable("DUVE_SHOT_DIR");
    const QString out = QDir(shots.isEmpty() ? own.path() : shots).filePath(QStringLiteral("duve-network-tree.png"));
    EXPECT_TRUE(shot.save(out));
}
