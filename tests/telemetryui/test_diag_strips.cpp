// A chart window's strips as the operator handles them: selection, reordering within a link
// group with the order kept in the settings, marks and the print button, the alarm submenu, the
// series shown on the right axis.

#include "main/settings.h"
#include "model/objnames.h"
#include "model/objtypes.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "support/tmimodel.h"
#include "telemetry/chartfeed.h"
#include "telemetry/striporder.h"
#include "telemetry/ui/diag_frm.h"
#include "telemetry/ui/diag_seriesmenu.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace duve;
using duve::test::TmiParamSpec;

namespace {

// Builds a chart window over `objects` devices of type 5 at station 1. The host's print-button,
// move-button and alarm-filter callbacks write into the fields below, so tests read what the
// window asked for from those fields instead of from real buttons.
struct StripFixture
{
    explicit StripFixture(int objects, std::vector<TmiParamSpec> params = {})
    {
        // Clears any queued answers and recorded boxes left over from an earlier fixture.
        MessageBoxSeam::reset();
        // Settings go under the temporary folder, so the strip order a drag writes lands there and
        // is removed with it.
        SettingsStore::setRootFolder(dir.path());
        // With no parameters given, the type gets one floating-point main parameter.
        if (params.empty())
            params = {
                {QStringLiteral("Level"), 'F', 0, 1, 0, 0, QStringLiteral("Уровень"), 1, 1, 1, QStringLiteral("дБ")}};
        type = test::addTmiType(model, 5, params);
        type->SubType = QStringLiteral("MDM");
        // Every parameter of the type goes into TmiPrm, in the type's own order.
        type->TmiPrm.emplace();
        for (const ParameterPtr &p : *type->Params)
            type->TmiPrm->push_back(p);
        for (int i = 1; i <= objects; ++i) {
            EquipObjectPtr o = test::addTmiObject(model, *type, 1, i);
            o->Access = 1;
            // Object 1 gets index 0, object 2 gets 10, and so on. The order tests rely on these
            // keys, 0, 10, 20 and 30, matching list positions 0 to 3.
            o->OrderIndex = (i - 1) * 10;
        }
        settings.MainWin.ChildInClient = 1;
        settings.MainWin.RegistryRoot = QStringLiteral("SOFTWARE\\KESTREL\\strips");
        client.resize(800, 900);
        host.settings = &settings;
        host.CurrentDate = &today;
        host.feed = &feed;
        host.log = &log;
        host.state = &state;
        host.Pnl_Client = &client;
        host.liveCharts = &live;
        host.ActiveChartForm = &active;
        // The window passes a negative image to leave the picture unchanged. printImage therefore
        // keeps the last non-negative value, and stays -1 until one arrives.
        host.strip.printButton = [this](bool enabled, int image) {
            printEnabled = enabled;
            if (image >= 0)
                printImage = image;
        };
        host.strip.moveButtons = [this](bool enabled) { moveEnabled = enabled; };
        // The formatter writes each alarm's time as a "[t] " prefix, so a start time of 114 gives
        // a caption starting "[114] ". It always reports success.
        host.strip.deviceAlarms = [this](const EquipObject &o) {
            return deviceAlarmItems(alarms, o.Station, o.TypeEQ, o.Number, [](int64_t t, QString &text) {
                text = QStringLiteral("[%1] ").arg(t);
                return true;
            });
        };
        // Records which device numbers the window asked to filter alarms by.
        host.strip.filterAlarms = [this](const EquipObject &o) { filtered.push_back(o.Number); };
        w = std::make_unique<TDiagnosticFrm>(nullptr, &host);
        w->object = type->findObject(1, 1);
        // Queues a "no" for any question CreateGraphics puts, so building the strips never waits
        // on a dialog.
        MessageBoxSeam::setNextAnswer(IDNO);
        w->CreateGraphics();
    }
    ~StripFixture()
    {
        // The window is destroyed first, while the temporary settings root is still set. Load
        // links are then awaited before the root and the seam are cleared.
        w.reset();
        TmiLoadLink::waitAllEnded(5000);
        SettingsStore::setRootFolder(QString());
        MessageBoxSeam::reset();
    }

