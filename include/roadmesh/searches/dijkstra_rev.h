// Shortest distances from every vertex to one start vertex, searching
// backwards over in-edges. One object serves any number of queries.
#pragma once

#include <set>
#include <string>

#include "roadmesh/searches/shortest_path_search.h"

namespace roadmesh {

// vpreds holds the next vertex towards the start.
class Dijkstra_rev : public ShortestPathSearch {
public:
    explicit Dijkstra_rev(Graph* g);

    // As Dijkstra::run; the identifier set is not read.
    void run(std::string start, const float* weights, const std::set<std::string>& unused);
    void run(std::string start, const LinkTables& tables);
};

}  // namespace roadmesh
