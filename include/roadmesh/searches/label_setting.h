// The label-setting loop shared by the forward and the reverse Dijkstra:
// settle the queue's minimum, then relax its slots in list order. A label
// changes only on a strictly smaller candidate, so among equally short paths
// the one found first keeps the vertex.
#pragma once

#include <algorithm>
#include <limits>
#include <string>

#include "roadmesh/errors.h"
#include "roadmesh/graph/adjacency.h"
#include "roadmesh/graph/graph.h"
#include "roadmesh/graph/link_tables.h"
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
// labelled: resetting only those leaves the arrays as fresh ones, at a cost
// that follows the run rather than the graph. A run that labelled more than
// `room` vertices, a good part of the graph, is undone faster by sweeping the
// whole arrays in order than by scattered writes, so only the first `room`
// are listed. Between runs every in_heap and closed flag is false: the
// searches that set them clear them again (and only they need the flags).
struct LabelArrays {
    float* vlabels;
    int* vpreds;
    bool* in_heap;
    bool* closed;
    int count;
    int* touched;        // room + 1 entries; the last one takes the vertices beyond room
    int room;
    int* touched_count;  // vertices the last run labelled

    void note(int v, int& n) const {
        touched[n < room ? n : room] = v;
        ++n;
    }

    void reset() const {
        const int n = *touched_count;
        if (n > room) {
            std::fill(vlabels, vlabels + count, std::numeric_limits<float>::infinity());
            std::fill(vpreds, vpreds + count, -1);
        } else {
            for (int k = 0; k < n; ++k) {
                const int v = touched[k];
                vlabels[v] = std::numeric_limits<float>::infinity();
                vpreds[v] = -1;
            }
        }
        *touched_count = 0;
    }

    // Every vertex the last run labelled was settled, so clearing the flags
    // of the touched ones leaves all of them false.
    void clear_flags() const {
        const int n = *touched_count;
        if (n > room) {
            std::fill(in_heap, in_heap + count, false);
            std::fill(closed, closed + count, false);
            return;
        }
        for (int k = 0; k < n; ++k) {
            in_heap[touched[k]] = false;
            closed[touched[k]] = false;
        }
    }
};

// far(slot) is the vertex at the slot's far end; candidate(slot, label of
// the settled vertex) the label offered to it.
//
// nonnegative = true is for candidates never below the settled label (no
// negative weight), and reads no flag array: a settled vertex's label is at
// most the settled one's, hence at most any candidate, so the strict
// comparison refuses it anyway; and since the queue hands out its minimum
// keys in order, a vertex whose old label is finite is one the queue still
// holds. Labels are finite exactly for the vertices ever queued: an infinite
// candidate never beats an infinite label.
template <bool nonnegative, class FarEnd, class Candidate>
void settle_all(const int* first, int start, const LabelArrays& a, RadixHeap& heap, FarEnd far,
                Candidate candidate) {
    float* vlabels = a.vlabels;
    int* vpreds = a.vpreds;
    bool* in_heap = a.in_heap;
    bool* closed = a.closed;
    int* touched = a.touched;
    const int room = a.room;
    int touched_count = *a.touched_count;
    // LabelArrays::note on copies the loop keeps in registers.
    auto note = [touched, room, &touched_count](int v) {
        touched[touched_count < room ? touched_count : room] = v;
        ++touched_count;
    };
    vlabels[start] = 0.0f;
    note(start);
    heap.push(start, 0.0f);  // taken out first, so never relaxed: its in_heap flag stays unset
    try {
        while (heap.nItems() > 0) {
            const int u = heap.pop();
            if (!nonnegative) {
                closed[u] = true;
                in_heap[u] = false;
            }
            const float label = vlabels[u];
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
                        heap.push(v, c);
                        if (!nonnegative) in_heap[v] = true;
                        note(v);
                    }
                    vpreds[v] = u;
                }
            }
        }
    } catch (...) {
        *a.touched_count = touched_count;
        throw;
    }
    *a.touched_count = touched_count;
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
void settle_with_seconds(const Adjacency& adj, int start, const LabelArrays& a, RadixHeap& heap,
                         const SlotCost<double>* slots);

}  // namespace roadmesh
