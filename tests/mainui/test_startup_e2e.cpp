// The workstation as the operator starts it: the real main window logs in to the simulator through
// its login window and loads the demo network to the end of the start-up.

#include "alarms/ui/alarm.h"
#include "alarms/ui/tickets_page.h"
#include "main/resultbox.h"
#include "platform/winmsg.h"
#include "support/workstation.h"
#include "transport/queue.h"

#include <QApplication>
#include <QTreeView>
#include <algorithm>
#include <functional>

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
    ASSERT_TRUE(pump([&] { return codes().contains(103); }));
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
    const QAbstractItemModel *listed = login->LoadingList->model();
    for (int i = 0; i < listed->rowCount(); ++i)
        rows << listed->index(i, 0).data().toString();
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
    ASSERT_TRUE(pump([&] { return codes().contains(103); }));
    const QList<int32_t> all = codes();
    EXPECT_EQ(all.mid(0, all.indexOf(103) + 1), expected);
    state.flClosing = true;
}

// A network of many stations whose operator may watch none of them: the rights answer takes every
// station out of the tree in shares that fit the dispatcher's ticks, each node visited a few times.
class NoRightsE2E : public test::WorkstationE2E
{
protected:
    static constexpr int32_t kFirst = 1000;
    static constexpr int32_t kStations = 300;
    void installServer() override
    {
        for (int32_t st = kFirst; st < kFirst + kStations; ++st) {
            network.addStation(st);
            for (int32_t type : {1, 2, 3})
                network.addObject({st, type, 1, 0, 0});
        }
        sim.setHandler(13, [](const sim::ReceivedRequest &r) {
            return QList<QByteArray>{sim::Simulator::message(13, r.id, 0, QByteArray(4, 0))};
        });
    }
};

TEST_F(NoRightsE2E, ARightsAnswerListingNoStationEmptiesTheTreeInShares)
{
    constexpr int kBudget = 100;
    beforeLogin = [](TMainFrm &frm) { frm.Session->dispatcher.workBudget = kBudget; };
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    ReplyDispatcher &dispatcher = frm.Session->dispatcher;
    const ObjectTypePtr stationType = frm.model.FindType(0);
    ASSERT_TRUE(stationType && stationType->Objects);
    ASSERT_EQ(int(stationType->Objects->size()), kStations + 4);
    const auto noStationNodes = [&] {
        return std::all_of(stationType->Objects->begin(), stationType->Objects->end(),
                           [&](const EquipObjectPtr &st) { return tree.nodeOf(st.get()) < 0; });
    };
    ASSERT_TRUE(pump([&] { return codes().contains(103) && !dispatcher.hasLaterWork() && noStationNodes(); }, 20000));

    int objects = 0;
    for (const ObjectTypePtr &t : frm.model.ObjectTypeList) {
        if (t->TypeNum <= 0 || t->TypeNum >= TYPE_NETWORK || !t->Objects)
            continue;
        for (const EquipObjectPtr &o : *t->Objects) {
            EXPECT_LT(tree.nodeOf(o.get()), 0) << o->Station << " " << o->TypeEQ;
            ++objects;
        }
    }
    for (const EquipObjectPtr &st : *stationType->Objects)
        EXPECT_EQ(st->Access, 0) << st->Number;
    EXPECT_EQ(objects, kStations * 3 + 12);
    // Every tick kept to its share, and the rights still came before the alarm table's request.
    EXPECT_GT(dispatcher.maxTickWork, 0);
    EXPECT_LE(dispatcher.maxTickWork, kBudget);
    const QList<int32_t> all = codes();
    EXPECT_LT(all.indexOf(13), all.indexOf(103));
    // Each removed node is visited a bounded number of times, however many stations there are.
    EXPECT_LE(tree.visits(), std::size_t(8 * (objects + kStations + 4))) << tree.visits();
    state.flClosing = true;
}

// A long station list and a station of many devices, each answer worked through in shares of a
// small budget: the network, the tree, the progress rows and the requests come out exactly as
// when each answer is handled in one go.
class BigAnswersE2E : public test::WorkstationE2E
{
protected:
    static constexpr int32_t kFirst = 2000;
    static constexpr int32_t kStations = 40;
    static constexpr int32_t kBigStation = kFirst + kStations;
    static constexpr int kBigDevices = 120;
    void installServer() override
    {
        for (int32_t st = kFirst; st < kFirst + kStations; ++st) {
            network.addStation(st);
            network.addObject({st, 1 + st % 3, 1, 0, 0});
        }
        network.addStation(kBigStation);
        for (int d = 0; d < kBigDevices; ++d)
            network.addObject({kBigStation, 1 + d % 3, 1 + d / 3, 0, 0});
    }

