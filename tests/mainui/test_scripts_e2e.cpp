// The settings dialog's scripts page through the real main window against the simulator: the
// tree's "Циклограммы..." on a station, the list, a description, checked values and the run that
// the simulator records; and an operator who never gets there.

#include "main/links.h"
#include "model/nettree.h"
#include "model/treeselect.h"
#include "model/ui/treemenu.h"
#include "settings/scriptvalues.h"
#include "settings/ui/config_scripts.h"
#include "support/workstation.h"
#include "transport/log.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace duve;

namespace {

// Adds to the workstation fixture the helpers both tests need: a right press on a station in the
// tree, filtering of the simulator's recorded requests, reading integers out of a request record,
// and driving combo boxes, message boxes and grid cells as an operator would.
class ScriptsE2E : public test::WorkstationE2E
{
protected:
    void SetUp() override
    {
        WorkstationE2E::SetUp();
        // The double parameter is typed as the workstation's locale writes it.
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override
    {
        // The system locale is restored before the base teardown, so later tests do not inherit
        // the C locale set in SetUp.
        QLocale::setDefault(QLocale::system());
        WorkstationE2E::TearDown();
    }
    // Must be called before the main window is built, because the login runs inside TMainFrm's
    // constructor.
    void asAdmin()
    {
        userName = QStringLiteral("admin");
        password = QStringLiteral("demo-admin");
    }
    // A right press on the station's node of the network tree.
    static void rightPress(TMainFrm &frm, int32_t station)
    {
        // Turned off so that the press does not pop the menu up; the test then reads and triggers
        // the menu's items directly.
        frm.treeMenu->popupOnPress = false;
        // The stations sit under the network root, so a collapsed tree would give the station no
        // visible rect and the assert below would fail.
        frm.TreeFrm->NetworkTree->expandAll();
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        const EquipObjectPtr s = findStation(frm.model, station);
        ASSERT_TRUE(s);
        const QRect r = frm.TreeFrm->NetworkTree->visualRect(tree.indexOf(tree.nodeOf(s.get())));
        ASSERT_TRUE(r.isValid());
        QTest::mousePress(frm.TreeFrm->NetworkTree->viewport(), Qt::RightButton, {}, r.center());
    }
    // Copies the simulator's record and keeps the requests with the given code from index `from`
    // on. Callers pass a mark taken just before an action, so only the requests that action caused
    // are counted.
    std::vector<sim::ReceivedRequest> requestsOf(int32_t code, std::size_t from = 0) const
    {
        std::vector<sim::ReceivedRequest> out;
        const std::vector<sim::ReceivedRequest> all = sim.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].code == code)
                out.push_back(all[i]);
        return out;
    }
    // Reads the 32-bit integer at byte `offset` of the request's record; in these tests offset 12
    // holds the station number, so it is 1 for station 1.
    static int32_t i32(const sim::ReceivedRequest &r, int offset)
    {
        return getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + offset);
    }
    // setCurrentIndex alone does not emit activated, and the page reacts to activated as a user's
    // pick. Emitting it also lets a repeated choice of the same item reach the page.
    static void choose(QComboBox *box, const QString &text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << qPrintable(text);
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    static QString lastBox()
    {
        // Empty when the seam has recorded no box yet, so comparisons never index an empty list.
        return MessageBoxSeam::shown().isEmpty() ? QString() : MessageBoxSeam::shown().last().text;
    }
    static QString cell(QTableWidget *grid, int row, int column)
    {
        // A cell that was never filled has no item, and it reads as an empty string.
        return grid->item(row, column) ? grid->item(row, column)->text() : QString();
    }
    static void shot(QWidget *w, const char *name)
    {
        // Screenshots are taken only when DUVE_SCRIPTS_SHOTS names a folder, which is created if
        // missing; otherwise nothing is written.
        const QByteArray dir = qgetenv("DUVE_SCRIPTS_SHOTS");
        if (!dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
        }
    }
};