    // Finds a strip by device number, not by list position.
    TDiagChart *chart(int number) const { return w->chartOf(*type->findObject(1, number)); }
    QAction *item(const char *name) const { return w->DiagMenu->findChild<QAction *>(QLatin1String(name)); }
    // The object numbers of the strips, in list order.
    std::vector<int> order() const
    {
        std::vector<int> out;
        // Each entry holds its object weakly. The lock assumes the model still owns every object,
        // which holds for the fixture's lifetime.
        for (const EQ_ARHIV &e : w->chartList)
            out.push_back(e.object.lock()->Number);
        return out;
    }
    // A right-button press on the strip's chart. Pressing the already selected strip again clears
    // the selection.
    void select(int number) { w->ChartMouseDown(chart(number), Qt::RightButton, {}, {}); }

    // Declared first so it is destroyed last, after everything that may write into it.
    QTemporaryDir dir;
    NetworkModel model;
    ObjectTypePtr type;
    MainSettings settings;
    QDate today{2026, 12, 14};
    TransportState state;
    // The log needs the state, and the feed needs both, so these three must stay declared in this
    // order.
    Log log{state, QString()};
    ChartFeed feed{log, state};
    QWidget client;
    LiveCharts live;
    QPointer<QWidget> active;
    DiagHost host;
    AlarmDataList alarms;
    bool printEnabled = false;
    int printImage = -1;
    bool moveEnabled = false;
    std::vector<int> filtered;
    std::unique_ptr<TDiagnosticFrm> w;
};

} // namespace

// dropStripOrder returns list positions in their new order. A strip dragged from below lands just
// above its target, one dragged from above lands just below it. Dropping a strip on itself, or
// giving a dragged position past the end, leaves the order unchanged.
TEST(StripOrder, ADroppedStripLandsOnTheSideItCameFrom)
{
    struct Case
    {
        std::size_t dragged, target;
        std::vector<std::size_t> order;
    };
    // Keys 0, 10, 20, 30 at positions 0..3.
    const std::vector<Case> cases = {
        {3, 1, {0, 3, 1, 2}},                                             // 30 onto 10: just above it
        {0, 2, {1, 2, 0, 3}},                                             // 0 onto 20: just below it
        {1, 0, {1, 0, 2, 3}}, {2, 3, {0, 1, 3, 2}}, {2, 2, {0, 1, 2, 3}}, // onto itself: nothing moves
        {5, 1, {0, 1, 2, 3}},                                             // no such strip
    };
    // The keys are the strips' sort keys, and the dragged and target values are positions in that
    // list.
    for (const Case &c : cases)
        EXPECT_EQ(dropStripOrder({0, 10, 20, 30}, c.dragged, c.target), c.order) << c.dragged << "->" << c.target;
}

