#include "roadmesh/searches/shortest_path_search.h"

#include <cmath>
#include <limits>

#include "roadmesh/errors.h"
#include "roadmesh/searches/free_flow.h"

namespace roadmesh {

ShortestPathSearch::ShortestPathSearch(Graph* g, FollowedLists::ListsOf lists) : graph(g), adjacency(lists) {
    adjacency.follow(*g);
    size_for(adjacency->vertex_total());
}

void ShortestPathSearch::follow_graph() {
    if (!adjacency.follow(*graph)) return;
    seconds_source = nullptr;  // the times sit in the old lists' slot order
    if (adjacency->vertex_total() != static_cast<int>(vlabels.size())) size_for(adjacency->vertex_total());
}

// The graph only grows, so the arrays do too: the labels the last run set
// keep their places.
void ShortestPathSearch::size_for(int n) {
    const int old_room = static_cast<int>(touched.size()) - 1;
    vlabels.resize(static_cast<size_t>(n), std::numeric_limits<float>::infinity());
    vpreds.resize(static_cast<size_t>(n), -1);
    heap.reset(new RadixHeap(n));
    if (in_heap) {
        in_heap.reset(new bool[n]());
        closed.reset(new bool[n]());
    }
    touched.resize(static_cast<size_t>(n / 8 + 1));
    // A list that ran out of room names only some of the labelled vertices;
    // the larger room may now hold them all.
    if (touched_count > old_room && old_room >= 0) list_labelled();
}

// The touched list from the labels themselves: the vertices with a finite
// label are exactly those a run labelled.
void ShortestPathSearch::list_labelled() {
    touched_count = 0;
    const LabelArrays a = arrays();
    for (int v = 0; v < vertices_seen(); ++v)
        if (vlabels[v] != std::numeric_limits<float>::infinity()) a.note(v, touched_count);
}

LabelArrays ShortestPathSearch::arrays() {
    return LabelArrays{vlabels.data(), vpreds.data(), in_heap.get(), closed.get(), vertices_seen(), touched.data(),
                       static_cast<int>(touched.size()) - 1, &touched_count};
}

void ShortestPathSearch::run_from_index(int start, const float* weights) {
    if (start < 0 || start >= vertices_seen()) throw NotFound("search start index out of range");
    settle_from(start, weights);
}

void ShortestPathSearch::settle_from(int start, const float* weights) {
    adjacency->gather(weights, slot_weights, *graph);
    settle_with_weights(*adjacency, start, arrays(), *heap, slot_weights.data());
    origin_index = start;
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
        list_labelled();
        throw;
    }
    origin_index = start;
}

}  // namespace roadmesh
