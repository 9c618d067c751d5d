// The time-dependent search as the road database helper feeds it.
#pragma once

#include <string>

#include "roadmesh/database/drmhelper.h"
#include "roadmesh/searches/hyperpath_td.h"

namespace roadmesh {

// Reads the turn restrictions file (read_turn_restrictions), then runs `search` on the helper's link
// tables and open profile store; see Hyperpath_TD::search.
float run_hyperpath_td(Hyperpath_TD& search, const std::string& origin, const std::string& destination,
                       int departure, const Drmhelper& drm, float spread);

}  // namespace roadmesh
