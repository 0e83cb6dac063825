// The chart window on a small model: strips and their heights, series and axes, the history
// question, the gap drawn as a gap, the moving window on live points, the window's database
// session, deleting strips, title colours and the time axis title (the archive loader with the
// window: test_diag_tmiload).

#include "main/my_data.h"
#include "main/settings.h"
#include "model/objtypes.h"
#include "platform/msgbox.h"
#include "support/memchart.h"
#include "support/tmimodel.h"
#include "telemetry/chartfeed.h"
#include "telemetry/ui/diag_frm.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>

using namespace duve;
using duve::test::TmiParamSpec;

namespace {

// Shared setup for the window tests: a model with one telemetry type whose parameters all get a
// 0–100 chart range, objects on station 1 plus one on station 2, and a DiagHost pointed at the
// fixture's own settings, feed, log, state, client widget, live-chart register and active-window
// pointer.
struct ChartFixture
{
    explicit ChartFixture(int objects, std::vector<TmiParamSpec> params = {})
    {
        // Clears queued answers and recorded boxes so that counts of shown boxes in one test don't
        // include another fixture's boxes.
        MessageBoxSeam::reset();
        // The default pair yields the series titles the tests check: "Уровень (дБ)" on the left
        // axis and "Температура" on the right.
        if (params.empty())
            params = {
                {QStringLiteral("Level"), 'F', 0, 1, 0, 0, QStringLiteral("Уровень"), 1, 1, 1, QStringLiteral("дБ")},
                {QStringLiteral("Temp"), 'I', 4, 0, 0, 0, QStringLiteral("Температура"), 2}};
        type = test::addTmiType(model, 5, params);
        // Every parameter is put into TmiPrm; the window, not this list, decides which of them get
        // a series.
        type->TmiPrm.emplace();
        for (const ParameterPtr &p : *type->Params) {
            p->chartMin = 0;
            p->chartMax = 100;
            type->TmiPrm->push_back(p);
        }
        // Objects are numbered 1..objects, and each object's sort index equals its number.
        for (int i = 1; i <= objects; ++i)
            addObject(1, i);
        // The strip tests check that only station 1 objects get a strip, so this object must never
        // appear in chartList.
        addObject(2, 1); // another station: never in the window

        // GmtTime makes chart titles carry "(UTC)", and the 900-pixel client height is what the
        // strip heights are divided from.
        settings.MainWin.ChildInClient = 1;
        settings.IniData.GmtTime = true;
        client.resize(800, 900);
        host.settings = &settings;
        host.CurrentDate = &today;
        host.feed = &feed;
        host.log = &log;
        host.state = &state;
        host.Pnl_Client = &client;
        host.liveCharts = &live;
        host.ActiveChartForm = &active;
        // The login set here is the one taken by windows built afterwards, until a test changes
        // it.
        state.setLogin(QStringLiteral("operator"), QStringLiteral("demo-oper"));
    }
    // Runs before the members are destroyed, so a loader started by a "Да" answer still has the
    // feed, log and state it uses.
    ~ChartFixture()
    {
        // A loader started by "Да" may still be ending; it uses the log and the state until then.
        TmiLoadLink::waitAllEnded(5000);
        MessageBoxSeam::reset();
    }

    // Access 1 gives the object a strip; passing 0 keeps it out of the window.
    EquipObjectPtr addObject(int station, int number, int access = 1)
    {
        EquipObjectPtr o = test::addTmiObject(model, *type, station, number);
        o->Access = access;
        o->OrderIndex = number;
        return o;
    }

    // A window for the first object of station 1, strips built, the history declined.
    std::unique_ptr<TDiagnosticFrm> window(int answer = IDNO)
    {
        // The object must be set before CreateGraphics, and the answer queued before it, because
        // CreateGraphics asks the history question on every call.
        auto w = std::make_unique<TDiagnosticFrm>(nullptr, &host);
        w->object = type->findObject(1, 1);
        MessageBoxSeam::setNextAnswer(answer);
        w->CreateGraphics();
        return w;
    }

