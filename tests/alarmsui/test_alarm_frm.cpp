// The alarm window on its own: pages, the current list's rows, sort, value panel, station filter,
// masks, sound and refresh, by object name; the clock and the sound through their seams.

#include "alarms/alarmmonitor.h"
#include "alarms/alarmsnd.h"
#include "alarms/alarmview.h"
#include "alarms/alarmwire.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/alarmmodel.h"
#include "main/main_frm.h"
#include "main/my_data.h"
#include "model/nettree.h"
#include "model/params.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "support/printto.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Type number shared by the modem object type, its two alarm kinds, every modem object and every
// wire entry built below, so that the entries match the model's objects.
constexpr int32_t kModemType = 40;

// Builds one modem alarm as it arrives on the wire. seta is the severity the list reports through
// AlarmSeverityRole, and begin orders the rows, newest first by default. For event 8 the
// description carries the raw values that the value panel parses.
AlarmWireEntry entry(int32_t station, int32_t number, int32_t event, int32_t seta, int32_t begin,
                     const QString &desc = QStringLiteral("описание"))
{
    AlarmWireEntry e;
    e.numzs = station;
    e.typeeq = kModemType;
    e.numeq = number;
    e.type = event;
    e.seta = seta;
    e.b_utime = begin;
    e.alarmdesc = desc;
    return e;
}

// Sound port handed to the window through SoundPort's factory. It reports an idle player and a
// failed start, and counts each beep into the fixture's counter so the tests can see when the loop
// sounds.
class FakePort : public SoundPort
{
public:
    explicit FakePort(int *beeps) : m_beeps(beeps) {}
    bool start(const QString &) override { return false; }
    State state() override { return State::Idle; }
    void stop() override {}
    void beep() override { ++*m_beeps; }

private:
    int *m_beeps;
};

class AlarmFrmTest : public ::testing::Test
{
protected:
    // The log is built from dir, and the monitor from shell and lists. Members are constructed in
    // declaration order, so those members must stay declared before the ones that use them.
    AlarmFrmTest() : log(state, dir.path()), monitor(state, log, model, shell.settings, lists)
    {
        // Clears the message boxes recorded and any answer queued by an earlier test, since
        // several tests count shown() from zero.
        MessageBoxSeam::reset();
        // The lambda captures this, so the destructor must clear the factory before the beep
        // counter goes away.
        SoundPort::setFactory([this] { return std::make_unique<FakePort>(&beeps); });
        state.flRegistered = true;
        state.flConnected = true;
        state.flLoaded = true;
        MainSettings &s = shell.settings;
        // At this level the ticket page stays hidden, as the first test shows; that test rebuilds
        // the window at level 3 to see the page appear.
        s.IniData.TTicketLevel = 888;
        // The acknowledge test expects an ended alarm's age start to be set back by at least these
        // ten seconds.
        s.IniData.AlarmTimeout = 10;
        s.IniData.TmiTimeout = 350;
        s.IniData.GmtTime = true;
        // The monitor reads the station filter and the sound flag through these pointers, so tests
        // can check both on shell directly.
        monitor.AlarmFiltrList = &shell.AlarmFiltrList;
        monitor.flSoundAlarm = &shell.flSoundAlarm;
        monitor.tree = &tree;
        // The monitor's connection check always answers yes while this fixture runs.
        monitor.hooks.connectionUp = [] { return true; };

        ObjectType st;
        st.TypeNum = 0;
        st.Name = QStringLiteral("Земная станция");
        st.Alarms.emplace();
        st.Objects.emplace();
        stationType = model.addType(st);
        // One decimal and this unit turn a raw value of 125 into "12.5 дБ" on the value panel.
        param = std::make_shared<TParameter>();
        param->valueType = 'I';
        param->decimals = 1;
        param->unit = QStringLiteral(" дБ");
        ObjectType md;
        md.TypeNum = kModemType;
        md.ImageIndex = 50;
        md.Name = QStringLiteral("Модем");
        md.Alarms.emplace();
        // Two alarm kinds, 7 and 8. Only 8 is flagged and tied to the parameter, so only its rows
        // fill the value panel.
        for (int32_t ev : {7, 8}) {
            TypeAlarm a{1, kModemType, ev, 0, 0, {}, {}, {}, QStringLiteral("Событие %1").arg(ev)};
            if (ev == 8) {
                a.noteFlag = 1;
                a.param = param;
            }
            md.Alarms->push_back(a);
        }
        md.Params.emplace();
        md.Params->push_back(param);
        md.Objects.emplace();
        modemType = model.addType(md);
        // Stations go in as tree roots (parent -1) before the modems, because the modems' nodes
        // are looked up under them.
        for (int32_t n : {3, 4}) {
            EquipObject o;
            o.Number = n;
            o.Access = 11;
            o.Mode = 1;
            o.Name = QStringLiteral("Станция %1").arg(n);
            o.myType = stationType;
            const EquipObjectPtr p = model.addObject(*stationType, std::move(o));
            tree.addObjectNode(-1, p->Name, 0, p);
        }
        // Three modems: two at station 3 and one at station 4. Each links its station through
        // sttnPT, which gives the list's station names such as "Станция 3", and hangs under that
        // station's node in the tree.
        for (auto [station, number] : {std::pair{3, 2}, std::pair{3, 5}, std::pair{4, 2}}) {
            EquipObject o;
            o.Station = station;
            o.Number = number;
            o.TypeEQ = kModemType;
            o.Access = 11;
            o.Mode = 1;
            o.Name = QStringLiteral("Модем-Ц");
            o.myType = modemType;
            o.sttnPT = stationType->findObject(0, station);
            const EquipObjectPtr p = model.addObject(*modemType, std::move(o));
            tree.addObjectNode(tree.nodeOf(stationType->findObject(0, station).get()), p->Name, 50, p);
        }
    }
    // Clearing the factory drops the lambda that holds this fixture, and resetting the seam leaves
    // no queued answer for the next test.
    ~AlarmFrmTest() override
    {
        SoundPort::setFactory(nullptr);
        MessageBoxSeam::reset();
    }

