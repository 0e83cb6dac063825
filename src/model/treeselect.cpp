/*
 * Decides, from the tree model and the network model alone, what a tree node is and what selecting
 * it opens, and computes the colours the tree draws with. classifySelection builds on
 * IsChannelNode and findStation and reaches node data only through weak pointers and type lookups,
 * so a node whose object or type has left the model selects less or nothing. StripeMap walks the
 * visible rows once per compute call and light() then reads the stored result, so a change of
 * expansion needs a new compute.
 */
#include "model/treeselect.h"

#include "model/rights.h"

#include <algorithm>

namespace duve {

uint32_t ShadeColor(uint32_t color)
{
    // Channels are taken in 0x00BBGGRR order. Example: red 200, green 10, blue 0 cap to 32 and 10,
    // so 10 is subtracted and the result is 190,0,0.
    int ch[3] = {int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)};
    int m = 0;
    for (int c : ch) {
        const int capped = std::min(c, 32);
        if (capped != 0 && (m == 0 || capped < m))
            m = capped;
    }
    for (int &c : ch)
        if (c != 0)
            c -= m;
    return colorRef(ch[0], ch[1], ch[2]);
}

uint32_t statusMarkColor(const std::array<uint32_t, 7> &colors, const std::array<uint32_t, 7> &textColors, int k)
{
    // Any k below 0 takes entry 0 and any k above 6 takes entry 6.
    k = std::clamp(k, 0, int(colors.size()) - 1);
    return colors[size_t(k)] == 0xFFFFFF ? textColors[size_t(k)] : colors[size_t(k)];
}

namespace {

bool carriesData(const NetNode &n)
{
    // Object nodes count while their object is alive, link nodes while their link value is
    // non-zero, and type nodes always.
    switch (n.kind) {
    case NodeKind::Object:
    case NodeKind::ObjectRef:
        return !n.object.expired();
    case NodeKind::Type:
        return true;
    case NodeKind::Link:
        return n.link != 0;
    case NodeKind::None:
        break;
    }
    return false;
}

} // namespace

bool IsObjectNode(const NetworkTreeModel &tree, int id)
{
    const NetNode *n = tree.node(id);
    if (!n || !carriesData(*n))
        return false;
    if (n->image == IMG_LINKS || n->image == IMG_ARH_DIAG || n->image == IMG_ARH_DIAG_TYPE || n->image == IMG_CUR_DIAG)
        return false;
    // Walks up from the node itself to its level-1 ancestor; current diagnostics anywhere on that
    // path, the node included, excludes it. A level-0 node stays at level 0 and fails the check
    // below.
    int cur = id;
    int level = tree.level(cur);
    while (level >= 2) {
        if (tree.node(cur)->image == IMG_CUR_DIAG)
            return false;
        cur = tree.node(cur)->parent;
        --level;
    }
    if (level != 1)
        return false;
    const int32_t top = tree.node(cur)->image;
    return top != IMG_LINKS && top != IMG_LINK_STATION && top != IMG_LINK && top != IMG_ARH_DIAG;
}

bool IsChannelNode(const NetworkTreeModel &tree, int id)
{
    if (!tree.node(id))
        return false;
    int cur = id;
    // Climbs to the level-1 ancestor; a level-0 node never reaches one and gives false.
    int level = tree.level(cur);
    while (level >= 2) {
        cur = tree.node(cur)->parent;
        --level;
    }
    return level == 1 && tree.node(cur)->image == IMG_LINKS;
}

QString stationCaption(const QString &prefix, const QString &server, const QString &user, int32_t role,
                       const EquipObject &station)
{
    return prefix + server + QStringLiteral(" Пользователь: ") + user + QStringLiteral(" Статус: ") + roleText(role) +
           QStringLiteral(" ЗС ") + station.Name + QStringLiteral(" #") + QString::number(station.Number);
}

EquipObjectPtr findStation(const NetworkModel &model, int32_t station)
{
    // Stations are the objects of type 0; the first one with the number wins, and a missing type
    // or object list gives null.
    const ObjectTypePtr t = model.FindType(0);
    if (!t || !t->Objects)
        return nullptr;
    for (const EquipObjectPtr &o : *t->Objects)
        if (o->Number == station)
            return o;
    return nullptr;
}

