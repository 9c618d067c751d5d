// One-to-all shortest paths from an origin over out-edges. One object serves
// any number of queries: every run starts from a clean state.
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

class Dijkstra : public Algorithm {
public:
    // The graph must outlive the object; edges or vertices added to it later
    // are not seen by this object.
    explicit Dijkstra(Graph* g);

    // weights: one non-negative value per edge index (weights_needed()).
    // A negative one is refused with std::invalid_argument before the run;
    // an origin that is not a vertex throws the std::string
    // "ERROR: vertex not exist: " + origin.
    void run(std::string origin, const float* weights);
    // The same from a start index taken earlier with start_vertex (see
    // label_setting.h); reads no graph table, only this object's copy.
    void run_from_index(int origin, const float* weights);
    // Free-flow travel times from the link tables, looked up per relaxed edge.
    void run(std::string origin, const LinkTables& tables);

    // Vertex identifiers from origin to destination.
    std::vector<std::string> get_path(std::string origin, std::string destination) const;
    const float* get_vlabels() const { return vlabels.data(); }
    static std::string get_path_string(const std::vector<std::string>& path, std::string separator);

    int weights_needed() const { return adjacency.edge_total; }
    int vertices_seen() const { return adjacency.vertex_total(); }

    Graph* graph;
    std::vector<float> vlabels;
    std::vector<int> vpreds;
    std::unique_ptr<bool[]> in_heap;
    std::unique_ptr<bool[]> closed;
    std::unique_ptr<RadixHeap> heap;

private:
    LabelArrays arrays();
    Adjacency adjacency;
};
