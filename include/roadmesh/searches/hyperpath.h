// Static hyperpath of one origin-destination pair: every edge's cost lies
// between a lower and an upper bound; the search runs backwards from the
// destination, admits the edges a traveller finds attractive, and gives each
// the probability with which a trip from the origin uses it.
//
// Labels, frequencies and probabilities are single precision and every sum is
// formed in the order written below, so results are reproducible bit for bit.
#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "roadmesh/graph/adjacency.h"
#include "roadmesh/searches/algorithm.h"
#include "roadmesh/heaps/fibheap.h"
#include "roadmesh/searches/followed_lists.h"
#include "roadmesh/graph/graph.h"
#include "roadmesh/graph/merge_sort.h"
#include "roadmesh/searches/pass_order.h"
#include "roadmesh/searches/path_walk.h"
#include "roadmesh/graph/touched_indices.h"

namespace roadmesh {

// The weight of an edge among its tail's attractive edges: the reciprocal of
// its cost spread, and a large constant for an edge without spread.
inline float edge_frequency(float weight_min, float weight_max) {
    if (weight_max == weight_min) return static_cast<float>(9999999999.0);
    const float spread = weight_max - weight_min;
    return static_cast<float>(1.0 / static_cast<double>(spread));
}

// Plain arrays: weights_min and weights_max by edge index, h by vertex index.
struct FloatInputs {
    const float* wmin;
    const float* wmax;
    const float* hv;

    float weights_min(int a) const { return wmin[a]; }
    float weights_max(int a) const { return wmax[a]; }
    float h(int i) const { return hv[i]; }
    // Starts fetching what the search will read of edge a.
    void prefetch(int a) const {
        __builtin_prefetch(&wmin[a]);
        __builtin_prefetch(&wmax[a]);
    }
    // s is weights_min[a] + vlabels[head(a)]; i is a's tail.
    bool stops(int /*a*/, int i, float s, float origin_label) const { return s + hv[i] > origin_label; }
    // The final order: descending vlabels[head(b)] + weights_min[b]. A
    // policy whose comparison must read its inputs afresh keeps (b, label)
    // as its key.
    using SortKey = float;
    SortKey sort_key(int b, float head_label) const { return head_label + wmin[b]; }
    bool key_greater(SortKey x, SortKey y) const { return x > y; }
};

// Refuses with InvalidInput, naming the first edge or vertex index
// at fault, inputs from which no sound hyperpath follows: a lower bound that
// is negative or NaN, an upper bound that is NaN, below the lower bound, or
// infinite where the lower bound is finite, and a NaN in h.
void check_hyperpath_inputs(const float* weights_min, const float* weights_max, std::size_t edges, const float* h,
                            std::size_t vertices);

// Aligned to a cache line: the members a run writes (the touched lists'
// ends among them) never share a line with another object's.
class alignas(64) Hyperpath : public Algorithm {
public:
    using Pair = std::pair<std::string, float>;

    static constexpr const char* not_set_text = hyperpath_not_set_text;

    Graph* graph;  // not owned
    std::vector<float> vlabels;
    std::vector<float> vfreqs;
    std::vector<float> vprobs;
    std::vector<float> elabels;
    std::vector<float> eprobs;
    std::vector<char> in_heap;
    std::vector<char> closed;
    std::vector<Pair> hyperpath;
    std::unique_ptr<FHeap> heap;

    explicit Hyperpath(Graph* g);
    Hyperpath(const Hyperpath&) = delete;
    Hyperpath& operator=(const Hyperpath&) = delete;

    // weights_min and weights_max hold a value per edge, h one per vertex.
    // Throws UnknownVertex("ERROR: vertex not exist: <id>") for an unknown
    // origin (checked first) or destination, and refuses inputs as
    // check_hyperpath_inputs does, before anything changes.
    void run(std::string _oid, std::string _did, const float* weights_min, const float* weights_max, const float* h);

    // The search over any input policy; see FloatInputs for what it asks.
    // Every run starts afresh and replaces the result. The policy's inputs
    // are the caller's to check; an exception thrown by the policy during
    // the search leaves the object as a fresh one, with no result.
    template <class Input>
    void search(const std::string& oid, const std::string& did, Input& in);

    // Index of a vertex; UnknownVertex("ERROR: vertex not exist: <id>") when
    // there is none.
    int vertex_of(const std::string& id) const;

    std::vector<Pair> get_hyperpath() const { return hyperpath; }
    // A random path through the hyperpath (draw_run_path): NoResult with
    // not_set_text before any search has succeeded and after one that threw.
    std::vector<std::string> get_path_rec(std::string _oid, std::string _did) const;
    std::string get_path_rec_vstring(const std::vector<std::string>& path, std::string separator) const;
    std::string get_path_rec_estring(const std::vector<std::string>& path, std::string separator) const;
    float get_path_weights_sum(const std::vector<std::string>& path, const float* weights) const;

private:
    // The graph's flat in-lists and edge ends, borrowed again only when the
    // graph has changed since: the inner loop reads consecutive memory, and
    // code run by the inputs cannot change the lists under it.
    FollowedLists in_lists{&incoming_lists};
    std::shared_ptr<const EdgeEnds> ends;
    // Vertices and edges the last run wrote, so the next one resets only
    // those; an edge is listed when its label leaves +infinity.
    TouchedIndices touched_vertices;
    FirstWriteIndices touched_edges;
    std::optional<RunEnds> last_run;  // of the last search, while it stands

