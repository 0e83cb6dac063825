// The archive readers and the archive windows through the real main window, against the simulator
// and the private MariaDB: readers started as the archive query pages start them fill "Команды"
// and "Из архива" and write their summaries; closing the program while one reads ends it; the
// start-up builds the "Архивная диагностика" branch whose nodes open their windows; a ticked demo
// modem and "Загрузить" fill its strip from its daily telemetry table.

#include "../archive/archive_fixture.h"
#include "alarms/ui/alarm.h"
#include "archive/arhquery.h"
#include "archive/ui/arhiv.h"
#include "support/chartstation.h"
#include "telemetry/tmitable.h"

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

    static int nodeWithImage(NetworkTreeModel &tree, int image, int32_t typeNum = -1)
    {
        std::vector<int> todo = tree.roots();
        while (!todo.empty()) {
            const int id = todo.back();
            todo.pop_back();
            const NetNode *n = tree.node(id);
            if (n && n->image == image && (typeNum < 0 || n->typeNum == typeNum))
                return id;
            for (int child : tree.childrenOf(id))
                todo.push_back(child);
        }
        return -1;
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

} // namespace
