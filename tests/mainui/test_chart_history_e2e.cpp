// A free chart window's history and order through the real main window, against the simulator
// and the private MariaDB: a day whose newest rows hold no values loads to the end, strips
// reordered while they load keep their own devices' rows, the order set with the toolbar's move
// buttons survives a restart, and the toolbar lets go of a chart window that is no longer shown.

#include "platform/clock.h"
#include "sim/sim_tmi.h"
#include "support/chartstation.h"
#include "support/tmidb.h"
#include "telemetry/tmitable.h"
#include "telemetry/ui/diag_frm.h"
#include "telemetry/ui/diag_tools.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimeZone>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <signal.h>
#include <sys/resource.h>

using namespace duve;

namespace {

// The live charts' day is the clock's: each test has a day of its own, so that the day tables of
// tests running side by side never meet.
class ChartHistoryE2E : public test::ChartWorkstationE2E
{
protected:
    void installServer() override
    {
        // The demo station 1 has two modems; a third makes three strips.
        network.addObject(sim::NetworkObject{1, 1, 3, 0, 0});
        ChartWorkstationE2E::installServer();
    }
    void startAt(const QDate &day)
    {
        Clock::install(std::make_shared<ManualClock>(QDateTime(day, QTime(22, 0), QTimeZone::utc()).toLocalTime()));
    }
    void TearDown() override
    {
        ChartWorkstationE2E::TearDown();
        Clock::install(nullptr);
    }

    // Logs in and opens modem 1/1/1's chart window from the tree, answering the history question.
    TDiagnosticFrm *openModems(TMainFrm &frm, int answer, std::size_t strips = 3)
    {
        frm.show();
        const ObjectTypePtr modems = frm.model.FindType(1);
        if (!modems)
            return nullptr;
        const EquipObjectPtr modem = modems->findObject(1, 1);
        const EquipObjectPtr station = modem ? modem->sttnPT.lock() : nullptr;
        if (!station || !pump([&] { return station->Access != 0; }))
            return nullptr;
        QCoreApplication::processEvents();
        MessageBoxSeam::setNextAnswer(answer);
        frm.TreeFrm->NetworkTree->setCurrentIndex(currentTelemetryNode(frm.TreeFrm->treeModel(), modem));
        auto *w = qobject_cast<TDiagnosticFrm *>(modem->TmiDiagFrm.data());
        if (!w || !pump([&] { return w->chartList.size() == strips; }))
            return nullptr;
        return w;
    }
    static std::vector<int32_t> order(const TDiagnosticFrm &w)
    {
        std::vector<int32_t> out;
        for (const EQ_ARHIV &e : w.chartList)
            out.push_back(e.object.lock() ? e.object.lock()->Number : -1);
        return out;
    }
    static TDiagChart *stripOf(const TDiagnosticFrm &w, int32_t number)
    {
        for (const EQ_ARHIV &e : w.chartList)
            if (const EquipObjectPtr o = e.object.lock(); o && o->Number == number)
                return e.cntrl.Graphics;
        return nullptr;
    }
    // The points of a series below a time (the rows of the day, not the live points).
    static std::vector<std::pair<double, double>> rowsOf(const TDiagChart &c, int series, double below)
    {
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i < c.pointCount(series); ++i)
            if (c.xAt(series, i) < below && !std::isnan(c.yAt(series, i)))
                out.emplace_back(c.xAt(series, i), c.yAt(series, i));
        return out;
    }
    // The operator's Alt-drag of one strip onto another, as the drop reaches the target chart.
    static void dropStrip(TDiagChart *source, TDiagChart *target)
    {
        QMimeData data;
        data.setData(QStringLiteral("application/x-duve-strip"), QByteArray::number(quintptr(source)));
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::AltModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &data, Qt::LeftButton, Qt::AltModifier);
        QCoreApplication::sendEvent(target, &drop);
    }
    static QToolButton *button(TMainFrm &frm, const char *name)
    {
        return frm.findChild<QToolBar *>(QStringLiteral("ToolBar_Diag"))->findChild<QToolButton *>(QLatin1String(name));
    }
};

