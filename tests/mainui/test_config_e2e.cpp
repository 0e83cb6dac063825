// The settings dialog through the real main window: its openers for operators and administrators,
// the log page's tab behind the clock, logging switched on into a file, and the palette's colours
// on the network tree, in the profile and after a restart.

#include "alarms/ui/alarm.h"
#include "main/links.h"
#include "model/nettree.h"
#include "model/treeselect.h"
#include "platform/cp1251.h"
#include "settings/ui/config.h"
#include "support/alarmstation.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace duve;

namespace {

// The demo server with its alarms: modem 1/1/2 has a major one from the start.
class ConfigE2E : public test::AlarmWorkstationE2E
{
protected:
    // Sets the fixture's credentials; the administrator tests call it before they make the main
    // window, and the links test then checks that UserRole is not zero, which shows the login
    // took.
    void asAdmin()
    {
        userName = QStringLiteral("admin");
        password = QStringLiteral("demo-admin");
    }
    // Finds an action by its object name among all of owner's descendants, so a test reaches a
    // menu item by name wherever it sits in the menu.
    static QAction *item(QObject *owner, const char *name) { return owner->findChild<QAction *>(QLatin1String(name)); }
    // The page the dialog shows: (administrator control, index).
    static std::pair<bool, int> shownPage(const TConfigFrm &c)
    {
        // isVisibleTo(&c) is used rather than isVisible, so the answer still holds while the
        // dialog itself is hidden; when the administrator control is shown, its index wins over
        // the operator control's.
        if (c.AdminPageCntrl->isVisibleTo(&c))
            return {true, c.AdminPageCntrl->currentIndex()};
        return {false, c.PageControl->currentIndex()};
    }
    static int requestsOf(const sim::Simulator &sim, int32_t code)
    {
        // Counts over the simulator's whole request history, so callers compare with a count taken
        // earlier: before + 1 after the first links opener, before + 2 after the second.
        int n = 0;
        for (const sim::ReceivedRequest &r : sim.requests())
            n += r.code == code;
        return n;
    }
    // Packs red into the low byte, green into the next and blue into the third; for QColor(10, 20,
    // 200) that is 10 + 20<<8 + 200<<16 = 10 + 5120 + 13107200 = 13112330, the form the profile
    // and the tree marks are compared in.
    static uint32_t colorRef(const QColor &c) { return uint32_t(c.red() | c.green() << 8 | c.blue() << 16); }
    // The mark colour the network tree gives the object's node.
    static std::optional<uint32_t> treeMark(TMainFrm &frm, int station, int type, int number)
    {
        // The arguments go as station, type, number, so treeMark(frm, 1, 1, 2) is type 1's object
        // 2 on station 1: the modem that has the major alarm.
        const EquipObjectPtr o = frm.model.FindType(type)->findObject(station, number);
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        // Goes from the object to its tree node, then to that node's model index, and reads the
        // mark of the row look the tree window gives that index.
        return frm.TreeFrm->networkRowLook(tree.indexOf(tree.nodeOf(o.get()))).mark;
    }
};

TEST_F(ConfigE2E, EveryOperatorOpenerReachesItsPage)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    // The start-up's end made the dialog.
    ASSERT_TRUE(frm.ConfigFrm);
    TConfigFrm &c = *frm.ConfigFrm;
    EXPECT_FALSE(c.isVisible());
    // Each row holds the configuration menu item, the Settings menu item (null where that menu has
    // none for the page) and the page both must show.
    const struct
    {
        const char *config;
        const char *menu;
        int page;
    } items[] = {
        {"Config_TMI", "Menu_SetDiag", PAGE_TMI},
        {"Config_Sound", "Menu_SetSound", PAGE_SOUND},
        {"Config_Arhiv", "Menu_SetAlrmArh", PAGE_ARHIV},
        {"Config_Filtr", "Menu_SetFiltrAlrm", PAGE_FILTR},
        {"Config_Mask", "Menu_MaskAlrm", PAGE_MASK},
        {"Config_Command", "Menu_SetCommndArh", PAGE_COMMND},
        {"Config_Report", nullptr, PAGE_LOG},
        {"Config_Color", nullptr, PAGE_COLOR},
    };
    for (const auto &i : items) {
        SCOPED_TRACE(i.config);
        // The dialog is hidden before each opener, so a visible dialog afterwards proves that this
        // opener showed it.
        c.hide();
        item(frm.ConfigMenu, i.config)->trigger();
        EXPECT_TRUE(c.isVisible());
        EXPECT_EQ(shownPage(c), std::make_pair(false, int(i.page)));
        // The button repeats the item chosen last.
        c.hide();
        // Moving to PAGE_TMI first means the toolbar button can only reach the row's page by
        // repeating the item chosen last.
        c.selectPage(c.PageControl, PAGE_TMI);
        frm.ToolBtn_Config1->trigger();
        EXPECT_EQ(shownPage(c), std::make_pair(false, int(i.page)));
        if (!i.menu)
            continue;
        c.hide();
        c.selectPage(c.PageControl, PAGE_TMI);
        // The menu never pops up in the test, so its aboutToShow is emitted by hand before any of
        // its items is triggered.
        emit frm.Menu_Set->aboutToShow();
        item(frm.Menu_Set, i.menu)->trigger();
        EXPECT_TRUE(c.isVisible());
        EXPECT_EQ(shownPage(c), std::make_pair(false, int(i.page)));
    }
    // The operator's log item keeps the page.
    c.selectPage(c.PageControl, PAGE_MASK);
    frm.Menu_SetProtcl->trigger();
    EXPECT_EQ(shownPage(c), std::make_pair(false, int(PAGE_MASK)));

