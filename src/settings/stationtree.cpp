/*
 * Keeps a tree of stations, their equipment types and their equipment as one flat vector of nodes
 * for Qt views, with free functions that fill it from the network model, refresh its texts, set
 * its marks from an alarm filter and turn marks back into filter entries. A node's id is its index
 * in m_nodes: id 0 is the root, and each QModelIndex carries the id as its internal id, so index,
 * parent and data need no search. Filling goes beginFill, then addNode with parents already added,
 * then endFill, all as one model reset. Outside a fill, addNode inserts single rows and setMarked
 * and setText emit dataChanged.
 */
#include "settings/stationtree.h"

#include "transport/messages.h"

#include <QHash>
#include <QMultiHash>
#include <algorithm>

namespace duve {

namespace {

// Gives the station word and the name with no number. renameTreeNodes adds " #number" to station
// nodes; UpdateAlarmTree and renameComboEntries do not.
QString stationNodeText(const EquipObject &station)
{
    return msgText(MsgId::sStation) + QLatin1Char(' ') + station.Name;
}

QString numberedText(const QString &text, int32_t number)
{
    return text + QStringLiteral(" #") + QString::number(number);
}

// Returns the first type in the model's list whose TypeNum is 0, or null when there is none.
ObjectTypePtr earthStationType(const NetworkModel &model)
{
    for (const ObjectTypePtr &t : model.ObjectTypeList)
        if (t && t->TypeNum == 0)
            return t;
    return nullptr;
}

} // namespace

// The root is element 0 with parent -1 and level 0, so a station added under it gets level 1.
StationTreeModel::StationTreeModel(QObject *parent) : QAbstractItemModel(parent)
{
    StationNode root;
    root.text = QStringLiteral("Земные станции");
    root.image = IMG_EARTH_STATIONS;
    m_nodes.push_back(std::move(root));
}

const StationNode *StationTreeModel::node(int id) const
{
    return id >= 0 && id < int(m_nodes.size()) ? &m_nodes[std::size_t(id)] : nullptr;
}

int StationTreeModel::level(int id) const
{
    const StationNode *n = node(id);
    return n ? n->level : -1;
}

bool StationTreeModel::marked(int id) const
{
    const StationNode *n = node(id);
    return n && n->image == IMG_MARKED;
}

// Id 0 and out-of-range ids are refused, so the root never changes picture. Setting the picture a
// node already has emits nothing.
void StationTreeModel::setMarked(int id, bool on)
{
    if (id <= 0 || id >= int(m_nodes.size()))
        return;
    const int image = on ? IMG_MARKED : IMG_UNMARKED;
    if (m_nodes[std::size_t(id)].image == image)
        return;
    m_nodes[std::size_t(id)].image = image;
    changed(id);
}

void StationTreeModel::setText(int id, const QString &text)
{
    if (id < 0 || id >= int(m_nodes.size()) || m_nodes[std::size_t(id)].text == text)
        return;
    m_nodes[std::size_t(id)].text = text;
    changed(id);
}

// During a fill no signal goes out, because endFill's reset covers every change.
void StationTreeModel::changed(int id)
{
    if (m_filling)
        return;
    const QModelIndex i = indexOf(id);
    emit dataChanged(i, i);
}

QModelIndex StationTreeModel::indexOf(int id) const
{
    const StationNode *n = node(id);
    // A node's row field must match its place in the parent's children. addNode and sortLevel keep
    // the two in step.
    return n ? createIndex(n->row, 0, quintptr(id)) : QModelIndex();
}

int StationTreeModel::idOf(const QModelIndex &index) const
{
    // An index of another model, or an invalid one, gives -1, which node() answers with null.
    return index.isValid() && index.model() == this ? int(index.internalId()) : -1;
}

// Pre-order walk without recursion. Children are pushed in reverse so the first child is popped
// first. Example: root children [1,4] and node 1 children [2,3] give 1, 2, 3, 4. The root itself
// is left out.
std::vector<int> StationTreeModel::walk() const
{
    std::vector<int> out;
    out.reserve(m_nodes.size());
    std::vector<int> stack(m_nodes[0].children.rbegin(), m_nodes[0].children.rend());
    while (!stack.empty()) {
        const int id = stack.back();
        stack.pop_back();
        out.push_back(id);
        const auto &kids = m_nodes[std::size_t(id)].children;
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return out;
}

void StationTreeModel::clear()
{
    beginFill();
    endFill();
}

// resize(1) keeps the root's text and picture and drops every other node, so the next addNode gets
// id 1 again.
void StationTreeModel::beginFill()
{
    beginResetModel();
    m_filling = true;
    m_nodes.resize(1);
    m_nodes[0].children.clear();
}

// Parent must already exist, because it is indexed without a check. The level is the parent's plus
// one, so stations get 1, types 2 and equipment 3. The row is the parent's child count before the
// push.
int StationTreeModel::addNode(int parent, const QString &text, const std::shared_ptr<EquipObject> &object,
                              const std::shared_ptr<ObjectType> &type)
{
    // Outside a fill a single row is inserted.
    StationNode n;
    n.parent = parent;
    n.level = m_nodes[std::size_t(parent)].level + 1;
    n.text = text;
    n.object = object;
    n.type = type;
    n.row = int(m_nodes[std::size_t(parent)].children.size());
    const int id = int(m_nodes.size());
    if (!m_filling)
        beginInsertRows(indexOf(parent), n.row, n.row);
    m_nodes.push_back(std::move(n));
    m_nodes[std::size_t(parent)].children.push_back(id);
    if (!m_filling)
        endInsertRows();
    return id;
}

void StationTreeModel::endFill()
{
    m_filling = false;
    endResetModel();
}

// Only column 0 exists. Under an invalid parent, row 0 is the root and every other row is invalid.
QModelIndex StationTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return QModelIndex();
    // The root is the one top-level row.
    if (!parent.isValid())
        return row == 0 ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    const StationNode *p = node(idOf(parent));
    if (!p || row >= int(p->children.size()))
        return QModelIndex();
    return createIndex(row, 0, quintptr(p->children[std::size_t(row)]));
}

// The root has parent -1, so it gets an invalid parent index, as Qt expects of a top-level row.
QModelIndex StationTreeModel::parent(const QModelIndex &child) const
{
    const StationNode *n = node(idOf(child));
    if (!n || n->parent < 0)
        return QModelIndex();
    return indexOf(n->parent);
}

// An invalid parent has exactly one child, the root.
int StationTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return 1;
    if (parent.column() != 0)
        return 0;
    const StationNode *n = node(idOf(parent));
    return n ? int(n->children.size()) : 0;
}

int StationTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant StationTreeModel::data(const QModelIndex &index, int role) const
{
    const StationNode *n = node(idOf(index));
    if (!n)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return n->text;
    case ImageRole:
        return n->image;
    case Qt::DecorationRole:
        // Without imageOf the node shows no picture, but ImageRole still gives the raw number.
        return imageOf ? imageOf(n->image) : QVariant();
    default:
        return QVariant();
    }
}

// Done as a full reset, because many rows move at once. Each row field is renumbered after the
// stable sort, so indexOf stays right.
void StationTreeModel::sortLevel(int level, const std::function<bool(const StationNode &, const StationNode &)> &less)
{
    beginResetModel();
    for (StationNode &n : m_nodes) {
        if (n.level != level - 1)
            continue;
        std::stable_sort(n.children.begin(), n.children.end(),
                         [&](int a, int b) { return less(m_nodes[std::size_t(a)], m_nodes[std::size_t(b)]); });
        for (std::size_t r = 0; r < n.children.size(); ++r)
            m_nodes[std::size_t(n.children[r])].row = int(r);
    }
    endResetModel();
}

// Returns false and leaves the view untouched when there is no station type or it has no object
// list. In that case beginFill is never called.
bool UpdateAlarmTree(const NetworkModel &model, StationTreeModel *view, int mode, StationCombo &scripts)
{
    const ObjectTypePtr stations = earthStationType(model);
    if (!stations || !stations->Objects)
        return false;
    bool retexted = false;
    if (view)
        view->beginFill();
    // The combo's entries by station, so that a network of a thousand stations costs no more per station.
    QHash<const EquipObject *, std::size_t> known;
    // Each live combo entry is keyed by its station object. A station that is newly added is
    // stored with size_t(-1), so a station that appears twice in the list is added to the combo
    // only once.
    for (std::size_t i = 0; i < scripts.entries.size(); ++i)
        if (const EquipObjectPtr s = scripts.entries[i].station.lock())
            known.insert(s.get(), i);
    std::vector<StationComboEntry> added;
    // The types that may hang under a station, in the model's order.
    std::vector<ObjectTypePtr> types;
    // Only types numbered 1 to 59999 that have an object list can hang under a station.
    if (mode & TREE_TYPES)
        for (const ObjectTypePtr &t : model.ObjectTypeList)
            if (t && t->TypeNum > 0 && t->TypeNum < 60000 && t->Objects)
                types.push_back(t);
    for (const EquipObjectPtr &station : *stations->Objects) {
        if (!station)
            continue;
        const QString text = stationNodeText(*station);
        const auto entry = known.constFind(station.get());
        if (entry == known.constEnd()) {
            added.push_back(StationComboEntry{text, station});
            known.insert(station.get(), std::size_t(-1));
        } else if (*entry != std::size_t(-1) && scripts.entries[*entry].text != text) {
            scripts.entries[*entry].text = text;
            retexted = true;
        }
        // A station with Access 0 still gets its combo entry but no tree node.
        if (!view || station->Access == 0)
            continue;
        const int sn = view->addNode(view->root(), text, station);
        for (const ObjectTypePtr &t : types) {
            const EquipmntList::Bucket &here = t->Objects->withStation(station->Number);
            // A type without equipment at the station gets no node.
            if (here.empty() && (mode & TREE_EQUIPMENT))
                continue;
            const int tn = view->addNode(sn, t->Name, nullptr, t);
            if (!(mode & TREE_EQUIPMENT))
                continue;
            for (const EquipObjectPtr &o : here)
                if (o)
                    view->addNode(tn, numberedText(o->Name, o->Number), o);
        }
    }
    if (view)
        view->endFill();
    // The chosen entry is found again by its station after the sort. Example: "ЗС B" chosen at
    // index 0, then "ЗС A" added, so selected becomes 1.
    if (!added.empty() || retexted) {
        // The combo sorts its entries; the chosen one stays chosen.
        const EquipObjectPtr chosen = scripts.selected >= 0 && scripts.selected < int(scripts.entries.size())
                                          ? scripts.entries[std::size_t(scripts.selected)].station.lock()
                                          : nullptr;
        scripts.entries.insert(scripts.entries.end(), added.begin(), added.end());
        std::stable_sort(scripts.entries.begin(), scripts.entries.end(),
                         [](const StationComboEntry &a, const StationComboEntry &b) { return a.text < b.text; });
        if (chosen)
            for (std::size_t i = 0; i < scripts.entries.size(); ++i)
                if (scripts.entries[i].station.lock() == chosen)
                    scripts.selected = int(i);
    }
    // Only a changed text counts: entries that were merely added return false.
    return retexted;
}