    // The window as the main window builds it, its hooks pointing at this test.
    TAlarmFrm &window()
    {
        // The window is built on first use, so a test may change settings or hooks first. The
        // ticket test sets alarmWindow before calling it, and the page test rebuilds the window
        // after changing the level.
        if (!frm) {
            AlarmFrmContext ctx{&monitor, &shell, &state, &log, &model, &data};
            frm = std::make_unique<TAlarmFrm>(ctx);
            // The tester checks every change of the current model and aborts the test on the first
            // inconsistency. It must be destroyed before frm, which owns the model; the member
            // order and the page test's explicit resets keep that order.
            tester = std::make_unique<QAbstractItemModelTester>(frm->currentModel(),
                                                                QAbstractItemModelTester::FailureReportingMode::Fatal);
            // These hooks pass the monitor's change notices to the window synchronously; the burst
            // test swaps the first one for the deferred refresh.
            monitor.hooks.currentRowsChanged = [this] { frm->refreshCurrentRows(); };
            monitor.hooks.clearedRowsChanged = [this] { frm->refreshClearedRows(); };
            monitor.hooks.showCounters = [this](const AlarmSevCount &c) { frm->showCounters(c); };
            monitor.hooks.showMaskCount = [this](int n) { frm->showMaskCount(n); };
            // Counts the equipment checks the window asks for; acknowledging an ended alarm asks
            // for one.
            frm->hooks.equipCheckTick = [this] { ++pollTicks; };
            frm->resize(1200, 400);
        }
        return *frm;
    }
    void table(const std::vector<AlarmWireEntry> &entries)
    {
        // Passes the whole message, while add and del below skip its first four bytes, which
        // AddAlarm and DelAlarm do not take.
        const QByteArray m = alarmTableMessage(1, entries);
        monitor.ReceiveAlarmTable(reinterpret_cast<const uint8_t *>(m.constData()), int32_t(m.size()));
    }
    void add(const AlarmWireEntry &e)
    {
        const QByteArray m = addEventMessage(e);
        monitor.AddAlarm(reinterpret_cast<const uint8_t *>(m.constData()) + 4, int32_t(m.size()) - 4);
    }
    void del(const AlarmKey &k)
    {
        const QByteArray m = delEventMessage(k, 0);
        monitor.DelAlarm(reinterpret_cast<const uint8_t *>(m.constData()) + 4, int32_t(m.size()) - 4);
    }
    int tableRequests()
    {
        // The write queue is read under the same mutex that guards it in the transport state.
        std::lock_guard<std::mutex> lock(state.csToWrite);
        int n = 0;
        // Counts only alarm table requests; other controls in the queue are ignored.
        for (const Control &c : state.ToWriteQueue)
            n += c.code() == ALARM_TABLE ? 1 : 0;
        return n;
    }
    // Looks children up by object name. A missing child gives null, which the page test checks
    // with EXPECT_TRUE.
    template <class T> T *child(const char *name) { return window().findChild<T *>(QLatin1String(name)); }
    QTreeView *list() { return child<QTreeView>("AlarmListView"); }
    QString cell(int row, int column) { return list()->model()->index(row, column).data().toString(); }
    void selectRow(int row) { list()->setCurrentIndex(list()->model()->index(row, 0)); }
    QStringList visibleTabs()
    {
        QStringList out;
        auto *tabs = child<QTabWidget>("AlarmMsgTabCntrl");
        // count() includes hidden pages, so only the visible ones are collected, in tab order.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i))
                out << tabs->tabText(i);
        return out;
    }

