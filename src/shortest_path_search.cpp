#include "shortest_path_search.h"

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

void ShortestPathSearch::settle_from(int start, const float* weights) {
    settle_with_weights(adjacency, start, arrays(), *heap, weights);
    origin_index = start;
}

void ShortestPathSearch::settle_from(int start, const LinkTables& tables) {
    settle_with_tables(adjacency, *graph, start, arrays(), *heap, tables);
    origin_index = start;
}
