#pragma once
// The settings dialog's station trees: "Земные станции", the stations the operator may see, their
// equipment types and equipment, each node with a mark picture (65 empty box, 66 ticked box).
// Filled from the network model once per dialog; texts follow renames; marks turn into alarm
// filter entries by the tree selection rule.

#include "main/settings.h"
#include "model/objtypes.h"

#include <QAbstractItemModel>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace duve {

constexpr int IMG_EARTH_STATIONS = 0;
constexpr int IMG_UNMARKED = 65;
constexpr int IMG_MARKED = 66;

struct StationNode
{
    int parent = -1;
    int row = 0;
    int level = 0;
    int image = IMG_UNMARKED;
    QString text;
    std::vector<int> children;
    std::weak_ptr<EquipObject> object; // stations and equipment
    std::weak_ptr<ObjectType> type;    // equipment types
};

class StationTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    static constexpr int ImageRole = Qt::UserRole + 1;

    explicit StationTreeModel(QObject *parent = nullptr);

    // The pictures of the tree's image list, by index; unset: no decoration.
    std::function<QVariant(int image)> imageOf;

    int root() const { return 0; }
    int nodeCount() const { return int(m_nodes.size()); }
    const StationNode *node(int id) const;
    int level(int id) const;
    bool marked(int id) const;
    void setMarked(int id, bool on);
    void setText(int id, const QString &text);
    QModelIndex indexOf(int id) const;
    int idOf(const QModelIndex &index) const;
    // The ids below the root in display order (the order of the tree's node collection).
    std::vector<int> walk() const;

    // A whole fill: the nodes below the root are replaced in one step.
    void clear();
    void beginFill();
    int addNode(int parent, const QString &text, const std::shared_ptr<EquipObject> &object,
                const std::shared_ptr<ObjectType> &type = nullptr);
    void endFill();
    // Orders the children of every node of level - 1 by less, keeping equal ones in their order.
    void sortLevel(int level, const std::function<bool(const StationNode &, const StationNode &)> &less);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void changed(int id);
    std::vector<StationNode> m_nodes;
    bool m_filling = false;
};

// The station combo of the scripts page: one entry per station, sorted by text.
struct StationComboEntry
{
    QString text;
    std::weak_ptr<EquipObject> station;
};
struct StationCombo
{
    std::vector<StationComboEntry> entries;
    int selected = -1;
};

enum TreeModeBits { TREE_EQUIPMENT = 1, TREE_TYPES = 2 };

// TConfigFrm::UpdateAlarmTree: fills view (when given) with the stations whose access is not 0,
// with mode TREE_TYPES their equipment types that have equipment there and with TREE_EQUIPMENT
// also that equipment; brings the scripts combo up to date. Returns true when a combo entry was
// re-texted (the scripts page then resets itself).
bool UpdateAlarmTree(const NetworkModel &model, StationTreeModel *view, int mode, StationCombo &scripts);

// TConfigFrm::UpdateObjectsName: the texts of the station and equipment nodes after a rename.
// Station nodes of level-1 trees read "ЗС name #number", equipment "name #number".
void renameTreeNodes(StationTreeModel &tree);
void renameComboEntries(StationCombo &combo);

// TConfigFrm::MarkFilterTree: the marks from the current-alarm filter.
void MarkFilterTree(StationTreeModel &tree, const std::vector<ALARM_FILTR> &filter);

// The tree selection rule: each marked station gives {S, stationType, -1, -1}, each marked type
// under it {S, T, -1, -1} when all its equipment is marked, else {S, T, N, -1} per marked piece.
// Returns the names of the stations that gave entries.
QStringList appendTreeSelection(const StationTreeModel &tree, std::vector<ALARM_FILTR> &out, bool stationOwnType);

} // namespace duve