    void reset();
    void forget_result();
    template <class Input>
    void search_from(int o, int d, Input& in);
};

template <class Input>
void Hyperpath::search(const std::string& oid, const std::string& did, Input& in) {
    const int o = vertex_of(oid);
    const int d = vertex_of(did);
    try {
        reset();
        search_from(o, d, in);
        last_run = RunEnds{oid, did};
    } catch (...) {
        forget_result();
        throw;
    }
}

template <class Input>
void Hyperpath::search_from(int o, int d, Input& in) {
    touched_vertices.touch(d);
    touched_vertices.touch(o);
    vlabels[d] = 0.0f;
    vprobs[o] = 1.0f;
    std::vector<int> attractive;
    const int* slot_first = in_lists->first.data();
    const int* slot_edge = in_lists->edge.data();
    const int* slot_tail = in_lists->other.data();
    const EdgeEnds::Ends* edge = ends->of.data();
    int c = d;
    for (;;) {
        for (int k = slot_first[c], end = slot_first[c + 1]; k < end; ++k) {
            const int a = slot_edge[k];
            const int i = slot_tail[k];
            const float w = in.weights_min(a);
            const float hi = in.h(i);
            const float t = (vlabels[c] + w) + hi;
            const float old = elabels[a];
            if (old > t) {
                elabels[a] = t;
                // An edge with a finite label was queued: it is still there
                // or already closed. So the closed flag need not be read.
                if (old == std::numeric_limits<float>::infinity()) {
                    touched_edges.add_untouched(a);
                    heap->insert(a, t);
                    in_heap[a] = 1;
                } else if (in_heap[a]) {
                    heap->decreaseKey(a, t);
                }
            }
        }
        if (heap->nItems() == 0) break;

        // What the taken edge reads is fetched while the queue consolidates.
        const int next = heap->top();
        __builtin_prefetch(&edge[next]);
        in.prefetch(next);
        const int a = heap->deleteMin();
        in_heap[a] = 0;
        closed[a] = 1;
        const int i = edge[a].tail;
        const int j = edge[a].head;
        const float wmax = in.weights_max(a);
        const float wmin = in.weights_min(a);
        // A trip ends at the destination: no edge leaving it is attractive.
        if (i != d && vlabels[i] >= wmin + vlabels[j]) {
            touched_vertices.touch(i);
            const float f = edge_frequency(wmin, wmax);
            if (vfreqs[i] == 0.0f) {
                // The first attractive edge sets the label from its upper bound.
                vlabels[i] = wmax + vlabels[j];
            } else {
                const float p = f / (vfreqs[i] + f);
                const float v = p * (wmin + vlabels[j]) + (1.0f - p) * vlabels[i];
                if (vlabels[i] > v) vlabels[i] = v;
            }
            vfreqs[i] = f + vfreqs[i];
            attractive.push_back(a);
        }
        if (in.stops(a, i, wmin + vlabels[j], vlabels[o])) break;
        c = i;
    }

    // Origin side first: descending cost to the destination. Among equal
    // keys the later admitted edge comes first: an edge of no cost entering
    // a vertex ties with the edge that labelled the vertex, and must pass
    // its probability on before that edge reads it. The pass moves an edge
    // further only where its tail is not yet complete (pass_order.h).
    using Keyed = std::pair<typename Input::SortKey, int>;  // key, admission rank
    std::vector<Keyed> ordered;
    ordered.reserve(attractive.size());
    for (int r = static_cast<int>(attractive.size()) - 1; r >= 0; --r)
        ordered.emplace_back(in.sort_key(attractive[r], vlabels[edge[attractive[r]].head]), r);
    merge_sort(ordered, [&](const Keyed& x, const Keyed& y) { return in.key_greater(x.first, y.first); });
    std::vector<PassStep> steps;
    steps.reserve(ordered.size());
    for (const Keyed& k : ordered) {
        const int b = attractive[k.second];
        steps.push_back(PassStep{b, edge[b].tail, edge[b].head, k.second});
    }
    const std::vector<int> dropped = arrange_pass(steps);
    if (!dropped.empty())
        resum_frequencies(
            attractive, dropped, [&](int b) { return edge[b].tail; },
            [&](int b) { return edge_frequency(in.weights_min(b), in.weights_max(b)); }, vfreqs);

    for (const PassStep& s : steps) {
        const int b = s.edge;
        const int i = s.from;
        const int j = s.to;
        const float wmax = in.weights_max(b);
        const float wmin = in.weights_min(b);
        eprobs[b] = (edge_frequency(wmin, wmax) / vfreqs[i]) * vprobs[i];
        touched_vertices.touch(j);
        vprobs[j] = eprobs[b] + vprobs[j];
    }

    std::vector<Pair> result;
    for (const Keyed& k : ordered) {
        const int b = attractive[k.second];
        if (eprobs[b] != 0.0f) result.emplace_back(graph->edge_name(b), eprobs[b]);
    }
    hyperpath.swap(result);
}

}  // namespace roadmesh
