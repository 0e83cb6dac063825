// The chart toolbar on chart windows of a small model: the toolbar mirrors the active window,
// every command changes only that window's settings and strips, the popup's "Настройки" items run
// the same commands, and the time interval dialog corrects and refuses what it must.

#include "main/settings.h"
#include "model/objtypes.h"
#include "platform/msgbox.h"
#include "support/tmimodel.h"
#include "telemetry/chartfeed.h"
#include "telemetry/ui/diag_frm.h"
#include "telemetry/ui/diag_tools.h"
#include "telemetry/ui/manualtm.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace duve;
using duve::test::TmiParamSpec;

namespace {

// An archive window as far as the toolbar reads it: its query's date and time fields.
class ArchiveTimesHost : public QWidget, public TmiArchiveTimes
{
public:
    // Builds a chart window as a child of this host and points its archiveWindow back here, so the
    // toolbar reads the query's day and time fields from this object. Whether the whole-query
    // interval is offered depends on which ChartWindows slot the test puts the host in, not on
    // this constructor.
    explicit ArchiveTimesHost(DiagHost *host)
    {
        frm = new TDiagnosticFrm(this, host);
        frm->archiveWindow = this;
    }
    // A fixed query day. The manual-interval dialog is expected to start at this day rather than
    // at the fixture's current date.
    QDate queryDate() const override { return {2026, 12, 1}; }
    QString begTimeText() const override { return begTime; }
    QString endTimeText() const override { return endTime; }
    TDiagnosticFrm *frm = nullptr;
    // 01:30 and 02:00 are 5400 and 7200 seconds. With dayCount 2, the whole query runs from 5400
    // to 7200 + 86400 on the second day.
    QString begTime = QStringLiteral("01:30");
    QString endTime = QStringLiteral("02:00");
};

// A plain struct, not a gtest fixture, so table-driven tests can build a fresh one for each case.
// It holds one type with three parameters, three objects on station 1, a toolbar driven by
// DiagTools, and a stubbed manual-time dialog that records its calls.
struct ToolsFixture
{
    ToolsFixture()
    {
        // Clears recorded boxes and queued answers, so counts and answers from an earlier test do
        // not leak into this one.
        MessageBoxSeam::reset();
        // Level is the left-axis parameter and Temp and Volt are on the right. The fixed-scale and
        // series-menu tests rely on this split.
        const std::vector<TmiParamSpec> params = {
            {QStringLiteral("Level"), 'F', 0, 1, 0, 0, QStringLiteral("Уровень"), 1, 1, 1, QStringLiteral("дБ")},
            {QStringLiteral("Temp"), 'I', 4, 0, 0, 0, QStringLiteral("Температура"), 2},
            {QStringLiteral("Volt"), 'I', 8, 0, 0, 0, QStringLiteral("Напряжение"), 2}};
        type = test::addTmiType(model, 5, params);
        // TmiPrm is filled in Params order, so index 1 is Temp and index 2 is Volt. chartMenuItem
        // numbers them 0, 1 and 2 in the same order, and every parameter starts with limits
        // 0..100.
        type->TmiPrm.emplace();
        int item = 0;
        for (const ParameterPtr &p : *type->Params) {
            p->chartMin = 0;
            p->chartMax = 100;
            p->chartMenuItem = item++;
            type->TmiPrm->push_back(p);
        }
        // Objects 1 to 3 get OrderIndex 0 to 2, so chartList starts in the order 1, 2, 3 that the
        // move test checks. Access 1 is set on each.
        for (int i = 1; i <= 3; ++i) {
            EquipObjectPtr o = test::addTmiObject(model, *type, 1, i);
            o->Access = 1;
            o->OrderIndex = i - 1; // list order 1, 2, 3
        }
        settings.IniData.GmtTime = true;
        host.settings = &settings;
        host.CurrentDate = &today;
        host.feed = &feed;
        host.log = &log;
        host.state = &state;
        host.liveCharts = &live;
        host.ActiveChartForm = &active;
        // The station caption label lives on the bar. The toolbar writes to it when a window
        // becomes active.
        label = new QLabel(&bar);
        bar.addWidget(label);
        DiagToolsHost th;
        th.ActiveChartForm = &active;
        // The lambda returns a copy of the fixture's windows at each call, so a test can fill
        // ArhivFrm or ChannelFrm after the toolbar is built and still be seen.
        th.chartWindows = [this] { return windows; };
        th.CurrentDate = &today;
        th.log = &log;
        tools = new DiagTools(&bar, label, th, &bar);
        // Each request is recorded with the day, the day count and the current interval. An empty
        // manualAnswer acts as a cancel and returns false; otherwise the answer is written into
        // begin and end and true is returned.
        tools->manualTime = [this](const QDate &first, int days, int32_t &begin, int32_t &end) {
            asked.push_back({first, days, begin, end});
            if (!manualAnswer)
                return false;
            begin = manualAnswer->first;
            end = manualAnswer->second;
            return true;
        };
        // Lets a chart window's popup reach this toolbar. One test sets it back to null to check
        // that the items then do nothing.
        host.tools = tools;
    }
    // Resets the seam again so queued answers left unused do not reach the next test.
    ~ToolsFixture() { MessageBoxSeam::reset(); }

