// The settings dialog's alarm pages through the real main window against the demo server: a mask
// set on the mask page hides its alarm now and after a restart, the filter page's filter lists one
// station and the alarm window's filter commands re-mark its tree, a silenced alarm arrives
// without a sound, and a change the dialog holds keeps it open but not the program at its close.

#include "alarms/ui/alarm.h"
#include "alarms/ui/alarmmodel.h"
#include "main/main_frm.h"
#include "main/my_data.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "settings/ui/config_alarm.h"
#include "settings/ui/config_tmi.h"
#include "support/alarmstation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>
#include <functional>

using namespace duve;

namespace {

class QuietPort : public SoundPort
{
public:
    bool start(const QString &) override { return true; }
    State state() override { return State::Finished; }
    void stop() override {}
    void beep() override {}
};

// A window that refuses every close, as one holding a change of its own would.
class RefusingWindow : public QWidget
{
protected:
    void closeEvent(QCloseEvent *e) override { e->ignore(); }
};

class ConfigAlarmE2E : public test::AlarmWorkstationE2E
{
protected:
    void SetUp() override
    {
        SoundPort::setFactory([] { return std::make_unique<QuietPort>(); });
        WorkstationE2E::SetUp();
    }
    void TearDown() override
    {
        WorkstationE2E::TearDown();
        SoundPort::setFactory(nullptr);
    }
    static int nodeOf(const StationTreeModel &t, const EquipObjectPtr &o)
    {
        for (int id : t.walk())
            if (t.node(id)->object.lock() == o)
                return id;
        return -1;
    }
    // The dialog as the operator sees it, when a folder for pictures is given.
    static void shoot(TConfigFrm &c, const char *name)
    {
        if (qEnvironmentVariableIsEmpty("DUVE_SHOT_DIR"))
            return;
        c.resize(560, 460);
        QCoreApplication::processEvents();
        c.grab().save(qEnvironmentVariable("DUVE_SHOT_DIR") + QLatin1Char('/') + QLatin1String(name));
    }
    static QAction *item(QObject *owner, const char *name) { return owner->findChild<QAction *>(QLatin1String(name)); }
    // The operator's click in a view: press and release at the middle of the row.
    static void click(QAbstractItemView *view, const QRect &row)
    {
        ASSERT_TRUE(view->viewport()->rect().contains(row.center())) << "the row is out of sight";
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, row.center());
    }
    // A double click: the click, then the second press that opens a node or acts on a row.
    static void doubleClick(QAbstractItemView *view, const QRect &row)
    {
        click(view, row);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, row.center());
    }
    // A key as the operator's arrives: at the widget with the focus, which is the one expected.
    static void keyAtFocus(QWidget *expected, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_EQ(focus, expected) << (focus ? qPrintable(focus->objectName()) : "no focus");
        QTest::keyClick(focus, key, modifiers);
    }
    // The mask page's tree: a click, or a double click that also opens the node.
    static void clickNode(TConfigFrm &c, MaskSheetPage &page, int id, bool open = false)
    {
        QTreeView *tree = page.AlarmMaskTreeView;
        const QRect row = tree->visualRect(c.AlarmMaskTree.indexOf(id));
        if (open)
            doubleClick(tree, row);
        else
            click(tree, row);
    }
    // The event rows the mask page lists, and those a device of the type should list.
    static QStringList rowTexts(const MaskSheetPage &page)
    {
        QStringList out;
        for (int i = 0; i < page.MaskList->topLevelItemCount(); ++i)
            out << page.MaskList->topLevelItem(i)->text(0);
        return out;
    }
    static QStringList eventsOf(const ObjectType &type)
    {
        QStringList out;
        if (type.Alarms)
            for (const TypeAlarm &a : *type.Alarms)
                out << QStringLiteral("[%1] %2").arg(a.event, 3, 10, QLatin1Char('0')).arg(a.name);
        return out;
    }
    static QTreeWidgetItem *eventRow(const MaskSheetPage &page, int event)
    {
        const QString tag = QStringLiteral("[%1]").arg(event, 3, 10, QLatin1Char('0'));
        for (int i = 0; i < page.MaskList->topLevelItemCount(); ++i)
            if (page.MaskList->topLevelItem(i)->text(0).startsWith(tag))
                return page.MaskList->topLevelItem(i);
        return nullptr;
    }
    // Double-clicks an event row: it flips between masked and not.
    static void flipEvent(MaskSheetPage &page, int event)
    {
        QTreeWidgetItem *row = eventRow(page, event);
        ASSERT_TRUE(row) << "no event " << event;
        doubleClick(page.MaskList, page.MaskList->visualItemRect(row));
    }
    // On the mask page: the demo's second modem, its station and type opened by double clicks where
    // they are closed, then the modem clicked. Returns its node.
    static int chooseModem(TMainFrm &frm, TConfigFrm &c, MaskSheetPage &mask)
    {
        const StationTreeModel &t = c.AlarmMaskTree;
        const int modem = nodeOf(t, frm.model.FindType(1)->findObject(1, 2));
        EXPECT_GT(modem, 0);
        if (modem <= 0)
            return modem;
        const int type = t.node(modem)->parent;
        for (const int open : {t.node(type)->parent, type})
            if (!mask.AlarmMaskTreeView->isExpanded(t.indexOf(open)))
                clickNode(c, mask, open, true);
        clickNode(c, mask, modem);
        return modem;
    }
    static bool eventMasked(const MaskSheetPage &mask, int event)
    {
        QTreeWidgetItem *row = eventRow(mask, event);
        return row && mask.rows()[std::size_t(mask.MaskList->indexOfTopLevelItem(row))].image == IMG_SUPPRESSED;
    }
    // On the chart page: a maximum typed over the one shown.
    static void typeMaximum(TmiPage &tmi, const QString &value)
    {
        QTest::mouseClick(tmi.MaxEdit, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), tmi.MaxEdit);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), value);
    }
    static bool listed(TAlarmFrm &w, int station, int type, int number, int event)
    {
        CurrentAlarmModel *m = w.currentModel();
        for (int r = 0; r < m->rowCount(); ++r) {
            const AlarmKey k = m->keyAt(r);
            if (k.station == station && k.type == type && k.number == number && k.event == event)
                return true;
        }
        return false;
    }
    AlarmWireEntry entry(int station, int type, int number, int event, int severity)
    {
        AlarmWireEntry e;
        e.numzs = station;
        e.typeeq = type;
        e.numeq = number;
        e.type = event;
        e.seta = severity;
        e.alarmdesc = QStringLiteral("Авария");
        return e;
    }
};