    // Administration is not the operator's: the button disables itself, the items do nothing.
    emit frm.Menu_Set->aboutToShow();
    EXPECT_FALSE(frm.Menu_UserCfg->isEnabled());
    c.hide();
    // Neither the administration item nor the administration button may show the dialog for an
    // operator.
    frm.Admin_User->trigger();
    EXPECT_FALSE(c.isVisible());
    frm.ToolBtn_Config->trigger();
    EXPECT_FALSE(frm.ToolBtn_Config->isEnabled());
    EXPECT_FALSE(c.isVisible());
    // The clock's double click is the administrator's too.
    QTest::mouseDClick(frm.ClockImg, Qt::LeftButton);
    EXPECT_FALSE(c.PageControl->isTabVisible(PAGE_LOG));

    // The alarm window's sound button and mask count drop unapplied changes and open their page.
    c.hide();
    // A non-zero ChangeFlags stands for an unapplied change, which the sound button must drop.
    c.ChangeFlags = 1;
    frm.AlarmFrm->AlarmMsgTabCntrl->setCurrentIndex(0);
    frm.AlarmFrm->AlrmTuningSpdBtnClick();
    EXPECT_EQ(c.ChangeFlags, 0);
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(shownPage(c), std::make_pair(false, int(PAGE_SOUND)));
    frm.AlarmFrm->MaskLblMouseDown();
    EXPECT_EQ(shownPage(c), std::make_pair(false, int(PAGE_MASK)));
    // No message box appeared, so the unapplied change was dropped without a question.
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
    state.flClosing = true;
}

