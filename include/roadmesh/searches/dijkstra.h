// One-to-all shortest paths from an origin over out-edges. One object serves
// any number of queries: every run starts from a clean state.
#pragma once

#include <string>
#include <vector>

#include "roadmesh/searches/shortest_path_search.h"

namespace roadmesh {

class Dijkstra : public ShortestPathSearch {
public:
    // The graph must outlive the object; every run searches the graph as it
    // is at that run, edges and vertices added since the object was made
    // included.
    explicit Dijkstra(Graph* g);

    // weights: one non-negative value per edge index of the graph now.
    // A negative one is refused with InvalidInput before the run; an origin
    // that is not a vertex throws UnknownVertex("ERROR: vertex not exist:
    // <origin>").
    void run(std::string origin, const float* weights);
    // Free-flow travel times from the link tables, looked up per relaxed edge.
    void run(std::string origin, const LinkTables& tables);

    // Vertex identifiers from origin to destination. Throws NoResult when no
    // run has ended well yet or when the last one started elsewhere, and
    // Unreachable when it did not reach the destination.
    std::vector<std::string> get_path(std::string origin, std::string destination) const;
    static std::string get_path_string(const std::vector<std::string>& path, std::string separator);
};

}  // namespace roadmesh
