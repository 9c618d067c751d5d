/*
 * Searches shortest paths forward along outgoing edges and reads them back through the
 * predecessors. A run first follows the graph and only then resolves the origin, so that the index
 * fits the current arrays. get_path relies on what the last run left and refuses a different
 * origin.
 */
#include "roadmesh/searches/dijkstra.h"

#include <algorithm>
#include <sstream>

#include "roadmesh/errors.h"
#include "roadmesh/graph/keyed_lookup.h"
#include "roadmesh/searches/label_setting.h"

namespace roadmesh {

Dijkstra::Dijkstra(Graph* g) : ShortestPathSearch(g, &outgoing_lists) {}

void Dijkstra::run(std::string origin, const float* weights) {
    follow_graph();
    run_from_index(start_vertex(*graph, vertices_seen(), origin), weights);
}

void Dijkstra::run(std::string origin, const LinkTables& tables) {
    follow_graph();
    settle_from(start_vertex(*graph, vertices_seen(), origin), tables);
}

std::vector<std::string> Dijkstra::get_path(std::string origin, std::string destination) const {
    // A negative origin_index means there is no result yet; it must be ruled out before the
    // message below uses it as a vertex index.
    if (origin_index < 0) throw NoResult("ERROR: the search has not run; call run first");
    const int d = graph->vertex_at(destination);
    check_seen(d, vertices_seen(), destination);
    const int o = graph->vertex_at(origin);
    if (o != origin_index)
        throw NoResult("ERROR: the search ran from " + graph->vertex_name(origin_index) + ", not from " +
                        origin + "; run it from " + origin + " first");
    std::vector<std::string> path;
    // The walk goes from the destination back to -1, hence the reversal. An unreached destination
    // yields a path of itself alone, whose front is not the origin; equal origin and destination
    // give a valid path of one vertex.
    for (int v = d; v != -1; v = vpreds[v]) path.push_back(graph->vertex_name(v));
    std::reverse(path.begin(), path.end());
    if (path.front() != origin) throw Unreachable("ERROR: " + destination + " unaccessible from " + origin);
    return path;
}

std::string Dijkstra::get_path_string(const std::vector<std::string>& path, std::string separator) {
    std::ostringstream out;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i > 0) out << separator;
        out << path[i];
    }
    return out.str();
}

}  // namespace roadmesh