TEST(DiagStrips, DraggingAStripReordersTheWindowAndTheOrderIsReadBackFromTheSettings)
{
    StripFixture f(4);
    ASSERT_EQ(f.order(), (std::vector<int>{1, 2, 3, 4}));
    // The first argument is the strip dropped onto, the second the dragged one. Strip 4 comes from
    // below strip 2, so it lands just above it.
    f.w->ChartDragDrop(f.chart(2), f.chart(4)); // key 30 onto key 10
    EXPECT_EQ(f.order(), (std::vector<int>{1, 4, 2, 3}));
    std::vector<int32_t> keys;
    for (const EQ_ARHIV &e : f.w->chartList)
        keys.push_back(e.sortKey);
    // Sort keys stay bound to positions, 0 to 30 top to bottom. Object 4 takes over key 10 and has
    // that value written to its OrderIndex.
    EXPECT_EQ(keys, (std::vector<int32_t>{0, 10, 20, 30}));
    EXPECT_EQ(f.type->findObject(1, 4)->OrderIndex, 10);
    // The panels follow the list, top to bottom.
    f.w->resize(800, 2000);
    f.w->show();
    // The window must be shown and its events processed before the panels have their laid-out
    // positions.
    QCoreApplication::processEvents();
    // Each chart sits in its own panel, and the panels' y positions give the on-screen order.
    EXPECT_LT(f.chart(4)->parentWidget()->y(), f.chart(2)->parentWidget()->y());
    EXPECT_LT(f.chart(1)->parentWidget()->y(), f.chart(4)->parentWidget()->y());

    // At the next start each object reads its strip's place back.
    NameStore store;
    // The store reads from the same profile key the window wrote the order under.
    store.profileKey = f.settings.MainWin.RegistryRoot;
    const std::vector<std::pair<int, int>> expected = {{1, 0}, {4, 10}, {2, 20}, {3, 30}};
    for (const auto &[number, index] : expected) {
        EquipObject fresh;
        fresh.Station = 1;
        fresh.Number = number;
        EXPECT_TRUE(ReadObjectRegName(store, &fresh, *f.type)) << number;
        EXPECT_EQ(fresh.OrderIndex, index) << number;
    }
    // A window built afresh shows the saved order.
    for (int n = 1; n <= 4; ++n) {
        EquipObject fresh;
        fresh.Station = 1;
        fresh.Number = n;
        ReadObjectRegName(store, &fresh, *f.type);
        f.type->findObject(1, n)->OrderIndex = fresh.OrderIndex;
    }
    f.w->DeleteGraphics();
    // CreateGraphics may ask again, so another "no" is queued before the rebuild.
    MessageBoxSeam::setNextAnswer(IDNO);
    f.w->CreateGraphics();
    EXPECT_EQ(f.order(), (std::vector<int>{1, 4, 2, 3}));
}

TEST(DiagStrips, AStripIsNotDroppedIntoAnotherLinkGroup)
{
    StripFixture f(4);
    // Strips 1, 2 belong to one satellite link, 3, 4 to another.
    for (EQ_ARHIV &e : f.w->chartList)
        e.linkId = e.object.lock()->Number <= 2 ? 7 : 8;
    // Dragging strip 2 over strip 3 crosses groups and is refused. Dragging it over strip 1 is
    // allowed. A strip over itself is refused.
    EXPECT_FALSE(f.w->ChartDragOver(f.chart(3), f.chart(2)));
    EXPECT_TRUE(f.w->ChartDragOver(f.chart(1), f.chart(2)));
    EXPECT_FALSE(f.w->ChartDragOver(f.chart(1), f.chart(1)));
    // A drop across groups leaves the order as it was.
    f.w->ChartDragDrop(f.chart(3), f.chart(2));
    EXPECT_EQ(f.order(), (std::vector<int>{1, 2, 3, 4}));
    f.w->ChartDragDrop(f.chart(1), f.chart(2));
    // Within the group, strip 2 comes from below strip 1, so it lands above it.
    EXPECT_EQ(f.order(), (std::vector<int>{2, 1, 3, 4}));
}

TEST(DiagStrips, ARightClickSelectsAStripAndASecondOneOnItTakesTheSelectionOff)
{
    StripFixture f(3);
    struct Step
    {
        int clicked;
        int current; // 0: none
    };
    // Clicking 2, then 3, then 3 again, then 1 gives the selections 2, 3, none and 1. The move
    // buttons are enabled only while some strip is selected.
    for (const Step &s : {Step{2, 2}, Step{3, 3}, Step{3, 0}, Step{1, 1}}) {
        f.select(s.clicked);
        EXPECT_EQ(f.w->currentChart.data(), s.current ? f.chart(s.current) : nullptr) << s.clicked;
        EXPECT_EQ(f.moveEnabled, s.current != 0) << s.clicked;
    }
    // The selected strip stands out.
    auto *panel = qobject_cast<QFrame *>(f.chart(1)->parentWidget());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
    EXPECT_EQ(qobject_cast<QFrame *>(f.chart(3)->parentWidget())->frameShadow(), QFrame::Sunken);
}