    // A free chart window of station 1 with its three strips, the history declined.
    std::unique_ptr<TDiagnosticFrm> window()
    {
        // A window with no parent, showing object 1. IDNO declines the history question so no
        // loader starts, and CreateGraphics builds the three strips the tests index as
        // chartList[0..2].
        auto w = std::make_unique<TDiagnosticFrm>(nullptr, &host);
        w->resize(800, 600);
        w->object = type->findObject(1, 1);
        MessageBoxSeam::setNextAnswer(IDNO);
        w->CreateGraphics();
        return w;
    }
    // Toolbar buttons and menu actions are found by objectName among the bar's children. shown()
    // returns the action a drop-down button currently stands for.
    QToolButton *button(const char *name) { return bar.findChild<QToolButton *>(QLatin1String(name)); }
    QAction *item(const char *name) { return bar.findChild<QAction *>(QLatin1String(name)); }
    QAction *shown(const char *button) { return DiagTools::menuItem(this->button(button)); }

    NetworkModel model;
    ObjectTypePtr type;
    MainSettings settings;
    QDate today{2026, 12, 14};
    TransportState state;
    Log log{state, QString()};
    ChartFeed feed{log, state};
    LiveCharts live;
    QPointer<QWidget> active;
    DiagHost host;
    QToolBar bar;
    QLabel *label = nullptr;
    DiagTools *tools = nullptr;
    // Both window slots stay null unless a test sets them. The archive-only commands depend on
    // which slot holds a window.
    ChartWindows windows;
    // One record per manualTime call, holding the arguments the toolbar passed in.
    struct Asked
    {
        QDate first;
        int days;
        int32_t begin, end;
    };
    std::vector<Asked> asked;
    // Empty means the dialog is cancelled. A value is the interval the dialog "returns".
    std::optional<std::pair<int32_t, int32_t>> manualAnswer;
};

// Each case uses a fresh fixture. The flag is set through a pointer to member before the toolbar
// is shown, so the button's check state must reflect it. One click must flip the flag to exactly 0
// or 1, flip the check state, and change the hint to the opposite action.
TEST(DiagTools, TogglesFlipTheWindowsFlagTheButtonAndItsHint)
{
    struct Case
    {
        const char *button;
        int32_t TConfigChart::*flag;
        int32_t before;
        QString hintAfter;
    } cases[] = {
        {"AutoTB", &TConfigChart::AutoScroll, 1, QStringLiteral("Выключить автосопровождение по времени")},
        {"AutoTB", &TConfigChart::AutoScroll, 0, QStringLiteral("Включить автосопровождение по времени")},
        {"AutoVertTB", &TConfigChart::AutoVert, 0, QStringLiteral("Выключить автосопровождение по вертикальным осям")},
        {"AutoVertTB", &TConfigChart::AutoVert, 1, QStringLiteral("Включить автосопровождение по вертикальным осям")},
        {"LabelDefTB", &TConfigChart::LabelDef, 1, QStringLiteral("Включить автометки осей")},
        {"View3dTB", &TConfigChart::View3d, 0, QStringLiteral("Выключить трехмерное представление")},
        {"View3dTB", &TConfigChart::View3d, 1, QStringLiteral("Включить трехмерное представление")},
        {"MarksTB", &TConfigChart::Marks, 0, QStringLiteral("Скрыть метки значений")},
        {"MarksTB", &TConfigChart::Marks, 1, QStringLiteral("Показать метки значений")},
    };
    for (const Case &c : cases) {
        ToolsFixture f;
        auto w = f.window();
        // Set before ShowDiagnosticTools, because the toolbar only reads the window's config when
        // the window becomes active.
        w->config.*c.flag = c.before;
        w->ShowDiagnosticTools();
        QToolButton *b = f.button(c.button);
        ASSERT_TRUE(b && b->isEnabled()) << c.button;
        EXPECT_EQ(b->isChecked(), c.before != 0) << c.button;
        b->click();
        EXPECT_EQ(w->config.*c.flag, c.before ? 0 : 1) << c.button;
        EXPECT_EQ(b->isChecked(), c.before == 0) << c.button;
        EXPECT_EQ(b->toolTip(), c.hintAfter) << c.button;
    }
}

// Marks and 3D are toggled together. While both are on, every series of every strip shows circles
// and a black 1-pixel pen; turning both off again must restore each series' own look.
TEST(DiagTools, ViewTogglesReachEverySeriesOfEveryStrip)
{
    ToolsFixture f;
    auto w = f.window();
    w->ShowDiagnosticTools();
    // The first series' colour is captured before any toggle, so the restored pen can be compared
    // to it at width 2.
    const QColor level = w->chartList.front().cntrl.Graphics->graph(0)->pen().color();
    f.button("MarksTB")->click();
    f.button("View3dTB")->click();
    for (const EQ_ARHIV &e : w->chartList)
        for (int i = 0; i < e.cntrl.Graphics->seriesCount(); ++i) {
            EXPECT_EQ(e.cntrl.Graphics->graph(i)->scatterStyle().shape(), QCPScatterStyle::ssCircle);
            EXPECT_EQ(e.cntrl.Graphics->graph(i)->pen(), QPen(Qt::black, 1));
        }
    f.button("MarksTB")->click();
    f.button("View3dTB")->click();
    TDiagChart *first = w->chartList.front().cntrl.Graphics;
    EXPECT_EQ(first->graph(0)->scatterStyle().shape(), QCPScatterStyle::ssNone);
    EXPECT_EQ(first->graph(0)->pen(), QPen(level, 2)); // back to its own colour
}

// With AutoVert on, the left axis fits the two points, giving 20..500. With it off, each axis
// takes its side's parameter limits: left 0..100 from Level, right -10..50.
TEST(DiagTools, FixedScalesComeFromTheParametersLimits)
{
    ToolsFixture f;
    (*f.type->TmiPrm)[1].lock()->chartMin = -10; // Температура
    (*f.type->TmiPrm)[1].lock()->chartMax = 50;
    (*f.type->TmiPrm)[2].lock()->chartMin = 0; // Напряжение
    (*f.type->TmiPrm)[2].lock()->chartMax = 30;
    auto w = f.window();
    w->ShowDiagnosticTools();
    TDiagChart *c = w->chartList.front().cntrl.Graphics;
    // Series 0 gets points at times 100 and 200 with values 500 and 20. The automatic range must
    // come from these values.
    c->addXY(0, 100, 500, 0);
    c->addXY(0, 200, 20, 0);
    f.button("AutoVertTB")->click(); // on: the axes follow the points
    EXPECT_EQ(c->yAxis->range(), QCPRange(20, 500));
    f.button("AutoVertTB")->click(); // off: the limits of each side's parameters
    EXPECT_EQ(c->yAxis->range(), QCPRange(0, 100));
    EXPECT_EQ(c->yAxis2->range(), QCPRange(-10, 50));
    // With one right-side parameter selected, the fixed right range comes from its limits alone.
    // Toggling twice (on, then off) makes the window recompute the fixed range.
    w->config.SelParam = QStringLiteral("Напряжение");
    f.button("AutoVertTB")->click();
    f.button("AutoVertTB")->click();
    EXPECT_EQ(c->yAxis2->range(), QCPRange(0, 30)); // the one parameter shown on the right
}

// Clearing the object after the toolbar is shown leaves no type for the fixed-scale command. The
// click must then leave AutoVert at 0 and the button unchecked.
TEST(DiagTools, WithoutAShownTypeTheFixedScaleToggleDoesNothing)
{
    ToolsFixture f;
    auto w = f.window();
    w->ShowDiagnosticTools();
    w->object.reset();
    f.button("AutoVertTB")->click();
    EXPECT_EQ(w->config.AutoVert, 0);
    EXPECT_FALSE(f.button("AutoVertTB")->isChecked());
}

// A window without strips enables only the create button. Two built windows are then activated in
// turn, and each time the toolbar shows that window's items, check states and paging buttons.
TEST(DiagTools, ToolbarMirrorsTheWindowThatBecomesActive)
{
    ToolsFixture f;
    auto empty = std::make_unique<TDiagnosticFrm>(nullptr, &f.host);
    empty->object = f.type->findObject(1, 1);
    // The create command is stubbed, so its button is usable without a real handler.
    f.tools->CurntDiagTBClick = [](TDiagnosticFrm &) { return true; };
    // BegSec 600 would normally enable the back buttons. Their disabled state here must therefore
    // come from the missing strips.
    empty->config.BegSec = 600; // the back buttons would be usable with strips
    empty->ShowDiagnosticTools();
    // Without strips only the create button is usable.
    EXPECT_TRUE(f.bar.isEnabled());
    EXPECT_TRUE(f.button("CurntDiagTB")->isEnabled());
    EXPECT_EQ(f.button("CurntDiagTB")->toolTip(), QStringLiteral("Создать графики текущей диагностики"));
    for (const char *name :
         {"SingleViewTB", "SizeTB", "SeriesTB", "TimeTB", "AutoTB", "MarksTB", "PrevTB", "PrintTB", "ToUpTlBtn"})
        EXPECT_FALSE(f.button(name)->isEnabled()) << name;

    // Window a: Single 0 maps to the two-per-row item, Height 150 to SizeMin (labelled "100
    // точек"), and a 1200-second width to Time20min. BegSec 100 enables paging back.
    auto a = f.window();
    auto b = f.window();
    a->config.Single = 0;
    a->config.Height = 150;
    a->config.BegSec = 100;
    a->config.EndSec = 1300;
    a->config.Marks = 1;
    a->ShowDiagnosticTools();
    EXPECT_TRUE(f.bar.isEnabled());
    EXPECT_EQ(f.active.data(), a.get());
    EXPECT_EQ(f.shown("SingleViewTB"), f.item("Double_MenuItm"));
    EXPECT_EQ(f.shown("SizeTB"), f.item("SizeMin"));
    EXPECT_EQ(f.button("SizeTB")->text(), QStringLiteral("100 точек"));
    EXPECT_EQ(f.shown("TimeTB"), f.item("Time20min"));
    EXPECT_TRUE(f.button("MarksTB")->isChecked());
    EXPECT_TRUE(f.button("PrevTB")->isEnabled());
    EXPECT_EQ(f.label->text(), QStringLiteral("..")); // the object has no station object

    // Window b keeps the defaults: one per row, the whole day 0..86400 (Time24hr), and no paging
    // in either direction.
    b->ShowDiagnosticTools();
    EXPECT_EQ(f.active.data(), b.get());
    EXPECT_EQ(f.shown("SingleViewTB"), f.item("Single_MenuItm"));
    EXPECT_EQ(f.shown("TimeTB"), f.item("Time24hr"));
    EXPECT_FALSE(f.button("MarksTB")->isChecked());
    EXPECT_FALSE(f.button("PrevTB")->isEnabled());
    EXPECT_FALSE(f.button("NextTB")->isEnabled());

    // A command acts on the active window only; the other keeps its settings.
    f.button("MarksTB")->click();
    // The click toggles b (the active window) from 0 to 1. Window a already had Marks 1 and was
    // not touched.
    EXPECT_EQ(b->config.Marks, 1);
    EXPECT_EQ(a->config.Marks, 1);
    // Time10minClick handles every interval item through the action passed in. Time01hr gives b a
    // width of 3600, while a keeps its 1200.
    f.tools->Time10minClick(f.item("Time01hr"));
    EXPECT_EQ(b->config.EndSec - b->config.BegSec, 3600);
    EXPECT_EQ(a->config.EndSec - a->config.BegSec, 1200);
    // Reactivating a must bring back its own interval item, so the toolbar state is not shared
    // between windows.
    a->ShowDiagnosticTools();
    EXPECT_EQ(f.shown("TimeTB"), f.item("Time20min"));

    // The print button: usable while strips are marked for printing or saving.
    int printed = 0;
    // The stub checks that printing receives the active window.
    f.tools->PrintTBClick = [&](TDiagnosticFrm &frm) {
        EXPECT_EQ(&frm, a.get());
        ++printed;
    };
    EXPECT_FALSE(f.button("PrintTB")->isEnabled());
    // markMode 2 enables printing only after the toolbar is refreshed. Activating b, which was
    // never marked, disables it again.
    a->markMode = 2;
    a->ShowDiagnosticTools();
    ASSERT_TRUE(f.button("PrintTB")->isEnabled());
    f.button("PrintTB")->click();
    EXPECT_EQ(printed, 1);
    b->ShowDiagnosticTools();
    EXPECT_FALSE(f.button("PrintTB")->isEnabled());
}

// Series menu: "Все" plus one entry per parameter, with the unit in parentheses when the parameter
// has one. Building the toolbar twice must not duplicate entries. viewParams {2} refers to TmiPrm
// index 2, Volt.
TEST(DiagTools, SeriesMenuOffersAddOrRemoveByTheViewList)
{
    ToolsFixture f;
    auto w = f.window();
    w->viewParams = {2}; // "Напряжение" is in the view, "Температура" is not
    w->ShowDiagnosticTools();
    w->ShowDiagnosticTools(); // twice: still one entry per parameter
    QMenu *series = f.tools->SeriesMenu;
    QStringList captions;
    for (QAction *a : series->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Все"), QStringLiteral("Уровень (дБ)"),
                                     QStringLiteral("Температура"), QStringLiteral("Напряжение")}));
    const auto sub = [&](int i) { return series->actions().at(i)->menu(); };
    // Only right-side parameters get a submenu of Select, Add and Remove.
    EXPECT_EQ(sub(1), nullptr); // a left-axis parameter is chosen as it stands, with no commands
    const auto entry = [&](int i, const char *name) { return sub(i)->findChild<QAction *>(QLatin1String(name)); };
    ASSERT_TRUE(entry(2, "AddPrm") && entry(3, "RemovePrm"));
    EXPECT_EQ(entry(2, "SelectPrm")->text(), QStringLiteral("Выбрать параметр"));
    // The commands come with the series commands; until they are set the items stay disabled.
    EXPECT_FALSE(entry(2, "AddPrm")->isEnabled());
    // Once both commands exist, Add is enabled only for a parameter not in the view and Remove
    // only for one in it.
    f.tools->AddPrmClick = [](TDiagnosticFrm &, const QString &) {};
    f.tools->RemovePrmClick = [](TDiagnosticFrm &, const QString &) {};
    w->ShowDiagnosticTools();
    EXPECT_TRUE(entry(2, "AddPrm")->isEnabled());
    EXPECT_FALSE(entry(2, "RemovePrm")->isEnabled());
    EXPECT_FALSE(entry(3, "AddPrm")->isEnabled());
    EXPECT_TRUE(entry(3, "RemovePrm")->isEnabled());
    EXPECT_EQ(f.shown("SeriesTB"), f.item("SeriesALL"));
}

