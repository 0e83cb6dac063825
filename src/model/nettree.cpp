/*
 * Keeps the network tree as one flat vector of nodes addressed by their index, and shows it to Qt
 * views as a one-column item model whose indexes carry the node id as internal id. Removed nodes
 * stay in the vector, marked not alive, so a stale id reads as null through node() and ids are not
 * handed out again until clear(). Each node caches its row among its siblings, and every change of
 * a sibling list renumbers the entries it moved, so row and parent look-ups need no search. A map
 * from object address to node id backs nodeOf. Between beginBuild and endBuild, inserts, removals
 * and reorders skip their own signals, and one model reset covers them.
 */
#include "model/nettree.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

namespace duve {

NetworkTreeModel::NetworkTreeModel(QObject *parent) : QAbstractItemModel(parent)
{}

const NetNode *NetworkTreeModel::node(int id) const
{
    // Out of range or removed: null. Every public accessor checks ids through this, so a removed
    // id is harmless.
    if (id < 0 || id >= int(m_nodes.size()) || !m_nodes[size_t(id)].alive)
        return nullptr;
    return &m_nodes[size_t(id)];
}

int NetworkTreeModel::level(int id) const
{
    // Starts at -1, so a top-level node is level 0, its child level 1, and an unknown id gives -1.
    // The walk follows parent links, so its cost is the node's depth.
    int l = -1;
    for (const NetNode *n = node(id); n; n = node(n->parent))
        ++l;
    return l;
}

const std::vector<int> &NetworkTreeModel::childrenOf(int id) const
{
    // A lasting empty list to return by reference for an unknown or removed id.
    static const std::vector<int> none;
    if (id < 0)
        return m_roots;
    const NetNode *n = node(id);
    return n ? n->children : none;
}

std::vector<int> &NetworkTreeModel::siblingsOf(int parent)
{
    // Unlike childrenOf, the id is not checked: callers pass -1 or a parent they have already
    // checked.
    return parent < 0 ? m_roots : m_nodes[size_t(parent)].children;
}

int NetworkTreeModel::indexInParent(int id) const
{
    const NetNode *n = node(id);
    if (!n)
        return -1;
    const std::vector<int> &s = childrenOf(n->parent);
    // The cached row is trusted only if the list really holds this id there.
    if (n->row >= 0 && n->row < int(s.size()) && s[size_t(n->row)] == id)
        return n->row;
    // Rows are kept current by every change of a sibling list; this is only a safety net.
    for (size_t k = 0; k < s.size(); ++k) {
        ++m_visits;
        if (s[k] == id)
            return int(k);
    }
    return -1;
}

// Rows before `from` did not move. Removing rows 2 and 3 of six renumbers the two entries left
// from position 2 on.
void NetworkTreeModel::renumber(int parent, std::size_t from)
{
    std::vector<int> &s = siblingsOf(parent);
    for (std::size_t k = from; k < s.size(); ++k) {
        ++m_visits;
        m_nodes[size_t(s[k])].row = int(k);
    }
}

QModelIndex NetworkTreeModel::indexOf(int id) const
{
    const int row = indexInParent(id);
    // The node id travels as the index's internal id; a removed node gives an invalid index.
    return row < 0 ? QModelIndex() : createIndex(row, 0, quintptr(id));
}

int NetworkTreeModel::idOf(const QModelIndex &index) const
{
    return index.isValid() ? int(index.internalId()) : -1;
}

int NetworkTreeModel::insert(int parent, NetNode n)
{
    // An unknown or removed parent makes the node a top-level one rather than failing.
    if (parent >= 0 && !node(parent))
        parent = -1;
    n.parent = parent;
    // The new id is the vector's size, so ids only grow and dead slots are never reused.
    const int id = int(m_nodes.size());
    std::vector<int> &s = parent < 0 ? m_roots : m_nodes[size_t(parent)].children;
    const int row = int(s.size());
    n.row = row;
    // The address is kept at insert time because the weak pointer may have expired by the time the
    // node is removed, and forget still needs the key to unlist it.
    if (n.kind == NodeKind::Object)
        if (const EquipObjectPtr o = n.object.lock())
            n.objectKey = o.get();
    // The parent's index is taken before push_back, which may move every node.
    if (!m_building)
        beginInsertRows(parent < 0 ? QModelIndex() : indexOf(parent), row, row);
    m_nodes.push_back(std::move(n));
    // The list is fetched again: the reference s may point into a node that push_back has just
    // moved.
    siblingsOf(parent).push_back(id);
    // A later node for the same object takes over its index entry.
    if (const EquipObject *key = m_nodes.back().objectKey)
        m_objectNodes[key] = id;
    ++m_alive;
    if (!m_building)
        endInsertRows();
    return id;
}

int NetworkTreeModel::addNode(int parent, const QString &text, int32_t image, NodeKind kind)
{
    NetNode n;
    n.text = text;
    n.image = n.selectedImage = image;
    n.kind = kind;
    return insert(parent, std::move(n));
}

int NetworkTreeModel::addObjectNode(int parent, const QString &text, int32_t image, const EquipObjectPtr &object,
                                    NodeKind kind)
{
    NetNode n;
    n.text = text;
    n.image = n.selectedImage = image;
    n.kind = kind;
    n.object = object;
    return insert(parent, std::move(n));
}

int NetworkTreeModel::addTypeNode(int parent, const QString &text, int32_t image, int32_t typeNum)
{
    NetNode n;
    n.text = text;
    n.image = n.selectedImage = image;
    n.kind = NodeKind::Type;
    n.typeNum = typeNum;
    return insert(parent, std::move(n));
}

// The subtree is walked with an explicit stack rather than by recursion. The entry is erased only
// if it still names this node, so a newer node for the same object keeps its entry.
void NetworkTreeModel::forget(int id)
{
    // Each node of the subtree once; an object's entry in the index goes by its key.
    std::vector<int> stack{id};
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        ++m_visits;
        NetNode &n = m_nodes[size_t(at)];
        stack.insert(stack.end(), n.children.begin(), n.children.end());
        if (n.objectKey) {
            const auto it = m_objectNodes.find(n.objectKey);
            if (it != m_objectNodes.end() && it->second == at)
                m_objectNodes.erase(it);
        }
        n.children.clear();
        n.alive = false;
        --m_alive;
    }
}

