/*
 * Provides lower bounds on the time to a destination by a reverse free-flow search, restarted only
 * when the graph, links or destination change.
 */
#include "roadmesh/searches/free_flow_bounds.h"

namespace roadmesh {

FreeFlowBounds::FreeFlowBounds(Graph* g) : ShortestPathSearch(g, &incoming_lists) {}

void FreeFlowBounds::aim(const EdgeLinks& links, int to) {
    const bool relisted = follow_graph();
    if (!relisted && links.stamp == links_stamp && to == destination) return;
    // Cleared first, so that if begin_from throws, the old stamp does not vouch for labels already
    // disturbed.
    links_stamp = 0;
    begin_from(to, links.free_flow.data(), links.stamp);
    links_stamp = links.stamp;
    destination = to;
}

}  // namespace roadmesh
