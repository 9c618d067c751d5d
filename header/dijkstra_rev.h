// Shortest distances from every vertex to one start vertex, searching
// backwards over in-edges. One object serves any number of queries.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "adjacency.h"
#include "algorithm.h"
#include "graph.h"
#include "label_setting.h"
#include "link_tables.h"
#include "radixheap.h"

class Dijkstra_rev : public Algorithm {
public:
    explicit Dijkstra_rev(Graph* g);

    // As Dijkstra::run; the identifier set is not read.
    void run(std::string start, const float* weights, const std::set<std::string>& unused);
    void run(std::string start, const LinkTables& tables);

    // vertices_seen() values, by vertex index; owned by the object.
    const float* get_vlabels() const { return vlabels.data(); }

    int weights_needed() const { return adjacency.edge_total; }
    int vertices_seen() const { return adjacency.vertex_total(); }

    Graph* graph;
    std::vector<float> vlabels;
    std::vector<int> vpreds;  // the next vertex towards the start
    std::unique_ptr<bool[]> in_heap;
    std::unique_ptr<bool[]> closed;
    std::unique_ptr<RadixHeap> heap;

private:
    LabelArrays arrays();
    Adjacency adjacency;
};