TEST_F(ConfigAlarmE2E, AMaskFromTheMaskPageHidesItsAlarmAndHoldsAfterARestart)
{
    {
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        TAlarmFrm &w = *frm.AlarmFrm;
        ASSERT_TRUE(pump([&] { return listed(w, 1, 1, 2, 2); }));
        TConfigFrm &c = *frm.ConfigFrm;
        item(frm.ConfigMenu, "Config_Mask")->trigger();
        auto *page = dynamic_cast<MaskSheetPage *>(c.operatorPage(PAGE_MASK));
        ASSERT_TRUE(page);
        ASSERT_TRUE(activate(&c));
        const ObjectTypePtr modems = frm.model.FindType(1);
        const EquipObjectPtr modem = modems->findObject(1, 2);
        const int id = nodeOf(c.AlarmMaskTree, modem);
        ASSERT_GT(id, 0);
        const StationTreeModel &t = c.AlarmMaskTree;
        const int type = t.node(id)->parent;
        const int station = t.node(type)->parent;
        const int first = t.node(type)->children.front();
        ASSERT_NE(first, id);
        // The page's path of a node, from the tree's texts as they are now (the names may come in
        // while the page is open).
        const auto path = [&t](int node) {
            QStringList texts;
            for (int n = node; n != t.root(); n = t.node(n)->parent)
                texts.prepend(t.node(n)->text);
            return texts.join(QStringLiteral(" \\ ")) + (t.node(node)->level < 3 ? QStringLiteral(" \\ ") : QString());
        };

        // The operator's way down: the station, its type, then a device, each opened or chosen
        // with the mouse; the keys go from the type to its first device.
        clickNode(c, *page, station, true);
        EXPECT_EQ(page->MaskStatusLbl->text(), path(station));
        EXPECT_EQ(rowTexts(*page), eventsOf(*frm.model.FindType(0)));
        clickNode(c, *page, type, true);
        EXPECT_EQ(page->MaskStatusLbl->text(), path(type));
        EXPECT_TRUE(rowTexts(*page).isEmpty());
        keyAtFocus(page->AlarmMaskTreeView, Qt::Key_Down);
        EXPECT_EQ(page->MaskStatusLbl->text(), path(first));
        EXPECT_EQ(rowTexts(*page), eventsOf(*modems));
        clickNode(c, *page, id);
        EXPECT_EQ(page->MaskStatusLbl->text(), path(id));
        ASSERT_EQ(rowTexts(*page), eventsOf(*modems));
        ASSERT_FALSE(eventsOf(*modems).isEmpty());
        EXPECT_EQ(page->selectedNode(), id);

        flipEvent(*page, 2);
        EXPECT_EQ(c.ChangeFlags, 1);
        QTest::mouseClick(c.ApplyBtn, Qt::LeftButton);
        shoot(c, "mask_page.png");

        EXPECT_FALSE(listed(w, 1, 1, 2, 2));
        EXPECT_TRUE(listed(w, 1, 1, 1, 3));
        EXPECT_EQ(w.MaskLbl->text(), QStringLiteral("1"));
        EXPECT_TRUE(w.Menu_MaskClear->isEnabled());
        EXPECT_TRUE(c.AlarmMaskTree.marked(id));
        const RegistryIniFile reg(frm.shell.settings.MainWin.RegistryRoot);
        EXPECT_EQ(reg.readString(QStringLiteral("AlarmMasks"), QStringLiteral("001"), QString()),
                  QStringLiteral("1_1_2_2"));
        state.flClosing = true;
    }
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm &w = *frm.AlarmFrm;
    ASSERT_TRUE(pump([&] { return listed(w, 1, 1, 1, 3); }));
    EXPECT_FALSE(listed(w, 1, 1, 2, 2));
    EXPECT_EQ(w.MaskLbl->text(), QStringLiteral("1"));
    TConfigFrm &c = *frm.ConfigFrm;
    item(frm.ConfigMenu, "Config_Mask")->trigger();
    const int id = nodeOf(c.AlarmMaskTree, frm.model.FindType(1)->findObject(1, 2));
    ASSERT_GT(id, 0);
    EXPECT_TRUE(c.AlarmMaskTree.marked(id));

    // "Снять маски" in the alarm window: the page's tree follows and the profile holds none.
    w.Menu_MaskClearClick();
    EXPECT_FALSE(c.AlarmMaskTree.marked(id));
    EXPECT_TRUE(
        RegistryIniFile(frm.shell.settings.MainWin.RegistryRoot).readSection(QStringLiteral("AlarmMasks")).isEmpty());
    EXPECT_TRUE(pump([&] { return listed(w, 1, 1, 2, 2); }));
    state.flClosing = true;
}

