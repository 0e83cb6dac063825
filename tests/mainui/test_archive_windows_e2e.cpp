// The archive readers and the archive windows through the real main window, against the simulator
// and the private MariaDB: readers started as the archive query pages start them fill "Команды"
// and "Из архива" and write their summaries; closing the program while one reads ends it; the
// start-up builds the "Архивная диагностика" branch whose nodes open their windows; a ticked demo
// modem and "Загрузить" fill its strip from its daily telemetry table.

#include "../archive/archive_fixture.h"
#include "alarms/ui/alarm.h"
#include "archive/arhquery.h"
#include "archive/ui/arhiv.h"
#include "main/users.h"
#include "model/rights.h"
#include "support/chartstation.h"
#include "telemetry/tmitable.h"
#include "transport/messages.h"

#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace duve;

namespace {

class ArchiveWindowsE2E : public test::ChartWorkstationE2E
{
protected:
    void SetUp() override
    {
        if (!test::haveTestDb())
            GTEST_SKIP() << "no private database (DUVE_DB_PORT unset)";
        test::ChartWorkstationE2E::SetUp();
    }
};

TEST_F(ArchiveWindowsE2E, ReadersFillTheCommandAndArchiveListsWithTheirSummaries)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    test::ArchiveDb db;
    ASSERT_TRUE(db.isOpen()) << db.error().toStdString();
    const QDate day = test::fixtureDay();
    const int32_t user = test::fixtureStation();
    ASSERT_TRUE(db.addUser(user, QStringLiteral("operator")));
    const QString cmd = commandTableName(day);
    ASSERT_TRUE(db.createCommandDay(cmd));
    ASSERT_TRUE(db.insert(cmd, QStringLiteral("time, user, host, numzs, typeeq, numeq, commnd, value, result"),
                          {QStringLiteral("3600, %1, 'arm-1', 1, 1, 1, 'TxLevel', '-125', 0").arg(user),
                           QStringLiteral("7200, %1, 'arm-1', 1, 1, 1, 'Work', '2', -104").arg(user),
                           QStringLiteral("9000, %1, 'arm-2', 200, 1, 1, 'SaveInBase', '', 0").arg(user)}));
    const QString alarms = eventTableName(1, day);
    ASSERT_TRUE(db.createAlarmDay(alarms));
    const int32_t base = int32_t(QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    ASSERT_TRUE(db.insert(alarms, QStringLiteral("numzs, typeeq, numeq, b_utime, type, seta, alarmdesc, e_utime"),
                          {QStringLiteral("1, 1, 1, %1, 1, 3, 'Демо', %2").arg(base + 3600).arg(base + 3700),
                           QStringLiteral("1, 99, 1, %1, 1, 2, 'Тип', %2").arg(base + 4000).arg(base + 4100),
                           QStringLiteral("1, 1, 1, %1, 77, 1, 'Событие', %2").arg(base + 5000).arg(base + 5100)}));

    TAlarmFrm *w = frm.AlarmFrm;
    ASSERT_TRUE(w && frm.archiveQueries);
    TArchivCommandRead *commands =
        frm.archiveQueries->startCommands(*w, base, base + 86399, {{1, -1, -1, -1}, {200, -1, -1, -1}});
    EXPECT_EQ(w->CommndArhLbl->text(), QStringLiteral("   Архив команд управления: загрузка данных..."));
    ASSERT_TRUE(test::waitReader(*commands));
    QAbstractItemModel *list = w->CommndListView->model();
    ASSERT_EQ(list->rowCount(), 3);
    QStringList texts;
    for (int r = 0; r < 3; ++r)
        texts << list->index(r, 5).data().toString() + QLatin1Char('|') + list->index(r, 6).data().toString();
    texts.sort();
    // The command column shows the decoded command after its number.
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("[4] Режим функционирования|2 [технологический]"),
                           QStringLiteral("[6] Синхронизация данных|"), QStringLiteral("[8] Уровень передачи|-12.5")}))
        << texts.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(w->CommndArhLbl->text(), QStringLiteral("Архив команд: от %1 00:00 to %1 23:59 всего: 3")
                                           .arg(day.toString(QStringLiteral("dd.MM.yyyy"))));
    EXPECT_EQ(w->AlarmMsgTabCntrl->currentWidget(), w->MaintncSheet);

    TArchivEventRead *events = frm.archiveQueries->startEvents(*w, base, base + 86399, {{1, -1, -1, -1}});
    ASSERT_TRUE(test::waitReader(*events));
    QAbstractItemModel *archive = w->AlrmArhListView->model();
    ASSERT_EQ(archive->rowCount(), 3);
    QStringList rows;
    for (int r = 0; r < 3; ++r)
        rows << archive->index(r, 3).data().toString() + QLatin1Char('|') + archive->index(r, 4).data().toString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Оборудование [Тип=99 №=1] неизвестно|Событие[1] неизвестно")))
        << rows.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(rows.filter(QStringLiteral("Событие[77] неизвестно")).size() == 1);
    EXPECT_TRUE(w->ArhivLbl->text().endsWith(QStringLiteral("кол-во: 3 шт.")));
    EXPECT_EQ(w->AlarmMsgTabCntrl->currentWidget(), w->AlarmArhivSheet);
}

