/*
 * Builds the archive part of the network tree and its windows. buildArchiveWindows first removes a
 * previous branch, then makes the general window if it is missing, adds a branch node with one
 * child per qualifying object type, and queues those types in `pending`. buildNextArchiveWindow
 * then makes one per-type window on each call, either all of them at once or over later calls.
 */
#include "archive/ui/arhwindows.h"

#include "model/objtypes.h"
#include "transport/messages.h"

#include <QComboBox>

namespace duve {

int buildArchiveWindows(ArchiveWindowsStep &s)
{
    // A rerun: the old branch and its windows go first.
    if (s.tree) {
        NetworkTreeModel &tree = *s.tree;
        // Removals are collected first so that the tree is not changed while its children are
        // being walked.
        std::vector<int> old;
        for (int root : tree.roots())
            for (int c : tree.childrenOf(root))
                if (tree.node(c) && tree.node(c)->image == IMG_ARH_DIAG)
                    old.push_back(c);
        for (int node : old) {
            // A selected node that is about to vanish hands the selection to the first node.
            if (s.selectedNode && s.selectNode && s.selectedNode() == node)
                s.selectNode(tree.firstNode());
            delete s.ArhivFrm.data();
            for (const QPointer<TArhivFrm> &w : s.ArhivFrmList)
                delete w.data();
            s.ArhivFrmList.clear();
            tree.removeNode(node);
        }
    }
    // A QPointer turns null once its window is deleted, so a rerun makes the general window again
    // here.
    if (!s.ArhivFrm) {
        s.ArhivFrm = new TArhivFrm(nullptr, s.host, &s.model);
        s.ArhivFrm->setWindowTitle(QStringLiteral("Архивная диагностика"));
        s.ArhivFrm->hide();
        if (s.dock)
            s.dock(s.ArhivFrm);
    }
    if (!s.tree)
        return -1;
    NetworkTreeModel &tree = *s.tree;
    const int root = tree.firstNode();
    if (root < 0)
        return -1;
    const int branch = tree.addNode(root, QStringLiteral("Архивная диагностика"), IMG_ARH_DIAG);
    s.pending.clear();
    for (const ObjectTypePtr &t : s.model.ObjectTypeList) {
        // Only types numbered 1 to 59999 that have at least one parameter and at least one object
        // get a node and a window.
        if (!t || t->TypeNum < 1 || t->TypeNum > 59999 || !t->Params || t->Params->empty() || !t->hasObjects())
            continue;
        tree.addTypeNode(branch, t->Name, IMG_ARH_DIAG_TYPE, t->TypeNum);
        s.pending.push_back(t);
    }
    // Without `later`, every queued window is made now; the loop stops when the queue is empty.
    if (!s.later)
        while (buildNextArchiveWindow(s)) {
        }
    tree.alphaSortChildren(branch);
    // The branch goes last among the root's children.
    std::vector<int> order = tree.childrenOf(root);
    std::erase(order, branch);
    order.push_back(branch);
    tree.reorderChildren(root, order);
    return branch;
}

bool buildNextArchiveWindow(ArchiveWindowsStep &s)
{
    // A call made while a window is being made returns false and leaves the queue as it is.
    if (s.building)
        return false;
    while (!s.pending.empty()) {
        // A type freed since it was queued has an expired weak pointer and is skipped.
        const ObjectTypePtr t = s.pending.front().lock();
        s.pending.pop_front();
        if (!t)
            continue;
        s.building = true;
        // Resets `building` on every exit from the loop body, whether by the return or by an
        // exception.
        struct Done
        {
            bool &flag;
            ~Done() { flag = false; }
        } done{s.building};
        auto *w = new TArhivFrm(s.owner, s.host, &s.model);
        s.ArhivFrmList.emplace_back(w);
        w->hide();
        w->setWindowTitle(w->windowTitle() + QStringLiteral(": ") + t->Name);
        if (s.dock)
            s.dock(w);
        w->selectType(t->TypeNum);
        // Its device panel (up to every device of the network) is listed when it is first shown.
        w->listWhenShown();
        w->EquipCmBoxChange();
        w->type = t;
        // The window stays bound to its one type.
        w->EquipCmBox->setEnabled(false);
        return true;
    }
    return false;
}

} // namespace duve