    // Manual clock: time moves only through advanceMs, so the sound tests decide every step.
    ScopedManualClock clock;
    QTemporaryDir dir;
    TransportState state;
    Log log;
    ShellState shell;
    NetworkModel model;
    AlarmLists lists;
    NetworkTreeModel tree;
    TMyData data;
    AlarmMonitor monitor;
    ObjectTypePtr stationType;
    ObjectTypePtr modemType;
    std::shared_ptr<TParameter> param;
    int beeps = 0;
    int pollTicks = 0;
    // Declared before tester so that it is destroyed after the tester that watches its model.
    std::unique_ptr<TAlarmFrm> frm;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(AlarmFrmTest, PagesShowPerTheTicketLevel)
{
    // At level 888 only these four tabs show, although all eight pages exist.
    const QStringList base = {QStringLiteral("Аварии"), QStringLiteral("В архив"), QStringLiteral("Из архива"),
                              QStringLiteral("Команды")};
    EXPECT_EQ(visibleTabs(), base);
    EXPECT_EQ(child<QTabWidget>("AlarmMsgTabCntrl")->count(), 8);
    for (const char *page : {"AlarmCurSheet", "AlarmToArhivSht", "AlarmArhivSheet", "AlarmMsgSheet", "AlarmTmiSheet",
                             "MailSheet", "MaintncSheet", "TTicket_Sheet"})
        EXPECT_TRUE(child<QWidget>(page)) << page;
    // The tester goes first, then the window that owns its model; the next window() call builds a
    // new window at level 3.
    tester.reset();
    frm.reset();
    shell.settings.IniData.TTicketLevel = 3;
    EXPECT_EQ(visibleTabs(), base + QStringList{QStringLiteral("Trouble Ticket")});
    EXPECT_EQ(window().windowTitle(), QStringLiteral("События"));
}

TEST_F(AlarmFrmTest, TabChangeSetsTitleAndParameterItem)
{
    window();
    table({entry(3, 2, 7, 3, 1000)});
    auto *tabs = child<QTabWidget>("AlarmMsgTabCntrl");
    struct Case
    {
        const char *page;
        QString title;
        bool paramItem;
    };
    // The parameter item shows on the current and cleared pages and hides on the command page.
    const Case cases[] = {
        {"AlarmToArhivSht", QStringLiteral("Cнятые аварийные события"), true},
        {"MaintncSheet", QStringLiteral("Архивные команды управления"), false},
        {"AlarmCurSheet", QStringLiteral("Текущие аварийные события"), true},
    };
    for (const Case &c : cases) {
        tabs->setCurrentWidget(child<QWidget>(c.page));
        EXPECT_EQ(frm->windowTitle(), c.title) << c.page;
        EXPECT_EQ(frm->AlrmParamShow->isVisible(), c.paramItem) << c.page;
    }
    // On the current page the item is enabled with a selected row only.
    EXPECT_FALSE(frm->AlrmParamShow->isEnabled());
    selectRow(0);
    EXPECT_TRUE(frm->AlrmParamShow->isEnabled());
}

TEST_F(AlarmFrmTest, RowsFollowTheRecordsAndTheSortToggles)
{
    window();
    // Begins 1000, 3000 and 2000 carry severities 3, 2 and 4. Newest first gives severities 2, 4,
    // 3, and the one severity 4 row makes the critical count 1.
    table({entry(3, 2, 7, 3, 1000), entry(3, 5, 7, 2, 3000), entry(4, 2, 7, 4, 2000)});
    ASSERT_EQ(list()->model()->rowCount(), 3);
    EXPECT_EQ(list()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Начало(по убыванию)"));
    const auto numbers = [this] {
        QStringList out;
        for (int r = 0; r < list()->model()->rowCount(); ++r)
            out << list()->model()->index(r, 0).data(AlarmSeverityRole).toString();
        return out;
    };
    EXPECT_EQ(numbers(), (QStringList{"2", "4", "3"})); // newest first
    EXPECT_EQ(cell(0, 1), QStringLiteral("Станция 3"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("Событие 7"));
    EXPECT_EQ(frm->_CriticalLbl->text(), QStringLiteral("1"));

    // The first click sorts by ascending begin, so 1000, 2000, 3000 give 3, 4, 2. The second click
    // turns the order back.
    list()->header()->sectionClicked(0);
    EXPECT_EQ(numbers(), (QStringList{"3", "4", "2"}));
    EXPECT_EQ(list()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Время(по возрастанию)"));
    list()->header()->sectionClicked(0);
    EXPECT_EQ(numbers(), (QStringList{"2", "4", "3"}));
    EXPECT_EQ(list()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Время(по убывыанию)"));

    // An added alarm goes in as one row; the selection stays on its alarm.
    selectRow(1);
    // Begin 5000 is the newest, so under the descending order the new alarm lands on row 0. The
    // selected row moves to 2 and keeps its key.
    add(entry(4, 2, 8, 1, 5000, QStringLiteral("7")));
    ASSERT_EQ(list()->model()->rowCount(), 4);
    EXPECT_EQ(cell(0, 4), QStringLiteral("8"));
    EXPECT_EQ(frm->currentModel()->keyAt(list()->currentIndex().row()), (AlarmKey{4, kModemType, 2, 7}));
    // Its removal ends it ("*Снято* ") and keeps its row.
    del({4, kModemType, 2, 8});
    // The ended alarm stays on row 0; only its first cell gains the prefix.
    EXPECT_TRUE(cell(0, 0).startsWith(QStringLiteral("*Снято* ")));
    EXPECT_EQ(frm->currentModel()->rowOf({4, kModemType, 2, 8}), 0);
}

TEST_F(AlarmFrmTest, SelectingAValueAlarmFillsTheValuePanel)
{
    window();
    // Begin 1000 is newer than 900, so the value alarm is row 0. Its description holds the
    // current, previous, minimum and maximum raw values; with one decimal they read 12.5, 10.0,
    // 5.0 and 20.0, and only the first two carry the unit.
    table({entry(3, 2, 8, 3, 1000, QStringLiteral("125 100 50 200")), entry(3, 5, 7, 2, 900)});
    // The window is shown so that isVisible can report the panel's labels.
    frm->show();
    selectRow(0);
    ASSERT_EQ(frm->currentModel()->keyAt(0), (AlarmKey{3, kModemType, 2, 8}));
    EXPECT_TRUE(frm->AlCurValueLbl->isVisible());
    EXPECT_EQ(frm->AlCurValueLbl->text(), QStringLiteral("12.5 дБ"));
    EXPECT_EQ(frm->AlPrevValueLbl->text(), QStringLiteral("10.0 дБ"));
    EXPECT_EQ(frm->AlMinValueLbl->text(), QStringLiteral("5.0"));
    EXPECT_EQ(frm->AlMaxValueLbl->text(), QStringLiteral("20.0"));
    EXPECT_TRUE(frm->AlMaxLbl->isVisible());
    // The selection is also recorded in the shared lists.
    EXPECT_EQ(lists.SelectedAlarm.key(), (AlarmKey{3, kModemType, 2, 8}));

    selectRow(1); // not a value alarm
    // Event 7 has no parameter, so the panel hides.
    EXPECT_FALSE(frm->AlCurValueLbl->isVisible());
    list()->clearSelection();
    EXPECT_FALSE(frm->AlMaxLbl->isVisible());
}

TEST_F(AlarmFrmTest, ColumnFilterAsksWithoutARowAndCyclesWithOne)
{
    window();
    table({entry(3, 2, 7, 3, 1000), entry(3, 5, 7, 2, 900), entry(4, 2, 7, 4, 800)});
    // Section 2 is the equipment column. Without a selected row the click only asks for one and
    // filters nothing.
    list()->header()->sectionClicked(2);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown().front().text,
              QStringLiteral("Выберите в списке аварий ЗС для построения фильтра"));
    EXPECT_EQ(list()->model()->rowCount(), 3);

    selectRow(0); // station 3, modem 2
    list()->header()->sectionClicked(2);
    // The first stage filters by station 3 and the modem type, leaving (3,2) and (3,5). The filter
    // button is drawn pressed, with a tooltip naming the station.
    EXPECT_EQ(list()->model()->rowCount(), 2);
    EXPECT_EQ(list()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("ЗС(*фильтр*)"));
    EXPECT_EQ(list()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Оборудование(*тип*)"));
    EXPECT_FALSE(frm->AlrmFltrBtn->autoRaise());
    EXPECT_EQ(frm->AlrmFltrBtn->toolTip(), QStringLiteral("Снять фильтр текущих аварий по ЗС Станция 3"));
    selectRow(0);
    // The second stage narrows the filter to number 2, leaving one row. The filter holds station,
    // type and number, with -1 for the event.
    list()->header()->sectionClicked(2);
    EXPECT_EQ(list()->model()->rowCount(), 1);
    EXPECT_EQ(list()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Оборудование(*номер*)"));
    EXPECT_EQ(shell.AlarmFiltrList, (std::vector<ALARM_FILTR>{{3, kModemType, 2, -1}}));

    // The filter button removes it: every row is back.
    frm->AlrmFltrBtn->click();
    // The button also empties the filter list and restores both headers.
    EXPECT_TRUE(shell.AlarmFiltrList.empty());
    EXPECT_EQ(list()->model()->rowCount(), 3);
    EXPECT_EQ(list()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("ЗС"));
    EXPECT_TRUE(frm->AlrmFltrBtn->autoRaise());
}

TEST_F(AlarmFrmTest, MaskingTwoRowsCountsThemAndAsksForOneTable)
{
    window();
    table({entry(3, 2, 7, 3, 1000), entry(3, 5, 7, 2, 900), entry(4, 2, 7, 4, 800)});
    // Rows 0 and 2 are the alarms that begin at 1000 and 800, modems (3,2) and (4,2).
    list()->selectionModel()->select(list()->model()->index(0, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list()->selectionModel()->select(list()->model()->index(2, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(tableRequests(), 0);
    // Masking records both keys and shows 2. It asks for one new table instead of dropping the
    // rows locally.
    frm->Menu_Mask->trigger();
    EXPECT_EQ(frm->MaskLbl->text(), QStringLiteral("2"));
    EXPECT_EQ(shell.settings.AlarmMaskList.size(), 2u);
    EXPECT_EQ(tableRequests(), 1);
    EXPECT_EQ(list()->model()->rowCount(), 0); // the refresh empties the list until the table comes

    table({entry(3, 2, 7, 3, 1000), entry(3, 5, 7, 2, 900), entry(4, 2, 7, 4, 800)});
    // The same three entries arrive, and only the unmasked (3,5) is listed.
    EXPECT_EQ(list()->model()->rowCount(), 1);

    // The popup opens on mouse-down and must be hidden before an item is triggered.
    frm->AlarmListViewMouseDown(list(), QPoint(5, 5));
    EXPECT_TRUE(frm->Menu_MaskClear->isEnabled());
    frm->MenuClearing->hide();
    frm->Menu_MaskClear->trigger();
    EXPECT_EQ(frm->MaskLbl->text(), QStringLiteral("0"));
    // Clearing the masks also asks for a fresh table, which brings all three rows back.
    EXPECT_EQ(tableRequests(), 2);
    table({entry(3, 2, 7, 3, 1000), entry(3, 5, 7, 2, 900), entry(4, 2, 7, 4, 800)});
    EXPECT_EQ(list()->model()->rowCount(), 3);
}

TEST_F(AlarmFrmTest, SeverityButtonMasksTheCurrentListAndNothingOnOtherPages)
{
    window();
    table({entry(3, 2, 7, 4, 1000), entry(3, 5, 7, 2, 900)});
    // The critical button hides severity 4 through the type mask, leaving the severity 2 row, and
    // its tooltip changes to offer showing them.
    frm->AlrmCriticalSpdBtn->click();
    EXPECT_EQ(shell.settings.AlarmTypeMask, 8);
    EXPECT_FALSE(frm->AlrmCriticalSpdBtn->autoRaise());
    EXPECT_EQ(frm->AlrmCriticalSpdBtn->toolTip(), QStringLiteral("Показать текущие критические события"));
    EXPECT_EQ(list()->model()->rowCount(), 1);
    // A second click lifts the mask.
    frm->AlrmCriticalSpdBtn->click();
    EXPECT_EQ(list()->model()->rowCount(), 2);
    EXPECT_EQ(frm->AlrmCriticalSpdBtn->toolTip(), QStringLiteral("Скрыть текущие критические события"));

    // On the command page a click leaves the mask where the second click set it, at 0.
    frm->AlarmMsgTabCntrl->setCurrentWidget(frm->MaintncSheet);
    frm->AlrmCriticalSpdBtn->click();
    EXPECT_EQ(shell.settings.AlarmTypeMask, 0);
}

TEST_F(AlarmFrmTest, PopupItemsFollowTheList)
{
    window();
    // With an empty current list, save and mask clearing are disabled, update is shown and list
    // clearing is hidden.
    frm->AlarmListViewMouseDown(list(), QPoint(5, 5));
    EXPECT_FALSE(frm->Menu_Save->isEnabled());
    EXPECT_FALSE(frm->Menu_MaskClear->isEnabled());
    EXPECT_TRUE(frm->Menu_Update->isVisible());
    EXPECT_FALSE(frm->MenuListClear->isVisible());
    frm->MenuClearing->hide();
    // The popup adapts to the list it opened on: the command list offers printing, and the cleared
    // list offers clearing but not masking.
    frm->AlarmListViewMouseDown(frm->CommndListView, QPoint(5, 5));
    EXPECT_TRUE(frm->Menu_Print->isVisible());
    frm->MenuClearing->hide();
    frm->AlarmListViewMouseDown(frm->AlrmToArhListView, QPoint(5, 5));
    EXPECT_TRUE(frm->MenuListClear->isVisible());
    EXPECT_FALSE(frm->Menu_Mask->isVisible());
    frm->MenuClearing->hide();
}

// Every small button of the tool panel shows a picture from the data module's lists, each its own.
TEST_F(AlarmFrmTest, EverySmallButtonShowsItsPicture)
{
    window();
    QList<QImage> pictures;
    for (QToolButton *b : frm->AlrmBtnPnl->findChildren<QToolButton *>()) {
        ASSERT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        // Pictures are compared at 16 by 16 in one format, so equal pictures compare equal
        // whatever their source.
        const QImage picture = b->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_FALSE(pictures.contains(picture)) << b->objectName().toStdString();
        pictures << picture;
    }
    // The panel has ten buttons, no two with the same picture, and the refresh button uses the
    // data module's ShowRefresh image.
    EXPECT_EQ(pictures.size(), 10);
    EXPECT_EQ(frm->QueryBtn->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
              data.ImgList_ShowTools.image(TMyData::ShowRefresh).convertToFormat(QImage::Format_ARGB32));
}

TEST_F(AlarmFrmTest, SoundPlaysUntilAcknowledgedAndBlockSilencesIt)
{
    // The sound loop starts before any alarm comes, and the added alarm then sets the sound flag.
    window().startAlarmSound();
    table({});
    add(entry(3, 2, 7, 3, 1000));
    ASSERT_TRUE(shell.flSoundAlarm.load());
    // Steps the manual clock 50 ms at a time and ticks the loop by hand, so the test does not
    // depend on the timer firing.
    const auto run = [this](int ms) {
        for (int t = 0; t < ms; t += 50) {
            clock.clock().advanceMs(50);
            frm->soundTick();
        }
    };
    run(2000);
    // Two seconds of an unacknowledged alarm give at least two beeps.
    EXPECT_GE(beeps, 2);

    // Blocking sets the shell's flag, and the tooltip changes to offer unblocking.
    frm->SoundBlockBtn->click();
    EXPECT_TRUE(shell.flSoundBlock.load());
    EXPECT_EQ(frm->SoundBlockBtn->toolTip(), msgText(MsgId::sSndUnBlk));
    // The count is taken after 800 ms, and three more seconds must add no beep; after unblocking,
    // beeps come back within a second.
    run(800);
    const int blocked = beeps;
    run(3000);
    EXPECT_EQ(beeps, blocked);
    frm->SoundBlockBtn->click();
    EXPECT_EQ(frm->SoundBlockBtn->toolTip(), msgText(MsgId::sSndBlk));
    run(1000);
    EXPECT_GT(beeps, blocked);

    frm->AlarmSoundBtn->click(); // acknowledge: no ended alarm, no question
    EXPECT_FALSE(shell.flSoundAlarm.load());
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
    EXPECT_EQ(list()->model()->index(0, 0).data(AlarmImageRole).toInt(), 3);
    // After 800 ms the acknowledged loop stays silent for three seconds.
    run(800);
    const int heard = beeps;
    run(3000);
    EXPECT_EQ(beeps, heard);
}

// The sound loop's timer wakes the program only for the loop's next step, and not at all while
// the loop is suspended by the block.
TEST_F(AlarmFrmTest, SoundTimerRunsToTheLoopsNextStepAndSleepsWhileBlocked)
{
    window().startAlarmSound();
    auto *timer = frm->findChild<QTimer *>(QStringLiteral("AlarmSoundTmr"));
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    // The timer first waits the full step. After 150 ms a tick shortens it to the time left,
    // kWaitMs - 150.
    EXPECT_EQ(timer->interval(), AlarmSound::kWaitMs);
    clock.clock().advanceMs(150);
    frm->soundTick();
    EXPECT_EQ(timer->interval(), AlarmSound::kWaitMs - 150);

    // While blocked, the end of the step suspends the loop, and the timer stops instead of waking
    // for nothing.
    frm->SoundBlockBtn->click();
    clock.clock().advanceMs(AlarmSound::kWaitMs - 150);
    frm->soundTick();
    EXPECT_TRUE(frm->alarmSound()->suspended());
    EXPECT_FALSE(timer->isActive());

    // Unblocking resumes the loop and restarts the timer with a full wait.
    frm->SoundBlockBtn->click();
    EXPECT_FALSE(frm->alarmSound()->suspended());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), AlarmSound::kWaitMs);
}

TEST_F(AlarmFrmTest, AcknowledgeWithAnEndedAlarmAsksOnceAndYesTakesItOut)
{
    window();
    table({});
    add(entry(3, 2, 7, 3, 1000));
    add(entry(3, 5, 7, 2, 1100));
    // The first alarm ends but keeps its row, so acknowledging finds an ended alarm.
    del({3, kModemType, 2, 7});
    ASSERT_EQ(list()->model()->rowCount(), 2);
    // The queued answer is used by the next message box instead of a question to anyone.
    MessageBoxSeam::setNextAnswer(IDYES);
    frm->AlarmSoundBtn->click();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown().front().text, msgText(MsgId::sAlrmErase));
    // Yes removes the ended row, leaves (3,5,7) and asks for one equipment check.
    EXPECT_EQ(list()->model()->rowCount(), 1);
    EXPECT_EQ(frm->currentModel()->keyAt(0), (AlarmKey{3, kModemType, 5, 7}));
    EXPECT_EQ(pollTicks, 1);
    // The ageing's next look finds it expired.
    const ALARM_DATA *ended = lists.AlarmData.find({3, kModemType, 2, 7});
    ASSERT_TRUE(ended);
    // The record is still in AlarmData, but its age start has moved back by at least AlarmTimeout,
    // 10 seconds.
    EXPECT_GE((Clock::current()->ticksMs() - ended->ageStartMs) / 1000, shell.settings.IniData.AlarmTimeout);

    // No: nothing leaves.
    MessageBoxSeam::reset();
    // Ending the second alarm gives a new ended row. With No, the question is shown once and the
    // row stays.
    del({3, kModemType, 5, 7});
    MessageBoxSeam::setNextAnswer(IDNO);
    frm->AlarmSoundBtn->click();
    EXPECT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(list()->model()->rowCount(), 1);
}

TEST_F(AlarmFrmTest, RefreshSendsOneTableRequestAndClearsUntilTheTable)
{
    window();
    table({entry(3, 2, 7, 4, 1000)});
    const EquipObjectPtr modem = modemType->findObject(3, 2);
    // One critical alarm gives the modem a level of 4.
    ASSERT_EQ(modem->AlarmLevel, 4);
    // Refresh asks for one table and empties everything until it comes: the rows, the critical
    // count and the modem's level all go to zero, and the same table then restores them.
    frm->QueryBtn->click();
    EXPECT_EQ(tableRequests(), 1);
    EXPECT_EQ(list()->model()->rowCount(), 0);
    EXPECT_EQ(frm->_CriticalLbl->text(), QStringLiteral("0"));
    EXPECT_EQ(modem->AlarmLevel, 0);
    table({entry(3, 2, 7, 4, 1000)});
    EXPECT_EQ(list()->model()->rowCount(), 1);
    EXPECT_EQ(modem->AlarmLevel, 4);
    EXPECT_EQ(frm->_CriticalLbl->text(), QStringLiteral("1"));
}

TEST_F(AlarmFrmTest, TicketMessagesWithoutATicketPageDropTheirCopy)
{
    // Level 2, and the hook gives the monitor this window as the target of its posted ticket
    // messages.
    shell.settings.IniData.TTicketLevel = 2;
    monitor.hooks.alarmWindow = [this] { return QPointer<QObject>(frm.get()); };
    window();
    table({entry(3, 2, 7, 3, 1000)});
    // After the table, one alarm waits; delivering the posted events to the window takes it.
    ASSERT_EQ(monitor.ticketAlarmsWaiting(), 1u);
    QCoreApplication::sendPostedEvents(frm.get());
    EXPECT_EQ(monitor.ticketAlarmsWaiting(), 0u);
    qintptr taken = 0;
    // The window's handler is replaced to catch its second argument, which a new alarm then
    // delivers as nonzero.
    frm->WmTTicketCreate = [&](qintptr, qintptr l) { taken = l; };
    add(entry(3, 5, 7, 3, 1000));
    QCoreApplication::sendPostedEvents(frm.get());
    EXPECT_NE(taken, 0);
}

// The owner drawing of one row, painted into a picture.
TEST_F(AlarmFrmTest, RowsAreStripedAndTheStationCellTakesTheSeverityColour)
{
    window();
    // Begins 3000, 2000 and 1000 put severity 3 on rows 0 and 1 and severity 2 on row 2.
    table({entry(3, 2, 7, 3, 3000), entry(3, 5, 7, 3, 2000), entry(4, 2, 7, 2, 1000)});
    shell.settings.StatusColors[2] = 0xFFFFFF; // minor drawn white: the stripe shows instead
    auto *delegate = static_cast<AlarmRowDelegate *>(list()->itemDelegate());
    // Paints one cell of the given row and column into a magenta 100 by 20 picture and reads the
    // pixel at its right edge, without alpha.
    const auto colourAt = [&](int row, int column) {
        QImage image(100, 20, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter p(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 100, 20);
        option.font = list()->font();
        option.palette = list()->palette();
        delegate->paint(&p, option, list()->model()->index(row, column));
        p.end();
        return image.pixelColor(99, 1).rgb() & 0xFFFFFF;
    };
    // The default colour for severity 3, which rows 0 and 1 carry.
    const QRgb major = rgbFromColorRef(kDefaultStatusColors[3]) & 0xFFFFFF;
    EXPECT_EQ(colourAt(1, 1), major);                               // odd row: plain severity colour
    EXPECT_EQ(colourAt(0, 1), lightenAlarmColor(major) & 0xFFFFFF); // even row: lightened
    EXPECT_EQ(colourAt(0, 3), frm->RowShadeColor & 0xFFFFFF);       // even row: the darker stripe
    EXPECT_EQ(colourAt(1, 3), frm->RowColor & 0xFFFFFF);
    EXPECT_EQ(colourAt(2, 1), frm->RowShadeColor & 0xFFFFFF); // white severity: the stripe
    // At width 5 the text ends in "..." and keeps at least one character before it, so its length
    // is at least 4.
    EXPECT_EQ(AlarmRowDelegate::shortened(QStringLiteral("Длинный текст"), list()->fontMetrics(), 5).right(3),
              QStringLiteral("..."));
    EXPECT_GE(AlarmRowDelegate::shortened(QStringLiteral("Длинный текст"), list()->fontMetrics(), 5).size(), 4);
}

} // namespace

namespace {

TEST_F(AlarmFrmTest, ANewRegistrationEmptiesTheClearedList)
{
    window();
    table({entry(3, 2, 7, 3, 1000)});
    // The ended alarm enters the cleared list, while the current list keeps its row.
    del({3, kModemType, 2, 7});
    ASSERT_EQ(frm->AlrmToArhListView->model()->rowCount(), 1);
    // A station filter is set so that the call is seen clearing it along with the rows, the
    // records, the caption and the equipment header.
    shell.ToArhFiltrList.push_back({3, -1, -1, -1});
    frm->clearArchiveLists();
    EXPECT_EQ(frm->AlrmToArhListView->model()->rowCount(), 0);
    EXPECT_TRUE(lists.AlarmToArhiv.empty());
    EXPECT_TRUE(shell.ToArhFiltrList.empty());
    EXPECT_EQ(frm->AlrmToArhLabel->text(), QStringLiteral("   Cнятые аварийные события :"));
    EXPECT_EQ(frm->AlrmToArhListView->model()->headerData(3, Qt::Horizontal).toString(), msgText(MsgId::sEquip));
    // The current list keeps its alarm.
    EXPECT_EQ(list()->model()->rowCount(), 1);
}

} // namespace

namespace {

TEST_F(AlarmFrmTest, ABurstOfEventsIsTakenByTheListInOneStep)
{
    window();
    table({entry(3, 2, 7, 3, 1000)});
    // The deferred refresh replaces the direct one, so each event only marks the list for refresh.
    monitor.hooks.currentRowsChanged = [this] { frm->scheduleCurrentRefresh(); };
    int inserts = 0;
    int resets = 0;
    QObject::connect(frm->currentModel(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    QObject::connect(frm->currentModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Modems (3,5) and (3,2) raise event 8, station 4's modem raises a critical alarm, and the
    // first alarm ends: four changes in all.
    for (int n : {5, 2})
        add(entry(3, n == 5 ? 5 : 2, 8, 2, 2000 + n, QStringLiteral("1")));
    add(entry(4, 2, 7, 4, 3000));
    del({3, kModemType, 2, 7});
    EXPECT_EQ(list()->model()->rowCount(), 1); // nothing taken yet
    // The event loop runs the one scheduled refresh. The three new rows and the ended one are
    // taken in a single insert or reset.
    QCoreApplication::processEvents();
    EXPECT_EQ(list()->model()->rowCount(), 4);
    EXPECT_EQ(inserts + resets, 1);
}

} // namespace