TEST_F(ArchiveWindowsE2E, ClosingWhileAReaderWaitsEndsIt)
{
    TransportState state;
    auto frm = std::make_unique<TMainFrm>(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    test::ArchiveDb db;
    const QDate day = test::fixtureDay().addDays(3);
    const int32_t user = test::fixtureStation();
    ASSERT_TRUE(db.addUser(user, QStringLiteral("operator")));
    const QString cmd = commandTableName(day);
    ASSERT_TRUE(db.createCommandDay(cmd));
    QStringList many;
    for (int i = 0; i < 500; ++i)
        many << QStringLiteral("%1, %2, 'arm', 1, 1, 1, 'Work', '1', 0").arg(i).arg(user);
    ASSERT_TRUE(db.insert(cmd, QStringLiteral("time, user, host, numzs, typeeq, numeq, commnd, value, result"), many));
    frm->shell.settings.IniData.TmiRecCount = 10;
    const int32_t base = int32_t(QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
    TArchivCommandRead *r = frm->archiveQueries->startCommands(*frm->AlarmFrm, base, base + 86399, {{1, -1, -1, -1}});
    // Its first page waits for this thread, which closes the program instead of running it.
    ASSERT_TRUE(pump([&] { return !r->statements().empty(); }));
    frm.reset();
    SUCCEED();
}

TEST_F(ArchiveWindowsE2E, ArchiveNodesOpenTheirWindowsAndATickedModemLoadsItsDay)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    test::TmiDb db;
    const QDate day = test::fixtureDay();
    const QString table = TmiTableName(1, 1, day);
    ASSERT_TRUE(db.createDay(table, QStringLiteral("EbNo double, TxLevel double, Temp int")));
    QStringList rows;
    for (int t = 0; t < 86400; t += 60)
        rows << QStringLiteral("1, 1, %1, %2, -12.5, 31").arg(t).arg(10 + t / 8640.0);
    ASSERT_TRUE(db.insertRows(table, QStringLiteral("EbNo, TxLevel, Temp"), rows));
    frm.show();
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 1);
    const EquipObjectPtr station = modem->sttnPT.lock();
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));

    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    const int branch = nodeWithImage(tree, IMG_ARH_DIAG);
    ASSERT_GE(branch, 0);
    EXPECT_EQ(tree.node(branch)->text, QStringLiteral("Архивная диагностика"));
    const std::vector<int> &root = tree.childrenOf(tree.firstNode());
    EXPECT_EQ(root.back(), branch);
    EXPECT_EQ(int(tree.childrenOf(branch).size()), int(frm.TreeFrm->TArhivFrm_List.size()));
    frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(branch));
    ASSERT_TRUE(frm.TreeFrm->ArhivFrm);
    EXPECT_TRUE(frm.TreeFrm->ArhivFrm->isVisible());

    const int modems = nodeWithImage(tree, IMG_ARH_DIAG_TYPE, 1);
    ASSERT_GE(modems, 0);
    frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(modems));
    TArhivFrm *w = nullptr;
    for (const QPointer<TArhivFrm> &a : frm.TreeFrm->TArhivFrm_List)
        if (a && a->type.lock() && a->type.lock()->TypeNum == 1)
            w = a;
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->EquipCmBox->isEnabled());
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(": ") + frm.model.FindType(1)->Name));

    w->setCalendarDate(day);
    QTreeWidgetItem *node = nullptr;
    for (int i = 0; i < w->EquipTree->topLevelItemCount() && !node; ++i)
        if (w->EquipTree->topLevelItem(i)->text(0) == station->Name)
            node = w->EquipTree->topLevelItem(i)->child(0);
    ASSERT_TRUE(node);
    w->EquipTree->setCurrentItem(node);
    w->CheckBtnClick();
    w->ApplyBtn->click();
    ASSERT_EQ(w->DiagFrm->chartList.size(), 1u);
    ASSERT_TRUE(pump([&] { return w->DiagFrm->tmiLoad->idle() && w->ApplyBtn->isEnabled(); }, 30000));
    TDiagChart *chart = w->DiagFrm->chartList[0].cntrl.Graphics;
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->pointCount(0), int(rows.size()));
    EXPECT_EQ(w->ArhDataLbl->text(), day.toString(QStringLiteral("dd.MM.yyyy")));
    w->ClearBtn->click();
    EXPECT_TRUE(w->DiagFrm->chartList.empty());
}

