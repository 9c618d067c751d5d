// A graph's edge lists in flat form (offsets, far ends, edge indices, in
// list order), and every edge's two ends by edge index. The graph builds each
// once and keeps it until its vertices, edges or lists change; searches
// borrow it (a shared pointer, so a search keeps the form it started with
// even when the graph changes later) instead of copying the lists.
#pragma once

#include <memory>
#include <vector>

#include "roadmesh/graph/graph.h"

namespace roadmesh {

// A slot's far end beside its cost: a search that relaxes the slot reads
// both from one place. Packed to the int's alignment, so a double cost
// takes 12 bytes a slot rather than 16: fewer cache lines per vertex.
#pragma pack(push, 4)
template <class Cost>
struct SlotCost {
    int other;
    Cost cost;
};
#pragma pack(pop)

struct Adjacency {
    std::vector<int> first;  // slots of vertex v: first[v] .. first[v + 1] - 1
    std::vector<int> other;  // per slot: index of the vertex at the far end
    std::vector<int> edge;   // per slot: index of the edge
    int edge_total = 0;      // edges of the graph when the form was taken

    // Out-lists (far end = head) or in-lists (far end = tail). An edge in a
    // list that is not an edge of the graph is refused with InvalidInput
    // naming the vertex.
    static Adjacency outgoing(const Graph& g);
    static Adjacency incoming(const Graph& g);

    int vertex_total() const { return static_cast<int>(first.size()) - 1; }

    // Puts weights[edge index] beside each slot's far end, in slot order
    // (out, resized); refuses a negative or NaN weight with InvalidInput
    // naming the edge index (and, for a negative one, the link: its
    // identifier in g).
    void gather(const float* weights, std::vector<SlotCost<float>>& out, const Graph& g) const;
};

// Both ends of every edge side by side: a search that takes an edge finds
// them in one cache line.
struct EdgeEnds {
    struct Ends {
        int tail, head;
    };
    std::vector<Ends> of;  // by edge index
};

struct EdgeCounts {
    std::vector<int> out, in;  // by vertex: edges added with it as tail, as head
};

// The graph's current forms, built on first use after a change.
std::shared_ptr<const Adjacency> outgoing_lists(const Graph& g);
std::shared_ptr<const Adjacency> incoming_lists(const Graph& g);
std::shared_ptr<const EdgeEnds> edge_ends(const Graph& g);
std::shared_ptr<const EdgeCounts> edge_counts(const Graph& g);

}  // namespace roadmesh