TEST_F(ConfigAlarmE2E, TheFilterPageListsOneStationAndTheWindowsFilterReMarksTheTree)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm &w = *frm.AlarmFrm;
    ASSERT_TRUE(alarms.raise(entry(3, 0, 3, 99, 4)));
    ASSERT_TRUE(pump([&] { return listed(w, 3, 0, 3, 99) && listed(w, 1, 1, 2, 2); }));

    TConfigFrm &c = *frm.ConfigFrm;
    item(frm.ConfigMenu, "Config_Filtr")->trigger();
    auto *page = dynamic_cast<FiltrSheetPage *>(c.operatorPage(PAGE_FILTR));
    ASSERT_TRUE(page);
    const EquipObjectPtr gamma = frm.model.FindType(0)->findObject(0, 3);
    const int id = nodeOf(c.FiltrCheckTree, gamma);
    ASSERT_GT(id, 0);
    click(page->FiltrCheckTreeView, page->FiltrCheckTreeView->visualRect(c.FiltrCheckTree.indexOf(id)));
    QTest::mouseClick(page->FiltrCheckBtn, Qt::LeftButton);
    QTest::mouseClick(c.ApplyBtn, Qt::LeftButton);
    shoot(c, "filter_page.png");

    EXPECT_TRUE(listed(w, 3, 0, 3, 99));
    EXPECT_FALSE(listed(w, 1, 1, 2, 2));
    EXPECT_EQ(w.currentModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("ЗС(*фильтр*)"));
    EXPECT_FALSE(w.AlrmFltrBtn->autoRaise());
    EXPECT_TRUE(w.AlrmFltrBtn->toolTip().endsWith(QLatin1Char('\r') + gamma->Name));

    // The alarm window's filter button clears the filter: the tree is unmarked with it.
    w.AlrmFltrBtnClick();
    EXPECT_TRUE(frm.shell.AlarmFiltrList.empty());
    EXPECT_FALSE(c.FiltrCheckTree.marked(id));
    EXPECT_TRUE(pump([&] { return listed(w, 1, 1, 2, 2); }));
    // A column filter on the selected station marks it again.
    for (int r = 0; r < w.currentModel()->rowCount(); ++r)
        if (w.currentModel()->keyAt(r).station == 3)
            w.AlarmListView->setCurrentIndex(w.currentModel()->index(r, 0));
    w.AlarmListViewColumnClick(1);
    ASSERT_EQ(frm.shell.AlarmFiltrList.size(), 1u);
    EXPECT_TRUE(c.FiltrCheckTree.marked(id));
    state.flClosing = true;
}

// An alarm of a severity no button masks, masked from the alarm window and unmasked again by
// "Снять маски" or on the mask page, is listed again: nothing masks it any more.
TEST_F(ConfigAlarmE2E, AnAlarmOfAnySeverityIsListedAgainOnceItsMaskIsGone)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm &w = *frm.AlarmFrm;
    TConfigFrm &c = *frm.ConfigFrm;
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 1);
    ASSERT_TRUE(modem);
    struct Case
    {
        int event;
        int severity;
        bool onThePage; // else "Снять маски" in the alarm window
    };
    const Case cases[] = {{4, 0, false}, {1, 0, true}, {2, 5, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "event " << k.event << " severity " << k.severity);
        ASSERT_TRUE(alarms.raise(entry(1, 1, 1, k.event, k.severity)));
        ASSERT_TRUE(pump([&] { return listed(w, 1, 1, 1, k.event); }));

        // "Маскировать" on its row.
        CurrentAlarmModel *m = w.currentModel();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->keyAt(r) == AlarmKey{1, 1, 1, k.event})
                w.AlarmListView->selectionModel()->select(m->index(r, 0), QItemSelectionModel::ClearAndSelect |
                                                                              QItemSelectionModel::Rows);
        w.Menu_MaskClick();
        ASSERT_EQ(frm.shell.settings.AlarmMaskList.size(), 1u);
        // The masking asks for the table again; its merge marks the alarm masked.
        ASSERT_TRUE(pump([&] {
            const ALARM_DATA *a = frm.AlarmData.find(AlarmKey{1, 1, 1, k.event});
            return a && a->Mark != 0 && !frm.Session->dispatcher.hasLaterWork();
        }));
        ASSERT_FALSE(listed(w, 1, 1, 1, k.event));

        if (k.onThePage) {
            item(frm.ConfigMenu, "Config_Mask")->trigger();
            auto *page = dynamic_cast<MaskSheetPage *>(c.operatorPage(PAGE_MASK));
            ASSERT_TRUE(page);
            const int id = nodeOf(c.AlarmMaskTree, modem);
            ASSERT_GT(id, 0);
            // Station and type opened, the device chosen, its event unmasked.
            const int type = c.AlarmMaskTree.node(id)->parent;
            for (const int open : {c.AlarmMaskTree.node(type)->parent, type})
                if (!page->AlarmMaskTreeView->isExpanded(c.AlarmMaskTree.indexOf(open)))
                    clickNode(c, *page, open, true);
            clickNode(c, *page, id);
            ASSERT_EQ(page->selectedNode(), id);
            flipEvent(*page, k.event);
            QTest::mouseClick(c.ApplyBtn, Qt::LeftButton);
        } else {
            w.Menu_MaskClearClick();
        }
        EXPECT_TRUE(frm.shell.settings.AlarmMaskList.empty());
        EXPECT_TRUE(pump([&] { return listed(w, 1, 1, 1, k.event); }));
        EXPECT_EQ(w.MaskLbl->text(), QStringLiteral("0"));
    }
    state.flClosing = true;
}