    // Members are constructed in declaration order: state before log, and log before feed, since
    // each of those is built from the ones above it; host comes last and only holds pointers to
    // the others.
    NetworkModel model;
    ObjectTypePtr type;
    MainSettings settings;
    QDate today{2026, 12, 14};
    TransportState state;
    Log log{state, QString()};
    ChartFeed feed{log, state};
    QWidget client;
    LiveCharts live;
    QPointer<QWidget> active;
    DiagHost host;
};

// With 900 pixels of client height, 3 strips get 300 each, 6 get 200 each and a single strip takes
// all 900.
TEST(DiagFrm, StripsShareTheClientHeightAndCarryTheParametersSeries)
{
    struct Case
    {
        int objects;
        int height;
    } cases[] = {{3, 300}, {6, 200}, {1, 900}};
    for (const Case &c : cases) {
        ChartFixture f(c.objects);
        auto w = f.window();
        ASSERT_EQ(int(w->chartList.size()), c.objects);
        // Sorted by the objects' sort index, which runs from 1 here, so the list is reversed.
        EXPECT_EQ(w->chartList.front().object.lock()->Number, c.objects);
        for (const EQ_ARHIV &e : w->chartList) {
            ASSERT_TRUE(e.cntrl.panel && e.cntrl.Graphics && e.cntrl.markBtn);
            EXPECT_EQ(e.cntrl.panel->height(), c.height) << c.objects;
            EXPECT_EQ(e.object.lock()->Station, 1);
        }
        // The first object's strip carries one series per charted parameter, the first on the left
        // axis and the second on the right, each axis labelled with its series title.
        TDiagChart *chart = w->chartOf(*f.type->findObject(1, 1));
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(chart->seriesCount(), 2);
        EXPECT_EQ(chart->seriesTitle(0), QStringLiteral("Уровень (дБ)"));
        EXPECT_EQ(chart->seriesTitle(1), QStringLiteral("Температура"));
        EXPECT_EQ(chart->graph(0)->valueAxis(), chart->yAxis);
        EXPECT_EQ(chart->graph(1)->valueAxis(), chart->yAxis2);
        EXPECT_EQ(chart->yAxis->label(), QStringLiteral("Уровень (дБ)"));
        EXPECT_EQ(chart->yAxis2->label(), QStringLiteral("Температура"));
        EXPECT_EQ(chart->titleText(), QStringLiteral("Объект 1 #1"));
        EXPECT_EQ(chart->backColor(), clSilver);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("::Объект 1 - текущая телеметрия"));
        // Every strip is its object's live chart.
        for (const EQ_ARHIV &e : w->chartList)
            EXPECT_EQ(f.live.find(*e.object.lock()), e.cntrl.Graphics.data());
    }
}

// Object 3 has no access, so only two strips are built, and parameter C is kept out of the
// archive, so it gets no series.
TEST(DiagFrm, ObjectsWithoutAccessGetNoStripAndRightOnlyParametersMoveOneLeft)
{
    ChartFixture f(2, {{QStringLiteral("A"), 'I', 0, 0, 0, 0, QStringLiteral("Альфа"), 2},
                       {QStringLiteral("B"), 'I', 4, 0, 0, 0, QStringLiteral("Бета"), 2},
                       {QStringLiteral("C"), 'I', 8, 0, 0, 0, QStringLiteral("Скрытый"), 1, 0}});
    f.addObject(1, 3, 0);
    auto w = f.window();
    ASSERT_EQ(w->chartList.size(), 2u);
    TDiagChart *chart = w->chartList.front().cntrl.Graphics;
    ASSERT_EQ(chart->seriesCount(), 2); // the parameter kept out of the archive is not charted
    // A is set up like B, yet with no series on the left it is drawn on the left axis and labels
    // it, while B stays on the right.
    EXPECT_EQ(chart->graph(0)->valueAxis(), chart->yAxis);
    EXPECT_EQ(chart->yAxis->label(), QStringLiteral("Альфа"));
    EXPECT_EQ(chart->graph(1)->valueAxis(), chart->yAxis2);
}

