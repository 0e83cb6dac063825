#pragma once
// The archive windows the last start-up phase builds: the general archive window, the
// "Архивная диагностика" branch of the network tree and one archive window per equipment type
// with telemetry parameters and objects, each with its node under the branch. A second run
// removes the old branch and windows first. The per-type windows may be left to be made one at a
// time afterwards (each costs milliseconds, and a large network has dozens of types).

#include "archive/ui/arhiv.h"
#include "model/nettree.h"

#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace duve {

struct ArchiveWindowsStep
{
    NetworkModel &model;
    NetworkTreeModel *tree = nullptr; // null while the tree window does not exist
    DiagHost *host = nullptr;
    QPointer<TArhivFrm> &ArhivFrm;
    std::vector<QPointer<TArhivFrm>> &ArhivFrmList;
    // The owner of the per-type windows (the main window).
    QWidget *owner = nullptr;
    // The docking rule: in the main window's client panel or floating on top, hidden either way.
    std::function<void(QWidget *)> dock;
    // The tree's selected node, and selecting one (the removal of a selected node selects node 0).
    std::function<int()> selectedNode;
    std::function<void(int)> selectNode;
    // The per-type windows are left in `pending` for buildNextArchiveWindow instead of being
    // made at once; their tree nodes are made at once either way.
    bool later = false;
    // The types whose windows are still to be made, in the order of the type list.
    std::deque<std::weak_ptr<ObjectType>> pending;
    // A window is being made: one asked for meanwhile waits for the next call.
    bool building = false;
};

// Runs the step; returns the archive node (-1 without a tree).
int buildArchiveWindows(ArchiveWindowsStep &s);
// Makes the next pending per-type window and appends it to ArhivFrmList; false when none was left.
bool buildNextArchiveWindow(ArchiveWindowsStep &s);

} // namespace duve
