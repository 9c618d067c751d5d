/*
 * Runs a shortest path search from one vertex over a shared adjacency and keeps the labels,
 * predecessors and start index of the last run. Costs come from a float array gathered anew for
 * each run, or from link tables whose times are kept between runs. The searches write into the
 * members through the pointers of arrays(), so runs on one object must not overlap.
 */
#include "shortest_path_search.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "free_flow.h"

// Members initialise in the order the class declares them, whatever the order here: adjacency must
// come after those that read lists, which the move empties, and before touched.
ShortestPathSearch::ShortestPathSearch(Graph* g, std::shared_ptr<const Adjacency> lists)
    : graph(g),
      vlabels(static_cast<size_t>(lists->vertex_total()), std::numeric_limits<float>::infinity()),
      vpreds(static_cast<size_t>(lists->vertex_total()), -1),
      heap(new RadixHeap(lists->vertex_total())),
      adjacency(std::move(lists)),
      touched(static_cast<size_t>(adjacency->vertex_total() / 8 + 1)) {}

LabelArrays ShortestPathSearch::arrays() {
    // The pointers go stale once a vector is swapped or resized. The limit passed for touched is
    // one below its size: 80 vertices give 11 entries and a limit of 10.
    return LabelArrays{vlabels.data(), vpreds.data(), in_heap.get(), closed.get(), vertices_seen(), touched.data(),
                       static_cast<int>(touched.size()) - 1, &touched_count};
}

void ShortestPathSearch::run_from_index(int start, const float* weights) {
    if (start < 0 || start >= vertices_seen()) throw std::out_of_range("search start index out of range");
    settle_from(start, weights);
}

void ShortestPathSearch::settle_from(int start, const float* weights) {
    adjacency->gather(weights, slot_weights, *graph);
    settle_with_weights(*adjacency, start, arrays(), *heap, slot_weights.data());
    origin_index = start;
}

void ShortestPathSearch::take_seconds(const LinkTables& tables) {
    // Cleared first, so that a throw halfway makes the next search fill the slots again.
    seconds_source = nullptr;
    const std::vector<int>& edge = adjacency->edge;
    const std::vector<int>& other = adjacency->other;
    slot_seconds.resize(edge.size());
    bool clean = true;
    for (size_t k = 0; k < edge.size() && clean; ++k) {
        const LinkRecord* r = tables.find(graph->edge_id(edge[k]));
        if (r == nullptr) {
            clean = false;
            break;
        }
        const double t = free_flow_seconds(*r);
        slot_seconds[k] = SlotCost<double>{other[k], t};
        clean = !std::isnan(t) && t >= 0.0;
    }
    seconds_clean = clean;
    // Recorded for bad times too: the same tables under the same stamp are not scanned twice, and
    // seconds_clean keeps the half-filled slots from being read.
    seconds_source = &tables;
    seconds_stamp = tables.stamp();
}

// With every link's time sound, the times are read in slot order. Else the
// tables are read as the search goes, so a bad link is found only in the
// middle of it, as it is relaxed: the last good labels are kept aside and
// put back, with the set of vertices they label.
void ShortestPathSearch::settle_from(int start, const LinkTables& tables) {
    if (seconds_source != &tables || seconds_stamp != tables.stamp() ||
        slot_seconds.size() != adjacency->edge.size())
        take_seconds(tables);
    if (seconds_clean) {
        settle_with_seconds(*adjacency, start, arrays(), *heap, slot_seconds.data());
        origin_index = start;
        return;
    }
    if (!in_heap) {
        in_heap.reset(new bool[vertices_seen()]());
        closed.reset(new bool[vertices_seen()]());
    }
    std::vector<float> kept_labels(vlabels);
    std::vector<int> kept_preds(vpreds);
    try {
        settle_with_tables(*adjacency, *graph, start, arrays(), *heap, tables);
    } catch (...) {
        vlabels.swap(kept_labels);
        vpreds.swap(kept_preds);
        const int n = vertices_seen();
        std::fill(in_heap.get(), in_heap.get() + n, false);
        std::fill(closed.get(), closed.get() + n, false);
        touched_count = 0;
        // Taken after the swaps, which changed the buffers behind vlabels and vpreds.
        const LabelArrays a = arrays();
        for (int v = 0; v < n; ++v)
            if (vlabels[v] != std::numeric_limits<float>::infinity()) a.note(v, touched_count);
        throw;
    }
    origin_index = start;
}
