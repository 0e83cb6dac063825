// A live chart window of three strips through the real main window against the simulator: a
// station with three modems, frames every 20 s, then none for ten minutes, then again. Each strip
// breaks its lines over the pause, and the window shows the last hour. With DUVE_SHOT_DIR set, the
// main window is saved as chart_three_strips.png for looking at.

#include "platform/clock.h"
#include "sim/sim_tmi.h"
#include "support/chartstation.h"
#include "telemetry/ui/diag_frm.h"
#include "transport/messages.h"
#include "views/ui/myTileMap.h"

#include <QAction>
#include <QTimeZone>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace duve;

namespace {

constexpr int32_t kDay = 20454 * 86400; // 01.01.2026, 00:00 UTC
constexpr int32_t kFirst = 10 * 3600;   // 10:00 UTC
constexpr int32_t kPauseFrom = kFirst + 20 * 60;
constexpr int32_t kPauseTo = kPauseFrom + 10 * 60;
constexpr int32_t kLast = kPauseTo + 15 * 60;

class ChartGapE2E : public test::ChartWorkstationE2E
{
protected:
    void installServer() override
    {
        // The demo station 1 has two modems; a third makes three strips.
        network.addObject(sim::NetworkObject{1, 1, 3, 0, 0});
        ChartWorkstationE2E::installServer();
    }

    // The modem's frames stamped with a second of the chart day.
    bool sendAt(int32_t number, int32_t second)
    {
        bool any = false;
        for (const QByteArray &f : telemetry.frames(0, 1, 1, number, kDay + second))
            any = sim.send(f) || any;
        return any;
    }

    // Nothing moves the clock: whatever the workstation polls is answered with frames of the
    // first frame's time less 20 s, as if one more had come before.
    void SetUp() override
    {
        Clock::install(std::make_shared<ManualClock>(
            QDateTime::fromSecsSinceEpoch(kDay + kFirst - 20, QTimeZone::utc()).toLocalTime()));
        ChartWorkstationE2E::SetUp();
    }
    void TearDown() override
    {
        ChartWorkstationE2E::TearDown();
        Clock::install(nullptr);
    }
};

// The null points of a series, by time.
std::vector<double> nullsOf(const TDiagChart &chart, int series)
{
    std::vector<double> out;
    for (int i = 0; i < chart.pointCount(series); ++i)
        if (std::isnan(chart.yAt(series, i)))
            out.push_back(chart.xAt(series, i));
    return out;
}

TEST_F(ChartGapE2E, ThreeStripsFillFromTheSimulatorAndBreakOverAPause)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.resize(1280, 1024);
    frm.show();
    const ObjectTypePtr modems = frm.model.FindType(1);
    ASSERT_TRUE(modems);
    std::vector<EquipObjectPtr> devices;
    for (int32_t n = 1; n <= 3; ++n) {
        devices.push_back(modems->findObject(1, n));
        ASSERT_TRUE(devices.back()) << n;
    }
    const EquipObjectPtr station = devices.front()->sttnPT.lock();
    ASSERT_TRUE(station);
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    // The station's name comes from the server after the load, in its own request; the strips'
    // titles take it when they are built.
    ASSERT_TRUE(pump([&] { return station->Name != msgText(MsgId::sUnknown); }));
    QCoreApplication::processEvents();

    MessageBoxSeam::setNextAnswer(IDNO);
    frm.TreeFrm->NetworkTree->setCurrentIndex(currentTelemetryNode(frm.TreeFrm->treeModel(), devices.front()));
    auto *w = qobject_cast<TDiagnosticFrm *>(devices.front()->TmiDiagFrm.data());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump([&] { return w->chartList.size() == 3; }));
    std::vector<TDiagChart *> charts;
    for (const EquipObjectPtr &d : devices) {
        charts.push_back(w->chartOf(*d));
        ASSERT_TRUE(charts.back()) << d->Number;
    }
    auto *bar = frm.findChild<QToolBar *>(QStringLiteral("ToolBar_Diag"));
    ASSERT_TRUE(bar);
    ASSERT_TRUE(pump([&] { return bar->isEnabled(); }));
    bar->findChild<QAction *>(QStringLiteral("Time01hr"))->trigger();

    // A round at a time: a burst of them all would fill the read queue, which then sheds telemetry.
    const auto reached = [&](int32_t t) {
        return std::all_of(charts.begin(), charts.end(), [t](TDiagChart *c) { return c->maxX(0) == t; });
    };
    for (int32_t t = kFirst; t <= kLast; t += 20) {
        if (t > kPauseFrom && t < kPauseTo)
            continue;
        for (int32_t n = 1; n <= 3; ++n)
            ASSERT_TRUE(sendAt(n, t));
        ASSERT_TRUE(pump([&] { return reached(t); })) << t;
    }

    for (TDiagChart *c : charts) {
        SCOPED_TRACE(c->titleText().toStdString());
        // One line break per series, just before the first point after the pause.
        for (int s = 0; s < c->seriesCount(); ++s)
            EXPECT_EQ(nullsOf(*c, s), std::vector<double>{kPauseTo - 1}) << s;
        // The window has followed the newest point and shows the hour.
        EXPECT_EQ(c->xAxis->range().size(), 3600);
        EXPECT_LE(c->xAxis->range().lower, kFirst);
        EXPECT_GE(c->xAxis->range().upper, kLast);
    }

    if (!qEnvironmentVariableIsEmpty("DUVE_SHOT_DIR")) {
        // Docked windows share the client panel with the map; without it the window shows whole.
        if (frm.KartaFrm)
            frm.KartaFrm->hide();
        pump([] { return false; }, 600); // the paced replots
        frm.grab().save(qEnvironmentVariable("DUVE_SHOT_DIR") + QStringLiteral("/chart_three_strips.png"));
    }
}

} // namespace
