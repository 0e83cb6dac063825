/*
 * Builds the views of the last start-up phase from the finished network model: type-tree entries,
 * object links, the network tree, each station's current diagnostics node, the "Перейти" menu's
 * type items and the tree and alarm windows' visibility. StartupViewsBuild runs these as stages
 * (Links, Tree, Diagnostics, Sorts, Rest) and keeps a cursor for each, so run() can stop when its
 * budget is spent and resume at the same object on the next call. buildStartupViews drives the
 * same object with an unbounded budget until it reports done. Existing entries, nodes and menu
 * items are looked up before anything is added, so a second run adds nothing twice.
 */
#include "main/views.h"

#include "platform/settings.h"

#include "transport/messages.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <map>

namespace duve {

namespace {

bool isEquipmentOrStation(const ObjectType &t)
{
    return t.TypeNum < TYPE_NETWORK;
}

bool hasCharts(const ObjectType &t)
{
    // A type has charts only when its TmiPrm list exists and is not empty.
    return t.TmiPrm && !t.TmiPrm->empty();
}

bool hasEntryFor(const ObjectType &t, int32_t parentType)
{
    // A type with no parent list has an entry for no parent type.
    if (!t.Parents)
        return false;
    for (const ParentType &p : *t.Parents)
        if (p.parentType == parentType)
            return true;
    return false;
}

int addTypeNode(NetworkModel &model, int parentNode, const ObjectType &t)
{
    const int id = model.typeTree.add(parentNode, t.Name, t.TypeNum);
    // The id is returned even when the node cannot be looked up again; then only its image index
    // stays unset.
    if (TypeTreeNode *n = model.typeTree.node(id))
        n->imageIndex = t.ImageIndex;
    return id;
}

// The type tree in its display order: each node before its children, siblings in the order added.
std::vector<int> typeTreeOrder(const TypeTree &tree)
{
    // Nodes are grouped by parent id, and -1 marks the roots; a node whose parent chain never
    // reaches -1 is left out of the order.
    std::map<int, std::vector<int>> children;
    for (int id = 0; id < tree.size(); ++id)
        children[tree.node(id)->parent].push_back(id);
    std::vector<int> order;
    std::vector<int> stack;
    const auto push = [&](int parent) {
        const auto it = children.find(parent);
        if (it == children.end())
            return;
        // Children go on the stack in reverse, so the first-added child is popped first. Example:
        // roots 0 and 3, with 1 and 2 under 0, give 0, 1, 2, 3.
        for (auto c = it->second.rbegin(); c != it->second.rend(); ++c)
            stack.push_back(*c);
    };
    push(-1);
    std::vector<bool> seen(size_t(tree.size()), false);
    while (!stack.empty()) {
        const int id = stack.back();
        stack.pop_back();
        // A node reached a second time keeps its first place.
        if (seen[size_t(id)])
            continue;
        seen[size_t(id)] = true;
        order.push_back(id);
        push(id);
    }
    return order;
}

// Whether object o hangs under the network-tree node of po.
bool hangsUnder(const EquipObject &o, const EquipObject &po)
{
    // A po with Network 0 is matched as a network node: o hangs under it when o's network number
    // is po's Number.
    if (po.Network == 0)
        return po.Number == o.Network;
    if (o.Network != po.Network)
        return false;
    // An object naming a parent type must name po's type and number to hang under po.
    if (o.ParentTypeEQ != 0 && (o.ParentTypeEQ != po.TypeEQ || o.ParentNumber != po.Number))
        return false;
    // A po with Station 0 is matched as a station node: o hangs under it when o's station number
    // is po's Number.
    if (po.Station == 0)
        return po.Number == o.Station;
    if (po.Station != o.Station)
        return false;
    if (o.ParentNumber != 0) {
        const ObjectTypePtr poType = po.myType.lock();
        // Below a device, o must name po's type number and po's number as its parent.
        if (!poType || poType->TypeNum != o.ParentTypeEQ || po.Number != o.ParentNumber)
            return false;
    }
    return true;
}

void fillLinks(NetworkModel &model)
{
    for (const ObjectTypePtr &t : model.ObjectTypeList) {
        if (!isEquipmentOrStation(*t) || !t->hasObjects())
            continue;
        // A group lookup may add group objects meanwhile.
        const std::vector<EquipObjectPtr> objects(t->Objects->begin(), t->Objects->end());
        for (const EquipObjectPtr &o : objects) {
            // Only links that are empty or expired are looked up, so a later pass keeps the links
            // already found.
            if (!o->netPT.lock())
                o->netPT = model.FindNetworkObject(o->Network, *t);
            if (!o->sttnPT.lock())
                o->sttnPT = model.FindStationObject(o->Network, o->Station, *t);
            if (!o->parentPT.lock())
                o->parentPT = model.FindParentObject(o->Network, o->Station, o->ParentTypeEQ, o->ParentNumber, *t);
            if (!o->grpPT.lock())
                o->grpPT = model.FindGroupObject(o->Network, o->Station, *t);
        }
    }
}

} // namespace

void addTypeTreeEntries(NetworkModel &model)
{
    for (const ObjectTypePtr &t : model.ObjectTypeList) {
        if (!isEquipmentOrStation(*t) || !t->Objects)
            continue;
        for (const EquipObjectPtr &o : *t->Objects) {
            const bool underStation = o->ParentTypeEQ == 0;
            // Two cases need a type-tree entry: objects directly under a station (parent type 0),
            // and objects whose parent type is in range but whose parent object is not linked.
            const bool unlinkedParent =
                o->ParentNumber > 0 && o->ParentTypeEQ >= 1 && o->ParentTypeEQ < TYPE_NETWORK && !o->parentPT.lock();
            if (!underStation && !unlinkedParent)
                continue;
            // Checking for an existing entry first is what keeps a second run from adding the same
            // (type, parent type) pair again; a type that names itself as parent gets no entry.
            if (hasEntryFor(*t, o->ParentTypeEQ) || o->ParentTypeEQ == t->TypeNum)
                continue;
            // The list is created here even when the parent type is not found below, so the later
            // steps see an empty list rather than none.
            if (!t->Parents)
                t->Parents.emplace();
            const ObjectTypePtr p = model.FindType(o->ParentTypeEQ);
            if (!p || !p->Parents)
                continue;
            // Indexes, not iterators: nothing is appended to p's list here, but t's list may be p's.
            for (size_t i = 0; i < p->Parents->size(); ++i) {
                const int parentNode = (*p->Parents)[i].node;
                // Unplaced entries of the parent type are passed over here; linkObjects places
                // them later.
                if (parentNode < 0)
                    continue;
                const int node = addTypeNode(model, parentNode, *t);
                // The entry gets a node under each placed node of the parent type, so one parent
                // type placed twice gives two entries.
                t->Parents->push_back(ParentType{0, o->ParentTypeEQ, node});
            }
        }
    }
}

int linkPassLimit(const NetworkModel &model)
{
    // Each pass places at least one more level of entries; deeper than the number of types no
    // chain can go unless it is broken or circular.
    return int(model.ObjectTypeList.size()) + 1;
}

// Each pass gives every unplaced entry (node < 0) a node under the first placed node of its parent
// type's entries, then refreshes the object links. A pass that meets an unplaced parent entry asks
// for another pass, so a chain of n types settles in about n passes. The passes stop at
// linkPassLimit.
int linkObjects(NetworkModel &model, const std::function<void(const QString &)> &logList)
{
    const int limit = linkPassLimit(model);
    int passes = 0;
    bool again = true;
    while (again && passes < limit) {
        again = false;
        ++passes;
        for (const ObjectTypePtr &t : model.ObjectTypeList) {
            if (!isEquipmentOrStation(*t) || !t->hasObjects() || !t->Parents)
                continue;
            for (size_t e = 0; e < t->Parents->size(); ++e) {
                if ((*t->Parents)[e].node >= 0)
                    continue;
                const ObjectTypePtr p = model.FindType((*t->Parents)[e].parentType);
                // An entry whose parent type is unknown or has no entries stays unplaced without
                // asking for another pass.
                if (!p || !p->Parents)
                    continue;
                for (size_t f = 0; f < p->Parents->size() && (*t->Parents)[e].node < 0; ++f) {
                    const int parentNode = (*p->Parents)[f].node;
                    if (parentNode >= 0)
                        (*t->Parents)[e].node = addTypeNode(model, parentNode, *t);
                    else
                        again = true;
                }
            }
        }
        fillLinks(model);
    }
    // Only when the limit stopped the passes are the pairs still unplaced logged, as "type<-parent
    // type", e.g. "7<-5".
    if (again && logList) {
        QStringList types;
        for (const ObjectTypePtr &t : model.ObjectTypeList) {
            if (!t->Parents)
                continue;
            for (const ParentType &p : *t->Parents)
                if (p.node < 0 && isEquipmentOrStation(*t) && t->hasObjects())
                    types << QStringLiteral("%1<-%2").arg(t->TypeNum).arg(p.parentType);
        }
        logList(QStringLiteral("Дерево типов: родительские типы не размещены после %1 проходов (%2)")
                    .arg(passes)
                    .arg(types.join(QStringLiteral(", "))));
    }
    // The links are filled once more after the last pass; at least two fills always run.
    fillLinks(model);
    return passes;
}

void addGoMenuItems(StartupViews &v)
{
    if (!v.goMenu)
        return;
    for (const ObjectTypePtr &t : v.model.ObjectTypeList) {
        if (!t->hasObjects() || !hasCharts(*t))
            continue;
        bool shown = false;
        for (const EquipObjectPtr &o : *t->Objects)
            if (v.tree && v.tree->nodeOf(o.get()) >= 0) {
                shown = true;
                break;
            }
        if (!shown)
            continue;
        GoMenuItem *item = nullptr;
        // The last item with the type's tag is renamed rather than a second one added, which keeps
        // a re-run from duplicating entries.
        for (GoMenuItem &i : *v.goMenu)
            if (i.tag == t->TypeNum)
                item = &i;
        if (item)
            item->caption = t->Name;
        else
            v.goMenu->push_back(GoMenuItem{t->TypeNum, t->Name, 12, true});
    }
}

void setWindowVisibility(StartupViews &v)
{
    if (v.showTree)
        v.showTree(v.treePanelShown);
    int32_t fallback = 1;
    // With no MsgVisible setting, writes go to a local value and are lost.
    int32_t &msgVisible = v.MsgVisible ? *v.MsgVisible : fallback;
    // Unless both layout settings are on, the alarm window is forced visible and the setting set
    // to 1.
    if (!(v.ChildInClient && v.ChildMsgInClient)) {
        msgVisible = 1;
        if (v.showAlarmWindow)
            v.showAlarmWindow(true);
    } else if (v.showAlarmWindow) {
        v.showAlarmWindow(msgVisible != 0);
    }
}

void buildStartupViews(StartupViews &v)
{
    StartupViewsBuild build(v);
    // The Links stage takes a whole call, so at least two calls run; the budget is reset for each.
    for (;;) {
        int budget = std::numeric_limits<int>::max();
        if (build.run(budget))
            return;
    }
}

StartupViewsBuild::StartupViewsBuild(const StartupViews &v) : m_v(v)
{}

StartupViewsBuild::~StartupViewsBuild()
{
    // Let go of half-way: the views get what was built.
    if (m_firstBuild && m_v.tree && m_v.tree->building())
        m_v.tree->endBuild();
}

bool StartupViewsBuild::run(int &budget)
{
    try {
        // Tree, Diagnostics and Sorts return false when their budget runs out before they finish,
        // and true when they have moved to the next stage, which the loop then runs at once.
        while (m_stage != Stage::Done) {
            switch (m_stage) {
            case Stage::Links:
                // The links walk every object once: a share of its own.
                links();
                // The whole budget is spent, so the caller's next call starts the tree with a
                // fresh one.
                budget = 0;
                return false;
            case Stage::Tree:
                if (!treeShare(budget))
                    return false;
                break;
            case Stage::Diagnostics:
                if (!diagnosticsShare(budget))
                    return false;
                break;
            case Stage::Sorts:
                if (!sortsShare(budget))
                    return false;
                break;
            case Stage::Rest:
                rest();
                break;
            case Stage::Done:
                break;
            }
        }
    } catch (...) {
        // Marking the build done keeps a later run() from resuming a half-built stage; the tree's
        // build is closed and the settings file dropped before rethrowing.
        m_stage = Stage::Done;
        if (m_firstBuild && m_v.tree)
            m_v.tree->endBuild();
        m_ini.reset();
        throw;
    }
    return true;
}

void StartupViewsBuild::links()
{
    const auto logFailure = [this](const char *step, const QString &what) {
        if (m_v.logList)
            m_v.logList(QStringLiteral("buildStartupViews: ") + QString::fromLatin1(step) + QStringLiteral(": ") +
                        what);
    };
    try {
        addTypeTreeEntries(m_v.model);
    } catch (const std::exception &e) {
        // A failure of one step is logged and the next step still runs.
        logFailure("type tree", QString::fromLocal8Bit(e.what()));
    }
    try {
        linkObjects(m_v.model, m_v.logList);
    } catch (const std::exception &e) {
        logFailure("links", QString::fromLocal8Bit(e.what()));
    }
    // Without a tree the node stages are skipped; Rest still runs, and the menu gets no type
    // items.
    if (!m_v.tree) {
        m_stage = Stage::Rest;
        return;
    }
    // A first build fills an empty tree: the views take it in one reset instead of a signal
    // per node. A later build adds to a tree the operator has opened and keeps his view of it.
    m_firstBuild = m_v.tree->nodeCount() == 0;
    if (m_firstBuild) {
        m_v.tree->beginBuild();
        // A node per object and about as many again for the diagnostics' entries and the types.
        std::size_t objects = 0;
        for (const ObjectTypePtr &t : m_v.model.ObjectTypeList)
            if (t && t->Objects)
                objects += t->Objects->size();
        // Example: 100 objects of 10 types reserve 2*100 + 2*10 + 64 = 284 nodes.
        m_v.tree->reserve(2 * objects + 2 * m_v.model.ObjectTypeList.size() + 64);
    }
    m_order = typeTreeOrder(m_v.model.typeTree);
    // Every node reads its stored name from the same settings file: it is opened once.
    m_ini = std::make_unique<RegistryIniFile>(m_v.store.profileKey);
    m_ini->keepSectionList();
    m_stage = Stage::Tree;
}

// Moves to the next type-tree node and starts it at its first parent object and first candidate.
void StartupViewsBuild::nextTreeNode()
{
    ++m_pos;
    m_parentAt = 0;
    m_objectAt = 0;
}

// The network tree level by level: at each level, for each type-tree node of that level in display
// order, the type's objects under each object of the parent type they hang under.
bool StartupViewsBuild::treeShare(int &budget)
{
    NetworkModel &model = m_v.model;
    NetworkTreeModel *tree = m_v.tree;
    while (budget > 0) {
        if (!m_levelOpen) {
            // Each level gets its own row in the progress window, closed when the level's pass
            // over the order ends.
            if (m_v.addLoadingStep)
                m_v.addLoadingStep(msgText(MsgId::sTreeLvlBuild) + QStringLiteral(" ") + QString::number(m_level) +
                                   QStringLiteral("..."));
            m_levelOpen = true;
            m_hadNode = false;
            m_pos = 0;
            m_parentAt = m_objectAt = 0;
        }
        if (m_pos >= m_order.size()) {
            if (m_v.endLoadingStep)
                m_v.endLoadingStep(0);
            m_levelOpen = false;
            // A level where no node has a known type ends the tree. A known type without objects
            // still counts, so the levels go on past it.
            if (!m_hadNode) {
                m_ini.reset();
                // The types are copied so the diagnostics cursor indexes a list that stays the
                // same between shares.
                m_types.assign(model.ObjectTypeList.begin(), model.ObjectTypeList.end());
                m_stage = Stage::Diagnostics;
                return true;
            }
            ++m_level;
            continue;
        }
        const TypeTreeNode *n = model.typeTree.node(m_order[m_pos]);
        if (!n || n->level != m_level || !n->typeNum) {
            nextTreeNode();
            continue;
        }
        const ObjectTypePtr t = model.FindType(*n->typeNum);
        if (!t) {
            nextTreeNode();
            continue;
        }
        m_hadNode = true;
        if (!t->Objects) {
            nextTreeNode();
            continue;
        }
        const EquipmntList &objects = *t->Objects;
        // Each candidate costs 1 and each node added 10 more; with a budget of 110, for example,
        // about 10 nodes go into one share.
        const auto add = [&](const EquipObjectPtr &o, int parent) {
            if (AddNode(m_v.store, *m_ini, tree, o, parent) >= 0)
                budget = std::max(0, budget - kNodeCost);
        };
        const TypeTreeNode *pn = model.typeTree.node(n->parent);
        const ObjectTypePtr p = pn && pn->typeNum ? model.FindType(*pn->typeNum) : nullptr;
        // A type whose type-tree parent has no known type puts its objects at the top of the tree.
        if (!p) {
            while (m_objectAt < objects.size() && budget > 0) {
                --budget;
                add(objects[m_objectAt++], -1);
            }
            if (m_objectAt >= objects.size())
                nextTreeNode();
            continue;
        }
        if (!p->Objects) {
            nextTreeNode();
            continue;
        }
        const EquipmntList &parents = *p->Objects;
        while (m_parentAt < parents.size() && budget > 0) {
            const EquipObjectPtr &po = parents[m_parentAt];
            const int poNode = tree->nodeOf(po.get());
            // A parent is charged once it is done with, so that every share moves on.
            const auto nextParent = [&] {
                ++m_parentAt;
                m_objectAt = 0;
                budget = std::max(0, budget - 1);
            };
            // A parent object without a node of its own gets no children.
            if (poNode < 0) {
                nextParent();
                continue;
            }
            // Below the network object everything of its network may hang; below a station or
            // a device only the objects of that station can, so only those are tested.
            const auto hang = [&](const auto &candidates) {
                while (m_objectAt < candidates.size() && budget > 0) {
                    const EquipObjectPtr &o = candidates[m_objectAt++];
                    --budget;
                    if (hangsUnder(*o, *po))
                        add(o, poNode);
                }
                return m_objectAt >= candidates.size();
            };
            // For a station the station number is its Number, for a device its Station;
            // withStation must return the same list on every share for m_objectAt to resume at the
            // right candidate.
            const bool finished =
                po->Network == 0 ? hang(objects) : hang(objects.withStation(po->Station == 0 ? po->Number : po->Station));
            // Out of budget in the middle of a parent: the cursor keeps this parent and candidate
            // for the next share.
            if (!finished)
                break;
            nextParent();
        }
        if (m_parentAt >= parents.size())
            nextTreeNode();
    }
    return false;
}

// Each station with equipment that has charts gets a current diagnostics node with an entry per
// such device type, in the order of the names.
bool StartupViewsBuild::diagnosticsShare(int &budget)
{
    NetworkTreeModel &tree = *m_v.tree;
    const std::vector<ObjectTypePtr> &types = m_types;
    while (budget > 0) {
        if (m_typeAt >= types.size()) {
            m_stage = Stage::Sorts;
            return true;
        }
        const ObjectTypePtr &t = types[m_typeAt];
        // Types of TYPE_NETWORK and above, types without charts and types already walked are
        // passed over, and the station cursor restarts at 0 for the next type.
        if (t->TypeNum >= TYPE_NETWORK || !hasCharts(*t) || !t->hasObjects() || m_diagAt >= t->Objects->size()) {
            ++m_typeAt;
            m_diagAt = 0;
            m_lastStation = 0;
            continue;
        }
        const EquipObjectPtr &o = (*t->Objects)[m_diagAt++];
        --budget;
        // Only the first of consecutive objects of one station is handled; the same station met
        // again later is handled again, and the checks below find its existing nodes.
        if (o->Station == m_lastStation)
            continue;
        m_lastStation = o->Station;
        const EquipObjectPtr st = o->sttnPT.lock();
        const int stNode = st ? tree.nodeOf(st.get()) : -1;
        if (stNode < 0)
            continue;
        int diag = -1;
        // The diagnostics node is found by its image, so a second run reuses it.
        for (int c : tree.childrenOf(stNode))
            if (tree.node(c)->image == IMG_CUR_DIAG) {
                diag = c;
                break;
            }
        if (diag < 0)
            diag = tree.addNode(stNode, msgText(MsgId::sTreeCurDiag), IMG_CUR_DIAG);
        bool present = false;
        // An entry is matched by its object, so the same object never gets two entries under one
        // node.
        for (int c : tree.childrenOf(diag))
            if (tree.objectOf(c) == o)
                present = true;
        if (!present) {
            tree.addObjectNode(diag, t->Name, IMG_CUR_DIAG_TYPE, o, NodeKind::ObjectRef);
            budget = std::max(0, budget - kNodeCost);
            // Sorted once its last entry is in: a stable sort of the whole list orders it as a
            // sort after every entry would.
            if (m_diagSeen.insert(diag).second)
                m_diagNodes.push_back(diag);
        }
    }
    return false;
}

bool StartupViewsBuild::sortsShare(int &budget)
{
    while (budget > 0 && m_sortAt < m_diagNodes.size()) {
        const int diag = m_diagNodes[m_sortAt++];
        // Each sort is charged before it runs, 1 plus the number of children, so the last sort of
        // a share may take the budget to 0.
        budget = std::max(0, budget - 1 - int(m_v.tree->childrenOf(diag).size()));
        m_v.tree->alphaSortChildren(diag);
    }
    if (m_sortAt < m_diagNodes.size())
        return false;
    // Only a first build opened a build in the tree, so only it closes one.
    if (m_firstBuild)
        m_v.tree->endBuild();
    m_stage = Stage::Rest;
    return true;
}

void StartupViewsBuild::rest()
{
    // The stage is set before the callbacks, so the run() loop ends after this step.
    m_stage = Stage::Done;
    if (m_v.satelliteLinks)
        m_v.satelliteLinks();
    if (m_v.archiveWindows)
        m_v.archiveWindows();
    addGoMenuItems(m_v);
    setWindowVisibility(m_v);
}

} // namespace duve
