// The searches as a source of links feeds them, whichever it is (the road
// database's Drmhelper, a NetworkLinks). A source offers:
//   search_links(g, f): f(tables) with the link tables to read for graph g,
//     reporting a link they lack in its own words;
//   profile_store(): the speed profiles (a ProfileSource);
//   turn_table_for(g): its forbidden turns among g's edges, as a
//     std::shared_ptr<const TurnTable>.
#pragma once

#include <limits>
#include <string>

#include "roadmesh/searches/dijkstra.h"
#include "roadmesh/searches/dijkstra_td.h"
#include "roadmesh/searches/hyperpath_td.h"

namespace roadmesh {

// Hyperpath_TD::search on the source's links, profiles and turns. The turns
// come first: a source whose restrictions cannot be read fails before the
// origin and destination are looked at.
template <class Source>
float run_hyperpath_td(Hyperpath_TD& search, const std::string& origin, const std::string& destination,
                       int departure, const Source& source, float spread) {
    check_td_arguments(departure, spread);
    const auto turns = source.turn_table_for(*search.graph);
    return source.search_links(*search.graph, [&](const LinkTables& links) {
        return search.search(origin, destination, departure, links, source.profile_store(), spread, *turns);
    });
}

// Dijkstra_TD::search on the source's links, profiles and turns, the turns
// first as for the hyperpath.
template <class Source>
void run_dijkstra_td(Dijkstra_TD& search, const std::string& origin, int departure, const Source& source,
                     double horizon = std::numeric_limits<double>::infinity()) {
    check_td_arguments(departure, 0.0f);
    Dijkstra_TD::check_horizon(horizon);
    const auto turns = source.turn_table_for(*search.graph);
    source.search_links(*search.graph, [&](const LinkTables& links) {
        search.search(origin, departure, links, source.profile_store(), *turns, horizon);
    });
}

// Dijkstra_TD::search_free_flow on the source's links and turns.
template <class Source>
void run_dijkstra_td_free_flow(Dijkstra_TD& search, const std::string& origin, const Source& source,
                               double horizon = std::numeric_limits<double>::infinity()) {
    Dijkstra_TD::check_horizon(horizon);
    const auto turns = source.turn_table_for(*search.graph);
    source.search_links(*search.graph,
                        [&](const LinkTables& links) { search.search_free_flow(origin, links, *turns, horizon); });
}

// Dijkstra over the free-flow travel times of the source's links.
template <class Source>
void run_dijkstra(Dijkstra& d, const std::string& origin, const Source& source) {
    source.search_links(*d.graph, [&](const LinkTables& links) { d.run(origin, links); });
}

}  // namespace roadmesh