// markCount counts marks, including repeats on one strip. markMode is 1 while the marks are for
// printing, 2 while they are for saving, and 0 with no marks. While marks of one kind exist, the
// menu item for the other kind is disabled. With none, both are enabled and the print button is
// off.
TEST(DiagStrips, MarksCountAndDecideThePrintButton)
{
    struct Step
    {
        int select; // strip to select first; 0 none
        const char *command;
        int count, mode;
        bool print, toPrint, toSave;
        const char *glyph1; // the mark button of strip 1
    };
    // Step 4 removes strip 1's last mark, so count and mode drop to 0. "Save all" marks all three
    // strips in mode 2, and "print all" then switches all three to mode 1.
    const std::vector<Step> steps = {
        {1, "MenuToPrint", 1, 1, true, true, false, "TO_PRINT"},
        {1, "MenuToPrint", 2, 1, true, true, false, "TO_PRINT"}, // twice: two marks
        {1, "MenuUnselectCurrnt", 1, 1, true, true, false, "TO_NULL"},
        {1, "MenuUnselectCurrnt", 0, 0, false, true, true, "TO_NULL"},
        {0, "MenuToPrint", 0, 0, false, true, true, "TO_NULL"}, // no strip selected: nothing
        {2, "MenuToSave", 1, 2, true, false, true, "TO_NULL"},
        {0, "MenuUnselectAll", 0, 0, false, true, true, "TO_NULL"},
        {0, "MenuToSaveAll", 3, 2, true, false, true, "TO_SAVE"},
        {0, "MenuToPrintAll", 3, 1, true, true, false, "TO_PRINT"},
        {0, "MenuUnselectAll", 0, 0, false, true, true, "TO_NULL"},
    };
    StripFixture f(3);
    int n = 0;
    for (const Step &s : steps) {
        ++n;
        if (s.select)
            f.select(s.select);
        f.item(s.command)->trigger();
        EXPECT_EQ(f.w->markCount, s.count) << n;
        EXPECT_EQ(f.w->markMode, s.mode) << n;
        EXPECT_EQ(f.printEnabled, s.print) << n;
        EXPECT_EQ(f.item("MenuToPrint")->isEnabled(), s.toPrint) << n;
        EXPECT_EQ(f.item("MenuToSave")->isEnabled(), s.toSave) << n;
        const QString glyph = TDiagnosticFrm::markGlyph(f.w->chartList[0].cntrl.markBtn);
        EXPECT_EQ(glyph, QLatin1String(s.glyph1)) << n;
        EXPECT_EQ(f.w->currentChart.data(), nullptr) << n; // every mark command ends the selection
    }
    // The last image the window passed during the steps was 31. Marking a strip for saving below
    // then passes 32.
    EXPECT_EQ(f.printImage, 31);
    // The strips' own marks are what printing and saving read.
    f.select(2);
    f.item("MenuToSave")->trigger();
    EXPECT_EQ(f.printImage, 32);
    // Strip 2 holds mark 2 for saving, and strip 1 is unmarked.
    EXPECT_EQ(f.w->chartList[1].mark, 2);
    EXPECT_EQ(f.w->chartList[0].mark, 0);
}