    struct Snapshot
    {
        QStringList objects, tree, rows;
        QList<int32_t> codes;
        int maxTickWork = 0;
        int treeTicks = 0; // dispatcher ticks that found the network tree being built
    };

    Snapshot startUp(int budget)
    {
        Snapshot out;
        const qsizetype asked = sim.requests().size();
        beforeLogin = [budget, &out](TMainFrm &frm) {
            if (budget > 0)
                frm.Session->dispatcher.workBudget = budget;
            const auto tick = frm.ReadTimerTimer;
            frm.ReadTimerTimer = [&frm, &out, tick] {
                if (frm.TreeFrm && frm.TreeFrm->treeModel().building())
                    ++out.treeTicks;
                tick();
            };
        };
        // Each start-up on its own settings and data, as on a first run.
        const QString own = QStringLiteral("budget%1").arg(budget);
        SettingsStore::setRootFolder(dir.filePath(own + QStringLiteral("/config")));
        MainFrmHooks h = hooks();
        h.localDataFolder = dir.filePath(own + QStringLiteral("/local"));
        TransportState state;
        TMainFrm frm(state, h);
        EXPECT_TRUE(state.flLoaded.load());
        ReplyDispatcher &dispatcher = frm.Session->dispatcher;
        // On to the rights answer: the demo operator may control station 1.
        const auto rightsApplied = [&] {
            const ObjectTypePtr stations = frm.model.FindType(0);
            const EquipObjectPtr first = stations && stations->Objects ? stations->Objects->find(0, 1) : nullptr;
            return first && first->Access == 11;
        };
        EXPECT_TRUE(pump(
            [&] { return !dispatcher.hasLaterWork() && codes().mid(asked).contains(103) && rightsApplied(); }, 20000));
        for (const ObjectTypePtr &t : frm.model.ObjectTypeList) {
            if (t->TypeNum >= TYPE_NETWORK || !t->Objects)
                continue;
            for (const EquipObjectPtr &o : *t->Objects)
                // Station names come from the server's name answers at their own pace.
                out.objects << QStringLiteral("%1/%2/%3 %4 order %5 at %6 access %7")
                                   .arg(o->TypeEQ)
                                   .arg(o->Station)
                                   .arg(o->Number)
                                   .arg(o->TypeEQ == 0 ? QString() : o->Name)
                                   .arg(o->OrderIndex)
                                   .arg(o->Position)
                                   .arg(o->Access);
        }
        const NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        const std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
            for (int r = 0; r < tree.rowCount(parent); ++r) {
                const QModelIndex at = tree.index(r, 0, parent);
                const QString text = at.data().toString();
                out.tree << QString(depth, QLatin1Char(' ')) + (depth == 1 && text.contains(QLatin1Char('#'))
                                                                    ? text.mid(text.lastIndexOf('#'))
                                                                    : text);
                walk(at, depth + 1);
            }
        };
        walk(QModelIndex(), 0);
        const QAbstractItemModel *list = frm.Session->IdentifyFrm->LoadingList->model();
        // The type files' rows end when their answers come, after the start-up. Whether the
        // stations' end still waits for the files ("Дозагрузка описаний") depends on how fast they
        // came, not on the shares: that row is left out.
        for (int i = 0; i < list->rowCount(); ++i) {
            const QString event = list->index(i, 0).data().toString();
            if (event.startsWith(QStringLiteral("Дозагрузка описаний")))
                continue;
            out.rows << event + QLatin1Char('|') +
                            (event.startsWith(QStringLiteral("Запрос файла")) ? QString()
                                                                              : list->index(i, 1).data().toString());
        }
        // Request numbers differ between two sessions; the codes and their order must not.
        const QList<int32_t> all = codes().mid(asked);
        out.codes = all.mid(0, all.indexOf(103) + 1);
        out.maxTickWork = dispatcher.maxTickWork;
        state.flClosing = true;
        return out;
    }
};

