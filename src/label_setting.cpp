#include "label_setting.h"

#include <cmath>

#include "free_flow.h"

namespace {

// Every slot's free-flow time, looked up and checked before the search
// starts, so a missing link or a time that is negative or not a number ends
// the run before any label changes.
std::vector<double> free_flow_times(const Adjacency& adj, const Graph& g, const LinkTables& tables) {
    std::vector<double> seconds(adj.edge.size());
    for (std::size_t k = 0; k < seconds.size(); ++k) {
        const std::string& link = g.edge_table[adj.edge[k]]->id;
        const double t = free_flow_seconds(tables, link);
        if (std::isnan(t) || t < 0.0) {
            const LinkRecord& r = tables.at(link);
            throw std::invalid_argument("link " + link + " has no non-negative free-flow time (length " +
                                        std::to_string(r.length) + " m, ffspeed " + std::to_string(r.ffspeed) +
                                        " km/h)");
        }
        seconds[k] = t;
    }
    return seconds;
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
    const std::vector<double> seconds = free_flow_times(adj, g, tables);
    a.reset();
    heap.clear();
    const double* t = seconds.data();
    settle_all(adj, start, a, heap,
               [t](int slot, float label) { return static_cast<float>(static_cast<double>(label) + t[slot]); });
}
