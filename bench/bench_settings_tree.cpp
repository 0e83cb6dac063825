// The settings dialog's four station trees and the filter's marks for 500 and 1,000 stations of 40
// devices, against building the same network's tree model (the anchor) in the same run.

#include "model/nettree.h"
#include "settings/stationtree.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace duve;

namespace {

// Builds a NetworkModel with a network type, a station type (TypeNum 0) and four equipment types
// numbered 1 to 4; each station gets `devices` objects, each linked back to its station through
// sttnPT.
struct Network
{
    NetworkModel model;
    ObjectTypePtr netType, stType;
    std::vector<ObjectTypePtr> types;

    Network(int stations, int devices)
    {
        ObjectType net;
        net.TypeNum = TYPE_NETWORK;
        netType = model.addType(net);
        ObjectType st;
        st.TypeNum = 0;
        stType = model.addType(st);
        // Four equipment types share a station's devices.
        for (int t = 1; t <= 4; ++t) {
            ObjectType eq;
            eq.TypeNum = t;
            eq.Name = QStringLiteral("Тип %1").arg(t);
            eq.Objects.emplace();
            types.push_back(model.addType(eq));
        }
        for (int s = 1; s <= stations; ++s) {
            EquipObject so;
            so.Number = s;
            so.Access = 11;
            so.Name = QStringLiteral("ЗС %1").arg(s);
            const EquipObjectPtr sp = model.addObject(*stType, std::move(so));
            for (int d = 1; d <= devices; ++d) {
                EquipObject o;
                // Spreads devices round-robin over the four types: d=1 gives 1, d=4 gives 4, d=5
                // gives 1 again, so 40 devices give each type 10 per station.
                o.TypeEQ = (d - 1) % 4 + 1;
                o.Station = s;
                o.Number = d;
                o.Name = QStringLiteral("Модем %1").arg(d);
                model.addObject(*types[std::size_t(o.TypeEQ - 1)], std::move(o))->sttnPT = sp;
            }
        }
    }
};

// Builds each station count's network once, with 40 devices, and keeps it for the program's life,
// so the building stays outside the timed loops and both benchmarks share the same network; the
// unique_ptr keeps the returned reference valid as the map grows.
Network &network(int stations)
{
    static std::map<int, std::unique_ptr<Network>> nets;
    auto &n = nets[stations];
    if (!n)
        n = std::make_unique<Network>(stations, 40);
    return *n;
}

// The anchor: the network tree model of the same network.
void BM_NetworkTreeModel(benchmark::State &state)
{
    Network &n = network(int(state.range(0)));
    for (auto _ : state) {
        NetworkTreeModel tree;
        const int root = tree.addNode(-1, QStringLiteral("Сеть"), 0);
        // Each station gets a node under the root, then its devices, gathered type by type through
        // withStation.
        for (const EquipObjectPtr &s : *n.stType->Objects) {
            const int sn = tree.addObjectNode(root, s->Name, 10, s);
            for (const ObjectTypePtr &t : n.types)
                for (const EquipObjectPtr &o : t->Objects->withStation(s->Number))
                    tree.addObjectNode(sn, o->Name, 20, o);
        }
        benchmark::DoNotOptimize(tree.nodeCount());
    }
}
BENCHMARK(BM_NetworkTreeModel)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SettingsStationTrees(benchmark::State &state)
{
    Network &n = network(int(state.range(0)));
    std::vector<ALARM_FILTR> filter;
    // One filter entry for every third station (1, 4, 7, ...), 167 for 500 stations; the second
    // field is -1 for odd stations and 1 for even ones, e.g. 1 gives -1 and 4 gives 1.
    for (int s = 1; s <= int(state.range(0)); s += 3)
        filter.push_back({s, s % 2 ? -1 : 1, -1, -1});
    for (auto _ : state) {
        StationTreeModel check, filtr, commnd, mask;
        StationCombo scripts;
        UpdateAlarmTree(n.model, &check, TREE_TYPES | TREE_EQUIPMENT, scripts);
        UpdateAlarmTree(n.model, &filtr, TREE_TYPES | TREE_EQUIPMENT, scripts);
        // The third tree is built with no flags.
        UpdateAlarmTree(n.model, &commnd, 0, scripts);
        UpdateAlarmTree(n.model, &mask, TREE_TYPES | TREE_EQUIPMENT, scripts);
        // Only the filter tree gets the marks.
        MarkFilterTree(filtr, filter);
        benchmark::DoNotOptimize(check.nodeCount() + mask.nodeCount());
    }
}
BENCHMARK(BM_SettingsStationTrees)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