// Holds a chart window's loader once a condition on the window holds. The condition is checked
// before every event the program delivers, so the hold is in place before the loader's next call
// on the window, however far its reads ran ahead of what the window shows: the loader cannot end
// (that takes such calls) between the moment the window shows the state and the hold.
class LoaderHold : public QObject
{
public:
    explicit LoaderHold(std::function<TDiagnosticFrm *()> window) : m_window(std::move(window))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~LoaderHold() override { QCoreApplication::instance()->removeEventFilter(this); }
    // From now on the loader runs until when() holds of the window, and is then held.
    void runUntil(std::function<bool(const TDiagnosticFrm &)> when)
    {
        m_when = std::move(when);
        m_held = false;
        if (TDiagnosticFrm *w = m_window(); w && w->tmiLoad)
            w->tmiLoad->setRun(true);
        check();
    }
    bool held()
    {
        check();
        return m_held;
    }

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        check();
        return false;
    }

private:
    void check()
    {
        if (m_held || !m_when)
            return;
        TDiagnosticFrm *w = m_window();
        if (!w || !w->tmiLoad || !m_when(*w))
            return;
        w->tmiLoad->setRun(false);
        m_held = true;
    }

    std::function<TDiagnosticFrm *()> m_window;
    std::function<bool(const TDiagnosticFrm &)> m_when;
    bool m_held = false;
};

class ChartHistoryDbE2E : public ChartHistoryE2E
{
protected:
    void SetUp() override
    {
        if (!test::haveTestDb())
            GTEST_SKIP() << "no private database (DUVE_DB_PORT unset)";
        ChartHistoryE2E::SetUp();
    }
    bool createDay(test::TmiDb &db, const QDate &day)
    {
        return db.createDay(TmiTableName(1, 1, day), QStringLiteral("EbNo double, TxLevel double, Temp int"));
    }
};

TEST_F(ChartHistoryDbE2E, ADayWhoseNewestRowsHoldNoValuesLoadsToTheEnd)
{
    const QDate day(2026, 3, 2);
    startAt(day);
    test::TmiDb db;
    ASSERT_TRUE(db.isOpen()) << db.error().toStdString();
    ASSERT_TRUE(createDay(db, day)) << db.lastError().toStdString();
    std::vector<double> times;
    QStringList rows;
    for (int t = 3600; t < 7200; t += 60) {
        rows << QStringLiteral("1, 1, %1, 12.5, -10, 30").arg(t);
        times.push_back(t);
    }
    // Pages and pages of rows without values, newest of the day.
    for (int t = 7200; t < 12000; t += 10)
        rows << QStringLiteral("1, 1, %1, NULL, NULL, NULL").arg(t);
    ASSERT_TRUE(db.insertRows(TmiTableName(1, 1, day), QStringLiteral("EbNo, TxLevel, Temp"), rows))
        << db.lastError().toStdString();

    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_EQ(frm.shell.CurrentDate, day);
    frm.shell.settings.IniData.TmiRecCount = 40;
    TDiagnosticFrm *w = openModems(frm, IDYES);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump([&] { return w->tmiLoad && w->tmiLoad->idle(); }, 30000))
        << "the load never got past the rows without values";
    QCoreApplication::processEvents();

    TDiagChart *chart = stripOf(*w, 1);
    ASSERT_TRUE(chart);
    std::vector<double> keys;
    for (const auto &p : rowsOf(*chart, 0, 12000))
        keys.push_back(p.first);
    EXPECT_EQ(keys, times);
    EXPECT_FALSE(chart->titleText().contains(QStringLiteral("загрузка")));
    for (const EQ_ARHIV &e : w->chartList)
        EXPECT_NE(e.cntrl.Graphics->tag(), ChartLoading);
    state.flClosing = true;
}

