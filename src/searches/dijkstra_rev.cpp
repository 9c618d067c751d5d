/*
 * Runs the search along incoming edges, so labels measure the cost of travelling to the start
 * vertex rather than from it. The set of strings passed with plain weights is ignored.
 */
#include "roadmesh/searches/dijkstra_rev.h"

namespace roadmesh {

Dijkstra_rev::Dijkstra_rev(Graph* g) : ShortestPathSearch(g, &incoming_lists) {}

void Dijkstra_rev::run(std::string start, const float* weights, const std::set<std::string>&) {
    follow_graph();
    settle_from(start_vertex(*graph, vertices_seen(), start), weights);
}

void Dijkstra_rev::run(std::string start, const LinkTables& tables) {
    follow_graph();
    settle_from(start_vertex(*graph, vertices_seen(), start), tables);
}

}  // namespace roadmesh