// The per-type windows without a database: their device panels through the real main window.
class ArchivePanelsE2E : public test::WorkstationE2E
{
protected:
    void installServer() override
    {
        // The rights answer waits while the test holds it; the test then sends it itself.
        if (holdRights)
            sim.setHandler(USER_GRANT_TABLE, [](const sim::ReceivedRequest &) { return QList<QByteArray>{}; });
    }

    // The window of the type, shown from its node under "Архивная диагностика".
    static TArhivFrm *showTypeWindow(TMainFrm &frm, int32_t typeNum)
    {
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        int node = -1;
        std::vector<int> todo = tree.roots();
        while (!todo.empty() && node < 0) {
            const int id = todo.back();
            todo.pop_back();
            const NetNode *n = tree.node(id);
            if (n && n->image == IMG_ARH_DIAG_TYPE && n->typeNum == typeNum)
                node = id;
            for (int child : tree.childrenOf(id))
                todo.push_back(child);
        }
        if (node < 0)
            return nullptr;
        frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(node));
        for (const QPointer<TArhivFrm> &a : frm.TreeFrm->TArhivFrm_List)
            if (a && a->type.lock() && a->type.lock()->TypeNum == typeNum)
                return a->isVisible() ? a.data() : nullptr;
        return nullptr;
    }
    static TArhivFrm *typeWindow(TMainFrm &frm, int32_t typeNum)
    {
        for (const QPointer<TArhivFrm> &a : frm.TreeFrm->archiveWindows())
            if (a && a->type.lock() && a->type.lock()->TypeNum == typeNum)
                return a;
        return nullptr;
    }
    // The panel as the operator reads it: "station: device, device" per station node.
    static QStringList panel(const TArhivFrm &w)
    {
        QStringList out;
        for (int i = 0; i < w.EquipTree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *s = w.EquipTree->topLevelItem(i);
            QStringList devices;
            for (int j = 0; j < s->childCount(); ++j)
                devices << s->child(j)->text(0);
            out << s->text(0) + QStringLiteral(": ") + devices.join(QStringLiteral(", "));
        }
        return out;
    }
    // The rows the panel should show: each station with its devices of the type by number, in
    // the names the model has now.
    static QStringList rows(TMainFrm &frm, int32_t typeNum, const std::vector<std::pair<int32_t, std::vector<int32_t>>> &want)
    {
        QStringList out;
        const ObjectTypePtr st = frm.model.FindType(0);
        const ObjectTypePtr type = frm.model.FindType(typeNum);
        for (const auto &[station, numbers] : want) {
            QStringList devices;
            for (int32_t n : numbers) {
                const EquipObjectPtr o = type->findObject(station, n);
                devices << o->Name + QStringLiteral(" #%1").arg(n, 2, 10, QLatin1Char('0'));
            }
            out << st->findObject(0, station)->Name + QStringLiteral(": ") + devices.join(QStringLiteral(", "));
        }
        return out;
    }

    // The latest request of the code the server received.
    std::optional<sim::ReceivedRequest> lastRequest(int32_t code) const
    {
        std::optional<sim::ReceivedRequest> out;
        for (const sim::ReceivedRequest &r : sim.requests())
            if (r.code == code)
                out = r;
        return out;
    }

    bool holdRights = false;
};

