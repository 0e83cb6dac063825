// The workstation as the operator starts it: the real main window logs in to the simulator through
// its login window and loads the demo network to the end of the start-up.

#include "support/workstation.h"

#include <QTreeWidget>

using namespace duve;

namespace {

class StartupE2E : public test::WorkstationE2E
{
};

TEST_F(StartupE2E, OperatorLogsInAndTheDemoNetworkLoads)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_FALSE(frm.closingAtStart());
    ASSERT_FALSE(frm.terminated());
    // The constructor returns once the progress dialog has been closed by the final phase.
    ASSERT_TRUE(state.flLoaded.load());
    EXPECT_TRUE(state.flAlarmTable.load());
    EXPECT_EQ(frm.shell.LoadState.load(), 31);
    EXPECT_FALSE(frm.LoadTimer.isActive());
    EXPECT_EQ(frm.startup->PropLoadThread(), nullptr);
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());

    // Registration, the list, each station, one file per type with objects, the rights, the alarms.
    const QList<int32_t> stations = network.stations();
    ASSERT_EQ(stations.size(), 4);
    QList<int32_t> expected{2, 25};
    for (int i = 0; i < stations.size(); ++i)
        expected << 26;
    for (int i = 0; i < network.typesWithObjects().size(); ++i)
        expected << 30;
    expected << 13 << 103;
    ASSERT_TRUE(pump([&] { return codes().contains(103); }, 5000));
    const QList<int32_t> all = codes();
    EXPECT_EQ(all.mid(0, all.indexOf(103) + 1), expected);
    QList<int32_t> asked;
    for (const sim::ReceivedRequest &r : sim.requests())
        if (r.code == 26)
            asked << getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + 12);
    EXPECT_EQ(asked, stations);

    // The login window served as the progress window and is closed.
    TIdentifyFrm *login = frm.Session->IdentifyFrm;
    ASSERT_TRUE(login);
    EXPECT_FALSE(login->isVisible());
    EXPECT_EQ(login->LoadingMode, 0);
    QStringList rows;
    for (int i = 0; i < login->LoadingList->topLevelItemCount(); ++i)
        rows << login->LoadingList->topLevelItem(i)->text(0);
    qsizetype at = 0;
    for (const QString &row : {QStringLiteral("Подключение к серверу..."), QStringLiteral("Запрос списка ЗС [ID:"),
                               QStringLiteral("Запрос состава ЗС 1 "), QStringLiteral("Запрос состава ЗС 7 ")}) {
        const auto it =
            std::find_if(rows.begin() + at, rows.end(), [&](const QString &r) { return r.startsWith(row); });
        EXPECT_NE(it, rows.end()) << qPrintable(row) << "\n" << qPrintable(rows.join('\n'));
        if (it != rows.end())
            at = it - rows.begin() + 1;
    }

    // The tree window shows the stations this operator may watch, each with its equipment, under
    // the network root; the demo grants the operator no right at station 7.
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    EXPECT_EQ(frm.TreeFrm->NetworkTree->model(), &tree);
    const ObjectTypePtr stationType = frm.model.FindType(0);
    ASSERT_TRUE(stationType && stationType->Objects);
    ASSERT_EQ(int(stationType->Objects->size()), stations.size());
    const auto found = std::find_if(stationType->Objects->begin(), stationType->Objects->end(),
                                    [](const EquipObjectPtr &st) { return st->Number == 1; });
    ASSERT_NE(found, stationType->Objects->end());
    const EquipObjectPtr moscow = *found;
    ASSERT_TRUE(pump([&] { return moscow->Access != 0; })) << "no rights applied";
    ASSERT_EQ(tree.roots().size(), 1u);
    for (const EquipObjectPtr &st : *stationType->Objects) {
        const int node = tree.nodeOf(st.get());
        if (st->Number == 7) {
            EXPECT_LT(node, 0);
            continue;
        }
        ASSERT_GE(node, 0) << st->Number;
        EXPECT_EQ(tree.node(node)->parent, tree.roots().front()) << st->Number;
        EXPECT_FALSE(tree.childrenOf(node).empty()) << st->Number;
    }

    // The state poll and the indicators run; a poll tick asks for an object's state.
    EXPECT_TRUE(frm.EquipCheckTmr.isActive());
    EXPECT_TRUE(frm.StatusTmr.isActive());
    const std::size_t before = sim.requests().size();
    frm.equipCheck->EquipCheckTmrTimer(&frm.EquipCheckTmr);
    EXPECT_TRUE(sim.waitForCode(100, 5000, before));
    // The name requester walks the network: the stations get the names the server keeps.
    ASSERT_TRUE(pump([&] {
        const int node = tree.nodeOf(moscow.get());
        return node >= 0 && tree.node(node)->text.startsWith(QStringLiteral("Москва-Центральная"));
    }));
    state.flClosing = true;
}

TEST_F(StartupE2E, AnswersCarryTheStartUpWithoutWaitingForTheTimer)
{
    // The start-up timer and the loader's look at the clock come once an hour here: the start-up
    // can only finish if every step follows from the answer before it.
    loadTimerMs = 3600 * 1000;
    loaderPollMs = 3600 * 1000;
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_FALSE(frm.terminated());
    ASSERT_TRUE(state.flLoaded.load());
    EXPECT_EQ(frm.shell.LoadState.load(), 31);
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());

    QList<int32_t> expected{2, 25};
    for (int i = 0; i < network.stations().size(); ++i)
        expected << 26;
    for (int i = 0; i < network.typesWithObjects().size(); ++i)
        expected << 30;
    expected << 13 << 103;
    ASSERT_TRUE(pump([&] { return codes().contains(103); }, 5000));
    const QList<int32_t> all = codes();
    EXPECT_EQ(all.mid(0, all.indexOf(103) + 1), expected);
    state.flClosing = true;
}

} // namespace
