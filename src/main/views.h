#pragma once
// The views the last start-up phase builds from the finished network model: the type tree's
// remaining entries, the object links, the network tree level by level, the stations' current
// diagnostics, the "Перейти" menu's type entries and the visibility of the tree and alarm windows.
// Running it again (after a re-registration) adds nothing twice.

#include "model/nettree.h"
#include "model/objnames.h"
#include "model/objtypes.h"

#include <QString>
#include <functional>
#include <vector>

namespace duve {

// One type entry of the "Перейти" menu; the main window makes its menu item from it, inserted
// before the separator that ends the equipment entries.
struct GoMenuItem
{
    int32_t tag = 0; // the type's number
    QString caption;
    int32_t image = 12;
    bool enabled = true;
};

struct StartupViews
{
    NetworkModel &model;
    NetworkTreeModel *tree = nullptr; // null while the tree window does not exist
    NameStore store;
    std::vector<GoMenuItem> *goMenu = nullptr;

    // The loading rows of the progress window: a row with no total, and its end.
    std::function<void(const QString &)> addLoadingStep;
    std::function<void(int)> endLoadingStep;
    // The log list (not the file).
    std::function<void(const QString &)> logList;

    // Steps of later subsystems, run in their place when installed: the satellite-link window
    // with its tree nodes and panels, and the archive windows with their tree branch.
    std::function<void()> satelliteLinks;
    std::function<void()> archiveWindows;

    // Visibility: the tree panel's shown flag and the layout settings.
    bool treePanelShown = true;
    int32_t ChildInClient = 0;
    int32_t ChildMsgInClient = 0;
    int32_t *MsgVisible = nullptr;
    std::function<void(bool)> showTree;
    std::function<void(bool)> showAlarmWindow;
};

// The longest run of object-link passes; a parent relation that never resolves ends here.
int linkPassLimit(const NetworkModel &model);

// The final phase's view steps in their order. Failures of the type entries and the links are
// logged and passed over; any other failure propagates to the start-up.
void buildStartupViews(StartupViews &v);

// The single steps, for the start-up and for tests.
void addTypeTreeEntries(NetworkModel &model);
// Returns the number of passes run.
int linkObjects(NetworkModel &model, const std::function<void(const QString &)> &logList);
void buildNetworkTree(StartupViews &v);
void addCurrentDiagnostics(StartupViews &v);
void addGoMenuItems(StartupViews &v);
void setWindowVisibility(StartupViews &v);

} // namespace duve