// Type nodes at level 2 keep their text. Nodes whose object no longer exists are skipped.
void renameTreeNodes(StationTreeModel &tree)
{
    for (int id = 1; id < tree.nodeCount(); ++id) {
        const StationNode *n = tree.node(id);
        const EquipObjectPtr o = n->object.lock();
        if (!o)
            continue;
        if (n->level == 1)
            tree.setText(id, numberedText(stationNodeText(*o), o->Number));
        else if (n->level == 3)
            tree.setText(id, numberedText(o->Name, o->Number));
    }
}

// An entry whose station has expired keeps its old text.
void renameComboEntries(StationCombo &combo)
{
    for (StationComboEntry &e : combo.entries)
        if (const EquipObjectPtr s = e.station.lock())
            e.text = stationNodeText(*s);
}

// Every mark is cleared first, so the tree ends up showing exactly this filter. For each entry, a
// type of -1 marks every type and a number of -1 marks every piece. Example: {5, 3, -1} marks
// station 5, its type-3 node and all of that type's equipment. The station node is marked even
// when no type under it matches.
void MarkFilterTree(StationTreeModel &tree, const std::vector<ALARM_FILTR> &filter)
{
    for (int id = 1; id < tree.nodeCount(); ++id)
        tree.setMarked(id, false);
    // Station nodes by number (a station may stand in the tree more than once).
    QMultiHash<int32_t, int> stationNodes;
    for (int sn : tree.node(tree.root())->children)
        if (const EquipObjectPtr s = tree.node(sn)->object.lock())
            stationNodes.insert(s->Number, sn);
    for (const ALARM_FILTR &f : filter) {
        // constFind on a multi-hash, then walking while the key matches, visits every node of that
        // station number.
        for (auto it = stationNodes.constFind(f.station); it != stationNodes.constEnd() && it.key() == f.station;
             ++it) {
            const int sn = it.value();
            tree.setMarked(sn, true);
            for (int tn : tree.node(sn)->children) {
                const ObjectTypePtr t = tree.node(tn)->type.lock();
                if (f.objectType != -1 && (!t || t->TypeNum != f.objectType))
                    continue;
                tree.setMarked(tn, true);
                for (int en : tree.node(tn)->children) {
                    const EquipObjectPtr o = tree.node(en)->object.lock();
                    if (f.objectNumber == -1 || (o && o->Number == f.objectNumber))
                        tree.setMarked(en, true);
                }
            }
        }
    }
}