// Two per row: panel i holds strips 2i and 2i+1. With three strips, the third goes alone into the
// second panel and the third panel is hidden.
TEST(DiagTools, TwoPerRowPairsTheStripsAndOneLeavesItAlone)
{
    ToolsFixture f;
    auto w = f.window();
    w->ShowDiagnosticTools();
    f.tools->Single_MenuItmClick(f.item("Double_MenuItm"));
    EXPECT_EQ(w->config.Single, 0);
    EXPECT_EQ(f.shown("SingleViewTB"), f.item("Double_MenuItm"));
    const EquipArhivList &l = w->chartList;
    EXPECT_EQ(l[0].cntrl.Graphics->parentWidget(), l[0].cntrl.panel.data());
    EXPECT_EQ(l[1].cntrl.Graphics->parentWidget(), l[0].cntrl.panel.data());
    EXPECT_EQ(l[2].cntrl.Graphics->parentWidget(), l[1].cntrl.panel.data()); // alone, on the left
    EXPECT_FALSE(l[0].cntrl.panel->isHidden());
    EXPECT_FALSE(l[1].cntrl.panel->isHidden());
    EXPECT_TRUE(l[2].cntrl.panel->isHidden());
    w->show();
    QCoreApplication::processEvents();
    // Alone in its panel, the strip takes the left part only, so it is narrower than three
    // quarters of the panel.
    EXPECT_LT(l[2].cntrl.Graphics->width(), l[1].cntrl.panel->width() * 3 / 4);

    // Clicking the button applies the item it currently shows again; it does not switch between
    // the two layouts.
    f.button("SingleViewTB")->click(); // re-applies "two per row"
    EXPECT_EQ(w->config.Single, 0);
    // One per row moves every strip back into its own panel and shows all panels.
    f.tools->Single_MenuItmClick(f.item("Single_MenuItm"));
    for (const EQ_ARHIV &e : l) {
        EXPECT_EQ(e.cntrl.Graphics->parentWidget(), e.cntrl.panel.data());
        EXPECT_FALSE(e.cntrl.panel->isHidden());
    }
}