TEST(DiagStrips, TheMarkButtonSelectsItsStripAndSetsUpTheMenu)
{
    StripFixture f(2);
    f.select(1);
    f.item("MenuToPrint")->trigger();
    // Clicking the mark button of strip 1, which is marked, selects it and enables both the
    // unselect and update commands for the current strip.
    f.w->MarkBtnClick(f.w->chartList[0].cntrl.markBtn);
    EXPECT_EQ(f.w->currentChart.data(), f.chart(1));
    EXPECT_TRUE(f.item("MenuUnselectCurrnt")->isEnabled());
    EXPECT_TRUE(f.item("MenuUpdateCurrnt")->isEnabled());
    // The menu is closed before the next click.
    f.w->DiagMenu->hide();
    f.w->MarkBtnClick(f.w->chartList[1].cntrl.markBtn);
    EXPECT_EQ(f.w->currentChart.data(), f.chart(2));
    // Strip 2 has no mark, so there is nothing on it to unselect.
    EXPECT_FALSE(f.item("MenuUnselectCurrnt")->isEnabled());
    f.w->DiagMenu->hide();
}

TEST(DiagStrips, TheAlarmSubmenuListsTheDevicesAlarmsWithTheirImages)
{
    StripFixture f(2);
    f.type->Alarms.emplace();
    TypeAlarm low;
    low.typeNum = 5;
    low.event = 11;
    low.name = QStringLiteral("Низкий уровень");
    // Only event 11 has a name on the type. The other events get the default caption seen in the
    // expected list.
    f.type->Alarms->push_back(low);
    struct Row
    {
        int number, event, seta, mark, end;
    };
    // Each row gives device, event, seta, mark and end time. Device 1 has events 11 to 14, event
    // 12 has ended at 500 and event 13 is marked. Device 2 has one alarm, which must not appear in
    // strip 1's menu.
    for (const Row &r :
         {Row{1, 11, 1, 0, 0}, Row{1, 12, 3, 0, 500}, Row{1, 13, 4, 1, 0}, Row{2, 11, 2, 0, 0}, Row{1, 14, 9, 0, 0}}) {
        ALARM_DATA a;
        a.Alarm.numzs = 1;
        a.Alarm.typeeq = 5;
        a.Alarm.numeq = r.number;
        a.Alarm.type = r.event;
        a.Alarm.seta = r.seta;
        // Start times run from 111 to 114, so the list shows newest first, from [114] down to
        // [111].
        a.Alarm.b_utime = 100 + r.event;
        a.Mark = r.mark;
        a.e_utime = r.end;
        a.typePT = f.type;
        a.Flags = AF_EVENT;
        f.alarms.add(a);
    }
    auto *menu = f.w->DiagMenu->findChild<QMenu *>(QStringLiteral("AlarmMenu"));
    ASSERT_TRUE(menu);
    f.select(1);
    struct Item
    {
        QString caption;
        bool checked;
        int image;
    };
    // Newest first, as the current list holds them.
    const std::vector<Item> expected = {
        {QStringLiteral("[114] Сообщение неопределено"), false, 7},
        {QStringLiteral("[113] Сообщение неопределено"), true, 4},
        {QStringLiteral("*СНЯТО* [112] Сообщение неопределено"), false, 13},
        {QStringLiteral("[111] Низкий уровень"), false, 12},
    };
    // Opening the menu again rebuilds the alarm entries instead of appending a second copy. The
    // filter command and a separator always come first.
    for (int round = 0; round < 2; ++round) { // opening it again lists them once
        f.w->AlarmMenuClick();
        const QList<QAction *> items = menu->actions();
        ASSERT_EQ(items.size(), qsizetype(2 + expected.size())) << round;
        EXPECT_EQ(items[0]->objectName(), QStringLiteral("FiltrMenu"));
        EXPECT_TRUE(items[1]->isSeparator());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const QAction *a = items[qsizetype(i + 2)];
            // An ended alarm is prefixed "*СНЯТО*". A marked one is checked.
            EXPECT_EQ(a->text(), expected[i].caption) << i;
            EXPECT_EQ(a->isChecked(), expected[i].checked) << i;
            EXPECT_EQ(a->property("imageIndex").toInt(), expected[i].image) << i;
        }
    }
    // Without a selected strip the list is empty.
    f.select(1);
    f.w->AlarmMenuClick();
    EXPECT_EQ(menu->actions().size(), 2);

    // The filter command filters by the selected strip's device only.
    f.item("FiltrMenu")->trigger();
    // With no strip selected, the filter callback is not called.
    EXPECT_TRUE(f.filtered.empty());
    f.select(2);
    f.item("FiltrMenu")->trigger();
    EXPECT_EQ(f.filtered, std::vector<int>{2});
}

