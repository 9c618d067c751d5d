// The label-setting loop shared by the forward and the reverse Dijkstra:
// settle the queue's minimum, then relax its slots in list order. A label
// changes only on a strictly smaller candidate, so among equally short paths
// the one found first keeps the vertex.
#pragma once

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "roadmesh/cache_hint.h"
#include "roadmesh/errors.h"
#include "roadmesh/graph/adjacency.h"
#include "roadmesh/graph/graph.h"
#include "roadmesh/graph/link_tables.h"
#include "roadmesh/graph/touched_indices.h"
#include "roadmesh/heaps/radixheap.h"

namespace roadmesh {

// A vertex added to the graph after the search's last run has no label
// from it, so it is refused rather than read out of bounds.
inline void check_seen(int index, int vertices_seen, const std::string& id) {
    if (index >= vertices_seen)
        throw NoResult("vertex " + id + " was added to the graph after the search's last run; run it again");
}

// Index of a search's start vertex; one that is not a vertex throws
// UnknownVertex("ERROR: vertex not exist: <id>").
inline int start_vertex(const Graph& g, int vertices_seen, const std::string& id) {
    const int found = g.find_vertex(id);
    if (found < 0) throw UnknownVertex("ERROR: vertex not exist: " + id);
    check_seen(found, vertices_seen, id);
    return found;
}

// A search's label arrays by vertex index, and the vertices the last run
// labelled (touched_indices.h): resetting only those leaves the arrays as
// fresh ones, at a cost that follows the run rather than the graph. Between
// runs every in_heap and closed flag is false: the searches that set them
// clear them again (and only they need the flags, sized for them alone).
struct LabelArrays {
    std::vector<float>& vlabels;
    std::vector<int>& vpreds;
    std::vector<char>& in_heap;
    std::vector<char>& closed;
    FirstWriteIndices& touched;

    void reset() const {
        touched.reset(first_value(vlabels, std::numeric_limits<float>::infinity()), first_value(vpreds, -1));
    }

    // Every vertex the last run labelled was settled, so clearing the flags
    // of the touched ones leaves all of them false.
    void clear_flags() const { touched.put_back(first_value(in_heap, char{0}), first_value(closed, char{0})); }
};

// far(slot) is the vertex at the slot's far end; candidate(slot, label of
// the settled vertex) the label offered to it; ahead(slot) is told the first
// slot of a vertex the queue will hand out later (the one likely next, and
// every vertex as it first enters), so that its list is on its way from
// memory before it is relaxed (a hint only: what it reads changes no
// result).
//
// nonnegative = true is for candidates never below the settled label (no
// negative weight), and reads no flag array: a settled vertex's label is at
// most the settled one's, hence at most any candidate, so the strict
// comparison refuses it anyway; and since the queue hands out its minimum
// keys in order, a vertex whose old label is finite is one the queue still
// holds. Labels are finite exactly for the vertices ever queued: an infinite
// candidate never beats an infinite label.
//
// settle_queued goes on from the queue as it stands, and after each vertex
// it settles asks enough(label settled): true ends the run there, to be
// taken up again by a later call. settle_all starts a whole run.
template <bool nonnegative, class FarEnd, class Candidate, class Ahead, class Enough>
void settle_queued(const int* first, const LabelArrays& a, RadixHeap& heap, FarEnd far, Candidate candidate,
                   Ahead ahead, Enough enough) {
    float* vlabels = a.vlabels.data();
    int* vpreds = a.vpreds.data();
    char* in_heap = a.in_heap.data();
    char* closed = a.closed.data();
    FirstWriteIndices::Tail touched = a.touched.tail();
    // A search holds some 50 bytes a vertex where it reads them at random
    // (label, predecessor, list offset, slots, place in the queue): up to
    // this many vertices that stays in a core's own cache, where fetching
    // ahead only costs. The form that looks links up spends far more per
    // slot than a fetch could save.
    constexpr std::size_t cached_vertices = 16384;
    const bool look_ahead = nonnegative && a.vlabels.size() > cached_vertices;
    try {
        while (heap.nItems() > 0) {
            const int u = heap.pop();
            if (!nonnegative) {
                closed[u] = 1;
                in_heap[u] = 0;
            }
            const float label = vlabels[u];
            if (look_ahead) {
                const int next = heap.next_hint();
                if (next >= 0) ahead(first[next]);
            }
            for (int k = first[u], end = first[u + 1]; k < end; ++k) {
                const int v = far(k);
                if (!nonnegative && closed[v]) continue;
                const float c = candidate(k, label);
                const float old = vlabels[v];
                if (old > c) {
                    const bool queued = nonnegative ? old != std::numeric_limits<float>::infinity() : in_heap[v];
                    vlabels[v] = c;
                    if (queued) {
                        heap.lower(v, old, c);
                    } else {
                        // The queue hands a vertex out long after it first
                        // enters, and on a large graph its list would then
                        // come from memory: it is asked for now, and waits
                        // in a cache by then.
                        if (look_ahead) ahead(first[v]);
                        heap.push(v, c);
                        if (!nonnegative) in_heap[v] = 1;
                        touched.add(v);
                    }
                    vpreds[v] = u;
                }
            }
            if (enough(label)) break;
        }
    } catch (...) {
        a.touched.took(touched);
        throw;
    }
    a.touched.took(touched);
}

// Puts the start in the queue of a search whose arrays were reset.
inline void queue_start(int start, const LabelArrays& a, RadixHeap& heap) {
    a.vlabels[static_cast<std::size_t>(start)] = 0.0f;
    a.touched.add_untouched(start);
    heap.push(start, 0.0f);  // taken out first, so never relaxed: its in_heap flag stays unset
}

template <bool nonnegative, class FarEnd, class Candidate, class Ahead>
void settle_all(const int* first, int start, const LabelArrays& a, RadixHeap& heap, FarEnd far,
                Candidate candidate, Ahead ahead) {
    queue_start(start, a, heap);
    settle_queued<nonnegative>(first, a, heap, far, candidate, ahead, [](float) { return false; });
}

// A whole search from a clean state (labels, queue). With weights beside
// their far ends in slot order (Adjacency::gather, which checks them). With
// the link tables: free-flow times looked up per relaxed edge; a missing
// link throws NotFound, a time that is negative or NaN InvalidInput, in the
// middle of the search, and the flags are left for the caller to clear.
// With free-flow times beside their far ends in slot order that are all
// non-negative numbers: the same labels without a lookup.
void settle_with_weights(const Adjacency& adj, int start, const LabelArrays& a, RadixHeap& heap,
                         const SlotCost<float>* slots);
void settle_with_tables(const Adjacency& adj, const Graph& g, int start, const LabelArrays& a, RadixHeap& heap,
                        const LinkTables& tables);

// settle_with_weights taken in steps, for a caller that reads the labels of
// some vertices only. start_in_steps resets the arrays and queues the
// start; settle_weights_to settles vertices, in the order a whole run
// would, until target's label is final, and returns the label settled last
// (settled, when none was left to settle). A label at or below that is
// final: every candidate still to come is the label of a vertex not yet
// settled plus a weight, so none is smaller, and only a smaller one changes
// a label. Once the queue is empty every label is final.
void start_in_steps(int start, const LabelArrays& a, RadixHeap& heap);
float settle_weights_to(const Adjacency& adj, int target, const LabelArrays& a, RadixHeap& heap,
                        const SlotCost<float>* slots, float settled);
void settle_with_seconds(const Adjacency& adj, int start, const LabelArrays& a, RadixHeap& heap,
                         const SlotCost<double>* slots);

}  // namespace roadmesh