// Heights are 150, 200, half the client height and the full client height. Every panel takes the
// new height, and re-showing the toolbar picks the same item back from config.Height.
TEST(DiagTools, SizeItemsSetEveryStripsHeight)
{
    ToolsFixture f;
    auto w = f.window();
    w->ShowDiagnosticTools();
    // Read once, before any size change. The expected heights assume the client height stays the
    // same.
    const int client = w->clientHeight();
    struct Case
    {
        const char *item;
        int height;
    } cases[] = {{"SizeMin", 150}, {"Size200", 200}, {"Size400", client / 2}, {"SizeMax", client}};
    for (const Case &c : cases) {
        f.tools->SizeMinClick(f.item(c.item));
        EXPECT_EQ(w->config.Height, c.height) << c.item;
        EXPECT_EQ(f.shown("SizeTB"), f.item(c.item));
        for (const EQ_ARHIV &e : w->chartList)
            EXPECT_EQ(e.cntrl.panel->height(), c.height) << c.item;
        w->ShowDiagnosticTools();
        EXPECT_EQ(f.shown("SizeTB"), f.item(c.item)) << c.item;
    }
}

// AutoScroll is off so that the interval moves only by command. Starting from 0..1800, Time01hr
// keeps the start (0..3600) and Next moves a quarter width, 900. Last ends at 86400. Time10min
// then keeps the end (85800..86400). Back buttons are enabled while BegSec > 0, forward buttons
// while EndSec < 86400.
TEST(DiagTools, TimeItemsAndPagingMoveEveryStripsTimeAxis)
{
    ToolsFixture f;
    auto w = f.window();
    w->config.AutoScroll = 0;
    w->config.BegSec = 0;
    w->config.EndSec = 1800;
    w->ShowDiagnosticTools();
    struct Case
    {
        const char *command;
        int32_t begin, end;
        bool back, forward;
    } cases[] = {
        {"Time01hr", 0, 3600, false, true},       {"NextTB", 900, 4500, true, true},
        {"PrevTB", 0, 3600, false, true},         {"LastTB", 82800, 86400, true, false},
        {"Time10min", 85800, 86400, true, false}, {"FirstTB", 0, 600, false, true},
        {"Time24hr", 0, 86400, false, false},
    };
    for (const Case &c : cases) {
        // Interval items are actions passed to Time10minClick; paging commands are buttons that
        // are clicked.
        if (QAction *a = f.item(c.command))
            f.tools->Time10minClick(a);
        else
            f.button(c.command)->click();
        EXPECT_EQ(w->config.BegSec, c.begin) << c.command;
        EXPECT_EQ(w->config.EndSec, c.end) << c.command;
        EXPECT_EQ(f.button("FirstTB")->isEnabled(), c.back) << c.command;
        EXPECT_EQ(f.button("PrevTB")->isEnabled(), c.back) << c.command;
        EXPECT_EQ(f.button("NextTB")->isEnabled(), c.forward) << c.command;
        EXPECT_EQ(f.button("LastTB")->isEnabled(), c.forward) << c.command;
        for (const EQ_ARHIV &e : w->chartList) {
            EXPECT_EQ(e.cntrl.Graphics->xAxis->range().lower, c.begin) << c.command;
            EXPECT_EQ(e.cntrl.Graphics->xAxis->range().upper, c.end) << c.command;
        }
    }
}

