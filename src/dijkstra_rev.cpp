/*
 * Searches from a start vertex along incoming edges, so links are walked against their direction.
 * The per-vertex arrays, the heap and the incoming lists are made once in the constructor and
 * shared by both run overloads, which look up the start vertex and then settle from it.
 */
#include "dijkstra_rev.h"

#include "label_setting.h"

Dijkstra_rev::Dijkstra_rev(Graph* g)
    : graph(g),
      vlabels(static_cast<size_t>(g->vertex_count)),
      vpreds(static_cast<size_t>(g->vertex_count)),
      in_heap(new bool[g->vertex_count]),
      closed(new bool[g->vertex_count]),
      heap(new RadixHeap(g->vertex_count)),
      adjacency(Adjacency::incoming(*g)) {
    // new bool[] leaves the flags indeterminate, so the arrays are reset before a run can read
    // them.
    arrays().reset();
}

LabelArrays Dijkstra_rev::arrays() {
    return LabelArrays{vlabels.data(), vpreds.data(), in_heap.get(), closed.get(), vertices_seen()};
}

void Dijkstra_rev::run(std::string start, const float* weights, const std::set<std::string>&) {
    const int t = start_vertex(*graph, vertices_seen(), start);
    settle_with_weights(adjacency, t, arrays(), *heap, weights);
}

void Dijkstra_rev::run(std::string start, const LinkTables& tables) {
    const int t = start_vertex(*graph, vertices_seen(), start);
    settle_with_tables(adjacency, *graph, t, arrays(), *heap, tables);
}
