#include "roadmesh/searches/shortest_path_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "roadmesh/errors.h"
#include "roadmesh/searches/free_flow.h"

namespace roadmesh {

ShortestPathSearch::ShortestPathSearch(Graph* g, FollowedLists::ListsOf lists) : graph(g), adjacency(lists) {
    adjacency.follow(*g);
    size_for(adjacency->vertex_total());
}

bool ShortestPathSearch::follow_graph() {
    if (!adjacency.follow(*graph)) return false;
    seconds_source = nullptr;  // the times sit in the old lists' slot order
    gathered_stamp = 0;        // and so do the weights
    if (adjacency->vertex_total() != static_cast<int>(vlabels.size())) size_for(adjacency->vertex_total());
    return true;
}

// The graph only grows, so the arrays do too: the labels the last run set
// keep their places, and so does the list of them.
void ShortestPathSearch::size_for(int n) {
    vlabels.resize(static_cast<size_t>(n), std::numeric_limits<float>::infinity());
    vpreds.resize(static_cast<size_t>(n), -1);
    heap.reset(new RadixHeap(n));
    if (!in_heap.empty()) {
        in_heap.assign(static_cast<size_t>(n), 0);
        closed.assign(static_cast<size_t>(n), 0);
    }
    touched.grow_to(static_cast<size_t>(n));
}

// The touched list from the labels themselves: the vertices with a finite
// label are exactly those a run labelled.
void ShortestPathSearch::list_labelled() {
    touched.forget();
    for (int v = 0; v < vertices_seen(); ++v)
        if (vlabels[v] != std::numeric_limits<float>::infinity()) touched.add_untouched(v);
}

LabelArrays ShortestPathSearch::arrays() { return LabelArrays{vlabels, vpreds, in_heap, closed, touched}; }

void ShortestPathSearch::run_from_index(int start, const float* weights) {
    if (start < 0 || start >= vertices_seen()) throw NotFound("search start index out of range");
    settle_from(start, weights);
}

void ShortestPathSearch::settle_from(int start, const float* weights) {
    gathered_stamp = 0;
    settled_below = std::numeric_limits<float>::infinity();
    adjacency->gather(weights, slot_weights, *graph);
    settle_with_weights(*adjacency, start, arrays(), *heap, slot_weights.data());
    origin_index = start;
}

void ShortestPathSearch::begin_from(int start, const float* weights, std::uint64_t weights_stamp) {
    if (start < 0 || start >= vertices_seen()) throw NotFound("search start index out of range");
    if (weights_stamp == 0 || weights_stamp != gathered_stamp) {
        gathered_stamp = 0;
        adjacency->gather(weights, slot_weights, *graph);
        gathered_stamp = weights_stamp;
    }
    start_in_steps(start, arrays(), *heap);
    settled_below = -std::numeric_limits<float>::infinity();
    origin_index = start;
}

float ShortestPathSearch::settle_to(int v) {
    if (heap->nItems() > 0)
        settled_below = settle_weights_to(*adjacency, v, arrays(), *heap, slot_weights.data(), settled_below);
    if (heap->nItems() == 0) settled_below = std::numeric_limits<float>::infinity();
    return vlabels[static_cast<std::size_t>(v)];
}

void ShortestPathSearch::take_seconds(const LinkTables& tables) {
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
    seconds_source = &tables;
    seconds_stamp = tables.stamp();
}

// With every link's time sound, the times are read in slot order. Else the
// tables are read as the search goes, so a bad link is found only in the
// middle of it, as it is relaxed: the last good labels are kept aside and
// put back, with the set of vertices they label.
void ShortestPathSearch::settle_from(int start, const LinkTables& tables) {
    settled_below = std::numeric_limits<float>::infinity();
    if (seconds_source != &tables || seconds_stamp != tables.stamp() ||
        slot_seconds.size() != adjacency->edge.size())
        take_seconds(tables);
    if (seconds_clean) {
        settle_with_seconds(*adjacency, start, arrays(), *heap, slot_seconds.data());
        origin_index = start;
        return;
    }
    if (in_heap.empty()) {
        in_heap.assign(static_cast<size_t>(vertices_seen()), 0);
        closed.assign(static_cast<size_t>(vertices_seen()), 0);
    }
    std::vector<float> kept_labels(vlabels);
    std::vector<int> kept_preds(vpreds);
    try {
        settle_with_tables(*adjacency, *graph, start, arrays(), *heap, tables);
    } catch (...) {
        vlabels.swap(kept_labels);
        vpreds.swap(kept_preds);
        std::fill(in_heap.begin(), in_heap.end(), 0);
        std::fill(closed.begin(), closed.end(), 0);
        list_labelled();
        throw;
    }
    origin_index = start;
}

}  // namespace roadmesh