// The newest point at 50000 lies beyond the window 36000..37800. With AutoScroll on, the new
// 1800-second width must be placed so that it covers that point.
TEST(DiagTools, NewWidthWithAutoScrollPagesToTheNewestPoint)
{
    ToolsFixture f;
    auto w = f.window();
    w->config.BegSec = 36000;
    w->config.EndSec = 37800;
    // This adds the point at key 50000 to series 0 of the first strip.
    w->chartList.front().cntrl.Graphics->addXY(0, 50000, 1, 0);
    w->config.BegSec = 36000; // the live point moved the window; the test starts from here
    w->config.EndSec = 37800;
    w->ShowDiagnosticTools();
    f.tools->Time10minClick(f.item("Time30min"));
    EXPECT_GE(w->config.EndSec, 50000);
    EXPECT_LE(w->config.BegSec, 50000);
    EXPECT_EQ(w->config.EndSec - w->config.BegSec, 1800);
}

// A cancelled dialog still leaves TimeTB showing the manual item but changes neither the interval
// nor AutoScroll. An accepted 3600..9000 is applied and turns AutoScroll off. An equal begin and
// end is ignored.
TEST(DiagTools, HandChosenIntervalStopsAutoScrollAndACancelChangesOnlyTheItem)
{
    ToolsFixture f;
    auto w = f.window();
    w->ShowDiagnosticTools();
    f.tools->Time10minClick(f.item("TimeManual")); // cancelled
    ASSERT_EQ(f.asked.size(), 1u);
    // A free window asks from the current date, for one day, with its current 0..86400 interval.
    EXPECT_EQ(f.asked[0].first, f.today);
    EXPECT_EQ(f.asked[0].days, 1);
    EXPECT_EQ(f.asked[0].begin, 0);
    EXPECT_EQ(f.asked[0].end, 86400);
    EXPECT_EQ(f.shown("TimeTB"), f.item("TimeManual"));
    EXPECT_EQ(w->config.AutoScroll, 1);
    EXPECT_EQ(w->config.EndSec, 86400);

    f.manualAnswer = std::pair<int32_t, int32_t>(3600, 9000);
    f.button("TimeTB")->click(); // the button asks again
    ASSERT_EQ(f.asked.size(), 2u);
    EXPECT_EQ(w->config.BegSec, 3600);
    EXPECT_EQ(w->config.EndSec, 9000);
    EXPECT_EQ(w->config.AutoScroll, 0);
    EXPECT_FALSE(f.button("AutoTB")->isChecked());
    EXPECT_EQ(w->chartList.front().cntrl.Graphics->xAxis->range().lower, 3600);

    f.manualAnswer = std::pair<int32_t, int32_t>(5000, 5000); // an empty window changes nothing
    f.button("TimeTB")->click();
    EXPECT_EQ(w->config.BegSec, 3600);
    EXPECT_EQ(w->config.EndSec, 9000);
}

