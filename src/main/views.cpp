#include "main/views.h"

#include "platform/settings.h"

#include "transport/messages.h"

#include <exception>
#include <map>

namespace duve {

namespace {

bool isEquipmentOrStation(const ObjectType &t)
{
    return t.TypeNum < TYPE_NETWORK;
}

bool hasCharts(const ObjectType &t)
{
    return t.TmiPrm && !t.TmiPrm->empty();
}

bool hasEntryFor(const ObjectType &t, int32_t parentType)
{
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
    if (TypeTreeNode *n = model.typeTree.node(id))
        n->imageIndex = t.ImageIndex;
    return id;
}

// The type tree in its display order: each node before its children, siblings in the order added.
std::vector<int> typeTreeOrder(const TypeTree &tree)
{
    std::map<int, std::vector<int>> children;
    for (int id = 0; id < tree.size(); ++id)
        children[tree.node(id)->parent].push_back(id);
    std::vector<int> order;
    std::vector<int> stack;
    const auto push = [&](int parent) {
        const auto it = children.find(parent);
        if (it == children.end())
            return;
        for (auto c = it->second.rbegin(); c != it->second.rend(); ++c)
            stack.push_back(*c);
    };
    push(-1);
    std::vector<bool> seen(size_t(tree.size()), false);
    while (!stack.empty()) {
        const int id = stack.back();
        stack.pop_back();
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
    if (po.Network == 0)
        return po.Number == o.Network;
    if (o.Network != po.Network)
        return false;
    if (o.ParentTypeEQ != 0 && (o.ParentTypeEQ != po.TypeEQ || o.ParentNumber != po.Number))
        return false;
    if (po.Station == 0)
        return po.Number == o.Station;
    if (po.Station != o.Station)
        return false;
    if (o.ParentNumber != 0) {
        const ObjectTypePtr poType = po.myType.lock();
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
            const bool unlinkedParent =
                o->ParentNumber > 0 && o->ParentTypeEQ >= 1 && o->ParentTypeEQ < TYPE_NETWORK && !o->parentPT.lock();
            if (!underStation && !unlinkedParent)
                continue;
            if (hasEntryFor(*t, o->ParentTypeEQ) || o->ParentTypeEQ == t->TypeNum)
                continue;
            if (!t->Parents)
                t->Parents.emplace();
            const ObjectTypePtr p = model.FindType(o->ParentTypeEQ);
            if (!p || !p->Parents)
                continue;
            // Indexes, not iterators: nothing is appended to p's list here, but t's list may be p's.
            for (size_t i = 0; i < p->Parents->size(); ++i) {
                const int parentNode = (*p->Parents)[i].node;
                if (parentNode < 0)
                    continue;
                const int node = addTypeNode(model, parentNode, *t);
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
    fillLinks(model);
    return passes;
}

void buildNetworkTree(StartupViews &v)
{
    if (!v.tree)
        return;
    NetworkModel &model = v.model;
    const std::vector<int> order = typeTreeOrder(model.typeTree);
    // Every node reads its stored name from the same settings file: it is opened once.
    const RegistryIniFile ini(v.store.profileKey);
    for (int level = 0;; ++level) {
        if (v.addLoadingStep)
            v.addLoadingStep(msgText(MsgId::sTreeLvlBuild) + QStringLiteral(" ") + QString::number(level) +
                             QStringLiteral("..."));
        bool hadNode = false;
        for (int id : order) {
            const TypeTreeNode *n = model.typeTree.node(id);
            if (n->level != level || !n->typeNum)
                continue;
            const ObjectTypePtr t = model.FindType(*n->typeNum);
            if (!t)
                continue;
            hadNode = true;
            if (!t->Objects)
                continue;
            const TypeTreeNode *pn = model.typeTree.node(n->parent);
            const ObjectTypePtr p = pn && pn->typeNum ? model.FindType(*pn->typeNum) : nullptr;
            if (!p) {
                for (const EquipObjectPtr &o : *t->Objects)
                    AddNode(v.store, ini, v.tree, o, -1);
                continue;
            }
            if (!p->Objects)
                continue;
            for (const EquipObjectPtr &po : *p->Objects) {
                const int poNode = v.tree->nodeOf(po.get());
                if (poNode < 0)
                    continue;
                // Below the network object everything of its network may hang; below a station or
                // a device only the objects of that station can, so only those are tested.
                const auto hang = [&](const EquipObjectPtr &o) {
                    if (hangsUnder(*o, *po))
                        AddNode(v.store, ini, v.tree, o, poNode);
                };
                if (po->Network == 0) {
                    for (const EquipObjectPtr &o : *t->Objects)
                        hang(o);
                } else {
                    for (const EquipObjectPtr &o : t->Objects->withStation(po->Station == 0 ? po->Number : po->Station))
                        hang(o);
                }
            }
        }
        if (v.endLoadingStep)
            v.endLoadingStep(0);
        if (!hadNode)
            break;
    }
}

void addCurrentDiagnostics(StartupViews &v)
{
    if (!v.tree)
        return;
    NetworkTreeModel &tree = *v.tree;
    for (const ObjectTypePtr &t : v.model.ObjectTypeList) {
        if (t->TypeNum >= TYPE_NETWORK || !hasCharts(*t) || !t->hasObjects())
            continue;
        int32_t lastStation = 0;
        for (const EquipObjectPtr &o : *t->Objects) {
            if (o->Station == lastStation)
                continue;
            lastStation = o->Station;
            const EquipObjectPtr st = o->sttnPT.lock();
            const int stNode = st ? tree.nodeOf(st.get()) : -1;
            if (stNode < 0)
                continue;
            int diag = -1;
            for (int c : tree.childrenOf(stNode))
                if (tree.node(c)->image == IMG_CUR_DIAG) {
                    diag = c;
                    break;
                }
            if (diag < 0)
                diag = tree.addNode(stNode, msgText(MsgId::sTreeCurDiag), IMG_CUR_DIAG);
            bool present = false;
            for (int c : tree.childrenOf(diag))
                if (tree.objectOf(c) == o)
                    present = true;
            if (!present) {
                tree.addObjectNode(diag, t->Name, IMG_CUR_DIAG_TYPE, o, NodeKind::ObjectRef);
                tree.alphaSortChildren(diag);
            }
        }
    }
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
    int32_t &msgVisible = v.MsgVisible ? *v.MsgVisible : fallback;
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
    const auto logFailure = [&v](const char *step, const QString &what) {
        if (v.logList)
            v.logList(QStringLiteral("buildStartupViews: ") + QString::fromLatin1(step) + QStringLiteral(": ") + what);
    };
    try {
        addTypeTreeEntries(v.model);
    } catch (const std::exception &e) {
        logFailure("type tree", QString::fromLocal8Bit(e.what()));
    }
    try {
        linkObjects(v.model, v.logList);
    } catch (const std::exception &e) {
        logFailure("links", QString::fromLocal8Bit(e.what()));
    }
    // A first build fills an empty tree: the views take it in one reset instead of a signal
    // per node. A later build adds to a tree the operator has opened and keeps his view of it.
    const bool firstBuild = v.tree && v.tree->nodeCount() == 0;
    if (firstBuild)
        v.tree->beginBuild();
    try {
        buildNetworkTree(v);
        addCurrentDiagnostics(v);
    } catch (...) {
        if (firstBuild)
            v.tree->endBuild();
        throw;
    }
    if (firstBuild)
        v.tree->endBuild();
    if (v.satelliteLinks)
        v.satelliteLinks();
    if (v.archiveWindows)
        v.archiveWindows();
    addGoMenuItems(v);
    setWindowVisibility(v);
}

} // namespace duve