void NetworkTreeModel::removeNode(int id)
{
    removeNodes({id});
}

void NetworkTreeModel::removeNodes(const std::vector<int> &ids)
{
    // Rows to remove, by parent; a node whose ancestor goes too is taken with it.
    std::unordered_map<int, std::vector<int>> rows;
    std::vector<int> parents;
    // Ids that are unknown or already removed give row -1 and are skipped. Parents are kept in the
    // order they first appear.
    for (int id : ids) {
        const int row = indexInParent(id);
        if (row < 0)
            continue;
        const int parent = m_nodes[size_t(id)].parent;
        auto [it, added] = rows.try_emplace(parent);
        if (added)
            parents.push_back(parent);
        it->second.push_back(row);
    }
    for (int parent : parents) {
        if (parent >= 0 && !node(parent))
            continue; // went with an ancestor removed just before
        std::vector<int> &r = rows[parent];
        std::sort(r.begin(), r.end());
        // An id given twice yields one row.
        r.erase(std::unique(r.begin(), r.end()), r.end());
        // Runs of neighbouring rows, last first, so that earlier rows keep their numbers.
        std::size_t end = r.size();
        while (end > 0) {
            std::size_t begin = end - 1;
            // Widens the run downwards while rows are consecutive. Rows {1,2,3,7} give the run
            // 7..7 first, then 1..3: two removal signals.
            while (begin > 0 && r[begin - 1] + 1 == r[begin])
                --begin;
            const int first = r[begin];
            const int last = r[end - 1];
            if (!m_building)
                beginRemoveRows(parent < 0 ? QModelIndex() : indexOf(parent), first, last);
            std::vector<int> &s = siblingsOf(parent);
            // The ids are copied out before erasing, because forget needs them after the rows are
            // gone.
            const std::vector<int> gone(s.begin() + first, s.begin() + last + 1);
            s.erase(s.begin() + first, s.begin() + last + 1);
            renumber(parent, std::size_t(first));
            for (int id : gone)
                forget(id);
            if (!m_building)
                endRemoveRows();
            end = begin;
        }
    }
}

