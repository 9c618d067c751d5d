// State shared by the forward and the reverse Dijkstra: the graph, the
// label arrays by vertex index, the queue and the search's own flat copy of
// the edge lists it walks (out-lists forwards, in-lists backwards).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "adjacency.h"
#include "algorithm.h"
#include "graph.h"
#include "label_setting.h"
#include "link_tables.h"
#include "radixheap.h"

class ShortestPathSearch : public Algorithm {
public:
    // vertices_seen() values, by vertex index; owned by the object.
    const float* get_vlabels() const { return vlabels.data(); }

    // A search from a start index taken earlier with start_vertex (see
    // label_setting.h), with one weight per edge index; reads no graph
    // table, only this object's copy.
    void run_from_index(int start, const float* weights);

    int weights_needed() const { return adjacency.edge_total; }
    int vertices_seen() const { return adjacency.vertex_total(); }

    Graph* graph;  // not owned; must outlive the object
    std::vector<float> vlabels;
    std::vector<int> vpreds;
    std::unique_ptr<bool[]> in_heap;
    std::unique_ptr<bool[]> closed;
    std::unique_ptr<RadixHeap> heap;
    // Index of the start vertex of the last run that ended well; -1 before
    // any. A failed run leaves it, and the labels, as they were.
    int origin_index = -1;

protected:
    ShortestPathSearch(Graph* g, Adjacency lists);

    // Every run starts from a clean state, so one object serves query after query.
    void settle_from(int start, const float* weights);
    void settle_from(int start, const LinkTables& tables);

    Adjacency adjacency;

private:
    LabelArrays arrays();
};
