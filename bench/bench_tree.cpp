// A full repaint of the owner-drawn network tree with 500 stations of 40 devices each, all
// expanded: the stripes are worked out once per paint, so a repaint stays linear in the tree.

#include "main/my_data.h"
#include "model/ui/tree.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace duve;

namespace {

// Holds the model, the images and the tree form together, built once: one network root, then each
// station with its devices, 1 + 500 + 500 × 40 = 20,501 nodes added for the benchmark's sizes.
struct BigTree
{
    NetworkModel model;
    TMyData data;
    TTreeFrm frm;

    BigTree(int stations, int devices)
    {
        ObjectType net;
        net.TypeNum = TYPE_NETWORK;
        net.ImageIndex = 0;
        const ObjectTypePtr netType = model.addType(net);
        ObjectType st;
        st.TypeNum = 0;
        st.ImageIndex = 10;
        const ObjectTypePtr stType = model.addType(st);
        ObjectType eq;
        eq.TypeNum = 1;
        eq.ImageIndex = 20;
        eq.Params.emplace();
        eq.Params->push_back(std::make_shared<TParameter>());
        const ObjectTypePtr eqType = model.addType(eq);

        NetworkTreeModel &tree = frm.treeModel();
        EquipObject r;
        r.TypeEQ = TYPE_NETWORK;
        r.Name = QStringLiteral("Сеть");
        // Parent -1 makes this node the root; its image index 0 matches the network type's
        // ImageIndex.
        const int root = tree.addObjectNode(-1, r.Name, 0, model.addObject(*netType, std::move(r)));
        for (int s = 1; s <= stations; ++s) {
            EquipObject so;
            so.Number = s;
            so.Access = 11;
            so.Name = QStringLiteral("ЗС %1").arg(s);
            const EquipObjectPtr sp = model.addObject(*stType, std::move(so));
            // Station alarm levels cycle 0 to 4, so neighbouring station rows differ.
            sp->AlarmLevel = s % 5;
            const int sn = tree.addObjectNode(root, sp->Name, 10, sp);
            for (int d = 1; d <= devices; ++d) {
                EquipObject o;
                o.TypeEQ = 1;
                o.Station = s;
                o.Number = d;
                // Every seventh device gets mode 2, the rest mode 1.
                o.Mode = d % 7 == 0 ? 2 : 1;
                o.Name = QStringLiteral("Модем %1").arg(d);
                const EquipObjectPtr op = model.addObject(*eqType, std::move(o));
                op->sttnPT = sp;
                // Every eleventh device has alarm level 2, so its node's image index is 22 and
                // every other device's is 20.
                op->AlarmLevel = d % 11 == 0 ? 2 : 0;
                tree.addObjectNode(sn, op->Name, 20 + op->AlarmLevel, op);
            }
        }
        TreeHost h;
        h.model = &model;
        h.images = &data.ImgLst_NetworkTree;
        // The form is attached only after every node is in the tree model; the show, expandAll and
        // processEvents that follow leave every row laid out before any timing.
        frm.attach(h);
        frm.resize(400, 1000);
        frm.show();
        frm.NetworkTree->expandAll();
        QApplication::processEvents();
    }
};

BigTree &bigTree()
{
    // A function-local static is made on the first call, after main's QApplication exists, and is
    // shared by every run of the benchmark.
    static BigTree tree(500, 40);
    return tree;
}

void BM_TreeFullRepaint(benchmark::State &state)
{
    BigTree &t = bigTree();
    NetTreeView *view = t.frm.NetworkTree;
    // Scroll into the middle of the tree, where every row lies deep in a station's branch.
    view->scrollTo(t.frm.treeModel().indexOf(t.frm.treeModel().childrenOf(t.frm.treeModel().childrenOf(0)[250])[20]));
    // Lets the scroll take effect before the timed loop.
    QApplication::processEvents();
    for (auto _ : state)
        view->viewport()->repaint();
    state.counters["rows"] = double(t.frm.treeModel().nodeCount());
}
BENCHMARK(BM_TreeFullRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Without a platform set, Qt uses the offscreen one, so the benchmark runs with no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