// The whole-query item works only for the window in the ArhivFrm slot. It sets 01:30 of the first
// day to 02:00 of the last, 5400..93600, and keeps AutoScroll as it was.
TEST(DiagTools, WholeQueryIntervalOnlyInAnArchiveWindow)
{
    ToolsFixture f;
    ArchiveTimesHost archive(&f.host);
    ArchiveTimesHost links(&f.host);
    f.windows.ArhivFrm = &archive;
    f.windows.ChannelFrm = &links;
    archive.frm->dayCount = 2;
    archive.frm->config.AutoScroll = 1;
    archive.frm->ShowDiagnosticTools();
    EXPECT_EQ(f.active.data(), &archive);
    EXPECT_TRUE(f.item("MaxWidthMenu")->isEnabled());
    f.tools->MaxWidthMenuClick(f.item("MaxWidthMenu"));
    EXPECT_EQ(archive.frm->config.BegSec, 5400);
    EXPECT_EQ(archive.frm->config.EndSec, 7200 + 86400);
    EXPECT_EQ(archive.frm->config.AutoScroll, 1);
    EXPECT_EQ(f.shown("TimeTB"), f.item("MaxWidthMenu"));

    // The hand-chosen interval starts at the archive query's day.
    f.tools->Time10minClick(f.item("TimeManual"));
    ASSERT_EQ(f.asked.size(), 1u);
    // The hand-chosen interval takes the query's day and the window's day count, not the current
    // date.
    EXPECT_EQ(f.asked[0].first, QDate(2026, 12, 1));
    EXPECT_EQ(f.asked[0].days, 2);

    // Not in the satellite-link window.
    links.frm->dayCount = 2;
    links.frm->ShowDiagnosticTools();
    EXPECT_FALSE(f.item("MaxWidthMenu")->isEnabled());
    f.tools->MaxWidthMenuClick(f.item("MaxWidthMenu"));
    // The disabled item leaves the link window's default 0..86400 untouched.
    EXPECT_EQ(links.frm->config.BegSec, 0);
    EXPECT_EQ(links.frm->config.EndSec, 86400);

    // A time field that is not a time stops there.
    archive.frm->ShowDiagnosticTools();
    // "ab:cd" is not a time, so the command stops and the earlier 5400 stays.
    archive.begTime = QStringLiteral("ab:cd");
    f.tools->MaxWidthMenuClick(f.item("MaxWidthMenu"));
    EXPECT_EQ(archive.frm->config.BegSec, 5400);
}