TEST_F(ConfigE2E, AdministratorOpenersReachTheirPagesAndTheLinksPageAsksForTheLinks)
{
    asAdmin();
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_NE(state.UserRole.load(), 0);
    TConfigFrm &c = *frm.ConfigFrm;
    // The demo network has modems that carry satellite links.
    ASSERT_TRUE(frm.Admin_Channel->isVisible());

    frm.ToolBtn_Config->trigger();
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(shownPage(c), std::make_pair(true, int(PAGE_USER)));
    EXPECT_TRUE(frm.ToolBtn_Config->isEnabled());

    // Each opening of the links page asks the server for the lines table once, so this count is
    // the base for both openers below.
    const int before = requestsOf(sim, GET_LINES_TABLE);
    c.hide();
    emit frm.Menu_Set->aboutToShow();
    EXPECT_TRUE(frm.Menu_Channel->isVisible());
    frm.Menu_Channel->trigger();
    EXPECT_EQ(shownPage(c), std::make_pair(true, int(PAGE_CHANNELS)));
    EXPECT_TRUE(c.AdminPageCntrl->isTabVisible(PAGE_CHANNELS));
    // The request leaves asynchronously, so the test pumps events until the count moves instead of
    // checking at once.
    ASSERT_TRUE(pump([&] { return requestsOf(sim, GET_LINES_TABLE) == before + 1; }));

    frm.Admin_Channel->trigger();
    EXPECT_EQ(shownPage(c), std::make_pair(true, int(PAGE_CHANNELS)));
    ASSERT_TRUE(pump([&] { return requestsOf(sim, GET_LINES_TABLE) == before + 2; }));
    // The button now repeats the links item.
    c.hide();
    frm.ToolBtn_Config->trigger();
    EXPECT_EQ(shownPage(c), std::make_pair(true, int(PAGE_CHANNELS)));

    // An operator item brings the operator pages back.
    item(frm.ConfigMenu, "Config_Filtr")->trigger();
    EXPECT_EQ(shownPage(c), std::make_pair(false, int(PAGE_FILTR)));
    state.flClosing = true;
}

TEST_F(ConfigE2E, TheClockShowsTheLogTabAndTheLogItemForTheAdministrator)
{
    asAdmin();
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TConfigFrm &c = *frm.ConfigFrm;
    // For the administrator the log tab starts hidden too, and while it is hidden the log item
    // does not switch to it.
    EXPECT_FALSE(c.PageControl->isTabVisible(PAGE_LOG));
    frm.Menu_SetProtcl->trigger();
    EXPECT_NE(shownPage(c).second, int(PAGE_LOG));
    QTest::mouseDClick(frm.ClockImg, Qt::LeftButton);
    EXPECT_TRUE(c.PageControl->isTabVisible(PAGE_LOG));
    frm.Menu_SetProtcl->trigger();
    EXPECT_EQ(shownPage(c), std::make_pair(false, int(PAGE_LOG)));
    // A second double click on the clock hides the tab again, so the clock toggles it.
    QTest::mouseDClick(frm.ClockImg, Qt::LeftButton);
    EXPECT_FALSE(c.PageControl->isTabVisible(PAGE_LOG));
    state.flClosing = true;
}

TEST_F(ConfigE2E, LoggingSwitchedOnWritesTheFileShowsItsPictureAndStaysOnAfterARestart)
{
    // The path sits in the fixture's directory and is checked again after the restart below.
    const QString file = dir.filePath(QStringLiteral("duve-log.txt"));
    {
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        EXPECT_FALSE(frm.LogImg->isVisibleTo(&frm));
        TConfigFrm &c = *frm.ConfigFrm;
        item(frm.ConfigMenu, "Config_Report")->trigger();
        QWidget *sheet = c.operatorSheet(PAGE_LOG);
        // Replacing the file chooser keeps a dialog from opening; the Log File button receives
        // this path as if the operator had picked it.
        c.chooseLogFile = [&](const QString &, const QString &) -> std::optional<QString> { return file; };
        sheet->findChild<QPushButton *>(QStringLiteral("LogFileBtn"))->click();
        sheet->findChild<QCheckBox *>(QStringLiteral("LogCheckBox"))->click();
        sheet->findChild<QCheckBox *>(QStringLiteral("SendCommndRdBtn"))->click();
        c.ApplyBtn->click();
        EXPECT_TRUE(frm.LogImg->isVisibleTo(&frm));
        // The writer's first line names the chosen categories.
        QString text;
        // The writer may not have flushed yet, so the file is read again until the command
        // category's title appears; it is decoded as CP1251.
        ASSERT_TRUE(pump([&] {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                text = fromCp1251(f.readAll());
            return text.contains(QStringLiteral("Выдача Команд"));
        }));
        EXPECT_EQ(frm.shell.settings.MainWin.RegistryRoot.isEmpty(), false);
        const RegistryIniFile reg(frm.shell.settings.MainWin.RegistryRoot);
        EXPECT_EQ(reg.readInteger(QStringLiteral("Log"), QStringLiteral("ON"), 0), 1);
        // The double click on the log picture opens the log page.
        c.hide();
        c.selectPage(c.PageControl, PAGE_TMI);
        QTest::mouseDClick(frm.LogImg, Qt::LeftButton);
        EXPECT_TRUE(c.isVisible());
        EXPECT_EQ(c.PageControl->currentIndex(), int(PAGE_LOG));
        state.flClosing = true;
    }
    // A second main window over the same fixture reads the profile left by the first, which is how
    // the restart is made.
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    EXPECT_EQ(frm.log().LogData.on.load(), 1);
    EXPECT_EQ(frm.log().fileName(), file);
    EXPECT_TRUE(frm.LogImg->isVisibleTo(&frm));
    state.flClosing = true;
}