TEST(DiagStrips, UpdatingOneStripEmptiesItForTheArchive)
{
    StripFixture f(2);
    // Both strips get a point, and a value for strip 1 is queued in the feed.
    f.chart(1)->addXY(0, 100, 5, 0);
    f.chart(2)->addXY(0, 100, 5, 0);
    f.feed.AddValueListPT.push_back(_ChartValueAdd{f.chart(1), QStringLiteral("Уровень"), 101, 6, 0});
    f.select(1);
    f.item("MenuUpdateCurrnt")->trigger();
    // Updating the current strip empties only that strip and drops the feed value queued for it.
    // Strip 2 keeps its point, and the selection ends.
    EXPECT_EQ(f.chart(1)->pointCount(0), 0);
    EXPECT_EQ(f.chart(2)->pointCount(0), 1);
    EXPECT_TRUE(f.feed.AddValueListPT.empty());
    EXPECT_EQ(f.w->currentChart.data(), nullptr);
}

namespace {

// One main parameter on the left, three extra ones on the right.
std::vector<TmiParamSpec> seriesParams()
{
    // Power has a unit, so its title is "Мощность (Вт)". Temp and Noise have no unit, so their
    // titles are their plain names.
    return {{QStringLiteral("Level"), 'F', 0, 1, 0, 0, QStringLiteral("Уровень"), 1, 1, 1, QStringLiteral("дБ")},
            {QStringLiteral("Temp"), 'I', 4, 0, 0, 0, QStringLiteral("Температура"), 2},
            {QStringLiteral("Power"), 'D', 8, 1, 0, 0, QStringLiteral("Мощность"), 2, 1, 1, QStringLiteral("Вт")},
            {QStringLiteral("Noise"), 'I', 16, 0, 0, 0, QStringLiteral("Шум"), 3}};
}

const QString kTemp = QStringLiteral("Температура");
const QString kPower = QStringLiteral("Мощность (Вт)");
const QString kNoise = QStringLiteral("Шум");

struct SeriesFixture : StripFixture
{
    SeriesFixture() : StripFixture(2, seriesParams())
    {
        // Limits are set in parameter order: Level -0.5 to 2.7, Temp 10.7 to 50.2, Power -0.5 to
        // 2.7, Noise 0 to 20.
        const std::vector<std::pair<double, double>> limits = {{-0.5, 2.7}, {10.7, 50.2}, {-0.5, 2.7}, {0, 20}};
        for (std::size_t i = 0; i < limits.size(); ++i) {
            (*type->Params)[i]->chartMin = limits[i].first;
            (*type->Params)[i]->chartMax = limits[i].second;
        }
    }
    // The right-axis series shown on a strip, by title.
    QStringList shown(int number) const
    {
        QStringList out;
        TDiagChart *c = chart(number);
        // A series counts only if it is on the right axis and visible.
        for (int i = 0; i < c->seriesCount(); ++i)
            if (c->graph(i)->valueAxis() == c->yAxis2 && c->graph(i)->visible())
                out << c->seriesTitle(i);
        return out;
    }
    QColor colourOf(const QString &title) const
    {
        TDiagChart *c = chart(1);
        // Colours are looked up on strip 1 and used as the expected colour for both strips.
        return c->graph(c->findSeries(title))->pen().color();
    }
};

} // namespace

