#include "model/nettree.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

namespace duve {

NetworkTreeModel::NetworkTreeModel(QObject *parent) : QAbstractItemModel(parent)
{}

const NetNode *NetworkTreeModel::node(int id) const
{
    if (id < 0 || id >= int(m_nodes.size()) || !m_nodes[size_t(id)].alive)
        return nullptr;
    return &m_nodes[size_t(id)];
}

int NetworkTreeModel::level(int id) const
{
    int l = -1;
    for (const NetNode *n = node(id); n; n = node(n->parent))
        ++l;
    return l;
}

const std::vector<int> &NetworkTreeModel::childrenOf(int id) const
{
    static const std::vector<int> none;
    if (id < 0)
        return m_roots;
    const NetNode *n = node(id);
    return n ? n->children : none;
}

std::vector<int> &NetworkTreeModel::siblingsOf(int parent)
{
    return parent < 0 ? m_roots : m_nodes[size_t(parent)].children;
}

int NetworkTreeModel::indexInParent(int id) const
{
    const NetNode *n = node(id);
    if (!n)
        return -1;
    const std::vector<int> &s = childrenOf(n->parent);
    const auto it = std::find(s.begin(), s.end(), id);
    return it == s.end() ? -1 : int(it - s.begin());
}

QModelIndex NetworkTreeModel::indexOf(int id) const
{
    const int row = indexInParent(id);
    return row < 0 ? QModelIndex() : createIndex(row, 0, quintptr(id));
}

int NetworkTreeModel::idOf(const QModelIndex &index) const
{
    return index.isValid() ? int(index.internalId()) : -1;
}

int NetworkTreeModel::insert(int parent, NetNode n)
{
    if (parent >= 0 && !node(parent))
        parent = -1;
    n.parent = parent;
    const int id = int(m_nodes.size());
    std::vector<int> &s = parent < 0 ? m_roots : m_nodes[size_t(parent)].children;
    const int row = int(s.size());
    beginInsertRows(parent < 0 ? QModelIndex() : indexOf(parent), row, row);
    m_nodes.push_back(std::move(n));
    siblingsOf(parent).push_back(id);
    if (const EquipObjectPtr o = m_nodes.back().object.lock(); o && m_nodes.back().kind == NodeKind::Object)
        m_objectNodes[o.get()] = id;
    ++m_alive;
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

void NetworkTreeModel::forget(int id)
{
    NetNode &n = m_nodes[size_t(id)];
    for (int c : n.children)
        forget(c);
    if (n.kind == NodeKind::Object) {
        for (auto it = m_objectNodes.begin(); it != m_objectNodes.end();) {
            if (it->second == id)
                it = m_objectNodes.erase(it);
            else
                ++it;
        }
    }
    n.children.clear();
    n.alive = false;
    --m_alive;
}

void NetworkTreeModel::removeNode(int id)
{
    const int row = indexInParent(id);
    if (row < 0)
        return;
    const int parent = m_nodes[size_t(id)].parent;
    beginRemoveRows(parent < 0 ? QModelIndex() : indexOf(parent), row, row);
    std::vector<int> &s = siblingsOf(parent);
    s.erase(s.begin() + row);
    forget(id);
    endRemoveRows();
}

void NetworkTreeModel::clear()
{
    beginResetModel();
    m_nodes.clear();
    m_roots.clear();
    m_objectNodes.clear();
    m_alive = 0;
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
    if (!node(id) || m_nodes[size_t(id)].text == text)
        return;
    m_nodes[size_t(id)].text = text;
    const QModelIndex i = indexOf(id);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void NetworkTreeModel::setImage(int id, int32_t image)
{
    if (!node(id))
        return;
    m_nodes[size_t(id)].image = m_nodes[size_t(id)].selectedImage = image;
    const QModelIndex i = indexOf(id);
    emit dataChanged(i, i, {ImageRole, Qt::ForegroundRole});
}

void NetworkTreeModel::setExpanded(int id, bool expanded, bool recursive)
{
    if (!node(id))
        return;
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
    if (diagA != diagB)
        return diagB;
    if (sortByName)
        return QString::localeAwareCompare(na->text, nb->text) < 0;
    const EquipObjectPtr oa = na->object.lock();
    const EquipObjectPtr ob = nb->object.lock();
    if (!oa || !ob)
        return false;
    return oa->Position < ob->Position;
}

void NetworkTreeModel::sortWith(int parent, const std::function<bool(int, int)> &less)
{
    if (parent >= 0 && !node(parent))
        return;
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
    if (!std::is_permutation(order.begin(), order.end(), s.begin(), s.end()))
        return false;
    const QModelIndex parentIndex = parent < 0 ? QModelIndex() : indexOf(parent);
    emit layoutAboutToBeChanged({QPersistentModelIndex(parentIndex)});
    const QModelIndexList before = persistentIndexList();
    std::vector<int> ids;
    for (const QModelIndex &i : before)
        ids.push_back(idOf(i));
    s = order;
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
        return QString::localeAwareCompare(m_nodes[size_t(a)].text, m_nodes[size_t(b)].text) < 0;
    });
}

QModelIndex NetworkTreeModel::index(int row, int column, const QModelIndex &parent) const
{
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
    const NetNode *n = node(idOf(child));
    if (!n || n->parent < 0)
        return {};
    return indexOf(n->parent);
}

int NetworkTreeModel::rowCount(const QModelIndex &parent) const
{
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
    if (node(id) && canEdit && canEdit(id))
        f |= Qt::ItemIsEditable;
    return f;
}

bool NetworkTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int id = idOf(index);
    if (role != Qt::EditRole || !node(id) || !edited)
        return false;
    edited(id, value.toString());
    return true;
}

} // namespace duve