using Panel = std::vector<std::pair<int32_t, std::vector<int32_t>>>;
// The demo's modems (type 1) and converters (type 3) by station, in the network's order.
const Panel kModemsAll{{1, {1, 2}}, {200, {1}}, {3, {1}}, {7, {1}}};
const Panel kConvertersAll{{1, {1}}, {200, {1}}, {7, {1, 2}}};

Panel without(Panel panel, int32_t station)
{
    std::erase_if(panel, [&](const auto &row) { return row.first == station; });
    return panel;
}

// The start-up leaves the per-type panels empty; the first showing lists every device of the type
// under its station in the network's order, less the stations the logged-in user has no rights to
// (the demo's operator has none at Калининград, the administrator has rights everywhere).
TEST_F(ArchivePanelsE2E, APanelListedWhenFirstShownHoldsTheStationsTheUserMaySee)
{
    struct Case
    {
        QString user, password;
        Panel modems, converters;
    };
    const int32_t kaliningrad = 7;
    const Case cases[] = {
        {QStringLiteral("admin"), QStringLiteral("demo-admin"), kModemsAll, kConvertersAll},
        {QStringLiteral("operator"), QStringLiteral("demo-oper"), without(kModemsAll, kaliningrad),
         without(kConvertersAll, kaliningrad)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        userName = c.user;
        password = c.password;
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        TArhivFrm *modems = typeWindow(frm, 1);
        ASSERT_TRUE(modems && typeWindow(frm, 3));
        EXPECT_TRUE(modems->equipListPending());
        EXPECT_EQ(modems->EquipTree->topLevelItemCount(), 0);
        frm.show();
        const ObjectTypePtr st = frm.model.FindType(0);
        ASSERT_TRUE(pump([&] { return st->findObject(0, 1)->Access != 0 && !frm.Session->dispatcher.hasLaterWork(); }));

        TArhivFrm *w = showTypeWindow(frm, 1);
        ASSERT_EQ(w, modems);
        EXPECT_EQ(panel(*w), rows(frm, 1, c.modems)) << panel(*w).join(u'|').toStdString();
        // Hiding and showing the panel again keeps it.
        w->EquipBtnClick();
        w->EquipBtnClick();
        EXPECT_EQ(panel(*w), rows(frm, 1, c.modems)) << panel(*w).join(u'|').toStdString();
        w = showTypeWindow(frm, 3);
        ASSERT_TRUE(w);
        EXPECT_EQ(panel(*w), rows(frm, 3, c.converters)) << panel(*w).join(u'|').toStdString();
        state.flClosing = true;
    }
}

// The start-up makes the per-type windows over the dispatcher's following ticks, one window a tick,
// in the order of the type list; a window asked for before its tick (its node opened at once) is made
// then, and the list ends the same either way: one window per type with charts and objects, hidden,
// captioned with the type, the type's box disabled.
TEST_F(ArchivePanelsE2E, TheTypeWindowsComeInTheTypesOrderAndANodeOpensItsWindowBeforeItsTick)
{
    const bool openEarly[] = {true, false};
    for (const bool early : openEarly) {
        SCOPED_TRACE(early ? "opened before its tick" : "left to the ticks");
        // Once the login window closes, no tick runs until the test lets them.
        bool hold = false;
        MainFrmHooks h = hooks();
        const auto login = h.runLogin;
        h.runLogin = [&hold, login](TMainFrm &frm) {
            const auto tick = frm.ReadTimerTimer;
            frm.ReadTimerTimer = [&hold, tick] {
                if (!hold)
                    tick();
            };
            const auto close = frm.startup->hooks.closeLoginWindow;
            frm.startup->hooks.closeLoginWindow = [&hold, close] {
                hold = true;
                close();
            };
            return login(frm);
        };
        TransportState state;
        TMainFrm frm(state, h);
        ASSERT_TRUE(state.flLoaded.load());
        ASSERT_TRUE(hold);
        std::vector<ObjectTypePtr> types;
        for (const ObjectTypePtr &t : frm.model.ObjectTypeList)
            if (t && t->TypeNum >= 1 && t->TypeNum < TYPE_NETWORK && t->Params && !t->Params->empty() &&
                t->hasObjects())
                types.push_back(t);
        ASSERT_GE(types.size(), 2u);
        EXPECT_LT(frm.TreeFrm->TArhivFrm_List.size(), types.size());
        frm.show();

        TArhivFrm *opened = nullptr;
        if (early) {
            opened = showTypeWindow(frm, types.back()->TypeNum);
            ASSERT_TRUE(opened);
            EXPECT_FALSE(opened->equipListPending());
        }
        hold = false;
        ASSERT_TRUE(pump([&] { return !frm.Session->dispatcher.hasLaterWork(); }));

        const std::vector<QPointer<TArhivFrm>> &list = frm.TreeFrm->TArhivFrm_List;
        ASSERT_EQ(list.size(), types.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(types[i]->Name.toStdString());
            TArhivFrm *w = list[i];
            ASSERT_TRUE(w);
            EXPECT_EQ(w->type.lock(), types[i]);
            EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral(": ") + types[i]->Name));
            EXPECT_FALSE(w->EquipCmBox->isEnabled());
            EXPECT_EQ(w->isVisible(), w == opened);
        }
        if (early)
            EXPECT_EQ(list.back(), opened);
        state.flClosing = true;
    }
}