TEST_F(ScriptsE2E, AdministratorListsDescribesFillsAndRunsAScript)
{
    asAdmin();
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(frm.ConfigFrm);
    frm.show();
    TConfigFrm &c = *frm.ConfigFrm;
    // dynamic_cast yields null if the admin page at PAGE_SCRIPTS is not a ScriptsPage, and the
    // assert below stops the test there.
    auto *page = dynamic_cast<ScriptsPage *>(c.adminPage(PAGE_SCRIPTS));
    ASSERT_TRUE(page);
    auto *scripts = c.findChild<QComboBox *>(QStringLiteral("ScriptsListCBox"));
    auto *stations = c.findChild<QComboBox *>(QStringLiteral("ScriptsBox"));
    auto *grid = c.findChild<QTableWidget *>(QStringLiteral("ScriptsGrid"));
    auto *memo = c.findChild<QPlainTextEdit *>(QStringLiteral("ScriptsMemo"));
    auto *values = c.findChild<QListWidget *>(QStringLiteral("ScriptPrmValueList"));
    auto *run = c.findChild<QPushButton *>(QStringLiteral("ScriptsRunBtn"));
    ASSERT_TRUE(scripts && stations && grid && memo && values && run);

    // "Циклограммы..." on station 1: the page on it and its list asked for.
    rightPress(frm, 1);
    QAction *item = frm.treeMenu->item("ScriptsMenu");
    ASSERT_TRUE(item->isVisible());
    ASSERT_TRUE(item->isEnabled());
    // Taken before the trigger, so that requestsOf counts only the list request that the menu item
    // sends.
    std::size_t mark = sim.requests().size();
    item->trigger();
    EXPECT_TRUE(c.isVisible());
    EXPECT_TRUE(c.AdminPageCntrl->isVisibleTo(&c));
    EXPECT_EQ(c.AdminPageCntrl->currentIndex(), int(PAGE_SCRIPTS));
    // The combo box is filled only when the simulator's list answer is handled, so the test pumps
    // events until both names are in it.
    ASSERT_TRUE(pump([&] { return scripts->count() == 2; }));
    ASSERT_EQ(requestsOf(35, mark).size(), 1u);
    EXPECT_EQ(i32(requestsOf(35, mark)[0], 12), 1);
    EXPECT_EQ(page->ScriptsBoxTag, 1);
    EXPECT_EQ(scripts->itemText(0), QStringLiteral("restart_modem"));
    EXPECT_EQ(scripts->itemText(1), QStringLiteral("switch_reserve"));
    // With no script chosen there is nothing to run.
    EXPECT_FALSE(run->isEnabled());

    // The description: asked for once, its title in two lines and its parameters in view order.
    mark = sim.requests().size();
    choose(scripts, QStringLiteral("restart_modem"));
    ASSERT_TRUE(pump([&] { return page->rowCount() == 6; }));
    const std::vector<sim::ReceivedRequest> files = requestsOf(30, mark);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].text(12, 32), QStringLiteral("restart_modem"));
    EXPECT_EQ(i32(files[0], 92), 2);
    EXPECT_EQ(i32(files[0], 96), 1);
    EXPECT_EQ(memo->toPlainText(),
              QStringLiteral("Перезапуск спутникового модема\nс проверкой режима после включения"));
    EXPECT_EQ(memo->document()->blockCount(), 2);
    const QStringList names = {QStringLiteral("Напряжение питания"), QStringLiteral("Число попыток"),
                               QStringLiteral("Режим после включения"), QStringLiteral("Пауза перед включением"),
                               QStringLiteral("Метка в журнале")};
    for (int r = 0; r < names.size(); ++r)
        EXPECT_EQ(cell(grid, r, 0), names[r]);
    // Row 1's limits are in the value list.
    ASSERT_EQ(values->count(), 2);
    EXPECT_EQ(values->item(0)->text(), QStringLiteral("Minimum: 1.00"));
    // A second choice reads the description kept.
    mark = sim.requests().size();
    // Choosing the same script again still emits activated, but no new code-30 request may follow;
    // the wait gives a stray request time to show up.
    choose(scripts, QStringLiteral("restart_modem"));
    EXPECT_EQ(page->rowCount(), 6);
    QTest::qWait(50);
    EXPECT_TRUE(requestsOf(30, mark).empty());

    // By the dialog: "5,5" is no number of the type; "4.5" is.
    QStringList prompts;
    QString typed;
    // Replaces the input dialog: each call records the prompt and returns whatever `typed` holds
    // at that moment, so one lambda serves every edit below.
    page->host.inputQuery = [&](const QString &caption, const QString &prompt, const QString &) {
        EXPECT_EQ(caption, QStringLiteral("Введите значение параметра"));
        prompts << prompt;
        return std::optional<QString>(typed);
    };
    // The current cell decides which row a double click edits.
    grid->setCurrentCell(0, 1);
    typed = QStringLiteral("5,5");
    page->ScriptsGridDblClick();
    EXPECT_EQ(prompts.last(), QStringLiteral("New value (Min: 1.00 Max: 5.00)"));
    EXPECT_EQ(lastBox(), QStringLiteral("Новое значение параметра является некорректным:\rНапряжение питания=5,5"));
    EXPECT_EQ(cell(grid, 0, 1), QString());
    // rowEntered takes 1 for grid row 0.
    EXPECT_FALSE(page->rowEntered(1));
    typed = QStringLiteral("4.5");
    page->ScriptsGridDblClick();
    EXPECT_EQ(cell(grid, 0, 1), QStringLiteral("4.5"));
    EXPECT_TRUE(page->rowEntered(1));

    // In place: a short's overflow empties the cell; 3 stays.
    grid->item(1, 1)->setText(QStringLiteral("70000"));
    EXPECT_EQ(lastBox(), QStringLiteral("Новое значение параметра является некорректным:\rЧисло попыток = 70000"));
    EXPECT_EQ(cell(grid, 1, 1), QString());
    // The leading space is trimmed, leaving "3".
    grid->item(1, 1)->setText(QStringLiteral(" 3"));
    EXPECT_EQ(cell(grid, 1, 1), QStringLiteral("3"));

    // From the list: the hidden value is not offered; checking one writes it.
    grid->setCurrentCell(2, 1);
    ASSERT_EQ(values->count(), 2);
    EXPECT_EQ(values->item(1)->text(), QStringLiteral("[2]   Резервный"));
    c.findChild<QTabWidget *>(QStringLiteral("ScriptPages"))->setCurrentIndex(1);
    shot(&c, "scripts_values.png");
    values->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(cell(grid, 2, 1), QStringLiteral("2"));
    // The choice is single: checking item 0 unchecks item 1 and writes 1 into the cell.
    values->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(cell(grid, 2, 1), QStringLiteral("1"));
    EXPECT_EQ(values->item(1)->checkState(), Qt::Unchecked);
    values->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(cell(grid, 2, 1), QString());
    // Row 2 is set back to 2 so that the command below carries it.
    values->item(1)->setCheckState(Qt::Checked);

    grid->setCurrentCell(3, 1);
    typed = QStringLiteral("12.5");
    page->ScriptsGridDblClick();
    EXPECT_EQ(cell(grid, 3, 1), QStringLiteral("12.5"));
    // Every row but the last holds a value: no run yet.
    EXPECT_FALSE(run->isEnabled());
    // A tab inside a value is refused and the cell is left empty.
    grid->item(4, 1)->setText(QStringLiteral("a\tb"));
    EXPECT_EQ(cell(grid, 4, 1), QString());
    grid->item(4, 1)->setText(QStringLiteral("Тест"));
    EXPECT_TRUE(run->isEnabled());

    // No sends nothing; Yes sends exactly the values shown.
    const QString command = QStringLiteral("restart_modem 4.5 3 2 12.5 Тест");
    mark = sim.requests().size();
    // The No answer must send nothing; the Yes that follows sends the run request.
    MessageBoxSeam::setNextAnswer(IDNO);
    run->click();
    EXPECT_EQ(lastBox(), QStringLiteral("Вы хотите выполнить циклограмму \r") + command + QStringLiteral("\rдля ") +
                             stations->currentText() + QLatin1Char('?'));
    MessageBoxSeam::setNextAnswer(IDYES);
    run->click();
    ASSERT_TRUE(pump([&] { return !requestsOf(36, mark).empty(); }));
    std::vector<sim::ReceivedRequest> runs = requestsOf(36, mark);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(i32(runs[0], 12), 1);
    // The command is read as text from offset 16 in a field of 85 bytes, and the station sits at
    // offset 12.
    EXPECT_EQ(runs[0].text(16, 85), command);

    // 84 characters go, 85 do not.
    const QString base = QStringLiteral("restart_modem 4.5 3 2 12.5 ");
    grid->item(4, 1)->setText(QString(kScriptCommandMax - base.size(), QLatin1Char('x')));
    mark = sim.requests().size();
    MessageBoxSeam::setNextAnswer(IDYES);
    run->click();
    ASSERT_TRUE(pump([&] { return !requestsOf(36, mark).empty(); }));
    EXPECT_EQ(requestsOf(36, mark)[0].text(16, 85).size(), kScriptCommandMax);
    grid->item(4, 1)->setText(QString(kScriptCommandMax + 1 - base.size(), QLatin1Char('x')));
    mark = sim.requests().size();
    run->click();
    EXPECT_TRUE(lastBox().endsWith(QStringLiteral("Ваша строка составила: 85")));
    QTest::qWait(100);
    EXPECT_TRUE(requestsOf(36, mark).empty());

    // Another station with values entered: No keeps the station and the values.
    int other = -1;
    // Expired station pointers are skipped, and the last entry whose station is not station 1 is
    // the one kept.
    for (std::size_t i = 0; i < c.ScriptsBox.entries.size(); ++i)
        if (const EquipObjectPtr s = c.ScriptsBox.entries[i].station.lock(); s && s->Number != 1)
            other = int(i);
    ASSERT_GE(other, 0);
    const QString stationText = stations->currentText();
    MessageBoxSeam::setNextAnswer(IDNO);
    // The switch is made the way a user makes it; answering No to the discard question puts the
    // combo back on station 1 and leaves the values in place.
    stations->setCurrentIndex(other);
    emit stations->activated(other);
    EXPECT_EQ(lastBox(), QStringLiteral("Некоторые параметры были изменены.\rОтменить все изменения?"));
    EXPECT_EQ(stations->currentText(), stationText);
    EXPECT_EQ(page->ScriptsBoxTag, 1);
    EXPECT_EQ(cell(grid, 0, 1), QStringLiteral("4.5"));

    // A list of another station changes nothing on the page.
    mark = sim.requests().size();
    // A list for station 200 is requested straight through the transport, bypassing the page, to
    // show that the answer does not touch the page's state.
    ASSERT_TRUE(sendScriptRequest(state, *c.host.log, scriptListRequest(state, 200), c.host.awaitLink(),
                                  QStringLiteral("t"), QStringLiteral("t")));
    ASSERT_TRUE(pump([&] {
        return frm.linkReplies->ScriptListPT && !frm.linkReplies->stationScripts(200).empty() &&
               !requestsOf(35, mark).empty();
    }));
    QTest::qWait(50);
    EXPECT_EQ(scripts->currentText(), QStringLiteral("restart_modem"));
    EXPECT_EQ(cell(grid, 0, 1), QStringLiteral("4.5"));
    shot(&c, "scripts_parameters.png");

    // A script without a description runs as its bare name.
    MessageBoxSeam::setNextAnswer(IDYES);
    choose(scripts, QStringLiteral("switch_reserve"));
    // The memo text starting this way marks a script with no description file; the script is then
    // run by its bare name.
    ASSERT_TRUE(pump([&] { return memo->toPlainText().startsWith(QStringLiteral("В файле циклограммы")); }));
    EXPECT_TRUE(memo->toPlainText().endsWith(QStringLiteral("switch_reserve")));
    EXPECT_TRUE(run->isEnabled());
    shot(&c, "scripts_description.png");
    mark = sim.requests().size();
    MessageBoxSeam::setNextAnswer(IDYES);
    run->click();
    ASSERT_TRUE(pump([&] { return !requestsOf(36, mark).empty(); }));
    EXPECT_EQ(requestsOf(36, mark)[0].text(16, 85), QStringLiteral("switch_reserve"));
}

