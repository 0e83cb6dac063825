/*
 * Keeps each type's objects in a list that stays in insertion order, with three hash indexes
 * beside it: by station and number, by number alone, and by station alone. push_back, erase,
 * remove and clear update the list and all three indexes together. The type tree stores nodes by
 * id along with their parent and level. walkAncestors climbs that tree from each place of a type,
 * and the Find*Object functions use it to locate the network, station, parent or group object that
 * an equipment object links to. CreateGroupObjects fills a group type on demand, and the chart
 * helpers append the colours and menu items that the main window reads.
 */
#include "model/objtypes.h"

#include <algorithm>

namespace duve {

namespace {

// The shared empty bucket handed back for a key with no objects, so a look-up can return a
// reference without adding a map entry.
const EquipmntList::Bucket kNoObjects;

// Uses find rather than operator[], so a const look-up never inserts an empty bucket.
template <class Map, class Key> const EquipmntList::Bucket &bucketOf(const Map &map, const Key &key)
{
    const auto it = map.find(key);
    return it == map.end() ? kNoObjects : it->second;
}

// Takes one copy of the object out of the key's bucket; an emptied bucket is erased, so the maps
// hold only keys that still have objects.
template <class Map, class Key> void dropFrom(Map &map, const Key &key, const EquipObjectPtr &object)
{
    const auto it = map.find(key);
    if (it == map.end())
        return;
    EquipmntList::Bucket &b = it->second;
    b.erase(std::find(b.begin(), b.end(), object));
    if (b.empty())
        map.erase(it);
}

} // namespace

// Goes through push_back, so each object is indexed and null entries are dropped.
EquipmntList::EquipmntList(std::initializer_list<EquipObjectPtr> objects)
{
    for (const EquipObjectPtr &o : objects)
        push_back(o);
}

// Each bucket is appended in the same order as m_items, which is what keeps every bucket in list
// order.
void EquipmntList::index(const EquipObjectPtr &object)
{
    m_byKey[pairKey(object->Station, object->Number)].push_back(object);
    m_byNumber[object->Number].push_back(object);
    m_byStation[object->Station].push_back(object);
}

void EquipmntList::unindex(const EquipObjectPtr &object)
{
    // Buckets keep list order, so the first copy in a bucket is the first in the list.
    dropFrom(m_byKey, pairKey(object->Station, object->Number), object);
    dropFrom(m_byNumber, object->Number, object);
    dropFrom(m_byStation, object->Station, object);
}

void EquipmntList::push_back(EquipObjectPtr object)
{
    // Null pointers are never stored, so the index code and the look-ups can dereference every
    // entry.
    if (!object)
        return;
    index(object);
    m_items.push_back(std::move(object));
}

EquipmntList::const_iterator EquipmntList::erase(const_iterator at)
{
    // Unindexing must come first: it reads the object through the iterator, which the erase below
    // invalidates.
    unindex(*at);
    return m_items.erase(at);
}

bool EquipmntList::remove(const EquipObjectPtr &object)
{
    bool found = false;
    // Scans to the end rather than stopping at the first match, so every copy goes; erase returns
    // the next position, so no element is skipped.
    for (auto it = m_items.cbegin(); it != m_items.cend();) {
        if (*it == object) {
            it = erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found;
}

void EquipmntList::clear()
{
    m_items.clear();
    m_byKey.clear();
    m_byNumber.clear();
    m_byStation.clear();
}

EquipObjectPtr EquipmntList::find(int32_t station, int32_t number) const
{
    // The bucket's front is the earliest pushed object with that station and number.
    const Bucket &b = withKey(station, number);
    return b.empty() ? nullptr : b.front();
}

const EquipmntList::Bucket &EquipmntList::withKey(int32_t station, int32_t number) const
{
    return bucketOf(m_byKey, pairKey(station, number));
}

const EquipmntList::Bucket &EquipmntList::withNumber(int32_t number) const
{
    return bucketOf(m_byNumber, number);
}

const EquipmntList::Bucket &EquipmntList::withStation(int32_t station) const
{
    return bucketOf(m_byStation, station);
}

EquipObjectPtr ObjectType::findObject(int32_t station, int32_t number) const
{
    // A type whose Objects list was never created has no objects and gives null.
    return Objects ? Objects->find(station, number) : nullptr;
}

TypeAlarm *ObjectType::findAlarm(int32_t event)
{
    if (!Alarms)
        return nullptr;
    // Linear search returning the first match; the pointer is into the Alarms vector, so it is
    // invalidated if that vector grows.
    for (TypeAlarm &a : *Alarms)
        if (a.event == event)
            return &a;
    return nullptr;
}

const ReturnCode *ObjectType::findReturnCode(int32_t code) const
{
    if (!RCodes)
        return nullptr;
    for (const ReturnCode &r : *RCodes)
        if (r.code == code)
            return &r;
    return nullptr;
}

KadrTMI *ObjectType::findKadr(int32_t number)
{
    if (!Kadrs)
        return nullptr;
    for (KadrTMI &k : *Kadrs)
        if (k.number == number)
            return &k;
    return nullptr;
}

// A parent id that names no existing node gives a top node at level 0. For example, add(-1, "A")
// returns id 0 at level 0, and add(0, "B") returns id 1 at level 1. Ids are vector indexes, and
// only clear removes nodes.
int TypeTree::add(int parent, const QString &text, std::optional<int32_t> typeNum)
{
    TypeTreeNode n;
    const TypeTreeNode *p = node(parent);
    n.parent = p ? parent : -1;
    n.level = p ? p->level + 1 : 0;
    n.text = text;
    n.typeNum = typeNum;
    m_nodes.push_back(n);
    return int(m_nodes.size()) - 1;
}

const TypeTreeNode *TypeTree::node(int id) const
{
    return id >= 0 && id < int(m_nodes.size()) ? &m_nodes[size_t(id)] : nullptr;
}

TypeTreeNode *TypeTree::node(int id)
{
    return id >= 0 && id < int(m_nodes.size()) ? &m_nodes[size_t(id)] : nullptr;
}

int32_t NextSeriesColor(int32_t colour)
{
    // Wraps around: the last colour in the cycle is followed by the first, and an unknown colour
    // also restarts at the first.
    static const int32_t cycle[] = {0x80,   0xFF0000, 0xFF00FF, 0x8000,   0xFF00, 0x800000,
                                    0x8080, 0x800080, 0xFF,     0x808000, 0xFFFF};
    constexpr int n = int(sizeof(cycle) / sizeof(cycle[0]));
    for (int i = 0; i < n; ++i)
        if (cycle[i] == colour)
            return cycle[(i + 1) % n];
    return 0x80;
}

ObjectTypePtr NetworkModel::FindType(int32_t number) const
{
    // Returns the first type in list order with that number.
    for (const ObjectTypePtr &t : ObjectTypeList)
        if (t->TypeNum == number)
            return t;
    return nullptr;
}

ObjectTypePtr NetworkModel::addType(ObjectType type)
{
    auto t = std::make_shared<ObjectType>(std::move(type));
    // The Parents list is created here, so walkAncestors and CreateGroupObjects always find a list
    // on a type added this way.
    if (!t->Parents)
        t->Parents.emplace();
    ObjectTypeList.push_back(t);
    return t;
}

EquipObjectPtr NetworkModel::addObject(ObjectType &type, EquipObject object)
{
    // For a duplicate key the existing object is kept and the passed one is discarded.
    if (auto existing = type.findObject(object.Station, object.Number))
        return existing;
    if (!type.Objects)
        type.Objects.emplace();
    object.TypeEQ = type.TypeNum;
    // myType is the type that FindType finds by number in ObjectTypeList; it stays empty if no
    // listed type has that number.
    object.myType = FindType(type.TypeNum);
    auto o = std::make_shared<EquipObject>(std::move(object));
    type.Objects->push_back(o);
    return o;
}

// For each place, the climb starts at the parent of the type's own node. Nodes with no type
// number, or with a number not in the list, are passed over, but the climb goes on. For example,
// own node 5 with parent 3 (level 1, type 0) and grandparent 1 (level 0, type 60000) visits type 0
// at level 1, then type 60000 at level 0. Because add only accepts an existing parent, a parent's
// id is always lower than its child's, so the climb ends.
void NetworkModel::walkAncestors(const ObjectType &type,
                                 const std::function<Walk(ObjectType &ancestor, int level)> &visit)
{
    if (!type.Parents)
        return;
    for (const ParentType &place : *type.Parents) {
        const TypeTreeNode *own = typeTree.node(place.node);
        if (!own)
            continue;
        int id = own->parent;
        bool endPlace = false;
        while (!endPlace && typeTree.node(id)) {
            const TypeTreeNode *n = typeTree.node(id);
            const int level = n->level;
            // The level and the next id are read before visit runs, and n is not used after it, so
            // a callback that adds tree nodes and reallocates the node vector cannot leave n
            // dangling.
            const int next = n->parent;
            if (n->typeNum) {
                if (ObjectTypePtr t = FindType(*n->typeNum)) {
                    switch (visit(*t, level)) {
                    case Walk::EndAll:
                        return;
                    case Walk::EndPlace:
                        endPlace = true;
                        break;
                    case Walk::Next:
                        break;
                    }
                }
            }
            id = next;
        }
    }
}

namespace {

// The first object of a bucket (list order) that passes the whole test.
template <class Match> EquipObjectPtr firstMatch(const EquipmntList::Bucket &candidates, const Match &match)
{
    for (const EquipObjectPtr &o : candidates)
        if (match(*o))
            return o;
    return nullptr;
}

} // namespace

EquipObjectPtr NetworkModel::FindNetworkObject(int32_t network, ObjectType &type)
{
    EquipObjectPtr found;
    // Stops at the nearest ancestor of type TYPE_NETWORK even when it holds no object with that
    // number.
    walkAncestors(type, [&](ObjectType &a, int) {
        if (a.TypeNum != TYPE_NETWORK)
            return Walk::Next;
        if (a.Objects)
            found = firstMatch(a.Objects->withNumber(network), [](const EquipObject &) { return true; });
        return Walk::EndAll;
    });
    return found;
}

EquipObjectPtr NetworkModel::FindStationObject(int32_t network, int32_t station, ObjectType &type)
{
    EquipObjectPtr found;
    // Type number 0 is the ancestor searched for stations; the candidates are those with the
    // station's number, filtered by network.
    walkAncestors(type, [&](ObjectType &a, int) {
        if (a.TypeNum != 0)
            return Walk::Next;
        if (a.Objects)
            found =
                firstMatch(a.Objects->withNumber(station), [&](const EquipObject &o) { return o.Network == network; });
        return Walk::EndAll;
    });
    return found;
}

EquipObjectPtr NetworkModel::FindParentObject(int32_t network, int32_t station, int32_t parentType,
                                              int32_t parentNumber, ObjectType &type)
{
    EquipObjectPtr found;
    walkAncestors(type, [&](ObjectType &a, int) {
        if (a.TypeNum != parentType)
            return Walk::Next;
        // A station link always names the station of the object's own Station (it is only ever
        // filled by FindStationObject with that number), so the candidates are that station's.
        if (!a.Objects)
            return Walk::EndAll;
        // The key index narrows the candidates to that station and number; the lambda also
        // requires both weak links to be alive and to point at the matching network and station.
        found = firstMatch(a.Objects->withKey(station, parentNumber), [&](const EquipObject &o) {
            const EquipObjectPtr net = o.netPT.lock();
            const EquipObjectPtr st = o.sttnPT.lock();
            return net && net->Number == network && st && st->Number == station && o.Number == parentNumber;
        });
        return Walk::EndAll;
    });
    return found;
}

EquipObjectPtr NetworkModel::FindGroupObject(int32_t network, int32_t station, ObjectType &type)
{
    EquipObjectPtr found;
    walkAncestors(type, [&](ObjectType &a, int) {
        // The first ancestor with a type number above TYPE_NETWORK is taken as the group; its
        // objects are created the first time it has no list.
        if (a.TypeNum <= TYPE_NETWORK)
            return Walk::Next;
        if (!a.Objects)
            CreateGroupObjects(a);
        if (a.Objects)
            found =
                firstMatch(a.Objects->withStation(station), [&](const EquipObject &o) { return o.Network == network; });
        return Walk::EndAll;
    });
    return found;
}

int32_t *NetworkModel::FindGroupIndexCounter(int32_t network, int32_t station, ObjectType &type)
{
    int32_t *found = nullptr;
    walkAncestors(type, [&](ObjectType &a, int level) {
        // Only level-2 ancestors that have TmiPrm and objects count. Unlike the other look-ups,
        // the walk goes on past one with no match.
        if (level != 2 || a.TypeNum <= TYPE_NETWORK || !a.TmiPrm || !a.Objects)
            return Walk::Next;
        if (auto o = firstMatch(a.Objects->withStation(station),
                                [&](const EquipObject &o) { return o.Network == network; })) {
            // The pointer is into the shared object itself, so it stays usable for as long as that
            // object is alive.
            found = &o->OrderIndex;
            return Walk::EndAll;
        }
        return Walk::Next;
    });
    return found;
}

void NetworkModel::CreateGroupObjects(ObjectType &type)
{
    if (!type.Parents)
        return;
    const ObjectTypePtr self = FindType(type.TypeNum);
    // Every group object has number 1 and the type's name; the caller's loop gives it its network
    // and station.
    auto make = [&](int32_t network, int32_t station) {
        auto g = std::make_shared<EquipObject>();
        g->Number = 1;
        g->TypeEQ = type.TypeNum;
        g->Network = network;
        g->Station = station;
        g->Name = type.Name;
        g->myType = self;
        return g;
    };
    // Index-based: a type may be placed under itself in a malformed tree, and appending would then
    // move the list being walked.
    for (size_t pi = 0; pi < type.Parents->size(); ++pi) {
        const TypeTreeNode *own = typeTree.node((*type.Parents)[pi].node);
        if (!own)
            continue;
        if (const TypeTreeNode *up = typeTree.node(own->parent)) {
            ObjectTypePtr parent = up->typeNum ? FindType(*up->typeNum) : nullptr;
            if (!parent || !parent->Objects)
                continue;
            // The parent's objects are copied first, because when the parent is the type itself
            // the push_back below would grow the list being walked.
            const std::vector<EquipObjectPtr> parents(parent->Objects->begin(), parent->Objects->end());
            for (const EquipObjectPtr &o : parents) {
                // A parent with no station of its own (Station 0) is taken as a station. For
                // example, an object with Number 7 and Station 0 gives a group object at station
                // 7.
                const int32_t station = o->Station > 0 ? o->Station : o->Number;
                if (!type.Objects)
                    type.Objects.emplace();
                // One group object per station, even when several parent objects share that
                // station.
                if (!type.findObject(station, 1))
                    type.Objects->push_back(make(o->Network, station));
            }
        } else {
            if (!type.Objects)
                type.Objects.emplace();
            type.Objects->push_back(make(0, 0));
        }
    }
}

int32_t NetworkModel::addChartImage(int32_t colour)
{
    chartImages.push_back(colour);
    // Returns the new colour's index, which image fields such as ChartMenuItem::imageIndex refer
    // to.
    return int32_t(chartImages.size()) - 1;
}

void NetworkModel::updateChartMenuItem(const ParameterPtr &param)
{
    // Any index outside the vector, including -1, makes a new item, so the first call allocates
    // and later calls refresh the same entry.
    if (param->chartMenuItem < 0 || param->chartMenuItem >= int32_t(chartMenuItems.size())) {
        chartMenuItems.push_back(ChartMenuItem{});
        param->chartMenuItem = int32_t(chartMenuItems.size()) - 1;
    }
    ChartMenuItem &item = chartMenuItems[size_t(param->chartMenuItem)];
    item.caption = param->title;
    // For example, title "Voltage" with unit "V" gives the caption "Voltage (V)".
    if (!param->unit.isEmpty())
        item.caption += QStringLiteral(" (") + param->unit + u')';
    item.tag = param->archiveColumn;
    item.imageIndex = param->chartImageIndex;
    item.leftAxisClick = param->axis == 1;
    item.param = param;
}

void NetworkModel::log(int category, const QString &text) const
{
    // Does nothing when no log hook is set.
    if (hooks.log)
        hooks.log(category, text);
}

} // namespace duve