// Counts the dead-free subtree with an explicit stack; unlike removals it does not add to the
// visit count.
int NetworkTreeModel::subtreeSize(int id) const
{
    if (!node(id))
        return 0;
    int count = 0;
    std::vector<int> stack{id};
    while (!stack.empty()) {
        const NetNode &n = m_nodes[size_t(stack.back())];
        stack.pop_back();
        ++count;
        stack.insert(stack.end(), n.children.begin(), n.children.end());
    }
    return count;
}

void NetworkTreeModel::beginBuild()
{
    // A nested beginBuild is ignored, so a single reset spans the outer build.
    if (m_building)
        return;
    beginResetModel();
    m_building = true;
}

void NetworkTreeModel::reserve(std::size_t nodes)
{
    m_nodes.reserve(nodes);
    m_objectNodes.reserve(nodes);
}

void NetworkTreeModel::endBuild()
{
    // An endBuild without a build is ignored.
    if (!m_building)
        return;
    m_building = false;
    endResetModel();
}

void NetworkTreeModel::clear()
{
    // Inside a build the reset under way covers this too.
    if (!m_building)
        beginResetModel();
    // Ids restart at 0 after this. hiddenStations and the visit count are left as they are.
    m_nodes.clear();
    m_roots.clear();
    m_objectNodes.clear();
    m_alive = 0;
    if (!m_building)
        endResetModel();
}

int NetworkTreeModel::nodeOf(const EquipObject *object) const
{
    const auto it = m_objectNodes.find(object);
    if (it == m_objectNodes.end())
        return -1;
    // An object freed and another made at its address must not inherit the node.
    const NetNode *n = node(it->second);
    return n && n->object.lock().get() == object ? it->second : -1;
}

EquipObjectPtr NetworkTreeModel::objectOf(int id) const
{
    const NetNode *n = node(id);
    return n ? n->object.lock() : nullptr;
}