// Device n's rows are at times n seconds past each half minute, with values only it has: a row
// landing in another device's strip shows in the strip's times and values alike.
TEST_F(ChartHistoryDbE2E, StripsMovedWhileTheyLoadKeepOnlyTheirOwnDevicesRows)
{
    const QDate day(2026, 3, 3);
    startAt(day);
    test::TmiDb db;
    ASSERT_TRUE(db.isOpen()) << db.error().toStdString();
    ASSERT_TRUE(createDay(db, day)) << db.lastError().toStdString();
    std::map<int32_t, std::vector<double>> times;
    QStringList rows;
    for (int32_t n = 1; n <= 3; ++n)
        for (int k = 0; k < 240; ++k) {
            const int t = 3600 + 30 * k + n;
            rows << QStringLiteral("%1, 1, %2, %3, %4, %5").arg(n).arg(t).arg(n * 10 + 0.5).arg(-n).arg(n * 7);
            times[n].push_back(t);
        }
    ASSERT_TRUE(db.insertRows(TmiTableName(1, 1, day), QStringLiteral("EbNo, TxLevel, Temp"), rows))
        << db.lastError().toStdString();

    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.shell.settings.IniData.TmiRecCount = 15;
    const ObjectTypePtr modems = frm.model.FindType(1);
    const EquipObjectPtr modem = modems ? modems->findObject(1, 1) : nullptr;
    ASSERT_TRUE(modem);
    const auto rowsOfDevice = [](const TDiagnosticFrm &w, int32_t n) {
        const TDiagChart *c = stripOf(w, n);
        return c ? rowsOf(*c, 0, 20000).size() : std::size_t(0);
    };

    // While the first strip loads, the third is dragged onto it (and goes above it); a few pages
    // on, the strip now first is moved down with the toolbar. The loader reads a day's pages far
    // faster than the window takes them, so it is held (the archive window's pause) while the
    // strips move: otherwise it could end before the moves.
    LoaderHold hold([&] { return qobject_cast<TDiagnosticFrm *>(modem->TmiDiagFrm.data()); });
    hold.runUntil([&](const TDiagnosticFrm &win) { return rowsOfDevice(win, 1) > 0; });
    TDiagnosticFrm *w = openModems(frm, IDYES);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(order(*w), (std::vector<int32_t>{1, 2, 3}));
    ASSERT_TRUE(pump([&] { return hold.held(); }, 30000));
    ASSERT_FALSE(w->tmiLoad->idle());
    dropStrip(stripOf(*w, 3), stripOf(*w, 1));
    ASSERT_TRUE(pump([&] { return order(*w) == std::vector<int32_t>{3, 1, 2}; }));
    hold.runUntil([&](const TDiagnosticFrm &win) { return rowsOfDevice(win, 1) >= 60; });
    ASSERT_TRUE(pump([&] { return hold.held(); }, 30000));
    ASSERT_FALSE(w->tmiLoad->idle());
    w->ChartMouseDown(stripOf(*w, 3), Qt::RightButton, {}, {});
    ASSERT_TRUE(button(frm, "ToDownTlBtn")->isEnabled());
    button(frm, "ToDownTlBtn")->click();
    EXPECT_EQ(order(*w), (std::vector<int32_t>{1, 3, 2}));
    w->tmiLoad->setRun(true);
    ASSERT_TRUE(pump([&] { return w->tmiLoad->idle(); }, 60000));
    QCoreApplication::processEvents();

    std::set<double> seen;
    for (int32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        TDiagChart *c = stripOf(*w, n);
        ASSERT_TRUE(c);
        std::vector<double> keys;
        std::set<double> values;
        for (const auto &[x, y] : rowsOf(*c, 0, 20000)) {
            keys.push_back(x);
            values.insert(y);
        }
        EXPECT_EQ(keys, times[n]);
        // One value per device in each series, none of another device's.
        for (int s = 0; s < c->seriesCount(); ++s) {
            std::set<double> ys;
            for (const auto &p : rowsOf(*c, s, 20000))
                ys.insert(p.second);
            EXPECT_LE(ys.size(), 1u) << s;
            for (double y : ys)
                EXPECT_TRUE(seen.insert(y).second) << "series " << s << " value " << y;
        }
    }
    state.flClosing = true;
}

