#pragma once
// The network tree's nodes without a window: the start-up builds them, the rights answer greys or
// removes stations, the name answers rename them, and the tree window shows this model.
//
// Nodes have stable ids; an object knows its node only through this model (nodeOf), so a deleted
// node can never be reached through a stale object field.

#include "model/objtypes.h"

#include <QAbstractItemModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace duve {

// Object: the object's own node. ObjectRef: a node that refers to an object without being its node
// (a type entry under a station's current diagnostics).
enum class NodeKind { None, Object, ObjectRef, Type, Link };

// Tree images the network tree's own branches use.
enum TreeImage : int32_t {
    IMG_CUR_DIAG = 49,
    IMG_ARH_DIAG = 64,
    IMG_LINK_STATION = 76,
    IMG_LINKS = 77,
    IMG_LINK = 79,
    IMG_CUR_DIAG_TYPE = 86,
    IMG_ARH_DIAG_TYPE = 87,
};

struct NetNode
{
    int parent = -1;
    std::vector<int> children;
    QString text;
    int32_t image = -1;
    int32_t selectedImage = -1;
    NodeKind kind = NodeKind::None;
    std::weak_ptr<EquipObject> object;      // kind Object
    const EquipObject *objectKey = nullptr; // the object's address in the node index, kept to unlist it
    int row = 0;                            // position among the parent's children
    int32_t typeNum = 0;                    // kind Type
    quintptr link = 0;                      // kind Link: the link's key, owned by the link list
    bool expanded = false;
    bool alive = true;
};

class NetworkTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Roles { ImageRole = Qt::UserRole + 1, NodeIdRole, KindRole };

    explicit NetworkTreeModel(QObject *parent = nullptr);

    // Adds a node as the parent's last child (parent -1: after the top-level nodes).
    int addNode(int parent, const QString &text, int32_t image, NodeKind kind = NodeKind::None);
    int addObjectNode(int parent, const QString &text, int32_t image, const EquipObjectPtr &object,
                      NodeKind kind = NodeKind::Object);
    int addTypeNode(int parent, const QString &text, int32_t image, int32_t typeNum);
    // Deletes the node with everything beneath it; objects under it lose their nodes.
    void removeNode(int id);
    // Deletes several nodes with their subtrees; neighbouring siblings leave the view together, so
    // that taking many stations away costs time in proportion to the nodes removed.
    void removeNodes(const std::vector<int> &ids);
    // Nodes under the node, itself included.
    int subtreeSize(int id) const;
    void clear();
    // Between these, nodes are added, sorted and renamed without a signal each; the views take
    // the result in one model reset at the end.
    void beginBuild();
    void endBuild();
    bool building() const { return m_building; }
    // Room for this many nodes in all: a large build then never moves every node it holds to
    // grow its store (at 32,768 and 65,536 nodes such a move took tens of ms in one go).
    void reserve(std::size_t nodes);

    const NetNode *node(int id) const;
    bool isAlive(int id) const { return node(id) != nullptr; }
    int level(int id) const;
    int nodeCount() const { return m_alive; }
    std::vector<int> roots() const { return m_roots; }
    const std::vector<int> &childrenOf(int id) const;
    // The first node in tree order ("node 0"), -1 when the tree is empty.
    int firstNode() const { return m_roots.empty() ? -1 : m_roots.front(); }
    int indexInParent(int id) const;

    // The object's node, -1 when it has none.
    int nodeOf(const EquipObject *object) const;
    EquipObjectPtr objectOf(int id) const;

    void setText(int id, const QString &text);
    void setImage(int id, int32_t image); // image and selected image
    void setExpanded(int id, bool expanded, bool recursive = false);

    // The sort menu's choice: by name, or by the objects' positions (the default).
    bool sortByName = false;
    // NetworkTreeCompare: the current diagnostics node always sorts after its sibling equipment.
    bool lessThan(int a, int b) const;
    void sortChildren(int parent);
    void alphaSortChildren(int parent);
    // Puts the parent's children into the given order (a permutation of them); false otherwise.
    bool reorderChildren(int parent, const std::vector<int> &order);

    // In-place renaming: which nodes may be edited, and what an accepted edit does. Unset: none.
    std::function<bool(int id)> canEdit;
    std::function<void(int id, const QString &text)> edited;

    // Stations taken out of an operator's view: they and their equipment get no node again this run.
    std::set<int32_t> hiddenStations;

    // Nodes and list entries visited by removals and row look-ups: tests count it to keep those
    // linear in the tree's size.
    std::size_t visits() const { return m_visits; }

    QModelIndex indexOf(int id) const;
    int idOf(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    int insert(int parent, NetNode n);
    std::vector<int> &siblingsOf(int parent);
    void forget(int id);
    void renumber(int parent, std::size_t from);
    void sortWith(int parent, const std::function<bool(int, int)> &less);

    std::vector<NetNode> m_nodes;
    std::vector<int> m_roots;
    std::unordered_map<const EquipObject *, int> m_objectNodes;
    int m_alive = 0;
    mutable std::size_t m_visits = 0;
    bool m_building = false;
};

} // namespace duve
