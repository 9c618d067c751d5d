// The shortest free-flow time from vertices to one destination (a search
// backwards over in-edges), +infinity where the destination cannot be
// reached: the lower bound the time-dependent hyperpath orders its queue
// by. It is settled only as far as it is read. A trip reads the vertices
// around its own way, so a query across town in a region of millions of
// vertices searches thousands of them, not the whole region, and every
// value read is the one a whole search gives.
#pragma once

#include <cstdint>

#include "roadmesh/searches/edge_links.h"
#include "roadmesh/searches/shortest_path_search.h"

namespace roadmesh {

class FreeFlowBounds : public ShortestPathSearch {
public:
    explicit FreeFlowBounds(Graph* g);

    // Bounds towards destination (a vertex index) on the links' free-flow
    // times. Aimed again at the same destination on the same links, it goes
    // on from where the last reads left it.
    void aim(const EdgeLinks& links, int destination);

    float operator[](int v) { return final_label(v); }

private:
    std::uint64_t links_stamp = 0;
    int destination = -1;
};

}  // namespace roadmesh
