#include "roadmesh/searches/label_setting.h"

#include <cmath>

#include "roadmesh/cache_hint.h"
#include "roadmesh/errors.h"
#include "roadmesh/searches/free_flow.h"

namespace roadmesh {

namespace {

// A time that is negative or not a number would make the labels nonsense
// (a NaN candidate is silently never taken); it is refused, naming the link.
double checked_seconds(const LinkTables& tables, const std::string& link) {
    const double t = free_flow_seconds(tables, link);
    if (std::isnan(t) || t < 0.0) {
        const LinkRecord& r = tables.at(link);
        throw InvalidInput("link " + link + " has no non-negative free-flow time (length " +
                                    std::to_string(r.length) + " m, ffspeed " + std::to_string(r.ffspeed) + " km/h)");
    }
    return t;
}

}  // namespace

// Starts a cache line, so that its loops keep their alignment whatever code
// comes before it in the library: a shift of 32 bytes cost the search on a
// small network two per cent.
[[gnu::aligned(64)]] void settle_with_weights(const Adjacency& adj, int start, const LabelArrays& a,
                                              RadixHeap& heap, const SlotCost<float>* slots) {
    a.reset();
    heap.clear();
    settle_all<true>(
        adj.first.data(), start, a, heap, [slots](int slot) { return slots[slot].other; },
        [slots](int slot, float label) { return label + slots[slot].cost; },
        [slots](int slot) { prefetch_line(&slots[slot]); });
}

void start_in_steps(int start, const LabelArrays& a, RadixHeap& heap) {
    a.reset();
    heap.clear();
    queue_start(start, a, heap);
}

float settle_weights_to(const Adjacency& adj, int target, const LabelArrays& a, RadixHeap& heap,
                        const SlotCost<float>* slots, float settled) {
    const float* label_of_target = &a.vlabels[static_cast<std::size_t>(target)];
    settle_queued<true>(
        adj.first.data(), a, heap, [slots](int slot) { return slots[slot].other; },
        [slots](int slot, float label) { return label + slots[slot].cost; },
        [slots](int slot) { prefetch_line(&slots[slot]); },
        [&settled, label_of_target](float label) {
            settled = label;
            return *label_of_target <= label;
        });
    return settled;
}

void settle_with_tables(const Adjacency& adj, const Graph& g, int start, const LabelArrays& a, RadixHeap& heap,
                        const LinkTables& tables) {
    a.reset();
    heap.clear();
    const int* other = adj.other.data();
    const int* edge = adj.edge.data();
    settle_all<false>(
        adj.first.data(), start, a, heap, [other](int slot) { return other[slot]; },
        [&](int slot, float label) {
            return static_cast<float>(static_cast<double>(label) + checked_seconds(tables, g.edge_name(edge[slot])));
        },
        [](int) {});
    a.clear_flags();
}

// Rounding is monotone, so a non-negative time never gives a candidate below
// the settled label: settled heads need no check, as with weights.
void settle_with_seconds(const Adjacency& adj, int start, const LabelArrays& a, RadixHeap& heap,
                         const SlotCost<double>* slots) {
    a.reset();
    heap.clear();
    settle_all<true>(
        adj.first.data(), start, a, heap, [slots](int slot) { return slots[slot].other; },
        [slots](int slot, float label) { return static_cast<float>(static_cast<double>(label) + slots[slot].cost); },
        [slots](int slot) { prefetch_line(&slots[slot]); });
}

}  // namespace roadmesh
