/*
 * Turns the graph's parallel arrays of edge tails and heads into flat per-vertex lists, and
 * answers the graph's own edge queries from them. Derived forms are built on first request and
 * kept with the graph, stamped with its version, so a change to the graph reaches them only once
 * the version differs. A replaced list takes the place of a vertex's own edges in the flat lists,
 * but not in the edge counts.
 */
#include "roadmesh/graph/adjacency.h"

#include <cmath>
#include <mutex>
#include <string>

#include "roadmesh/errors.h"

namespace roadmesh {

namespace {

// Lists in vertex order: a vertex's edges in index order (a counting sort by
// the vertex at the near end keeps that order), or its replaced list.
Adjacency flat_lists(const Graph& g, bool outgoing) {
    const std::vector<int>& near = outgoing ? g.tails : g.heads;
    const std::vector<int>& far = outgoing ? g.heads : g.tails;
    const auto& replaced = outgoing ? g.replaced_out : g.replaced_in;
    const std::size_t nv = static_cast<std::size_t>(g.vertex_count);
    Adjacency adj;
    adj.edge_total = g.edge_count;
    // Vertex v owns the slots from first[v] up to first[v + 1]. List sizes 2, 0 and 1 give 0, 2,
    // 2, 3; the sizes are stored one place higher so that the running sum yields the starts.
    adj.first.assign(nv + 1, 0);
    for (int e = 0; e < g.edge_count; ++e)
        if (replaced.empty() || replaced.count(near[e]) == 0) ++adj.first[static_cast<std::size_t>(near[e]) + 1];
    // Edges of replaced vertices were skipped in the count above, so the size of the replacement
    // is set here, before the sum.
    for (const auto& list : replaced) adj.first[static_cast<std::size_t>(list.first) + 1] = static_cast<int>(list.second.size());
    for (std::size_t v = 0; v < nv; ++v) adj.first[v + 1] += adj.first[v];
    // May differ from edge_total, as a replacement can be shorter or longer than the list it
    // stands for.
    const std::size_t slots = static_cast<std::size_t>(adj.first[nv]);
    adj.other.resize(slots);
    adj.edge.resize(slots);
    // Write positions, one per vertex, advanced as edges are placed; first itself must stay
    // unchanged.
    std::vector<int> next(adj.first.begin(), adj.first.end() - 1);
    for (int e = 0; e < g.edge_count; ++e) {
        const int v = near[e];
        if (!replaced.empty() && replaced.count(v) != 0) continue;
        const int k = next[static_cast<std::size_t>(v)]++;
        adj.edge[static_cast<std::size_t>(k)] = e;
        adj.other[static_cast<std::size_t>(k)] = far[e];
    }
    // Replaced lists keep their own order, which need not be by edge index.
    for (const auto& list : replaced) {
        int k = adj.first[static_cast<std::size_t>(list.first)];
        for (int e : list.second) {
            adj.edge[static_cast<std::size_t>(k)] = e;
            adj.other[static_cast<std::size_t>(k)] = far[e];
            ++k;
        }
    }
    return adj;
}

}  // namespace

Adjacency Adjacency::outgoing(const Graph& g) { return flat_lists(g, true); }

Adjacency Adjacency::incoming(const Graph& g) { return flat_lists(g, false); }

// One pass that copies and checks at once; a fault found on the way is
// reported by the first slot that holds it, as a check before the copy would.
void Adjacency::gather(const float* weights, std::vector<SlotCost<float>>& out, const Graph& g) const {
    const size_t n = edge.size();
    out.resize(n);
    const int* e = edge.data();
    const int* o = other.data();
    SlotCost<float>* w = out.data();
    bool fault = false;
    for (size_t k = 0; k < n; ++k) {
        const float x = weights[e[k]];
        w[k] = SlotCost<float>{o[k], x};
        // Written as a negation so that NaN, which fails every comparison, counts as a fault along
        // with negative weights. Infinity passes.
        fault |= !(x >= 0.0f);
    }
    if (!fault) return;
    // Reached only after a fault, to find the first bad slot and name its edge. By then out has
    // already been overwritten.
    for (size_t k = 0; k < n; ++k) {
        const float x = weights[e[k]];
        if (std::isnan(x)) throw InvalidInput("weight of edge index " + std::to_string(e[k]) + " is NaN");
        if (x < 0.0f)
            throw InvalidInput("negative weight of edge index " + std::to_string(e[k]) + " (link " +
                                        g.edge_name(e[k]) + ")");
    }
}

namespace {

template <class T, class Make>
std::shared_ptr<const T> cached(const Graph& g, std::shared_ptr<const void>& slot, std::uint64_t& built_at,
                                Make make) {
    // The lock is held while make runs, and std::mutex is not recursive, so make must not ask for
    // another cached form of the same graph.
    std::lock_guard<std::mutex> lock(g.forms.mutex);
    if (!slot || built_at != g.version) {
        // If make throws, the slot and its version stay as they were. Callers holding the previous
        // form keep it alive through their shared_ptr.
        slot = std::make_shared<const T>(make());
        built_at = g.version;
    }
    // The slot has lost its type, so each slot must always be used with the same T.
    return std::static_pointer_cast<const T>(slot);
}

}  // namespace

std::shared_ptr<const Adjacency> outgoing_lists(const Graph& g) {
    return cached<Adjacency>(g, g.forms.out, g.forms.out_version, [&] { return Adjacency::outgoing(g); });
}

std::shared_ptr<const Adjacency> incoming_lists(const Graph& g) {
    return cached<Adjacency>(g, g.forms.in, g.forms.in_version, [&] { return Adjacency::incoming(g); });
}

// Puts both ends of an edge side by side, indexed by edge, so a lookup touches one place instead
// of two arrays.
std::shared_ptr<const EdgeEnds> edge_ends(const Graph& g) {
    return cached<EdgeEnds>(g, g.forms.ends, g.forms.ends_version, [&] {
        EdgeEnds e;
        e.of.resize(g.tails.size());
        for (std::size_t a = 0; a < e.of.size(); ++a) e.of[a] = EdgeEnds::Ends{g.tails[a], g.heads[a]};
        return e;
    });
}

std::shared_ptr<const EdgeCounts> edge_counts(const Graph& g) {
    return cached<EdgeCounts>(g, g.forms.counts, g.forms.counts_version, [&] {
        EdgeCounts counts;
        counts.out.assign(static_cast<std::size_t>(g.vertex_count), 0);
        counts.in.assign(static_cast<std::size_t>(g.vertex_count), 0);
        for (int e = 0; e < g.edge_count; ++e) {
            ++counts.out[static_cast<std::size_t>(g.tails[e])];
            ++counts.in[static_cast<std::size_t>(g.heads[e])];
        }
        return counts;
    });
}

// Counts the edges in the graph's arrays and ignores replaced lists, so the result can differ from
// the size of edge_list for the same vertex.
int Graph::edges_added(int v, bool outgoing) const {
    const std::shared_ptr<const EdgeCounts> counts = edge_counts(*this);
    return (outgoing ? counts->out : counts->in)[static_cast<std::size_t>(v)];
}

// Returns a copy the caller may change. A replaced list is answered directly, without building the
// flat lists; otherwise v must be a valid vertex index, as it is not checked here.
std::vector<int> Graph::edge_list(int v, bool outgoing) const {
    const auto& replaced = outgoing ? replaced_out : replaced_in;
    const auto found = replaced.find(v);
    if (found != replaced.end()) return found->second;
    const std::shared_ptr<const Adjacency> lists = outgoing ? outgoing_lists(*this) : incoming_lists(*this);
    return std::vector<int>(lists->edge.begin() + lists->first[static_cast<std::size_t>(v)],
                            lists->edge.begin() + lists->first[static_cast<std::size_t>(v) + 1]);
}

// Looks for an edge id present both in the tail's outgoing list and in the head's incoming list,
// comparing each pair. The first match in the tail's order wins, and the index returned is the one
// find_edge gives for that id; -1 means no id is shared.
int Graph::edge_between(int tail, int head) const {
    const std::vector<int> out = edge_list(tail, true);
    const std::vector<int> in = edge_list(head, false);
    for (int p : out)
        for (int q : in)
            if (edge_id(p) == edge_id(q)) return find_edge(edge_id(p));
    return -1;
}

}  // namespace roadmesh