// The toolbar's move buttons take the same path as a drag: the sort keys follow, so a later drag
// lands where it is dropped, and the order is kept for the next start.
TEST_F(ChartHistoryE2E, TheOrderSetWithTheMoveButtonsSurvivesARestart)
{
    startAt(QDate(2026, 3, 4));
    {
        TransportState state;
        TMainFrm frm(state, hooks());
        ASSERT_TRUE(state.flLoaded.load());
        TDiagnosticFrm *w = openModems(frm, IDNO);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(order(*w), (std::vector<int32_t>{1, 2, 3}));
        w->ChartMouseDown(stripOf(*w, 1), Qt::RightButton, {}, {});
        button(frm, "ToDownTlBtn")->click();
        EXPECT_EQ(order(*w), (std::vector<int32_t>{2, 1, 3}));
        // Moved down once more and back up: the strip stays selected and ends second.
        button(frm, "ToDownTlBtn")->click();
        EXPECT_EQ(order(*w), (std::vector<int32_t>{2, 3, 1}));
        EXPECT_FALSE(w->currentChart.isNull());
        button(frm, "ToUpTlBtn")->click();
        EXPECT_EQ(order(*w), (std::vector<int32_t>{2, 1, 3}));
        // 3 dragged onto 1 goes above it.
        dropStrip(stripOf(*w, 3), stripOf(*w, 1));
        ASSERT_TRUE(pump([&] { return order(*w) == std::vector<int32_t>{2, 3, 1}; }));
        state.flClosing = true;
    }
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TDiagnosticFrm *w = openModems(frm, IDNO);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(order(*w), (std::vector<int32_t>{2, 3, 1}));
    state.flClosing = true;
}

// A chart window that hides (another window takes the client panel) leaves the toolbar disabled;
// shown again, the window has the toolbar back.
TEST_F(ChartHistoryE2E, TheToolbarLetsGoOfAChartWindowThatHides)
{
    startAt(QDate(2026, 3, 5));
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TDiagnosticFrm *w = openModems(frm, IDNO);
    ASSERT_NE(w, nullptr);
    auto *bar = frm.findChild<QToolBar *>(QStringLiteral("ToolBar_Diag"));
    ASSERT_TRUE(pump([&] { return bar->isEnabled(); }));
    ASSERT_EQ(frm.diagTools->activeChart(), w);

    w->hide();
    EXPECT_FALSE(bar->isEnabled());
    w->show();
    ASSERT_TRUE(pump([&] { return bar->isEnabled() && frm.diagTools->activeChart() == w; }));

    // Hidden, nothing the toolbar offers reaches the window's strips.
    w->hide();
    button(frm, "CurntDiagTB")->click();
    EXPECT_EQ(w->chartList.size(), 3u);
    state.flClosing = true;
}

