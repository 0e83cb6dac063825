// Satellite-link charts through the real main window against the simulator: the modems' frames
// reach their strips and the value labels of the link's header in the satellite-link window.

#include "archive/ui/arhiv.h"
#include "main/links.h"
#include "model/ui/tree.h"
#include "support/chartstation.h"
#include "support/linkgroup.h"
#include "telemetry/chartfeed.h"
#include "telemetry/ui/diag_frm.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace duve;

namespace {

class LinkChartsE2E : public test::ChartWorkstationE2E
{
};

TEST_F(LinkChartsE2E, ModemFramesReachTheirStripsAndValueLabels)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    const ObjectTypePtr modems = frm.model.FindType(1);
    const EquipObjectPtr master = modems->findObject(1, 1);
    const EquipObjectPtr slave = modems->findObject(200, 1);
    ASSERT_TRUE(master && slave);
    // The demo's first link, as the satellite-link window lists it.
    ChannelList links;
    CHANNEL c;
    c.Number = 100;
    c.Id = 1;
    c.MasterSttn = 1;
    c.MasterTypeEQ = 1;
    c.MasterNumEQ = 1;
    c.SlaveSttn = 200;
    c.SlaveTypeEQ = 1;
    c.SlaveNumEQ = 1;
    c.Note = QStringLiteral("Москва - Новосибирск");
    links.items.push_back(c);
    CHANNEL *link = &links.items.front();

    // The satellite-link window, where the tree keeps it; its group is filled here as that window
    // fills it. (The program does not ask for the link table yet, so the tree has no links branch
    // to open it from.)
    auto linkWindow = std::make_unique<TArhivFrm>();
    linkWindow->setWindowTitle(QStringLiteral("Спутниковые тракты"));
    frm.TreeFrm->ChannelFrm = linkWindow.get();
    TDiagnosticFrm &w = *linkWindow->DiagFrm;
    linkWindow->show();
    w.linkWindow = linkWindow.get();
    w.links = &links;
    w.linkModel = &frm.model;
    test::addLinkEntries(w, *link, master, slave);
    test::makeLinkGroup(w, *link, 24);
    ASSERT_TRUE(w.CreateChannelGraphics());
    const EQ_ARHIV &m = w.chartList[0];
    const EQ_ARHIV &s = w.chartList[1];
    ASSERT_TRUE(m.cntrl.valueLabel && s.cntrl.valueLabel);
    const QString empty = m.cntrl.valueLabel->text();
    ASSERT_TRUE(empty.startsWith(QStringLiteral("  Eb/No"))) << empty.toStdString();

    const TParameter *ebNo = nullptr;
    for (const ParameterRef &r : *modems->TmiPrm)
        if (const ParameterPtr p = r.lock(); p && p->title == QStringLiteral("Eb/No"))
            ebNo = p.get();
    ASSERT_NE(ebNo, nullptr);
    // The label shows the value its strip took last from the same frame.
    const auto shown = [&](const EQ_ARHIV &e) {
        TDiagChart *c = e.cntrl.Graphics;
        const double y = c->yAt(0, c->pointCount(0) - 1);
        const QString value =
            ebNo->decimals > 0 ? QString::number(y, 'f', ebNo->decimals) : QString::number(y, 'g', 15);
        return QStringLiteral(" ") + c->seriesTitle(0) + QStringLiteral(": ") + value + QStringLiteral(" ");
    };
    ASSERT_TRUE(telemetry.sendUnsolicited(1, 1, 1));
    ASSERT_TRUE(telemetry.sendUnsolicited(200, 1, 1));
    ASSERT_TRUE(pump([&] { return m.cntrl.valueLabel->text() != empty && s.cntrl.valueLabel->text() != empty; }));
    EXPECT_EQ(m.cntrl.Graphics->tag(), ChartLive);
    EXPECT_EQ(m.cntrl.valueLabel->text(), shown(m));
    EXPECT_EQ(s.cntrl.valueLabel->text(), shown(s));
}

} // namespace