// A window shown before the rights answer came lists no station; the answer lists the ones the
// operator may see, and a device ticked meanwhile keeps its tick when the rights come again.
TEST_F(ArchivePanelsE2E, ThePanelFollowsTheRightsAnswer)
{
    holdRights = true;
    // Rebuilt with the rights held: SetUp installed the server before this test's flag.
    installServer();
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    // Counted on the real hook's way: the operator's rights went over every station.
    int applied = 0;
    const auto rightsApplied = frm.userReplies->rightsApplied;
    frm.userReplies->rightsApplied = [&] {
        ++applied;
        rightsApplied();
    };
    ASSERT_TRUE(pump([&] { return lastRequest(USER_GRANT_TABLE).has_value(); }));
    // The stations' names come from the server after the start-up, whatever its pace; the rows
    // below are read in them.
    ASSERT_TRUE(pump([&] {
        for (const auto &row : kModemsAll)
            if (frm.model.FindType(0)->findObject(0, row.first)->Name == msgText(MsgId::sUnknown))
                return false;
        return true;
    }));
    TArhivFrm *w = showTypeWindow(frm, 1);
    ASSERT_TRUE(w);
    EXPECT_TRUE(panel(*w).isEmpty()) << panel(*w).join(u'|').toStdString();

    const auto answer = [&](const sim::ReceivedRequest &request) {
        // The demo operator's rows: Калининград without rights.
        QByteArray data(4 + 4 * 12, '\0');
        auto *p = reinterpret_cast<uint8_t *>(data.data());
        putI32(p, 4);
        const int32_t rows[4][3] = {{1, 1, 1}, {200, 1, 0}, {3, 1, 1}, {7, 0, 0}};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                putI32(p + 4 + i * 12 + k * 4, rows[i][k]);
        return sim.send(sim::Simulator::message(USER_GRANT_TABLE, request.id, 0, data));
    };
    const Panel expected = without(kModemsAll, 7);
    ASSERT_TRUE(answer(*lastRequest(USER_GRANT_TABLE)));
    ASSERT_TRUE(pump([&] { return applied == 1; }));
    EXPECT_EQ(panel(*w), rows(frm, 1, expected)) << panel(*w).join(u'|').toStdString();

    // A ticked device keeps its tick when the operator's rights are read again.
    QTreeWidgetItem *device = w->EquipTree->topLevelItem(0)->child(1);
    w->EquipTree->setCurrentItem(device);
    w->CheckBtnClick();
    ASSERT_EQ(w->DiagFrm->chartList.size(), 1u);
    const std::size_t from = sim.requests().size();
    frm.startup->hooks.RequestUserGrantTable(state.userName());
    const std::optional<sim::ReceivedRequest> again = sim.waitForCode(USER_GRANT_TABLE, 10000, from);
    ASSERT_TRUE(again);
    ASSERT_TRUE(answer(*again));
    ASSERT_TRUE(pump([&] { return applied == 2; }));
    EXPECT_EQ(panel(*w), rows(frm, 1, expected)) << panel(*w).join(u'|').toStdString();
    ASSERT_EQ(w->DiagFrm->chartList.size(), 1u);
    EXPECT_EQ(TArhivFrm::mark(w->EquipTree->topLevelItem(0)->child(1)), TArhivFrm::EquipShown);
    EXPECT_EQ(TArhivFrm::mark(w->EquipTree->topLevelItem(0)->child(0)), TArhivFrm::EquipHidden);
    state.flClosing = true;
}

} // namespace
