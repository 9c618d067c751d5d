// The label-setting loop shared by the forward and the reverse Dijkstra:
// settle the queue's minimum, then relax its slots in list order. A label
// changes only on a strictly smaller candidate, so among equally short paths
// the one found first keeps the vertex.
#pragma once

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "adjacency.h"
#include "graph.h"
#include "link_tables.h"
#include "radixheap.h"

// A vertex made after the search object took its copy of the graph has no
// label array entry, so it is refused rather than read out of bounds.
inline void check_seen(int index, int vertices_seen, const std::string& id) {
    if (index >= vertices_seen)
        throw std::logic_error("vertex " + id + " was added to the graph after the search object was made");
}

// Index of a search's start vertex; one that is not a vertex throws the
// std::string "ERROR: vertex not exist: " + id.
inline int start_vertex(const Graph& g, int vertices_seen, const std::string& id) {
    const int found = g.find_vertex(id);
    if (found < 0) throw std::string("ERROR: vertex not exist: ") + id;
    check_seen(found, vertices_seen, id);
    return found;
}

// A search's label arrays by vertex index, and the vertices the last run
// labelled: resetting only those leaves the arrays as fresh ones, at a cost
// that follows the run rather than the graph.
struct LabelArrays {
    float* vlabels;
    int* vpreds;
    bool* in_heap;
    bool* closed;
    int count;
    int* touched;        // room for count entries
    int* touched_count;  // entries of touched in use

    void reset() const {
        for (int k = 0, n = *touched_count; k < n; ++k) {
            const int v = touched[k];
            vlabels[v] = std::numeric_limits<float>::infinity();
            vpreds[v] = -1;
            in_heap[v] = false;
            closed[v] = false;
        }
        *touched_count = 0;
    }
};

// candidate(slot, label of the settled vertex) gives the label offered to
// the slot's far end.
// check_closed = false is for non-negative weights only: a settled head's
// label is at most the settled vertex's, hence at most any candidate, so the
// strict comparison refuses it anyway and one memory access is saved.
// A vertex enters the queue once at most, so touched never overflows.
template <bool check_closed = true, class Candidate>
void settle_all(const Adjacency& adj, int start, const LabelArrays& a, RadixHeap& heap, Candidate candidate) {
    const int* first = adj.first.data();
    const int* other = adj.other.data();
    float* vlabels = a.vlabels;
    int* vpreds = a.vpreds;
    bool* in_heap = a.in_heap;
    bool* closed = a.closed;
    int* touched = a.touched;
    int touched_count = *a.touched_count;
    vlabels[start] = 0.0f;
    touched[touched_count++] = start;
    heap.push(start, 0.0f);  // taken out first, so never relaxed: its in_heap flag stays unset
    try {
        while (heap.nItems() > 0) {
            const int u = heap.pop();
            // Without the closed check the flags are not read: whether a
            // vertex is queued is the queue's own record, which the decrease
            // reads anyway, so the loop touches no flag array.
            if (check_closed) {
                closed[u] = true;
                in_heap[u] = false;
            }
            const float label = vlabels[u];
            for (int k = first[u], end = first[u + 1]; k < end; ++k) {
                const int v = other[k];
                if (check_closed && closed[v]) continue;
                const float c = candidate(k, label);
                if (vlabels[v] > c) {
                    const bool queued = check_closed ? in_heap[v] : heap.holds(v);
                    vlabels[v] = c;
                    if (queued) {
                        heap.lower(v, c);
                    } else {
                        heap.push(v, c);
                        if (check_closed) in_heap[v] = true;
                        touched[touched_count++] = v;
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

// A whole search from a clean state (labels, flags, queue). With weights in
// slot order (Adjacency::gather, which checks them). With the link tables:
// free-flow times looked up per relaxed edge; a missing link throws
// std::out_of_range, a time that is negative or NaN std::invalid_argument,
// in the middle of the search. With free-flow times in slot order that
// are all non-negative numbers: the same labels without a lookup.
void settle_with_weights(const Adjacency& adj, int start, const LabelArrays& a, RadixHeap& heap,
                         const float* slot_weights);
void settle_with_tables(const Adjacency& adj, const Graph& g, int start, const LabelArrays& a, RadixHeap& heap,
                        const LinkTables& tables);
void settle_with_seconds(const Adjacency& adj, int start, const LabelArrays& a, RadixHeap& heap,
                         const double* slot_seconds);
