// The time-dependent search as the road database helper feeds it: the
// graph's links (drmhelper.h), its open profile store and the turn
// restrictions file the process's setting names (turn_restrictions_path.h).
#include "roadmesh/database/hyperpath_td_run.h"

#include "roadmesh/database/turn_restrictions_path.h"

namespace roadmesh {

float run_hyperpath_td(Hyperpath_TD& search, const std::string& origin, const std::string& destination,
                       int departure, const Drmhelper& drm, float spread) {
    check_td_arguments(departure, spread);
    const TurnRestrictions restrictions = read_turn_restrictions();
    return drm.search_links(*search.graph, [&](const LinkTables& links) {
        return search.search(origin, destination, departure, links, drm.profile_store(), spread, restrictions);
    });
}

}  // namespace roadmesh