TEST_F(ConfigAlarmE2E, ASilencedAlarmArrivesWithoutASoundWhileAnotherSounds)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm &w = *frm.AlarmFrm;
    TConfigFrm &c = *frm.ConfigFrm;
    // The alarm window's sound-settings button opens the sound page.
    w.AlarmMsgTabCntrl->setCurrentIndex(0);
    w.AlrmTuningSpdBtnClick();
    ASSERT_EQ(c.PageControl->currentIndex(), int(PAGE_SOUND));
    auto *page = dynamic_cast<SoundSheetPage *>(c.operatorPage(PAGE_SOUND));
    ASSERT_TRUE(page);
    int node = -1;
    for (int a : page->tree.alarmNodes())
        if (const TypeAlarm *t = page->tree.alarm(a); t && t->typeNum == 1 && t->event == 4)
            node = a;
    ASSERT_GE(node, 0);
    page->SoundMsgTreeView->setCurrentIndex(page->tree.indexOf(node));
    page->SoundUncheckBtn->click();
    shoot(c, "sound_page.png");
    c.ApplyBtn->click();
    EXPECT_EQ(frm.model.FindType(1)->findAlarm(4)->sound, 0);
    EXPECT_EQ(RegistryIniFile(frm.shell.settings.MainWin.RegistryRoot)
                  .readInteger(QStringLiteral("Alarm_Sound"), QStringLiteral("001_004"), 0),
              1);

    // The demo's alarms are in and acknowledged before the new ones come.
    ASSERT_TRUE(pump([&] { return listed(w, 1, 1, 2, 2); }));
    w.AlarmSoundBtnClick();
    ASSERT_FALSE(frm.shell.flSoundAlarm.load());
    ASSERT_TRUE(alarms.raise(entry(3, 1, 1, 4, 3)));
    ASSERT_TRUE(pump([&] { return listed(w, 3, 1, 1, 4); }));
    EXPECT_FALSE(frm.shell.flSoundAlarm.load());
    ASSERT_TRUE(alarms.raise(entry(3, 2, 1, 3, 2)));
    ASSERT_TRUE(pump([&] { return listed(w, 3, 2, 1, 3); }));
    EXPECT_TRUE(frm.shell.flSoundAlarm.load());
    state.flClosing = true;
}

// The settings menu on an open dialog: the page it chooses is entered, its tree filled at once.
TEST_F(ConfigAlarmE2E, TheSettingsMenuFillsThePageItOpensOnAnOpenDialog)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    // The stations' rights are in: the trees list what this operator may see.
    const EquipObjectPtr station = frm.model.FindType(0)->findObject(0, 1);
    ASSERT_TRUE(station);
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    TConfigFrm &c = *frm.ConfigFrm;
    frm.Menu_SetDiag->trigger();
    ASSERT_TRUE(c.isVisible());
    ASSERT_EQ(c.PageControl->currentIndex(), int(PAGE_TMI));
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 2);
    ASSERT_TRUE(modem);
    struct Case
    {
        QAction *item;
        int page;
        const StationTreeModel &tree;
    };
    const Case cases[] = {{frm.Menu_SetFiltrAlrm, PAGE_FILTR, c.FiltrCheckTree},
                          {frm.Menu_MaskAlrm, PAGE_MASK, c.AlarmMaskTree}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.item->text().toStdString());
        ASSERT_LT(k.tree.nodeCount(), 2) << "built before the page was entered";
        k.item->trigger();
        EXPECT_TRUE(c.isVisible());
        EXPECT_EQ(c.PageControl->currentIndex(), k.page);
        // Stations, their types and equipment: the modem can be chosen at once.
        EXPECT_GT(nodeOf(k.tree, modem), 0);
    }
    state.flClosing = true;
}

// Qt marks a first node current when the mask tree takes the focus: that is no choice of the
// operator's and asks nothing, so another page's unapplied change stays. A node the operator
// chooses, with the mouse or the keys, asks while changes are pending; opening a node asks nothing.
TEST_F(ConfigAlarmE2E, TheMaskTreeAsksOnlyWhenTheOperatorChoosesANode)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    // The stations' rights are in: the trees list what this operator may see.
    const EquipObjectPtr station = frm.model.FindType(0)->findObject(0, 1);
    ASSERT_TRUE(station);
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    TConfigFrm &c = *frm.ConfigFrm;
    MessageBoxSeam::reset();
    frm.Menu_SetDiag->trigger();
    auto *tmi = dynamic_cast<TmiPage *>(c.operatorPage(PAGE_TMI));
    ASSERT_TRUE(tmi);
    tmi->TimeOutLbl->setText(QStringLiteral("120"));
    const int32_t pending = c.ChangeFlags;
    ASSERT_NE(pending, 0);
    frm.Menu_MaskAlrm->trigger();
    auto *page = dynamic_cast<MaskSheetPage *>(c.operatorPage(PAGE_MASK));
    ASSERT_TRUE(page);
    QTreeView *tree = page->AlarmMaskTreeView;
    const auto asked = [] {
        QStringList texts;
        for (const MsgRequest &q : MessageBoxSeam::shown())
            texts << q.text;
        MessageBoxSeam::reset();
        return texts;
    };
    const QStringList question{QStringLiteral("Некоторые параметры были изменены.\rОтменить все изменения?")};
    const auto untouched = [&] {
        EXPECT_FALSE(tree->selectionModel()->hasSelection());
        EXPECT_EQ(page->MaskList->topLevelItemCount(), 0);
        EXPECT_TRUE(page->MaskStatusLbl->text().isEmpty());
        EXPECT_EQ(c.ChangeFlags, pending);
    };

    c.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&c));
    tree->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(pump([&] { return tree->hasFocus(); }));
    EXPECT_TRUE(tree->currentIndex().isValid()) << "the focus marked no node: nothing was tried";
    EXPECT_EQ(asked(), QStringList());
    untouched();

    // The branch marks open the station and its type without choosing either.
    const StationTreeModel &t = c.AlarmMaskTree;
    const ObjectTypePtr modems = frm.model.FindType(1);
    const int id = nodeOf(t, modems->findObject(1, 2));
    const int other = nodeOf(t, modems->findObject(1, 1));
    ASSERT_GT(id, 0);
    ASSERT_GT(other, 0);
    const int type = t.node(id)->parent;
    for (const int open : {t.node(type)->parent, type}) {
        const QRect row = tree->visualRect(t.indexOf(open));
        click(tree, QRect(row.left() - tree->indentation(), row.top(), tree->indentation(), row.height()));
        ASSERT_TRUE(tree->isExpanded(t.indexOf(open)));
    }
    EXPECT_EQ(asked(), QStringList());
    untouched();

    // A click on a device asks about the other page's change: No chooses nothing, Yes the device.
    MessageBoxSeam::setNextAnswer(IDNO);
    clickNode(c, *page, id);
    EXPECT_EQ(asked(), question);
    untouched();
    MessageBoxSeam::setNextAnswer(IDYES);
    clickNode(c, *page, id);
    EXPECT_EQ(asked(), question);
    EXPECT_EQ(page->selectedNode(), id);
    EXPECT_EQ(tree->selectionModel()->selectedIndexes(), QModelIndexList{t.indexOf(id)});
    EXPECT_EQ(rowTexts(*page), eventsOf(*modems));
    EXPECT_EQ(c.ChangeFlags, 0);

    // A masked event pending: a click on another device asks, and No keeps the device and its
    // marks; the key up to that device asks again, and Yes lists its events.
    flipEvent(*page, 2);
    ASSERT_EQ(c.ChangeFlags, 1);
    const auto masked = [&] {
        QTreeWidgetItem *row = eventRow(*page, 2);
        return row && page->rows()[std::size_t(page->MaskList->indexOfTopLevelItem(row))].image == IMG_SUPPRESSED;
    };
    ASSERT_TRUE(masked());
    MessageBoxSeam::setNextAnswer(IDNO);
    clickNode(c, *page, other);
    EXPECT_EQ(asked(), question);
    EXPECT_EQ(page->selectedNode(), id);
    EXPECT_EQ(tree->selectionModel()->selectedIndexes(), QModelIndexList{t.indexOf(id)});
    EXPECT_EQ(tree->currentIndex(), t.indexOf(id));
    EXPECT_TRUE(masked());
    EXPECT_EQ(c.ChangeFlags, 1);
    ASSERT_EQ(t.node(type)->children.front(), other);
    MessageBoxSeam::setNextAnswer(IDYES);
    keyAtFocus(tree, Qt::Key_Up);
    EXPECT_EQ(asked(), question);
    EXPECT_EQ(page->selectedNode(), other);
    EXPECT_TRUE(page->MaskStatusLbl->text().endsWith(t.node(other)->text));
    EXPECT_FALSE(masked());
    EXPECT_EQ(c.ChangeFlags, 0);
    EXPECT_TRUE(frm.shell.settings.AlarmMaskList.empty());
    state.flClosing = true;
}

