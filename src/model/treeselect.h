#pragma once
// What the network tree window decides without widgets: the kinds of nodes, the target a selected
// node brings forward, the station caption, the stripe and shade colours of the drawing.

#include "model/nettree.h"
#include "model/objtypes.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace duve {

// Tree images the drawing and the selection rely on besides the branch images of nettree.h.
enum TreeDrawImage : int32_t {
    IMG_LINK_LAST = 85, // link nodes carry 79 .. 83 (79 + level); 84 and 85 are spare link states
    IMG_BTN_EXPANDED = 96,
    IMG_BTN_COLLAPSED = 101,
};

// Colours are platform values 0x00BBGGRR.
constexpr uint32_t colorRef(int r, int g, int b)
{
    return uint32_t(r & 0xFF) | (uint32_t(g & 0xFF) << 8) | (uint32_t(b & 0xFF) << 16);
}

// The darker stripe of a colour: each channel capped at 32, the smallest non-zero cap taken from
// every non-zero channel. White gives 223,223,223.
uint32_t ShadeColor(uint32_t color);

// The mark colour of status k: the status colour, or its text colour when the status colour is
// white (a white mark would vanish on the rows). k is clamped to the table.
uint32_t statusMarkColor(const std::array<uint32_t, 7> &colors, const std::array<uint32_t, 7> &textColors, int k);

// An ordinary object node: not the root, nothing inside the satellite links, the archive
// diagnostics or a station's current diagnostics.
bool IsObjectNode(const NetworkTreeModel &tree, int id);
// A node of the satellite links branch, the branch node itself included.
bool IsChannelNode(const NetworkTreeModel &tree, int id);

// The main window's caption for a selected station; the role as the session title names it.
QString stationCaption(const QString &prefix, const QString &server, const QString &user, int32_t role,
                       const EquipObject &station);

// What a selected node brings forward.
enum class SelectKind {
    Nothing,
    LinkGroups,      // a master station or a link of the satellite links branch
    CurrentDiag,     // a type under a station's current diagnostics
    ArchiveDiag,     // a type under the archive diagnostics
    GroupNoGrant,    // a group object at a station the operator may not see
    Group,           // a group object: its station's diagram
    StationNoAccess, // a station without rights: nothing opens
    Station,         // a station: its diagram
    Equipment,       // an equipment object: its station's diagram, marked, and its parameters
    Root,            // the network root: the map
    LinksBranch,     // "Спутниковые тракты"
    ArchiveBranch,   // "Архивная диагностика"
    GroupCurrentDiag // a node without data under a group object
};

struct SelectTarget
{
    SelectKind kind = SelectKind::Nothing;
    EquipObjectPtr object;  // the node's object (the group's object for GroupCurrentDiag)
    EquipObjectPtr station; // the object's station
    EquipObjectPtr upper;   // GroupCurrentDiag: the object of the group node's parent
    ObjectTypePtr type;     // ArchiveDiag
    QStringList droppedLog; // trace suffixes of node data that failed its test
};

// The station object with that number among the objects of type 0.
EquipObjectPtr findStation(const NetworkModel &model, int32_t station);

SelectTarget classifySelection(const NetworkTreeModel &tree, const NetworkModel &model, int id);

// The stripe parity of every visible row below the level-1 nodes, computed in one walk: the first
// visible row under each station is the light stripe, the next the shaded one, and so on.
class StripeMap
{
public:
    // expanded(id) tells whether the view shows the node's children.
    void compute(const NetworkTreeModel &tree, const std::function<bool(int)> &expanded);
    // True for the light stripe (RowColor), false for the shaded one; rows not computed are light.
    bool light(int id) const { return id < 0 || size_t(id) >= m_parity.size() || m_parity[size_t(id)] != 2; }
    void clear() { m_parity.clear(); }
    bool empty() const { return m_parity.empty(); }

private:
    std::vector<uint8_t> m_parity; // 0 unknown, 1 light, 2 shaded
};

} // namespace duve