// Each answer leaves every strip ChartReady with a legend callback; the only box shown per call
// has the fixed text, caption and Yes/No buttons.
TEST(DiagFrm, TheHistoryQuestionDecidesWhoFillsTheCharts)
{
    for (int answer : {IDNO, IDYES}) {
        ChartFixture f(2);
        auto w = f.window(answer);
        const QList<MsgRequest> boxes = MessageBoxSeam::shown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, QStringLiteral("Дозагрузить данные из архива?"));
        EXPECT_EQ(boxes[0].caption, QStringLiteral("Внимание"));
        EXPECT_EQ(boxes[0].buttons, MB_YESNO);
        for (const EQ_ARHIV &e : w->chartList) {
            EXPECT_EQ(e.cntrl.Graphics->tag(), ChartReady);
            EXPECT_TRUE(bool(e.cntrl.Graphics->legendText));
        }
        // Built once: asked again, but nothing new is built.
        MessageBoxSeam::setNextAnswer(IDNO);
        // A second call asks again, which raises the shown count to 2, but builds no new strips,
        // so the list stays at two.
        w->CreateGraphics();
        EXPECT_EQ(w->chartList.size(), 2u);
        EXPECT_EQ(MessageBoxSeam::shown().size(), 2);
    }
}

// While a chart is tagged ChartLoading the feed queues its values, so three entries wait: two for
// the window's strip and one for another chart.
TEST(DiagFrm, DeletingStripsDropsOnlyTheirWaitingValues)
{
    ChartFixture f(1);
    auto w = f.window();
    test::MemoryChart other({QStringLiteral("Уровень")}, ChartLoading);
    TDiagChart *mine = w->chartList.front().cntrl.Graphics;
    mine->setTag(ChartLoading);
    f.feed.AddChartValue(mine, QStringLiteral("Уровень"), 10, 1, 0);
    f.feed.AddChartValue(&other, QStringLiteral("Уровень"), 10, 1, 0);
    f.feed.AddChartValue(mine, QStringLiteral("Уровень"), 20, 2, 0);
    ASSERT_EQ(f.feed.AddValueListPT.size(), 3u);
    // Removes only the queue entries aimed at this window's strips, empties chartList and takes
    // the strip out of the live-chart register.
    w->DeleteGraphics();
    ASSERT_EQ(f.feed.AddValueListPT.size(), 1u);
    EXPECT_EQ(f.feed.AddValueListPT.front().chart, &other);
    EXPECT_TRUE(w->chartList.empty());
    EXPECT_EQ(f.live.find(*f.type->findObject(1, 1)), nullptr);
}

// Pixels of a colour in one column of the plot, between the axes.
int colourPixelsAt(const QImage &img, int x, QRgb colour)
{
    // Compares only the low 24 bits, so the pixel's alpha does not affect the match.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
            ++n;
    return n;
}

// Starting from a point at 1000, a second point at 1350 is 350 s away and makes the feed insert a
// null point between them, giving three points with NaN at index 1; at 1300 the two points stay
// joined by a line.
TEST(DiagFrm, PointsFurtherApartThanTheTimeoutAreDrawnWithAGap)
{
    // The same two points, 350 s apart (a gap) and 300 s apart (a line).
    for (int second : {1350, 1300}) {
        ChartFixture f(1);
        auto w = f.window();
        w->resize(800, 400);
        TDiagChart *chart = w->chartList.front().cntrl.Graphics;
        chart->resize(700, 300);
        chart->xAxis->setRange(900, 1450);
        chart->yAxis->setRange(0, 100);
        f.feed.AddChartValue(chart, QStringLiteral("Уровень"), 1000, 50, 0);
        f.feed.AddChartValue(chart, QStringLiteral("Уровень"), second, 50, 0);
        const bool gap = second == 1350;
        ASSERT_EQ(chart->pointCount(0), gap ? 3 : 2);
        if (gap)
            EXPECT_TRUE(std::isnan(chart->yAt(0, 1)));
        chart->replot();
        const QImage img = chart->toPixmap(700, 300).toImage();
        // 1150 lies between both point pairs, so this pixel column crosses the line exactly when
        // no gap was drawn.
        const int middle = int(chart->xAxis->coordToPixel(1150));
        const QRgb line = chart->graph(0)->pen().color().rgb();
        if (gap)
            EXPECT_EQ(colourPixelsAt(img, middle, line), 0);
        else
            EXPECT_GT(colourPixelsAt(img, middle, line), 0);
    }
}