// In the tree's single selection, Ctrl+click and Ctrl+Space on the chosen node take its selection
// away: that chooses nothing. The node is selected again, nothing is asked, and its events and any
// pending mark stay. Neither does a click below the nodes nor closing and opening the node's branch
// change the choice; Ctrl+click on another node is a choice like any click.
TEST_F(ConfigAlarmE2E, TakingTheChosenNodesSelectionAwayChoosesNothing)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    const EquipObjectPtr station = frm.model.FindType(0)->findObject(0, 1);
    ASSERT_TRUE(station);
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    // The names are in: the status line keeps the text it was given.
    const ObjectTypePtr modems = frm.model.FindType(1);
    ASSERT_TRUE(pump([&] {
        return !station->Name.startsWith(QStringLiteral("Неопределено")) &&
               !modems->findObject(1, 2)->Name.startsWith(QStringLiteral("Неопределено"));
    }));
    TConfigFrm &c = *frm.ConfigFrm;
    MessageBoxSeam::reset();
    frm.Menu_MaskAlrm->trigger();
    auto *page = dynamic_cast<MaskSheetPage *>(c.operatorPage(PAGE_MASK));
    ASSERT_TRUE(page);
    QTreeView *tree = page->AlarmMaskTreeView;
    QWidget *viewport = tree->viewport();
    c.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&c));
    const auto asked = [] {
        QStringList texts;
        for (const MsgRequest &q : MessageBoxSeam::shown())
            texts << q.text;
        MessageBoxSeam::reset();
        return texts;
    };

    const StationTreeModel &t = c.AlarmMaskTree;
    const int id = nodeOf(t, modems->findObject(1, 2));
    const int other = nodeOf(t, modems->findObject(1, 1));
    ASSERT_GT(id, 0);
    ASSERT_GT(other, 0);
    const int type = t.node(id)->parent;
    for (const int open : {t.node(type)->parent, type})
        if (!tree->isExpanded(t.indexOf(open)))
            clickNode(c, *page, open, true);
    clickNode(c, *page, id);
    ASSERT_EQ(page->selectedNode(), id);
    ASSERT_EQ(rowTexts(*page), eventsOf(*modems));
    const QString status = page->MaskStatusLbl->text();
    ASSERT_TRUE(status.endsWith(t.node(id)->text));
    EXPECT_EQ(asked(), QStringList());

    const auto masked = [&] {
        QTreeWidgetItem *row = eventRow(*page, 2);
        return row && page->rows()[std::size_t(page->MaskList->indexOfTopLevelItem(row))].image == IMG_SUPPRESSED;
    };
    const auto ctrlClick = [&](int node) {
        const QRect row = tree->visualRect(t.indexOf(node));
        ASSERT_TRUE(viewport->rect().contains(row.center()));
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, row.center());
    };
    const auto branchMark = [&](int node) {
        const QRect row = tree->visualRect(t.indexOf(node));
        click(tree, QRect(row.left() - tree->indentation(), row.top(), tree->indentation(), row.height()));
    };
    struct Way
    {
        const char *name;
        std::function<void()> act;
    };
    const Way ways[] = {
        {"Ctrl+click", [&] { ctrlClick(id); }},
        {"Ctrl+Space", [&] { keyAtFocus(tree, Qt::Key_Space, Qt::ControlModifier); }},
        {"Ctrl+click twice",
         [&] {
             ctrlClick(id);
             ctrlClick(id);
         }},
        {"Ctrl+Space twice",
         [&] {
             keyAtFocus(tree, Qt::Key_Space, Qt::ControlModifier);
             keyAtFocus(tree, Qt::Key_Space, Qt::ControlModifier);
         }},
        {"a click below the nodes",
         [&] {
             const QPoint below(viewport->width() / 2, viewport->height() - 2);
             ASSERT_FALSE(tree->indexAt(below).isValid()) << "no room below the nodes";
             QTest::mouseClick(viewport, Qt::LeftButton, {}, below);
             QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, below);
         }},
        {"the branch closed and opened",
         [&] {
             branchMark(type);
             ASSERT_FALSE(tree->isExpanded(t.indexOf(type)));
             branchMark(type);
             ASSERT_TRUE(tree->isExpanded(t.indexOf(type)));
         }},
    };
    for (const bool pending : {false, true}) {
        if (pending) {
            flipEvent(*page, 2);
            ASSERT_EQ(c.ChangeFlags, 1);
            ASSERT_TRUE(masked());
        }
        for (const Way &w : ways) {
            SCOPED_TRACE(std::string(w.name) + (pending ? ", a mark pending" : ", nothing pending"));
            tree->setFocus(Qt::MouseFocusReason);
            // Were the question asked, Yes would drop the mark.
            MessageBoxSeam::setNextAnswer(IDYES);
            w.act();
            EXPECT_EQ(asked(), QStringList());
            EXPECT_EQ(page->selectedNode(), id);
            EXPECT_EQ(tree->selectionModel()->selectedIndexes(), QModelIndexList{t.indexOf(id)});
            EXPECT_EQ(tree->currentIndex(), t.indexOf(id));
            EXPECT_EQ(page->MaskStatusLbl->text(), status);
            EXPECT_EQ(rowTexts(*page), eventsOf(*modems));
            EXPECT_EQ(masked(), pending);
            EXPECT_EQ(c.ChangeFlags, pending ? 1 : 0);
        }
    }

    // Ctrl+click on another node chooses it: the pending mark asks, No keeps the node and its mark,
    // Yes lists the other node's events.
    const QStringList question{QStringLiteral("Некоторые параметры были изменены.\rОтменить все изменения?")};
    MessageBoxSeam::setNextAnswer(IDNO);
    ctrlClick(other);
    EXPECT_EQ(asked(), question);
    EXPECT_EQ(page->selectedNode(), id);
    EXPECT_EQ(tree->selectionModel()->selectedIndexes(), QModelIndexList{t.indexOf(id)});
    EXPECT_TRUE(masked());
    MessageBoxSeam::setNextAnswer(IDYES);
    ctrlClick(other);
    EXPECT_EQ(asked(), question);
    EXPECT_EQ(page->selectedNode(), other);
    EXPECT_EQ(tree->selectionModel()->selectedIndexes(), QModelIndexList{t.indexOf(other)});
    EXPECT_TRUE(page->MaskStatusLbl->text().endsWith(t.node(other)->text));
    EXPECT_FALSE(masked());
    EXPECT_EQ(c.ChangeFlags, 0);
    EXPECT_TRUE(frm.shell.settings.AlarmMaskList.empty());
    state.flClosing = true;
}

