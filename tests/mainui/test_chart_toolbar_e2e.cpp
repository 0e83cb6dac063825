// The chart toolbar through the real main window against the simulator: a device's chart window
// opened from the network tree enables ToolBar_Diag, which then steers that window, and the
// window's "Настройки" popup items act through the same toolbar.

#include "sim/sim_tmi.h"
#include "support/chartstation.h"
#include "telemetry/ui/diag_frm.h"

#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

using namespace duve;

namespace {

class ChartToolbarE2E : public test::ChartWorkstationE2E
{
};

TEST_F(ChartToolbarE2E, ToolbarSteersTheChartWindowOpenedFromTheTree)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    auto *bar = frm.findChild<QToolBar *>(QStringLiteral("ToolBar_Diag"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isEnabled());
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 1);
    const EquipObjectPtr station = modem->sttnPT.lock();
    ASSERT_TRUE(station);
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    QCoreApplication::processEvents();

    MessageBoxSeam::setNextAnswer(IDNO);
    frm.TreeFrm->NetworkTree->setCurrentIndex(currentTelemetryNode(frm.TreeFrm->treeModel(), modem));
    auto *w = qobject_cast<TDiagnosticFrm *>(modem->TmiDiagFrm.data());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump([&] { return w->chartList.size() == 2 && bar->isEnabled(); }));
    EXPECT_EQ(frm.DiagLbl->text(), QStringLiteral(" ") + station->Name + QStringLiteral(" #") +
                                       QString::number(station->Number) + QStringLiteral("::") +
                                       modem->myType.lock()->Name);
    auto *sizeTB = bar->findChild<QToolButton *>(QStringLiteral("SizeTB"));
    ASSERT_TRUE(sizeTB && sizeTB->isEnabled());

    bar->findChild<QAction *>(QStringLiteral("SizeMin"))->trigger();
    EXPECT_EQ(w->config.Height, 150);
    EXPECT_EQ(sizeTB->text(), QStringLiteral("100 точек"));
    for (const EQ_ARHIV &e : w->chartList)
        EXPECT_EQ(e.cntrl.panel->height(), 150);

    bar->findChild<QAction *>(QStringLiteral("Time01hr"))->trigger();
    EXPECT_EQ(w->config.EndSec - w->config.BegSec, 3600);
    EXPECT_EQ(w->chartList.front().cntrl.Graphics->xAxis->range().upper, w->config.EndSec);

    auto *marks = bar->findChild<QToolButton *>(QStringLiteral("MarksTB"));
    marks->click();
    EXPECT_EQ(w->config.Marks, 1);
    EXPECT_TRUE(marks->isChecked());
    // The popup's item runs the same command: the flag goes off and the button follows.
    w->DiagMenu->findChild<QAction *>(QStringLiteral("ValueLabel"))->trigger();
    EXPECT_EQ(w->config.Marks, 0);
    EXPECT_FALSE(marks->isChecked());
    EXPECT_EQ(marks->toolTip(), QStringLiteral("Показать метки значений"));

    // The create button removes the strips and builds them again.
    auto *create = bar->findChild<QToolButton *>(QStringLiteral("CurntDiagTB"));
    ASSERT_TRUE(create && create->isEnabled());
    create->click();
    EXPECT_TRUE(w->chartList.empty() || std::none_of(w->chartList.begin(), w->chartList.end(),
                                                     [](const EQ_ARHIV &e) { return e.cntrl.Graphics; }));
    MessageBoxSeam::setNextAnswer(IDNO);
    create->click();
    ASSERT_TRUE(pump([&] { return w->chartList.size() == 2 && w->chartList.front().cntrl.Graphics; }));
    if (!qEnvironmentVariableIsEmpty("DUVE_SHOT_DIR")) {
        frm.resize(1280, 900);
        frm.show();
        pump([] { return false; }, 300);
        frm.grab().save(qEnvironmentVariable("DUVE_SHOT_DIR") + QStringLiteral("/chart_toolbar.png"));
    }
}

} // namespace