// A live point at 700 lands past the end of a 0–600 window, which moves to 300–900, keeping the
// 600 s width, on every strip, not only the one that received the point.
TEST(DiagFrm, LivePointsMoveTheWindowAndTitleEveryChart)
{
    ChartFixture f(2);
    auto w = f.window();
    w->config.EndSec = 600;
    TDiagChart *chart = w->chartOf(*f.type->findObject(1, 1));
    TDiagChart *second = w->chartOf(*f.type->findObject(1, 2));
    chart->xAxis->setRange(0, 600);
    const SeriesRef s = f.feed.AddChartValue(chart, QStringLiteral("Уровень"), 700, 5, 0);
    ASSERT_TRUE(s);
    w->SeriesAfterAdd(chart, s.index);
    EXPECT_EQ(w->config.BegSec, 300);
    EXPECT_EQ(w->config.EndSec, 900);
    EXPECT_EQ(second->xAxis->range().lower, 300);
    EXPECT_EQ(second->xAxis->range().upper, 900);
    // 700 s after midnight shows as 00:11:40, and a repeated call must not stack a second time
    // prefix onto the title.
    EXPECT_EQ(chart->titleText(), QStringLiteral("00:11:40 (UTC) Объект 1 #1"));
    w->SeriesAfterAdd(chart, s.index);
    EXPECT_EQ(chart->titleText(), QStringLiteral("00:11:40 (UTC) Объект 1 #1"));
    // The legend shows the latest value.
    w->ChartGetLegendText(*chart);
    // The legend gives the series' latest value to one decimal; a series with no points keeps its
    // bare title.
    EXPECT_EQ(chart->graph(0)->name(), QStringLiteral("Уровень (дБ): 5.0"));
    EXPECT_EQ(chart->graph(1)->name(), QStringLiteral("Температура"));
}

// With Ctrl held, a point at x=150 between the samples at 100 and 200 shows the hint with 12.5,
// the earlier sample's value, and a time of 00:02:30.
TEST(DiagFrm, CtrlOverAChartShowsTheHintAndMovingWithoutItRemovesIt)
{
    ChartFixture f(1);
    auto w = f.window();
    w->resize(800, 400);
    w->show();
    TDiagChart *chart = w->chartList.front().cntrl.Graphics;
    chart->xAxis->setRange(0, 600);
    f.feed.AddChartValue(chart, QStringLiteral("Уровень"), 100, 12.5, 0);
    f.feed.AddChartValue(chart, QStringLiteral("Уровень"), 200, 13.5, 0);
    chart->replot();
    const QPoint at(int(chart->xAxis->coordToPixel(150)), chart->axisRect()->center().y());
    w->ChartMouseMove(chart, Qt::ControlModifier, at);
    EXPECT_TRUE(w->HintPnl->isVisible());
    EXPECT_TRUE(w->Shape->isVisible());
    EXPECT_TRUE(w->HintText->text().contains(QStringLiteral("Уровень (дБ): 12.5")))
        << w->HintText->text().toStdString();
    EXPECT_TRUE(w->HintText->text().startsWith(QStringLiteral("  00:02:")));
    // The same move without Ctrl hides both the hint panel and the shape.
    w->ChartMouseMove(chart, Qt::NoModifier, at);
    EXPECT_FALSE(w->HintPnl->isVisible());
    EXPECT_FALSE(w->Shape->isVisible());
}