// Every way out of the dialog is "Выйти": Esc from whichever control has the focus, the window's
// close button, reject(), accept() and done() keep the dialog and its pending change with the
// box, and hide it when nothing is pending. "Применить" afterwards puts the change in force.
TEST_F(ConfigAlarmE2E, EscAndTheWindowsCloseLeaveOnlyAsExitDoes)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TAlarmFrm &w = *frm.AlarmFrm;
    const EquipObjectPtr station = frm.model.FindType(0)->findObject(0, 1);
    ASSERT_TRUE(station);
    ASSERT_TRUE(pump([&] { return station->Access != 0 && listed(w, 1, 1, 2, 2); }));
    TConfigFrm &c = *frm.ConfigFrm;
    MessageBoxSeam::reset();
    const auto asked = [] {
        QStringList texts;
        for (const MsgRequest &q : MessageBoxSeam::shown())
            texts << q.caption + QLatin1Char('|') + q.text;
        MessageBoxSeam::reset();
        return texts;
    };
    const QStringList refusal{QStringLiteral("Внимание|Сделаны изменения, которые нужно отменить или применить.")};
    const auto activate = [&] {
        c.activateWindow();
        return QTest::qWaitForWindowActive(&c);
    };

    struct Way
    {
        const char *name;
        std::function<void()> leave;
    };
    const Way ways[] = {
        {"Esc",
         [&] {
             QWidget *focus = QApplication::focusWidget();
             ASSERT_TRUE(focus);
             ASSERT_EQ(focus->window(), &c);
             QTest::keyClick(focus, Qt::Key_Escape);
         }},
        // The title bar's close button: the window system's close request reaches the window.
        {"the window's close",
         [&] {
             QCloseEvent request;
             QCoreApplication::sendEvent(c.windowHandle(), &request);
         }},
        {"reject()", [&] { c.reject(); }},
        {"accept()", [&] { c.accept(); }},
        {"done()", [&] { c.done(QDialog::Accepted); }},
        {"Выйти", [&] { QTest::mouseClick(c.OkBtn, Qt::LeftButton); }},
    };

    // The mask page: a double click masks an event of the chosen modem; the list keeps the focus.
    auto *mask = dynamic_cast<MaskSheetPage *>(c.operatorPage(PAGE_MASK));
    ASSERT_TRUE(mask);
    // The page fills its tree on its first entry.
    int modem = -1;
    const auto chooseModem = [&] { modem = ConfigAlarmE2E::chooseModem(frm, c, *mask); };
    const auto masked = [&] { return eventMasked(*mask, 2); };
    // The chart page: a new maximum typed into its field.
    auto *tmi = dynamic_cast<TmiPage *>(c.operatorPage(PAGE_TMI));
    ASSERT_TRUE(tmi);
    const QString maximum = QStringLiteral("777");

    struct Page
    {
        const char *name;
        QAction *opener;
        std::function<void()> change;     // the operator's clicks and keys that leave a change pending
        std::function<QWidget *()> touch; // a click on the page that changes nothing; the control clicked
        std::function<QWidget *()> focus; // where the change leaves the focus
        std::function<bool()> pending;    // the page still shows the change
        std::function<bool()> inForce;
    };
    const Page pages[] = {
        {"mask", frm.Menu_MaskAlrm,
         [&] {
             chooseModem();
             flipEvent(*mask, 2);
         },
         [&] {
             chooseModem();
             return mask->AlarmMaskTreeView;
         },
         [&] { return mask->MaskList; }, masked,
         [&] {
             return frm.shell.settings.AlarmMaskList.size() == 1 && !listed(w, 1, 1, 2, 2) &&
                    c.AlarmMaskTree.marked(modem);
         }},
        {"chart", frm.Menu_SetDiag,
         [&] {
             ASSERT_TRUE(tmi->TmiParam);
             ASSERT_LT(tmi->TmiParam->chartMin, 777);
             ASSERT_NE(tmi->TmiParam->chartMax, 777);
             typeMaximum(*tmi, maximum);
         },
         [&] {
             QTest::mouseClick(tmi->MaxEdit, Qt::LeftButton);
             return tmi->MaxEdit;
         },
         [&] { return tmi->MaxEdit; }, [&] { return tmi->MaxEdit->text() == maximum; },
         [&] { return tmi->TmiParam && tmi->TmiParam->chartMax == 777; }},
    };

    for (const Page &p : pages) {
        SCOPED_TRACE(p.name);
        p.opener->trigger();
        ASSERT_TRUE(c.isVisible());
        ASSERT_TRUE(activate());
        p.change();
        ASSERT_EQ(QApplication::focusWidget(), p.focus());
        ASSERT_TRUE(p.pending());
        const int32_t flags = c.ChangeFlags;
        ASSERT_NE(flags, 0);
        ASSERT_TRUE(c.ApplyBtn->isEnabled());
        EXPECT_EQ(asked(), QStringList());

        // A change pending: every way out shows the box; the dialog, the focus and the change stay.
        for (const Way &way : ways) {
            SCOPED_TRACE(way.name);
            EXPECT_EQ(QApplication::focusWidget(), p.focus());
            way.leave();
            EXPECT_EQ(asked(), refusal);
            EXPECT_TRUE(c.isVisible());
            EXPECT_TRUE(p.pending());
            EXPECT_EQ(c.ChangeFlags, flags);
            EXPECT_TRUE(c.ApplyBtn->isEnabled());
            EXPECT_TRUE(c.CancelBtn->isEnabled());
        }
        EXPECT_FALSE(p.inForce());
        QTest::mouseClick(c.ApplyBtn, Qt::LeftButton);
        EXPECT_EQ(c.ChangeFlags, 0);
        EXPECT_TRUE(p.inForce());
        EXPECT_EQ(asked(), QStringList());

        // Nothing pending: every way out hides the dialog without a word; the menu brings it back.
        for (const Way &way : ways) {
            SCOPED_TRACE(way.name);
            if (!c.isVisible())
                p.opener->trigger();
            ASSERT_TRUE(activate());
            QWidget *clicked = p.touch();
            ASSERT_EQ(QApplication::focusWidget(), clicked);
            ASSERT_EQ(c.ChangeFlags, 0);
            way.leave();
            EXPECT_FALSE(c.isVisible());
            EXPECT_EQ(asked(), QStringList());
        }
        EXPECT_TRUE(p.inForce());
    }
    state.flClosing = true;
}

