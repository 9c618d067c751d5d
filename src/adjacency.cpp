#include "adjacency.h"

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// An edge list can be replaced from Python with edges of another graph;
// such an edge has no weight and no label here, so it is refused.
void check_edge(const Graph& g, const Vertex* v, const Edge* e, const Vertex* far) {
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

// One pass that copies and checks at once; a fault found on the way is
// reported by the first slot that holds it, as a check before the copy would.
void Adjacency::gather(const float* weights, std::vector<float>& out) const {
    const size_t n = edge.size();
    out.resize(n);
    const int* e = edge.data();
    float* w = out.data();
    bool fault = false;
    for (size_t k = 0; k < n; ++k) {
        const float x = weights[e[k]];
        w[k] = x;
        fault |= !(x >= 0.0f);
    }
    if (!fault) return;
    for (size_t k = 0; k < n; ++k) {
        const float x = weights[e[k]];
        if (std::isnan(x)) throw std::invalid_argument("weight of edge index " + std::to_string(e[k]) + " is NaN");
        if (x < 0.0f) throw std::invalid_argument("negative weight of edge index " + std::to_string(e[k]));
    }
}

namespace {

template <class T, class Make>
std::shared_ptr<const T> cached(const Graph& g, std::shared_ptr<const void>& slot, std::uint64_t& built_at,
                                Make make) {
    std::lock_guard<std::mutex> lock(g.forms.mutex);
    if (!slot || built_at != g.version) {
        slot = std::make_shared<const T>(make());
        built_at = g.version;
    }
    return std::static_pointer_cast<const T>(slot);
}

}  // namespace

std::shared_ptr<const Adjacency> outgoing_lists(const Graph& g) {
    return cached<Adjacency>(g, g.forms.out, g.forms.out_version, [&] { return Adjacency::outgoing(g); });
}

std::shared_ptr<const Adjacency> incoming_lists(const Graph& g) {
    return cached<Adjacency>(g, g.forms.in, g.forms.in_version, [&] { return Adjacency::incoming(g); });
}

std::shared_ptr<const EdgeEnds> edge_ends(const Graph& g) {
    return cached<EdgeEnds>(g, g.forms.ends, g.forms.ends_version, [&] {
        EdgeEnds ends;
        ends.tail.resize(static_cast<size_t>(g.edge_count));
        ends.head.resize(static_cast<size_t>(g.edge_count));
        for (int a = 0; a < g.edge_count; ++a) {
            ends.tail[a] = g.edge_table[a]->from_vertex->idx;
            ends.head[a] = g.edge_table[a]->to_vertex->idx;
        }
        return ends;
    });
}
