#include "shortest_path_search.h"

#include <stdexcept>

ShortestPathSearch::ShortestPathSearch(Graph* g, Adjacency lists)
    : graph(g),
      vlabels(static_cast<size_t>(g->vertex_count)),
      vpreds(static_cast<size_t>(g->vertex_count)),
      in_heap(new bool[g->vertex_count]),
      closed(new bool[g->vertex_count]),
      heap(new RadixHeap(g->vertex_count)),
      adjacency(std::move(lists)) {
    arrays().reset();
}

LabelArrays ShortestPathSearch::arrays() {
    return LabelArrays{vlabels.data(), vpreds.data(), in_heap.get(), closed.get(), vertices_seen()};
}

void ShortestPathSearch::run_from_index(int start, const float* weights) {
    if (start < 0 || start >= vertices_seen()) throw std::out_of_range("search start index out of range");
    settle_from(start, weights);
}

void ShortestPathSearch::settle_from(int start, const float* weights) {
    settle_with_weights(adjacency, start, arrays(), *heap, weights);
    origin_index = start;
}

// The tables are read as the search goes, so a bad link is found only in
// the middle of it: the last good labels are kept aside and put back.
void ShortestPathSearch::settle_from(int start, const LinkTables& tables) {
    std::vector<float> kept_labels(vlabels);
    std::vector<int> kept_preds(vpreds);
    try {
        settle_with_tables(adjacency, *graph, start, arrays(), *heap, tables);
    } catch (...) {
        vlabels.swap(kept_labels);
        vpreds.swap(kept_preds);
        throw;
    }
    origin_index = start;
}