TEST_F(ConfigE2E, TheMajorBackgroundPaintsTheAlarmedModemAndHoldsAfterARestart)
{
    const QColor major(10, 20, 200);
    const QColor minorText(0, 90, 0);
    {
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 2);
        // The alarm arrives from the server asynchronously, so the test waits for level 3 before
        // it reads the tree's default major mark.
        ASSERT_TRUE(pump([&] { return modem->AlarmLevel == 3; }));
        EXPECT_EQ(treeMark(frm, 1, 1, 2), kDefaultStatusColors[ST_MAJOR]);

        TConfigFrm &c = *frm.ConfigFrm;
        item(frm.ConfigMenu, "Config_Color")->trigger();
        QWidget *sheet = c.operatorSheet(PAGE_COLOR);
        std::optional<QColor> answer = major;
        // The stub captures answer by reference, so it returns whatever answer holds at the moment
        // of each click and one stub serves both labels.
        c.chooseColor = [&](const QColor &) { return answer; };
        QTest::mouseClick(sheet->findChild<QLabel *>(QStringLiteral("ClrMajorBack")), Qt::LeftButton);
        answer = minorText;
        QTest::mouseClick(sheet->findChild<QLabel *>(QStringLiteral("ClrMinorFont")), Qt::LeftButton);
        // Both colour changes set the same bit, so the flags read 1 rather than a sum.
        EXPECT_EQ(c.ChangeFlags, 1);
        c.ApplyBtn->click();

        // The refresh lists the current alarms again; the node then shows the new colour.
        EXPECT_TRUE(pump([&] { return treeMark(frm, 1, 1, 2) == colorRef(major); }));
        const RegistryIniFile reg(frm.shell.settings.MainWin.RegistryRoot);
        EXPECT_EQ(uint32_t(reg.readInteger(QStringLiteral("MainWin"), QStringLiteral("CLR_3"), 0)), colorRef(major));
        // Only the changed background is written to the profile; CLR_2, whose colour was not
        // touched, stays absent.
        EXPECT_FALSE(reg.valueExists(QStringLiteral("MainWin"), QStringLiteral("CLR_2")));
        state.flClosing = true;
    }
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    EXPECT_EQ(frm.shell.settings.StatusColors[ST_MAJOR], colorRef(major));
    // The text colour changed alone is back too.
    EXPECT_EQ(frm.shell.settings.StatusTextColors[ST_MINOR], colorRef(minorText));
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 2);
    ASSERT_TRUE(pump([&] { return modem->AlarmLevel == 3; }));
    EXPECT_EQ(treeMark(frm, 1, 1, 2), colorRef(major));
    // The page shows the stored colours.
    auto *text = frm.ConfigFrm->operatorSheet(PAGE_COLOR)->findChild<QLabel *>(QStringLiteral("ClrMajorText"));
    // The label shows its colour as the Window role of its palette.
    EXPECT_EQ(text->palette().color(QPalette::Window), major);
    state.flClosing = true;
}

} // namespace
