#pragma once
// The workstation the chart tests run against: the simulator also answers state polls with the
// demo types' telemetry frames, and a device's chart window opens from its node under its
// station's current telemetry branch.

#include "sim/sim_alarms.h"
#include "sim/sim_tmi.h"
#include "support/alarmstation.h"
#include "support/workstation.h"
#include "telemetry/ui/diag_frm.h"

namespace duve::test {

class ChartWorkstationE2E : public WorkstationE2E
{
protected:
    void installServer() override
    {
        telemetry.load(network.typesWithObjects());
        telemetry.install();
    }

    // The device's node under its station's current telemetry branch.
    static QModelIndex currentTelemetryNode(NetworkTreeModel &tree, const EquipObjectPtr &object)
    {
        std::vector<int> todo = tree.roots();
        while (!todo.empty()) {
            const int id = todo.back();
            todo.pop_back();
            const NetNode *n = tree.node(id);
            if (n && n->image == IMG_CUR_DIAG_TYPE && tree.objectOf(id) == object)
                return tree.indexOf(id);
            for (int child : tree.childrenOf(id))
                todo.push_back(child);
        }
        return {};
    }

    sim::TelemetryScript telemetry{sim};
};

// The chart workstation with the demo's active alarms: modem 1/1/1 Minor and modem 1/1/2 Major.
class ChartAlarmsWorkstationE2E : public ChartWorkstationE2E
{
protected:
    void installServer() override
    {
        ChartWorkstationE2E::installServer();
        alarms.install();
    }

    struct ModemCharts
    {
        ObjectTypePtr modems;
        EquipObjectPtr modem;  // 1/1/1
        EquipObjectPtr second; // 1/1/2
        TDiagnosticFrm *window = nullptr;
        TDiagChart *chart = nullptr;
        TDiagChart *other = nullptr;
    };

    // Once both alarms are in, opens modem 1/1/1's chart window from its node under the station's
    // current telemetry branch, without loading the archive, and waits for both modems' strips.
    void openModemCharts(TMainFrm &frm, ModemCharts &out)
    {
        frm.show(); // a chart window builds its strips when it is first shown
        ASSERT_TRUE(pump([&] { return frm.AlarmData.size() == 2; }));
        out.modems = frm.model.FindType(1);
        ASSERT_TRUE(out.modems);
        out.modem = out.modems->findObject(1, 1);
        out.second = out.modems->findObject(1, 2);
        ASSERT_TRUE(out.modem && out.second);
        const EquipObjectPtr station = out.modem->sttnPT.lock();
        ASSERT_TRUE(station);
        ASSERT_TRUE(pump([&] { return station->Access != 0; }));
        QCoreApplication::processEvents();
        const QModelIndex node = currentTelemetryNode(frm.TreeFrm->treeModel(), out.modem);
        ASSERT_TRUE(node.isValid());
        MessageBoxSeam::setNextAnswer(IDNO);
        frm.TreeFrm->NetworkTree->setCurrentIndex(node);
        out.window = qobject_cast<TDiagnosticFrm *>(out.modem->TmiDiagFrm.data());
        ASSERT_NE(out.window, nullptr);
        ASSERT_TRUE(pump([&] { return out.window->chartList.size() == 2; }));
        out.chart = out.window->chartOf(*out.modem);
        out.other = out.window->chartOf(*out.second);
        ASSERT_TRUE(out.chart && out.other);
    }

    sim::AlarmScript alarms{sim, demoAlarms()};
};

} // namespace duve::test
