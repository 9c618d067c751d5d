// A search's own flat copy of a graph's edge lists (offsets, far ends, edge
// indices, in list order), taken once when the search object is made: the
// inner loop then reads consecutive memory instead of chasing pointers.
#pragma once

#include <vector>

#include "graph.h"

struct Adjacency {
    std::vector<int> first;     // slots of vertex v: first[v] .. first[v + 1] - 1
    std::vector<int> other;     // per slot: index of the vertex at the far end
    std::vector<int> edge;      // per slot: index of the edge
    std::vector<float> weight;  // per slot: made and filled by gather
    int edge_total = 0;         // edges of the graph when the copy was taken

    // Out-lists (far end = head) or in-lists (far end = tail).
    static Adjacency outgoing(const Graph& g);
    static Adjacency incoming(const Graph& g);

    int vertex_total() const { return static_cast<int>(first.size()) - 1; }

    // Copies weights[edge index] into slot order; refuses a negative or NaN
    // weight with std::invalid_argument before anything is copied.
    void gather(const float* weights);
};