// The program's close while the dialog holds a change nothing applied, inside the running loop:
// "Нет" leaves the dialog and its change as they were; "Да" ends the loop, whichever way the
// operator closes and whether the alarm window floats or is docked, with the one logout and no box
// after the answer. The change goes unapplied, and the profile is free for the next start.
TEST_F(ConfigAlarmE2E, TheProgramsCloseEndsItWhileTheDialogHoldsAChange)
{
    const auto closeButton = [](TMainFrm &frm) {
        // The title bar's close button and Alt+F4: the window system's close request.
        QCloseEvent request;
        QCoreApplication::sendEvent(frm.windowHandle(), &request);
    };
    const auto quitItem = [](TMainFrm &frm) {
        QMenuBar *bar = frm.menuBar();
        QMenu *service = frm.findChild<QMenu *>(QStringLiteral("ServiceMenu"));
        ASSERT_TRUE(service);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(service->menuAction()).center());
        ASSERT_TRUE(pump([&] { return service->isVisible(); }));
        QTest::mouseClick(service, Qt::LeftButton, {}, service->actionGeometry(frm.Menu_Quit).center());
    };
    struct Way
    {
        const char *name;
        bool maskPage; // an event marked on the mask page, else a maximum typed on the chart page
        bool floating; // the alarm window floats, and beside it a window that refuses to close
        std::function<void(TMainFrm &)> close;
    };
    const Way ways[] = {
        {"mask page, alarm window docked, the close button", true, false, closeButton},
        {"chart page, floating windows, Выйти", false, true, quitItem},
    };
    const QString maximum = QStringLiteral("777");
    const auto asked = [] {
        QStringList texts;
        for (const MsgRequest &q : MessageBoxSeam::shown())
            texts << q.text;
        return texts;
    };

    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        QString workFolder;
        QString profile;
        {
            TransportState state;
            TMainFrm frm(state, hooks());
            ASSERT_TRUE(state.flLoaded.load());
            frm.show();
            workFolder = frm.shell.WorkFolder;
            profile = frm.shell.settings.MainWin.RegistryRoot;
            TAlarmFrm &w = *frm.AlarmFrm;
            ASSERT_TRUE(pump([&] { return listed(w, 1, 1, 2, 2); }));
            RefusingWindow refusing;
            if (way.floating) {
                QTest::mouseClick(w.MoreWinBtn, Qt::LeftButton);
                ASSERT_TRUE(w.isWindow());
                refusing.show();
            }
            ASSERT_TRUE(w.isVisible());

            TConfigFrm &c = *frm.ConfigFrm;
            auto *mask = dynamic_cast<MaskSheetPage *>(c.operatorPage(PAGE_MASK));
            auto *tmi = dynamic_cast<TmiPage *>(c.operatorPage(PAGE_TMI));
            ASSERT_TRUE(mask && tmi);
            (way.maskPage ? frm.Menu_MaskAlrm : frm.Menu_SetDiag)->trigger();
            ASSERT_TRUE(activate(&c));
            if (way.maskPage) {
                ASSERT_GT(chooseModem(frm, c, *mask), 0);
                flipEvent(*mask, 2);
            } else {
                ASSERT_TRUE(tmi->TmiParam);
                ASSERT_NE(tmi->TmiParam->chartMax, 777);
                typeMaximum(*tmi, maximum);
            }
            const auto pending = [&] { return way.maskPage ? eventMasked(*mask, 2) : tmi->MaxEdit->text() == maximum; };
            ASSERT_TRUE(pending());
            const int32_t flags = c.ChangeFlags;
            ASSERT_NE(flags, 0);
            const std::size_t before = sim.requests().size();
            MessageBoxSeam::reset();

            // "Нет", then "Да" on a later turn of the same loop: the loop is still running.
            bool yesAsked = false;
            QTimer::singleShot(0, &frm, [&] {
                MessageBoxSeam::setNextAnswer(IDNO);
                way.close(frm);
                EXPECT_EQ(asked(), QStringList{kAppClose});
                EXPECT_TRUE(frm.isVisible());
                EXPECT_TRUE(c.isVisible());
                EXPECT_EQ(c.ChangeFlags, flags);
                EXPECT_TRUE(pending());
                EXPECT_TRUE(c.ApplyBtn->isEnabled());
                EXPECT_TRUE(c.CancelBtn->isEnabled());
                EXPECT_FALSE(state.flClosing.load());
                QTimer::singleShot(0, &frm, [&] {
                    yesAsked = true;
                    MessageBoxSeam::setNextAnswer(IDYES);
                    way.close(frm);
                });
            });
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
            guard.start(15000);
            EXPECT_EQ(QApplication::exec(), 0);
            guard.stop();

            EXPECT_TRUE(yesAsked);
            EXPECT_EQ(asked(), (QStringList{kAppClose, kAppClose}));
            ASSERT_TRUE(sim.waitForCode(3, 10000, before));
            EXPECT_EQ(state.AppTag.load(), 1);
            EXPECT_FALSE(frm.farewellDue());
            // Nothing applied the change at the end.
            if (way.maskPage) {
                EXPECT_TRUE(frm.shell.settings.AlarmMaskList.empty());
                EXPECT_TRUE(RegistryIniFile(profile).readSection(QStringLiteral("AlarmMasks")).isEmpty());
            } else {
                EXPECT_NE(tmi->TmiParam->chartMax, 777);
            }
        }
        EXPECT_TRUE(lockProfile(workFolder, profile)) << "the next start finds its profile taken";
    }
}