void NetworkTreeModel::setText(int id, const QString &text)
{
    // Unchanged text emits nothing.
    if (!node(id) || m_nodes[size_t(id)].text == text)
        return;
    m_nodes[size_t(id)].text = text;
    if (m_building)
        return;
    const QModelIndex i = indexOf(id);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void NetworkTreeModel::setImage(int id, int32_t image)
{
    if (!node(id))
        return;
    m_nodes[size_t(id)].image = m_nodes[size_t(id)].selectedImage = image;
    if (m_building)
        return;
    const QModelIndex i = indexOf(id);
    emit dataChanged(i, i, {ImageRole, Qt::ForegroundRole});
}

void NetworkTreeModel::setExpanded(int id, bool expanded, bool recursive)
{
    if (!node(id))
        return;
    // Only the flag is stored; no signal is emitted.
    m_nodes[size_t(id)].expanded = expanded;
    if (recursive)
        for (int c : m_nodes[size_t(id)].children)
            setExpanded(c, expanded, true);
}

bool NetworkTreeModel::lessThan(int a, int b) const
{
    const NetNode *na = node(a);
    const NetNode *nb = node(b);
    if (!na || !nb)
        return false;
    const bool diagA = na->image == IMG_CUR_DIAG;
    const bool diagB = nb->image == IMG_CUR_DIAG;
    // A node is less than b exactly when only b is the diagnostics node, so that node goes last.
    if (diagA != diagB)
        return diagB;
    if (sortByName)
        return QString::localeAwareCompare(na->text, nb->text) < 0;
    const EquipObjectPtr oa = na->object.lock();
    const EquipObjectPtr ob = nb->object.lock();
    // Without both objects the pair compares equal; the stable sort then keeps their order.
    if (!oa || !ob)
        return false;
    return oa->Position < ob->Position;
}

void NetworkTreeModel::sortWith(int parent, const std::function<bool(int, int)> &less)
{
    if (parent >= 0 && !node(parent))
        return;
    // A copy is sorted, because reorderChildren compares the new order with the list as it stands.
    std::vector<int> sorted = siblingsOf(parent);
    if (sorted.size() < 2)
        return;
    std::stable_sort(sorted.begin(), sorted.end(), less);
    reorderChildren(parent, sorted);
}

bool NetworkTreeModel::reorderChildren(int parent, const std::vector<int> &order)
{
    if (parent >= 0 && !node(parent))
        return false;
    std::vector<int> &s = siblingsOf(parent);
    if (order == s)
        return true;
    // An order with missing, extra or repeated ids is rejected and nothing changes.
    if (!std::is_permutation(order.begin(), order.end(), s.begin(), s.end()))
        return false;
    if (m_building) {
        s = order;
        renumber(parent, 0);
        return true;
    }
    const QModelIndex parentIndex = parent < 0 ? QModelIndex() : indexOf(parent);
    emit layoutAboutToBeChanged({QPersistentModelIndex(parentIndex)});
    // Every persistent index is recorded by node id. After the reorder each is mapped to its
    // node's new row, and one that was invalid stays invalid.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> ids;
    for (const QModelIndex &i : before)
        ids.push_back(idOf(i));
    s = order;
    renumber(parent, 0);
    QModelIndexList after;
    for (size_t k = 0; k < ids.size(); ++k)
        after.append(before[qsizetype(k)].isValid() ? indexOf(ids[k]) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({QPersistentModelIndex(parentIndex)});
    return true;
}

void NetworkTreeModel::sortChildren(int parent)
{
    sortWith(parent, [this](int a, int b) { return lessThan(a, b); });
}

void NetworkTreeModel::alphaSortChildren(int parent)
{
    sortWith(parent, [this](int a, int b) {
        // Plain name order: the diagnostics rule and sortByName play no part here.
        return QString::localeAwareCompare(m_nodes[size_t(a)].text, m_nodes[size_t(b)].text) < 0;
    });
}

QModelIndex NetworkTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 exists; any other column or a negative row gives an invalid index.
    if (column != 0 || row < 0)
        return {};
    const std::vector<int> &s = childrenOf(idOf(parent));
    if (parent.isValid() && !node(idOf(parent)))
        return {};
    if (row >= int(s.size()))
        return {};
    return createIndex(row, 0, quintptr(s[size_t(row)]));
}

QModelIndex NetworkTreeModel::parent(const QModelIndex &child) const
{
    // A top-level node's parent is the invalid index.
    const NetNode *n = node(idOf(child));
    if (!n || n->parent < 0)
        return {};
    return indexOf(n->parent);
}

int NetworkTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    if (parent.isValid() && !node(idOf(parent)))
        return 0;
    return int(childrenOf(idOf(parent)).size());
}

int NetworkTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant NetworkTreeModel::data(const QModelIndex &index, int role) const
{
    const NetNode *n = node(idOf(index));
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return n->text;
    case ImageRole:
        return n->image;
    case NodeIdRole:
        return idOf(index);
    case KindRole:
        return int(n->kind);
    case Qt::ForegroundRole:
        // A station the operator may not watch stays visible to an administrator, greyed.
        if (const EquipObjectPtr o = n->object.lock();
            o && n->kind == NodeKind::Object && o->TypeEQ == 0 && o->Access % 10 == 0)
            return QBrush(QColor(Qt::gray));
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags NetworkTreeModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    const int id = idOf(index);
    // With canEdit unset, no node is editable.
    if (node(id) && canEdit && canEdit(id))
        f |= Qt::ItemIsEditable;
    return f;
}

bool NetworkTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int id = idOf(index);
    // The model does not change the text itself: what the node shows after an edit is up to
    // `edited`, for instance through setText. True is returned once the callback has run.
    if (role != Qt::EditRole || !node(id) || !edited)
        return false;
    edited(id, value.toString());
    return true;
}

} // namespace duve
