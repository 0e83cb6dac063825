#pragma once
// The workstation the chart tests run against: the simulator also answers state polls with the
// demo types' telemetry frames, and a device's chart window opens from its node under its
// station's current telemetry branch.

#include "sim/sim_tmi.h"
#include "support/workstation.h"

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

} // namespace duve::test
