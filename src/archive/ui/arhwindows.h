#pragma once
// The archive windows the last start-up phase builds: the general archive window, the
// "Архивная диагностика" branch of the network tree and one archive window per equipment type
// with telemetry parameters and objects, each with its node under the branch. A second run
// removes the old branch and windows first.

#include "archive/ui/arhiv.h"
#include "model/nettree.h"

#include <QPointer>
#include <functional>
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
};

// Runs the step; returns the archive node (-1 without a tree).
int buildArchiveWindows(ArchiveWindowsStep &s);

} // namespace duve