// The trees' marks are the pictures the pages name: an empty and a ticked box, a loudspeaker
// crossed out and not, a warning triangle; none of them reads as a status shape.
TEST_F(ConfigAlarmE2E, TheTreesMarksAreBoxesAndLoudspeakersUnlikeAnyStatusShape)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    // The stations' rights are in: the trees list what this operator may see.
    const EquipObjectPtr station = frm.model.FindType(0)->findObject(0, 1);
    ASSERT_TRUE(station);
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    ASSERT_TRUE(frm.MyData);
    const ImageList &list = frm.MyData->ImgLst_NetworkTree;
    ASSERT_GT(list.count(), 69);
    const auto opaque = [](const QImage &img) {
        QRegion r;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 0)
                    r += QRect(x, y, 1, 1);
        return r;
    };
    for (int mark = 65; mark <= 69; ++mark)
        for (int other = 0; other < list.count(); ++other)
            if (other != mark)
                EXPECT_NE(list.image(mark), list.image(other)) << mark << " looks like " << other;
    // The ticked box is the empty box with a tick inside it; the silenced loudspeaker is the
    // loudspeaker crossed out.
    struct Pair
    {
        int plain, marked;
        bool inside;
    };
    for (const Pair &p : {Pair{65, 66, true}, Pair{68, 67, false}}) {
        SCOPED_TRACE(p.marked);
        const QImage plain = list.image(p.plain);
        const QImage marked = list.image(p.marked);
        EXPECT_TRUE((opaque(plain) - opaque(marked)).isEmpty());
        QRegion changed;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (plain.pixel(x, y) != marked.pixel(x, y))
                    changed += QRect(x, y, 1, 1);
        EXPECT_FALSE(changed.isEmpty());
        if (p.inside)
            EXPECT_TRUE(opaque(plain).boundingRect().contains(changed.boundingRect()));
    }

    // The pages show those pictures.
    TConfigFrm &c = *frm.ConfigFrm;
    frm.Menu_SetFiltrAlrm->trigger();
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 2);
    const int id = nodeOf(c.FiltrCheckTree, modem);
    ASSERT_GT(id, 0);
    const QModelIndex node = c.FiltrCheckTree.indexOf(id);
    const auto shownImage = [](const QModelIndex &i) {
        const QIcon icon = i.data(Qt::DecorationRole).value<QIcon>();
        return icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const auto picture = [&list](int image) {
        return QPixmap::fromImage(list.image(image)).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_EQ(shownImage(node), picture(c.FiltrCheckTree.marked(id) ? 66 : 65));
    c.FiltrCheckTree.setMarked(id, !c.FiltrCheckTree.marked(id));
    EXPECT_EQ(shownImage(c.FiltrCheckTree.indexOf(id)), picture(c.FiltrCheckTree.marked(id) ? 66 : 65));
    state.flClosing = true;
}

} // namespace
