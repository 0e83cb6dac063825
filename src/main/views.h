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
#include <memory>
#include <set>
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

class RegistryIniFile;

// The same steps in shares, so that a large network's tree is built between the window's other
// work: each run() spends about `budget` units (an object tested or given its node, a current
// diagnostics entry) and returns true once every step is done. The result is the one
// buildStartupViews gives: same nodes, order, texts and images. The network model and the tree
// must not change between shares. A share never spends more than its budget (the step that ends it
// is charged what is left). A failure propagates from run() with the tree's build closed.
class StartupViewsBuild
{
public:
    explicit StartupViewsBuild(const StartupViews &v);
    ~StartupViewsBuild();
    StartupViewsBuild(const StartupViewsBuild &) = delete;
    StartupViewsBuild &operator=(const StartupViewsBuild &) = delete;

    bool run(int &budget);
    bool done() const { return m_stage == Stage::Done; }

    // Units one node added costs beside its test (reading its stored name, the log line).
    static constexpr int kNodeCost = 10;

private:
    enum class Stage { Links, Tree, Diagnostics, Sorts, Rest, Done };
    void links();
    bool treeShare(int &budget);
    bool diagnosticsShare(int &budget);
    bool sortsShare(int &budget);
    void rest();
    void nextTreeNode();

    StartupViews m_v;
    Stage m_stage = Stage::Links;
    bool m_firstBuild = false;
    std::unique_ptr<RegistryIniFile> m_ini;
    // The tree's cursor: level, place in the type tree's order, the parent object and the object.
    std::vector<int> m_order;
    int m_level = 0;
    bool m_levelOpen = false;
    bool m_hadNode = false;
    std::size_t m_pos = 0;
    std::size_t m_parentAt = 0;
    std::size_t m_objectAt = 0;
    // The diagnostics' cursor: type, object, the last station seen; the nodes whose entries are
    // sorted once every entry is in.
    std::vector<ObjectTypePtr> m_types;
    std::size_t m_typeAt = 0;
    std::size_t m_diagAt = 0;
    int32_t m_lastStation = 0;
    std::vector<int> m_diagNodes;
    std::set<int> m_diagSeen;
    std::size_t m_sortAt = 0;
};

// The single steps, for the start-up and for tests.
void addTypeTreeEntries(NetworkModel &model);
// Returns the number of passes run.
int linkObjects(NetworkModel &model, const std::function<void(const QString &)> &logList);
void addGoMenuItems(StartupViews &v);
void setWindowVisibility(StartupViews &v);

} // namespace duve