TEST_F(BigAnswersE2E, StationListAndConfigurationAnswersAreAppliedInSharesWithTheSameResult)
{
    const Snapshot whole = startUp(0);
    ASSERT_FALSE(HasFailure());
    constexpr int kBudget = 8;
    const Snapshot shares = startUp(kBudget);
    ASSERT_FALSE(HasFailure());

    // The list names 44 stations and one station has 120 devices, a unit each: with 8 units a
    // tick both answers took many ticks, and so did the network tree of the final phase.
    EXPECT_GT(shares.maxTickWork, 0);
    EXPECT_LE(shares.maxTickWork, kBudget);
    EXPECT_GT(shares.treeTicks, 10);
    EXPECT_GE(whole.objects.size(), kStations + kBigDevices);
    EXPECT_EQ(std::count_if(whole.objects.begin(), whole.objects.end(),
                            [](const QString &o) { return o.contains(QStringLiteral("/2040/")); }),
              kBigDevices);
    const auto same = [](const QStringList &a, const QStringList &b, const char *what) {
        EXPECT_EQ(a.size(), b.size()) << what;
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i]) {
                ADD_FAILURE() << what << " " << i << ": " << qPrintable(a[i]) << " | " << qPrintable(b[i]);
                return;
            }
    };
    same(shares.objects, whole.objects, "objects");
    same(shares.tree, whole.tree, "tree");
    same(shares.rows, whole.rows, "progress rows");
    EXPECT_EQ(shares.codes, whole.codes);
}

// The alarm window is not made in the turn that ends the login but in the start-up's first turns,
// as work the dispatcher runs ahead of the answers. Whatever comes first finds it whole: a message
// the main window handles before those turns has it made at once; the connection rows that came
// before it land in their order; it is made once.
class AlarmWindowPartsE2E : public test::WorkstationE2E
{
protected:
    void startUp(bool messageFirst)
    {
        const QString early = QStringLiteral("Строка до окна событий");
        MainFrmHooks h = hooks();
        const auto startUpDialog = h.runStartUp;
        bool madeWithTheLogin = true;
        bool wholeForTheMessage = false;
        h.runStartUp = [&](TMainFrm &frm) {
            madeWithTheLogin = !frm.AlarmFrm.isNull();
            frm.Session->link.hooks.addLoginRow(QStringLiteral("t"), early);
            if (messageFirst) {
                WindowMessageEvent notice(WM_CNTRLEQ_RECEIVE, kOperatorMessageNotice, 0);
                QCoreApplication::sendEvent(&frm, &notice);
                wholeForTheMessage = frm.AlarmFrm && frm.TicketPage && frm.Tickets && frm.AlarmFrm->WmTTicketCreate &&
                                     frm.AlarmFrm->needListPrint;
            }
            startUpDialog(frm);
        };
        TransportState state;
        TMainFrm frm(state, h);
        ASSERT_FALSE(frm.terminated());
        ASSERT_TRUE(state.flLoaded.load());
        EXPECT_FALSE(madeWithTheLogin);
        if (messageFirst)
            EXPECT_TRUE(wholeForTheMessage);
        ASSERT_TRUE(frm.AlarmFrm);
        ASSERT_TRUE(frm.TicketPage);
        EXPECT_EQ(frm.AlarmFrm->AlarmMsgTabCntrl->currentWidget(), frm.AlarmFrm->AlarmCurSheet);
        EXPECT_EQ(frm.TicketPage->parentWidget(), frm.AlarmFrm->TTicket_Sheet);
        // The dispatcher's turns after a window made at once make no second one.
        ASSERT_TRUE(pump([&] { return !frm.Session->dispatcher.hasLaterWork(); }));
        int windows = 0;
        for (QWidget *w : QApplication::allWidgets())
            windows += qobject_cast<TAlarmFrm *>(w) != nullptr;
        EXPECT_EQ(windows, 1);

        // Newest first: the row posted at the start-up's start is the newest, the connection's
        // row older than it, each once.
        const QAbstractItemModel *rows = frm.AlarmFrm->LoginList->model();
        QStringList texts;
        for (int i = 0; i < rows->rowCount(); ++i)
            texts << rows->index(i, 1).data().toString();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.front(), early) << qPrintable(texts.join('\n'));
        EXPECT_EQ(texts.count(early), 1);
        EXPECT_EQ(texts.count(clientConnectedText()), 1) << qPrintable(texts.join('\n'));
        state.flClosing = true;
    }
};

TEST_F(AlarmWindowPartsE2E, MadeInTheStartUpsTurns)
{
    startUp(false);
}

TEST_F(AlarmWindowPartsE2E, AMessageBeforeItsTurnsFindsItWhole)
{
    startUp(true);
}

} // namespace