// The moves swap the current strip with its neighbour in chartList. At either end nothing changes,
// and that direction's button goes off.
TEST(DiagTools, MoveUpAndDownStopAtTheEndsOfTheList)
{
    ToolsFixture f;
    auto w = f.window();
    w->ShowDiagnosticTools();
    const auto order = [&] {
        QList<int> out;
        for (const EQ_ARHIV &e : w->chartList)
            out << e.object.lock()->Number;
        return out;
    };
    ASSERT_EQ(order(), (QList<int>{1, 2, 3}));
    // No current strip: both buttons go off.
    f.button("ToUpTlBtn")->click();
    EXPECT_FALSE(f.button("ToUpTlBtn")->isEnabled());
    EXPECT_FALSE(f.button("ToDownTlBtn")->isEnabled());

    w->currentChart = w->chartList[1].cntrl.Graphics;
    f.tools->ToUpTlBtnClick();
    EXPECT_EQ(order(), (QList<int>{2, 1, 3}));
    EXPECT_TRUE(f.button("ToDownTlBtn")->isEnabled());
    f.tools->ToUpTlBtnClick(); // already first
    EXPECT_EQ(order(), (QList<int>{2, 1, 3}));
    EXPECT_FALSE(f.button("ToUpTlBtn")->isEnabled());
    f.tools->ToDownTlBtnClick();
    f.tools->ToDownTlBtnClick();
    EXPECT_EQ(order(), (QList<int>{1, 3, 2}));
    EXPECT_TRUE(f.button("ToUpTlBtn")->isEnabled());
    f.tools->ToDownTlBtnClick(); // already last
    EXPECT_FALSE(f.button("ToDownTlBtn")->isEnabled());
    EXPECT_EQ(order(), (QList<int>{1, 3, 2}));
}

// The window's own popup items run the toolbar commands on that window even when another window
// was active. They make it active and update the toolbar. SettingClick then brings the popup's
// check marks in line with config.
TEST(DiagTools, SettingsItemsRunTheToolbarsCommandsWithChecksInStep)
{
    ToolsFixture f;
    auto w = f.window();
    auto other = f.window();
    other->ShowDiagnosticTools();
    // Captured so the test can show that the popup left the other window's height alone.
    const int32_t otherHeight = other->config.Height;
    const auto popup = [&](const char *name) { return w->DiagMenu->findChild<QAction *>(QLatin1String(name)); };
    // The popup of a window that is not the active one acts on its own window.
    popup("Vert100")->trigger();
    EXPECT_EQ(w->config.Height, 150);
    EXPECT_EQ(other->config.Height, otherHeight);
    EXPECT_EQ(f.active.data(), w.get());
    EXPECT_EQ(f.shown("SizeTB"), f.item("SizeMin"));
    popup("TwoInLine")->trigger();
    EXPECT_EQ(w->config.Single, 0);
    popup("ValueLabel")->trigger();
    EXPECT_TRUE(f.button("MarksTB")->isChecked());
    popup("N1h")->trigger();
    EXPECT_EQ(w->config.EndSec - w->config.BegSec, 3600);
    w->SettingClick();
    EXPECT_TRUE(popup("Vert100")->isChecked());
    EXPECT_FALSE(popup("Vert200")->isChecked());
    EXPECT_TRUE(popup("TwoInLine")->isChecked());
    EXPECT_FALSE(popup("OneInLine")->isChecked());
    EXPECT_TRUE(popup("ValueLabel")->isChecked());
    EXPECT_TRUE(popup("N1h")->isChecked());
    // The whole-query item needs an archive query, which a free window lacks.
    EXPECT_FALSE(popup("NTimeMax")->isEnabled()); // a free window has no query

    // 45 minutes: no interval item is checked and "Интервал" shows the picture of "Максимум".
    w->config.BegSec = 0;
    // 2700 seconds matches no interval item. None is checked, and "Интервал" takes the
    // maximum-width item's icon.
    w->config.EndSec = 2700;
    w->SettingClick();
    for (const char *n : {"N10m", "N20m", "N30m", "N1h", "N2h", "N3h", "N6h", "N12h", "N24h"})
        EXPECT_FALSE(popup(n)->isChecked()) << n;
    EXPECT_EQ(popup("Time")->icon().cacheKey(), f.item("MaxWidthMenu")->icon().cacheKey());

    // Without the main window's toolbar the items do nothing.
    f.host.tools = nullptr;
    // With no toolbar on the host the item is ignored and Height stays 150. After SettingClick,
    // MoveUp is disabled.
    popup("Vert200")->trigger();
    EXPECT_EQ(w->config.Height, 150);
    w->SettingClick();
    EXPECT_FALSE(popup("MoveUp")->isEnabled());
}

