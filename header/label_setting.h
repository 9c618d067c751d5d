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
    const auto found = g.vertex_index.find(id);
    if (found == g.vertex_index.end()) throw std::string("ERROR: vertex not exist: ") + id;
    check_seen(found->second, vertices_seen, id);
    return found->second;
}

struct LabelArrays {
    float* vlabels;
    int* vpreds;
    bool* in_heap;
    bool* closed;
    int count;

    void reset() const {
        std::fill(vlabels, vlabels + count, std::numeric_limits<float>::infinity());
        std::fill(vpreds, vpreds + count, -1);
        std::fill(in_heap, in_heap + count, false);
        std::fill(closed, closed + count, false);
    }
};

// candidate(slot, label of the settled vertex) gives the label offered to
// the slot's far end.
// check_closed = false is for non-negative weights only: a settled head's
// label is at most the settled vertex's, hence at most any candidate, so the
// strict comparison refuses it anyway and one memory access is saved.
template <bool check_closed = true, class Candidate>
void settle_all(const Adjacency& adj, int start, const LabelArrays& a, RadixHeap& heap, Candidate candidate) {
    const int* first = adj.first.data();
    const int* other = adj.other.data();
    float* vlabels = a.vlabels;
    a.vlabels[start] = 0.0f;
    heap.insert(start, 0.0f);  // taken out first, so never relaxed: its in_heap flag stays unset
    while (heap.nItems() > 0) {
        const int u = heap.deleteMin();
        a.closed[u] = true;
        a.in_heap[u] = false;
        const float label = vlabels[u];
        for (int k = first[u], end = first[u + 1]; k < end; ++k) {
            const int v = other[k];
            if (check_closed && a.closed[v]) continue;
            const float c = candidate(k, label);
            if (vlabels[v] > c) {
                vlabels[v] = c;
                if (a.in_heap[v]) {
                    heap.decreaseKey(v, c);
                } else {
                    heap.insert(v, c);
                    a.in_heap[v] = true;
                }
                a.vpreds[v] = u;
            }
        }
    }
}

// A whole search from a clean state (labels, flags, queue). With weights:
// one per edge index, refused before anything changes if one is negative.
// With the link tables: free-flow times looked up per relaxed edge; a
// missing link throws std::out_of_range, a time that is negative or NaN
// std::invalid_argument, in the middle of the search.
void settle_with_weights(Adjacency& adj, int start, const LabelArrays& a, RadixHeap& heap, const float* weights);
void settle_with_tables(const Adjacency& adj, const Graph& g, int start, const LabelArrays& a, RadixHeap& heap,
                        const LinkTables& tables);