// Per marked station, the station's own entry comes first, then one entry per marked type. A type
// also needs a live type object. When all of its children are marked, the type gives one entry for
// the whole type; this includes a type with no children, where 0 equals 0. Otherwise the type
// gives one entry per marked piece. Example: 2 of 3 pieces marked gives two {S, T, N, -1} entries.
QStringList appendTreeSelection(const StationTreeModel &tree, std::vector<ALARM_FILTR> &out, bool stationOwnType)
{
    QStringList names;
    for (int sn : tree.node(tree.root())->children) {
        const StationNode *s = tree.node(sn);
        const EquipObjectPtr station = s->object.lock();
        if (!station || s->image != IMG_MARKED)
            continue;
        const int32_t S = station->Number;
        // The station's own entry carries the station's TypeEQ when stationOwnType is set, else 0.
        out.push_back(ALARM_FILTR{S, stationOwnType ? station->TypeEQ : 0, -1, -1});
        names << station->Name;
        for (int tn : s->children) {
            const StationNode *t = tree.node(tn);
            const ObjectTypePtr type = t->type.lock();
            if (!type || t->image != IMG_MARKED)
                continue;
            const auto selected =
                std::count_if(t->children.begin(), t->children.end(), [&](int en) { return tree.marked(en); });
            if (selected == std::ptrdiff_t(t->children.size())) {
                out.push_back(ALARM_FILTR{S, type->TypeNum, -1, -1});
                continue;
            }
            for (int en : t->children) {
                const StationNode *e = tree.node(en);
                const EquipObjectPtr o = e->object.lock();
                if (o && e->image == IMG_MARKED)
                    out.push_back(ALARM_FILTR{S, type->TypeNum, o->Number, -1});
            }
        }
    }
    return names;
}

} // namespace duve