// Each window opens its own session when constructed and takes the login current at that moment,
// so a keeps "operator" after the login changes.
TEST(DiagFrm, EachWindowHasItsOwnDatabaseSessionWithTheLoginOfItsCreation)
{
    ChartFixture f(1);
    TDiagnosticFrm a(nullptr, &f.host);
    f.state.setLogin(QStringLiteral("dispatcher"), QStringLiteral("demo-disp"));
    TDiagnosticFrm b(nullptr, &f.host);
    TDiagnosticFrm c(nullptr, &f.host);
    ASSERT_TRUE(a.session && b.session && c.session);
    const auto number = [](const TmiSession &s) {
        EXPECT_TRUE(s.sessionName().startsWith(QStringLiteral("TmiSession")));
        // mid(10) skips the ten letters of "TmiSession"; windows built one after another receive
        // consecutive numbers.
        return s.sessionName().mid(10).toInt();
    };
    EXPECT_EQ(number(*b.session), number(*a.session) + 1);
    EXPECT_EQ(number(*c.session), number(*a.session) + 2);
    EXPECT_EQ(a.session->userName(), QStringLiteral("operator"));
    EXPECT_EQ(b.session->userName(), QStringLiteral("dispatcher"));
    EXPECT_EQ(TmiSession::kDatabaseName, QStringLiteral("SQLtmiload"));
    // Constructing a window doesn't activate its session.
    EXPECT_FALSE(a.session->active());
}

TEST(DiagFrm, TheStripMenuHasItsItems)
{
    ChartFixture f(1);
    auto w = f.window();
    // Menu actions are looked up by object name, so renaming an action breaks this check.
    for (const char *name : {"MenuToPrint", "MenuToSave", "MenuToPrintAll", "MenuToSaveAll", "MenuUnselectCurrnt",
                             "MenuUnselectAll", "MenuUpdateCurrnt", "MenuUpdateAll", "Menu_EquipParams", "FiltrMenu",
                             "N5", "ToTable", "ToTableAll", "FromTable"})
        EXPECT_NE(w->DiagMenu->findChild<QAction *>(QLatin1String(name)), nullptr) << name;
}

} // namespace

