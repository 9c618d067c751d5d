// The link attributes the searches read, by edge index of one graph: taken
// from the link tables once per graph version and tables stamp, and kept
// with the graph, so that every search object on it shares them and none
// looks a link up by identifier, or copies the tables, to start a search.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "roadmesh/graph/change_stamp.h"
#include "roadmesh/graph/graph.h"
#include "roadmesh/graph/link_tables.h"

namespace roadmesh {

struct EdgeLink {
    unsigned long long h5key;  // first row of the link's profile block
    float length;              // metres
    float ffspeed;             // km/h
};

class EdgeLinks {
public:
    std::vector<EdgeLink> link;             // by edge index
    std::vector<const LinkRecord*> record;  // by edge index: the tables' own records
    std::vector<float> free_flow;           // seconds at the free-flow speed, by edge index
    const std::uint64_t stamp = next_change_stamp();  // tells these arrays from any made later
};

// The graph's arrays for these tables, built on first use after either
// changes. A graph edge the tables lack throws NotFound naming it;
// nothing is kept then.
std::shared_ptr<const EdgeLinks> edge_links(const Graph& g, const LinkTables& tables);

}  // namespace roadmesh