TEST_F(ScriptsE2E, OperatorNeverReachesTheScripts)
{
    // No asAdmin call here: the fixture's default credentials are used.
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(frm.ConfigFrm);
    frm.show();
    TConfigFrm &c = *frm.ConfigFrm;
    auto *page = dynamic_cast<ScriptsPage *>(c.adminPage(PAGE_SCRIPTS));
    ASSERT_TRUE(page);

    rightPress(frm, 1);
    EXPECT_FALSE(frm.treeMenu->item("ScriptsMenu")->isVisible());
    const std::size_t mark = sim.requests().size();
    // Each entry point is called directly even though the menu item is hidden; none of them may
    // show the dialog or send a list, run or description request.
    frm.treeMenu->item("ScriptsMenu")->trigger();
    page->ScriptsMenuClick(1);
    page->ScriptsUpdateBtnClick();
    page->ScriptGetBtnClick();
    page->ScriptsRunBtnClick();
    QTest::qWait(100);
    EXPECT_FALSE(c.isVisible());
    EXPECT_TRUE(requestsOf(35, mark).empty());
    EXPECT_TRUE(requestsOf(36, mark).empty());
    for (const sim::ReceivedRequest &r : requestsOf(30, mark))
        EXPECT_NE(i32(r, 92), 2);

    // The server refuses a run it is sent all the same; the main window says so.
    const int boxes = int(MessageBoxSeam::shown().size());
    ASSERT_TRUE(sendScriptRequest(state, *c.host.log, *scriptRunRequest(state, 1, QStringLiteral("restart_modem")),
                                  c.host.awaitLink(), QStringLiteral("t"), QStringLiteral("t")));
    ASSERT_TRUE(pump([&] { return int(MessageBoxSeam::shown().size()) > boxes; }));
    EXPECT_EQ(MessageBoxSeam::shown().last().icon, MsgIcon::Warning);
}

} // namespace