TEST(DiagSeries, AllOneAddAndRemoveSetTitlesColoursScalesAndMargins)
{
    enum Op { All, One, Add, Remove };
    struct Step
    {
        Op op;
        QString caption;
    };
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
        QStringList shown;
        QString title;
        QString colourOf; // empty: grey
        double lo, hi;
        int rightMargin;
        std::vector<int32_t> view;
    };
    // Showing every extra parameter gives the title "Все" and a grey axis line. One parameter
    // gives its own title and colour. Two titles are joined with a newline in parameter order,
    // Temp before Power, and widen the right margin from 1 to 4. The view list holds parameter
    // indices in the order they were added, e.g. Power then Temp gives {2, 1}.
    const std::vector<Case> cases = {
        {"all", {{All, {}}}, {kTemp, kPower, kNoise}, QStringLiteral("Все"), {}, -0.5, 50, 1, {1, 2, 3}},
        {"one", {{One, kPower}}, {kPower}, kPower, kPower, -0.5, 2.7, 1, {2}},
        {"add a second",
         {{One, kPower}, {Add, kTemp}},
         {kTemp, kPower},
         kTemp + u'\n' + kPower,
         {},
         -0.5,
         50,
         4,
         {2, 1}},
        {"add every one",
         {{One, kPower}, {Add, kTemp}, {Add, kNoise}},
         {kTemp, kPower, kNoise},
         QStringLiteral("Все"),
         {},
         -0.5,
         50,
         1,
         {2, 1, 3}},
        {"remove one of two", {{One, kPower}, {Add, kTemp}, {Remove, kTemp}}, {kPower}, kPower, {}, -0.5, 2.7, 1, {2}},
        {"remove the last", {{One, kPower}, {Remove, kPower}}, {}, QString(), kPower, -0.5, 2.7, 1, {}},
    };
    for (const Case &c : cases) {
        SeriesFixture f;
        for (const Step &s : c.steps) {
            switch (s.op) {
            case All:
                f.w->showRightSeries(QString());
                break;
            case One:
                f.w->showRightSeries(s.caption);
                break;
            case Add:
                f.w->addViewParam(s.caption);
                break;
            case Remove:
                f.w->removeViewParam(s.caption);
                break;
            }
        }
        // Each step applies to every strip, so both strips are checked alike.
        for (int n : {1, 2}) {
            TDiagChart *chart = f.chart(n);
            EXPECT_EQ(f.shown(n), c.shown) << c.name;
            EXPECT_EQ(chart->yAxis2->label(), c.title) << c.name;
            const QColor line = chart->yAxis2->basePen().color();
            EXPECT_EQ(line, c.colourOf.isEmpty() ? QColor(Qt::gray) : f.colourOf(c.colourOf)) << c.name;
            EXPECT_DOUBLE_EQ(chart->yAxis2->range().lower, c.lo) << c.name;
            EXPECT_DOUBLE_EQ(chart->yAxis2->range().upper, c.hi) << c.name;
            EXPECT_EQ(chart->property("marginRight").toInt(), c.rightMargin) << c.name;
            EXPECT_EQ(chart->property("marginLeft").toInt(), 1) << c.name;
            // The main parameter's limits are cut to whole numbers on the left axis.
            if (c.steps.front().op == All) {
                EXPECT_DOUBLE_EQ(chart->yAxis->range().lower, 0) << c.name;
                EXPECT_DOUBLE_EQ(chart->yAxis->range().upper, 2) << c.name;
            }
        }
        EXPECT_EQ(f.w->viewParams, c.view) << c.name;
    }
}

TEST(DiagSeries, SelfScalingAxesKeepTheirRangeWhenTheSeriesChange)
{
    SeriesFixture f;
    // With AutoVert set, the right axis keeps the range given here, 3 to 4, while series are shown
    // and added.
    f.w->config.AutoVert = 1;
    f.chart(1)->yAxis2->setRange(3, 4);
    f.w->showRightSeries(kPower);
    f.w->addViewParam(kTemp);
    EXPECT_EQ(f.shown(1), (QStringList{kTemp, kPower}));
    EXPECT_DOUBLE_EQ(f.chart(1)->yAxis2->range().lower, 3);
    EXPECT_DOUBLE_EQ(f.chart(1)->yAxis2->range().upper, 4);
}