// After "two per row", removing and building the strips again gives one per row, as the toolbar
// says; a strip marked for printing makes PrintTB usable until the strips go.
TEST_F(ChartHistoryE2E, NewStripsStartOnePerRowAndPrintFollowsTheMarks)
{
    startAt(QDate(2026, 3, 6));
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TDiagnosticFrm *w = openModems(frm, IDNO);
    ASSERT_NE(w, nullptr);
    auto *bar = frm.findChild<QToolBar *>(QStringLiteral("ToolBar_Diag"));
    ASSERT_TRUE(pump([&] { return bar->isEnabled(); }));
    bar->findChild<QAction *>(QStringLiteral("Double_MenuItm"))->trigger();
    ASSERT_EQ(w->config.Single, 0);
    ASSERT_EQ(w->chartList[1].cntrl.Graphics->parentWidget(), w->chartList[0].cntrl.panel.data());

    button(frm, "CurntDiagTB")->click();
    ASSERT_TRUE(w->chartList.empty());
    MessageBoxSeam::setNextAnswer(IDNO);
    button(frm, "CurntDiagTB")->click();
    ASSERT_EQ(w->chartList.size(), 3u);
    EXPECT_EQ(w->config.Single, 1);
    EXPECT_EQ(button(frm, "SingleViewTB")->text(), QStringLiteral("Один график в линии"));
    for (const EQ_ARHIV &e : w->chartList)
        EXPECT_EQ(e.cntrl.Graphics->parentWidget(), e.cntrl.panel.data());

    EXPECT_FALSE(button(frm, "PrintTB")->isEnabled());
    w->ChartMouseDown(w->chartList[0].cntrl.Graphics, Qt::RightButton, {}, {});
    w->DiagMenu->findChild<QAction *>(QStringLiteral("MenuToPrint"))->trigger();
    EXPECT_TRUE(button(frm, "PrintTB")->isEnabled());
    button(frm, "CurntDiagTB")->click(); // the strips go, and their marks with them
    EXPECT_FALSE(button(frm, "PrintTB")->isEnabled());
    MessageBoxSeam::setNextAnswer(IDNO);
    button(frm, "CurntDiagTB")->click();
    ASSERT_EQ(w->chartList.size(), 3u);
    EXPECT_FALSE(button(frm, "PrintTB")->isEnabled());
    EXPECT_EQ(w->markMode, 0);
    state.flClosing = true;
}

