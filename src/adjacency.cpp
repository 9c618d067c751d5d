/*
 * Flattens a graph's per-vertex edge lists into contiguous arrays that a search can walk by index.
 * Both directions share copy_lists: the slots of vertex v run from first[v] up to first[v + 1],
 * and each slot pairs an edge index with the index of the vertex at its far end. Then gather lays
 * weights out in the same slot order, so it works on lists already built.
 */
#include "adjacency.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace {

// An edge list can be replaced from Python with edges of another graph;
// such an edge has no weight and no label here, so it is refused.
void check_edge(const Graph& g, const Vertex* v, const Edge* e, const Vertex* far) {
    // The range test comes first because idx is then used to read edge_table; the pointer
    // comparison catches another graph's edge whose index happens to fit.
    const bool ours = e != nullptr && e->idx >= 0 && e->idx < g.edge_count && g.edge_table[e->idx] == e;
    if (!ours || !g.owns(far))
        throw std::invalid_argument("the edge lists of vertex " + v->id +
                                    " hold an edge that is not an edge of this graph");
}

template <class Lists, class FarEnd>
Adjacency copy_lists(const Graph& g, Lists lists, FarEnd far_end) {
    Adjacency adj;
    adj.edge_total = g.edge_count;
    adj.first.resize(static_cast<size_t>(g.vertex_count) + 1);
    size_t slots = 0;
    for (int v = 0; v < g.vertex_count; ++v) {
        adj.first[v] = static_cast<int>(slots);
        slots += lists(g.vertex_table[v]).size();
    }
    // The closing entry ends the last vertex's range: lists of 2, 0 and 3 edges give first = 0, 2,
    // 2, 5.
    adj.first[g.vertex_count] = static_cast<int>(slots);
    adj.other.reserve(slots);
    adj.edge.reserve(slots);
    for (int v = 0; v < g.vertex_count; ++v) {
        const Vertex* vertex = g.vertex_table[v];
        for (const Edge* e : lists(vertex)) {
            check_edge(g, vertex, e, far_end(e));
            adj.other.push_back(far_end(e)->idx);
            adj.edge.push_back(e->idx);
        }
    }
    return adj;
}

}  // namespace

Adjacency Adjacency::outgoing(const Graph& g) {
    return copy_lists(
        g, [](const Vertex* v) -> const std::vector<Edge*>& { return v->out_edges; },
        [](const Edge* e) { return e->to_vertex; });
}

Adjacency Adjacency::incoming(const Graph& g) {
    return copy_lists(
        g, [](const Vertex* v) -> const std::vector<Edge*>& { return v->in_edges; },
        [](const Edge* e) { return e->from_vertex; });
}

void Adjacency::gather(const float* weights) {
    // Every weight is checked before any is stored, so a refusal leaves the earlier gathered
    // weights intact.
    for (int e : edge) {
        if (std::isnan(weights[e]))
            throw std::invalid_argument("weight of edge index " + std::to_string(e) + " is NaN");
        if (weights[e] < 0.0f) throw std::invalid_argument("negative weight of edge index " + std::to_string(e));
    }
    const size_t n = edge.size();
    weight.resize(n);
    for (size_t k = 0; k < n; ++k) weight[k] = weights[edge[k]];
}