TEST(DiagSeries, TheSeriesMenuKeepsItsButtonAndItemsInStep)
{
    SeriesFixture f;
    QMenu menu;
    QToolButton tb;
    DiagSeriesMenu m;
    m.SeriesTB = &tb;
    m.SeriesMenu = &menu;
    m.SeriesALL = menu.addAction(QStringLiteral("Все"));
    // The menu reaches the window only through this callback, which later returns null.
    m.chartWindow = [&f] { return f.w.get(); };
    // Each extra parameter's item: select, separator, add, remove.
    std::map<QString, QAction *> items;
    for (const QString &t : {kTemp, kPower, kNoise}) {
        QMenu *sub = menu.addMenu(t);
        QAction *select = sub->addAction(QStringLiteral("Выбрать параметр"));
        sub->addSeparator();
        QAction *add = sub->addAction(QStringLiteral("Добавить в просмотр"));
        QAction *remove = sub->addAction(QStringLiteral("Убрать из просмотра"));
        QObject::connect(select, &QAction::triggered, [&m, select] { m.SelectPrmClick(select); });
        QObject::connect(add, &QAction::triggered, [&m, add] { m.AddPrmClick(add); });
        QObject::connect(remove, &QAction::triggered, [&m, remove] { m.RemovePrmClick(remove); });
        // Each parameter is identified by its submenu's own action, and current() returns one of
        // these or the "all" item.
        items[t] = sub->menuAction();
    }
    // Returns whether the parameter's add and remove items are enabled, as a pair.
    const auto enabled = [&](const QString &t) {
        return std::make_pair(addItemOf(items[t])->isEnabled(), removeItemOf(items[t])->isEnabled());
    };

    // Selecting Power shows only Power. Power can then only be removed, and Temp can only be
    // added.
    items[kPower]->menu()->actions()[0]->trigger(); // "Выбрать параметр"
    EXPECT_EQ(m.current(), items[kPower]);
    EXPECT_EQ(f.shown(1), QStringList{kPower});
    EXPECT_EQ(enabled(kPower), std::make_pair(false, true));
    EXPECT_EQ(enabled(kTemp), std::make_pair(true, false));

    addItemOf(items[kTemp])->trigger();
    // With two parameters in view, the button's item becomes the "all" item.
    EXPECT_EQ(m.current(), m.SeriesALL.data());
    EXPECT_EQ(enabled(kTemp), std::make_pair(false, true));
    removeItemOf(items[kPower])->trigger();
    EXPECT_EQ(f.shown(1), QStringList{kTemp});
    EXPECT_EQ(enabled(kPower), std::make_pair(true, false));

    // Showing all leaves every parameter in view, so each can only be removed.
    m.SeriesALLClick(m.SeriesALL);
    EXPECT_EQ(f.shown(1), (QStringList{kTemp, kPower, kNoise}));
    for (const QString &t : {kTemp, kPower, kNoise})
        EXPECT_EQ(enabled(t), std::make_pair(false, true)) << t.toStdString();
    // The button re-applies its item.
    f.w->showRightSeries(kNoise);
    // The window was switched to Noise alone. The button re-applies its "all" item and shows every
    // parameter again.
    m.SeriesTBClick();
    EXPECT_EQ(f.shown(1), (QStringList{kTemp, kPower, kNoise}));
    // With no chart window only the button's item changes.
    m.chartWindow = [] { return static_cast<TDiagnosticFrm *>(nullptr); };
    // With no window, only the button's current item follows the click, and the strips keep what
    // they show.
    m.SeriesALLClick(items[kNoise]);
    EXPECT_EQ(m.current(), items[kNoise]);
    EXPECT_EQ(f.shown(1), (QStringList{kTemp, kPower, kNoise}));
}