// "Метки осей" off: the value axes are labelled in even steps from their minimum, as many as the
// strip's height holds; a double click stretches the strips through the toolbar's size command
// and back; the main parameter's series entry and an added extra parameter show on SeriesTB.
TEST_F(ChartHistoryE2E, AxisLabelsStretchAndSeriesEntriesActThroughTheToolbar)
{
    startAt(QDate(2026, 3, 7));
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.resize(1280, 1024);
    TDiagnosticFrm *w = openModems(frm, IDNO);
    ASSERT_NE(w, nullptr);
    auto *bar = frm.findChild<QToolBar *>(QStringLiteral("ToolBar_Diag"));
    ASSERT_TRUE(pump([&] { return bar->isEnabled(); }));
    TDiagChart *chart = w->chartList[0].cntrl.Graphics;

    // Labels.
    const auto ticks = [chart] {
        chart->yAxis->setRange(0.3, 97.1);
        chart->replot();
        return chart->yAxis->tickVector();
    };
    const QVector<double> automatic = ticks();
    ASSERT_FALSE(automatic.isEmpty());
    EXPECT_NE(automatic.front(), 0.3);
    w->DiagMenu->findChild<QAction *>(QStringLiteral("AxisLabel"))->trigger();
    EXPECT_EQ(w->config.LabelDef, 0);
    EXPECT_FALSE(button(frm, "LabelDefTB")->isChecked());
    const QVector<double> own = ticks();
    const int textHeight = QFontMetrics(chart->yAxis->tickLabelFont()).height();
    const int n = valueLabelCount(chart->axisRect()->height(), textHeight, w->config.Height);
    ASSERT_EQ(own.size(), n + 1);
    for (int i = 0; i <= n; ++i)
        EXPECT_NEAR(own[i], 0.3 + i * (97.1 - 0.3) / n, 1e-9) << i;
    button(frm, "LabelDefTB")->click();
    EXPECT_EQ(ticks(), automatic);

    // Stretch and back.
    auto *sizeTB = button(frm, "SizeTB");
    const QString size = sizeTB->text();
    const int height = w->config.Height;
    const auto doubleClick = [chart] {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(20, 20), chart->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &e);
    };
    doubleClick();
    EXPECT_EQ(sizeTB->text(), QStringLiteral("Растянуть"));
    EXPECT_EQ(w->config.Height, w->clientHeight());
    EXPECT_EQ(w->chartList[1].cntrl.panel->height(), w->clientHeight());
    doubleClick();
    EXPECT_EQ(sizeTB->text(), size);
    EXPECT_EQ(w->config.Height, height);

    // The series menu: with no extra parameter in view, adding one shows it on SeriesTB, adding
    // another shows "Все".
    const auto shownRight = [chart] {
        QStringList out;
        for (int i = 0; i < chart->seriesCount(); ++i)
            if (chart->graph(i)->valueAxis() == chart->yAxis2 && chart->graph(i)->visible())
                out << chart->seriesTitle(i);
        return out;
    };
    // The menu is built again after each command: its entries are looked up by caption.
    const auto command = [&](const QString &caption, const char *name) {
        QAction *item = nullptr;
        for (QAction *a : frm.diagTools->SeriesMenu->actions())
            if (a->menu() && a->text() == caption)
                item = a;
        ASSERT_TRUE(item) << caption.toStdString();
        QAction *c = item->menu()->findChild<QAction *>(QLatin1String(name));
        ASSERT_TRUE(c && c->isEnabled()) << caption.toStdString() << " " << name;
        c->trigger();
    };
    frm.diagTools->ShowDiagnosticTools(*w);
    QStringList extra;
    for (QAction *a : frm.diagTools->SeriesMenu->actions())
        if (a->menu())
            extra << a->text();
    ASSERT_GE(extra.size(), 2);
    frm.diagTools->SeriesALL->trigger(); // every extra parameter in view
    frm.diagTools->ShowDiagnosticTools(*w);
    // The main parameter's entry is a command of its own: it shows no extra parameter.
    QAction *main = nullptr;
    for (QAction *a : frm.diagTools->SeriesMenu->actions())
        if (!main && a != frm.diagTools->SeriesALL && !a->menu())
            main = a;
    ASSERT_TRUE(main);
    main->trigger();
    EXPECT_EQ(button(frm, "SeriesTB")->text(), main->text());
    EXPECT_TRUE(shownRight().isEmpty());
    button(frm, "SeriesTB")->click(); // the button applies its item again
    EXPECT_TRUE(shownRight().isEmpty());
    frm.diagTools->SeriesALL->trigger();
    frm.diagTools->ShowDiagnosticTools(*w);
    for (const QString &caption : extra)
        command(caption, "RemovePrm");
    EXPECT_TRUE(shownRight().isEmpty());
    command(extra[0], "AddPrm");
    EXPECT_EQ(button(frm, "SeriesTB")->text(), extra[0]);
    EXPECT_EQ(shownRight(), QStringList{extra[0]});
    command(extra[1], "AddPrm");
    EXPECT_EQ(button(frm, "SeriesTB")->text(), QStringLiteral("Все"));
    EXPECT_EQ(shownRight().size(), 2);
    state.flClosing = true;
}

// A chart export that fails part way (the file may grow no further) shows the operator a box.
TEST_F(ChartHistoryE2E, AChartExportThatFailsPartWayShowsABox)
{
    startAt(QDate(2026, 3, 8));
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TDiagnosticFrm *w = openModems(frm, IDNO);
    ASSERT_NE(w, nullptr);
    TDiagChart *chart = w->chartList[0].cntrl.Graphics;
    for (int i = 0; i < 20000; ++i)
        chart->addXY(0, 1000 + i, 10 + (i % 7) / 10.0, 0);
    const QString path = dir.filePath(QStringLiteral("export.txt"));
    w->SaveDialog = [path](const QString &) { return path; };
    w->ChartMouseDown(chart, Qt::RightButton, {}, {});
    ASSERT_FALSE(w->currentChart.isNull());

    MessageBoxSeam::reset();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    w->DiagMenu->findChild<QAction *>(QStringLiteral("ToTable"))->trigger();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    const QList<MsgRequest> boxes = MessageBoxSeam::shown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Не удалось сохранить данные графика в файл")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("export.txt")));
    EXPECT_FALSE(QFileInfo::exists(path)); // nothing half written is left under the name
    EXPECT_TRUE(w->currentChart.isNull());
    state.flClosing = true;
}

} // namespace