SelectTarget classifySelection(const NetworkTreeModel &tree, const NetworkModel &model, int id)
{
    SelectTarget r;
    const NetNode *n = tree.node(id);
    if (!n)
        return r;
    const int level = tree.level(id);
    // The link test comes first, so link-station nodes and link images 79 to 85 inside the
    // satellite links branch never reach the object tests below.
    if (IsChannelNode(tree, id) &&
        (n->image == IMG_LINK_STATION || (n->image >= IMG_LINK && n->image <= IMG_LINK_LAST))) {
        r.kind = SelectKind::LinkGroups;
        return r;
    }

    // Node data counts only when it names something the model still knows.
    EquipObjectPtr o;
    ObjectTypePtr type;
    if (n->image == IMG_ARH_DIAG_TYPE) {
        if (n->kind == NodeKind::Type) {
            type = model.FindType(n->typeNum);
            if (!type)
                r.droppedLog << QStringLiteral(" type set to NULL - BAD EqTYPE ") + QString::number(n->typeNum);
        }
    } else if (n->kind == NodeKind::Object || n->kind == NodeKind::ObjectRef) {
        o = n->object.lock();
        if (!o)
            r.droppedLog << QStringLiteral(" BAD READ PTR (EquipObject*)Node->Data");
        else if (!model.FindType(o->TypeEQ)) {
            r.droppedLog << QStringLiteral(" objct set to NULL - BAD EqTYPE ") + QString::number(o->TypeEQ);
            o.reset();
        }
    }

    if (type) {
        r.kind = SelectKind::ArchiveDiag;
        r.type = type;
        return r;
    }
    if (o) {
        r.object = o;
        r.station = o->sttnPT.lock();
        if (n->image == IMG_CUR_DIAG_TYPE) {
            r.kind = SelectKind::CurrentDiag;
            return r;
        }
        // Group objects take their station by number from the model rather than from sttnPT; with
        // no such station the kind stays Nothing but the object is kept.
        if (o->TypeEQ > TYPE_NETWORK) {
            r.station = findStation(model, o->Station);
            if (!r.station)
                return r;
            r.kind = r.station->Access == 0 ? SelectKind::GroupNoGrant : SelectKind::Group;
            return r;
        }
        if (o->TypeEQ == 0) {
            r.station = o;
            r.kind = o->Access == 0 ? SelectKind::StationNoAccess : SelectKind::Station;
            return r;
        }
        const ObjectTypePtr ot = o->myType.lock();
        // Equipment needs a live type with parameters and a station reached through sttnPT; an
        // object failing this is Root only when its type is TYPE_NETWORK, otherwise Nothing with
        // the object set.
        if (o->TypeEQ != TYPE_NETWORK && ot && ot->Params && !ot->Params->empty() && r.station) {
            r.kind = SelectKind::Equipment;
            return r;
        }
        if (ot && ot->TypeNum == TYPE_NETWORK)
            r.kind = SelectKind::Root;
        return r;
    }

    // Nodes without usable data: at levels 0 and 1 only the two branch images select anything.
    if (level <= 1) {
        if (n->image == IMG_LINKS)
            r.kind = SelectKind::LinksBranch;
        else if (n->image == IMG_ARH_DIAG)
            r.kind = SelectKind::ArchiveBranch;
        return r;
    }
    // Deeper data-less nodes count only under a group object; upper is then the object of the
    // group node's own parent, null when that node has none.
    const EquipObjectPtr group = tree.objectOf(n->parent);
    if (group && group->TypeEQ > TYPE_NETWORK) {
        r.kind = SelectKind::GroupCurrentDiag;
        r.object = group;
        if (const NetNode *pn = tree.node(n->parent))
            r.upper = tree.objectOf(pn->parent);
    }
    return r;
}

void StripeMap::compute(const NetworkTreeModel &tree, const std::function<bool(int)> &expanded)
{
    // Parity starts zeroed with one slot per node plus one, so rows this walk does not reach read
    // as light.
    m_parity.assign(size_t(std::max(0, tree.nodeCount())) + 1, 0);
    // Ids are dense but may outnumber the live nodes after removals: size by the highest id met.
    const auto set = [this](int id, uint8_t v) {
        if (size_t(id) >= m_parity.size())
            m_parity.resize(size_t(id) + 1, 0);
        m_parity[size_t(id)] = v;
    };
    std::vector<int> stack;
    // Only expanded roots and expanded level-1 nodes are walked; the level-1 rows themselves and
    // everything under a collapsed node keep 0.
    for (int top : tree.roots()) {
        if (!expanded(top))
            continue;
        // Each level-1 node restarts the stripes; below it every visible row switches them.
        for (int band : tree.childrenOf(top)) {
            if (!expanded(band))
                continue;
            bool light = false;
            const std::vector<int> &kids = tree.childrenOf(band);
            // Children are pushed in reverse so the stack pops them in display order, making the
            // walk a pre-order over visible rows. Example: children A (expanded, with A1) and B
            // give A light, A1 shaded, B light.
            stack.assign(kids.rbegin(), kids.rend());
            while (!stack.empty()) {
                const int id = stack.back();
                stack.pop_back();
                light = !light;
                set(id, light ? 1 : 2);
                if (expanded(id)) {
                    const std::vector<int> &c = tree.childrenOf(id);
                    stack.insert(stack.end(), c.rbegin(), c.rend());
                }
            }
        }
    }
}

} // namespace duve