// With one day the date steppers are disabled. An hour above 24 is limited to 24:00 and minutes
// above 59 to 59. An equal begin and end shows the warning, keeps the dialog open and leaves both
// outputs unchanged. 10:00 to 11:30 gives 36000 and 41400.
TEST(ManualTimeFrm, CorrectsTheFieldsAndRefusesAnEmptyInterval)
{
    MessageBoxSeam::reset();
    int32_t begin = 0, end = 86400;
    TManualTimeFrm one(nullptr, QDate(2026, 12, 14), 1, &begin, &end);
    EXPECT_EQ(one.BeginMskEdt->text(), QStringLiteral("00:00"));
    EXPECT_EQ(one.EndMskEdt->text(), QStringLiteral("24:00"));
    EXPECT_FALSE(one.BegDateUpDn->isEnabled());
    EXPECT_EQ(one.BegDateEdt->text(), QStringLiteral("14.12.2026"));
    one.BeginMskEdt->setText(QStringLiteral("25:30"));
    EXPECT_EQ(one.BeginMskEdt->text(), QStringLiteral("24:00"));
    one.EndMskEdt->setText(QStringLiteral("12:75"));
    EXPECT_EQ(one.EndMskEdt->text(), QStringLiteral("12:59"));

    // Typed key by key, "24:00" stays.
    one.EndMskEdt->selectAll();
    // Typing key by key passes through partial texts such as "2" and "24", and the limits must not
    // change the final "24:00".
    for (const QString &key : {QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("0"), QStringLiteral("0")})
        one.EndMskEdt->insert(key);
    EXPECT_EQ(one.EndMskEdt->text(), QStringLiteral("24:00"));

    one.BeginMskEdt->setText(QStringLiteral("10:00"));
    one.EndMskEdt->setText(QStringLiteral("10:00"));
    one.ApplyBtn->click();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text,
              QStringLiteral("Ошибочный временной интервал:\rдата и время начала должны быть меньше даты и времени "
                             "окончания."));
    EXPECT_EQ(MessageBoxSeam::shown()[0].caption, QStringLiteral("Внимание"));
    EXPECT_EQ(one.result(), 0);
    EXPECT_EQ(begin, 0);
    EXPECT_EQ(end, 86400);

    one.EndMskEdt->setText(QStringLiteral("11:30"));
    one.ApplyBtn->click();
    EXPECT_EQ(one.result(), int(QDialog::Accepted));
    EXPECT_EQ(begin, 36000);
    EXPECT_EQ(end, 41400);
    MessageBoxSeam::reset();
}

// Three days from 31.12.2026. Begin 90000 is day 1 plus 3600, shown as 01.01.2027 01:00. End
// 172800 is the end of day 1, shown as 24:00 on 01.01.2027 rather than 00:00 of the next day.
TEST(ManualTimeFrm, DaysStepWithinTheLoadedDaysAndNeverCross)
{
    int32_t begin = 90000, end = 172800;
    TManualTimeFrm three(nullptr, QDate(2026, 12, 31), 3, &begin, &end);
    EXPECT_EQ(three.BeginMskEdt->text(), QStringLiteral("01:00"));
    EXPECT_EQ(three.EndMskEdt->text(), QStringLiteral("24:00"));
    EXPECT_EQ(three.BegDateEdt->text(), QStringLiteral("01.01.2027"));
    EXPECT_EQ(three.EndDateEdt->text(), QStringLiteral("01.01.2027"));
    // Positions count days from 0. Begin stays at position 1, the end's day.
    three.BegDateUpDnClick(true); // not past the end's day
    EXPECT_EQ(three.BegDateUpDn->Position, 1);
    three.EndDateUpDnClick(true);
    // End stops at position 2, the third and last loaded day, 02.01.2027.
    three.EndDateUpDnClick(true); // not past the last loaded day
    EXPECT_EQ(three.EndDateUpDn->Position, 2);
    EXPECT_EQ(three.EndDateEdt->text(), QStringLiteral("02.01.2027"));
    three.BegDateUpDnClick(false);
    three.BegDateUpDnClick(false); // not before the first loaded day
    EXPECT_EQ(three.BegDateEdt->text(), QStringLiteral("31.12.2026"));
    // Begin, now on day 0, gives 0 * 86400 + 3600 = 3600. End is 24:00 on day 2, giving 2 * 86400
    // + 86400 = 259200.
    three.ApplyBtnClick();
    EXPECT_EQ(begin, 3600);
    EXPECT_EQ(end, 3 * 86400);
}

} // namespace