namespace {

// Pixels of a colour inside a rectangle of an image.
int colourPixelsIn(const QImage &img, const QRect &r, QColor colour)
{
    // The rectangle is clamped to the image, and a pixel counts when each channel is within 7 of
    // the colour, so slightly blended pixels are still counted.
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
            if (const QRgb p = img.pixel(x, y); std::abs(qRed(p) - colour.red()) < 8 &&
                                                std::abs(qGreen(p) - colour.green()) < 8 &&
                                                std::abs(qBlue(p) - colour.blue()) < 8)
                ++n;
    return n;
}

TEST(DiagFrm, TheTitleTakesTheObjectsAlarmColoursAndLosesThemAtLevelZero)
{
    ChartFixture f(2);
    // The alarm level is set before the window is built, so the title takes the level's band and
    // text colours when it is created.
    f.type->findObject(1, 2)->AlarmLevel = ST_MAJOR;
    auto w = f.window();
    TDiagChart *plain = w->chartOf(*f.type->findObject(1, 1));
    TDiagChart *major = w->chartOf(*f.type->findObject(1, 2));
    ASSERT_TRUE(plain && major);
    const QColor majorBack(rgbFromColorRef(f.settings.StatusColors[ST_MAJOR]));
    const QColor majorText(rgbFromColorRef(f.settings.StatusTextColors[ST_MAJOR]));
    // Built in alarm: the level's colours from the start.
    EXPECT_EQ(major->titleElement()->band, majorBack);
    EXPECT_EQ(major->titleElement()->textColor(), majorText);
    EXPECT_FALSE(plain->titleElement()->band.isValid());

    const QColor critical(rgbFromColorRef(f.settings.StatusColors[ST_CRITICAL]));
    // The band is checked by painting the chart and counting critical-colour pixels inside the
    // title rectangle.
    ChartTitleStatus(*plain, ST_CRITICAL, &f.settings);
    const auto bandPixels = [](TDiagChart *c, const QColor &colour) {
        c->resize(700, 200);
        c->replot();
        const QImage img = c->toPixmap(700, 200).toImage();
        return colourPixelsIn(img, c->titleElement()->rect(), colour);
    };
    EXPECT_GT(bandPixels(plain, critical), 0);
    // Level 0 clears the band, and the painted title then holds no band pixels.
    ChartTitleStatus(*plain, 0, &f.settings);
    EXPECT_FALSE(plain->titleElement()->band.isValid());
    EXPECT_EQ(bandPixels(plain, critical), 0);
    // A level outside the colour tables draws the plain title.
    ChartTitleStatus(*major, 9, &f.settings);
    EXPECT_FALSE(major->titleElement()->band.isValid());
}

TEST(DiagFrm, ALocalChartsTimeAxisTitleNamesTheZoneOnceItShowsATime)
{
    ChartFixture f(1);
    // A chart on local time labels its axis with the zone's offset from the start.
    f.settings.IniData.GmtTime = false;
    f.host.zone = QTimeZone("Europe/Moscow");
    auto w = f.window();
    TDiagChart *chart = w->chartList.front().cntrl.Graphics;
    const QString built = chart->xAxis->label();
    EXPECT_EQ(built, QStringLiteral("\nВремя UTC+3:00"));
    // No point yet: the title stays as built.
    w->ChartGetLegendText(*chart);
    EXPECT_EQ(chart->xAxis->label(), built);
    f.feed.AddChartValue(chart, QStringLiteral("Уровень"), 700, 5, 0);
    // Once a point exists, the leading word is replaced by the window's zone name, and the title
    // shows 700 s plus three hours as 03:11:40.
    w->ChartGetLegendText(*chart);
    const QString name = w->zone().name;
    EXPECT_EQ(chart->xAxis->label(), QLatin1Char('\n') + name + QStringLiteral(" UTC+3:00"));
    EXPECT_TRUE(chart->titleText().startsWith(QStringLiteral("03:11:40 (UTC+3:00) ")));
}

// Only an embedded window that is active and shows a day other than the first of several days uses
// archive labels; an embedded window takes the chosen date when it is active or spans several
// days, and otherwise the live day is used.
TEST(DiagFrm, AnActiveArchiveWindowOfSeveralDaysLabelsFromItsChosenDate)
{
    ChartFixture f(1);
    QWidget archive;
    const QDate chosen(2026, 3, 1);
    struct Case
    {
        bool embedded;
        bool active;
        int dayIndex;
        int days;
        bool archiveDays;
        QDate base;
    } cases[] = {
        {true, true, 1, 3, true, chosen},    {true, true, 0, 1, false, chosen}, // its first day only: ordinary labels
        {true, false, 1, 3, false, chosen},  // another window is active: its days still count
        {true, false, 1, 1, false, f.today}, // neither several days nor active: the live day
        {false, true, 1, 3, false, f.today}, // a free window is never an archive view
    };
    for (const Case &c : cases) {
        TDiagnosticFrm w(nullptr, &f.host);
        TDiagChart chart;
        if (c.embedded)
            w.archiveWindow = &archive;
        w.archiveDate = chosen;
        w.archiveDayIndex = c.dayIndex;
        w.dayCount = c.days;
        // The host's active-chart pointer decides whether the archive window counts as active.
        f.active = c.active ? &archive : nullptr;
        const TimeLabelContext context = w.labelContext(chart);
        EXPECT_EQ(context.archiveDays, c.archiveDays) << c.embedded << c.active << c.dayIndex << c.days;
        EXPECT_EQ(context.baseDate, c.base) << c.embedded << c.active << c.dayIndex << c.days;
    }
}

} // namespace
