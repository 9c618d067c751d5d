#include "label_setting.h"

#include <cmath>

#include "free_flow.h"

namespace {

// A time that is negative or not a number would make the labels nonsense
// (a NaN candidate is silently never taken); it is refused, naming the link.
double checked_seconds(const LinkTables& tables, const std::string& link) {
    const double t = free_flow_seconds(tables, link);
    if (std::isnan(t) || t < 0.0) {
        const LinkRecord& r = tables.at(link);
        throw std::invalid_argument("link " + link + " has no non-negative free-flow time (length " +
                                    std::to_string(r.length) + " m, ffspeed " + std::to_string(r.ffspeed) + " km/h)");
    }
    return t;
}

}  // namespace

void settle_with_weights(Adjacency& adj, int start, const LabelArrays& a, RadixHeap& heap, const float* weights) {
    adj.gather(weights);
    a.reset();
    heap.clear();
    const float* w = adj.weight.data();
    settle_all<false>(adj, start, a, heap, [w](int slot, float label) { return label + w[slot]; });
}

void settle_with_tables(const Adjacency& adj, const Graph& g, int start, const LabelArrays& a, RadixHeap& heap,
                        const LinkTables& tables) {
    a.reset();
    heap.clear();
    const int* edge = adj.edge.data();
    const std::vector<Edge*>& edges = g.edge_table;
    settle_all(adj, start, a, heap, [&](int slot, float label) {
        return static_cast<float>(static_cast<double>(label) + checked_seconds(tables, edges[edge[slot]]->id));
    });
}
