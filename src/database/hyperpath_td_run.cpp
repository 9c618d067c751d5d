// The time-dependent search as the road database helper feeds it: the
// graph's links (drmhelper.h), its open profile store and the turn
// restrictions file.
#include "roadmesh/database/hyperpath_td_run.h"

#include "roadmesh/database/PREDEFINE.h"

namespace roadmesh {

float run_hyperpath_td(Hyperpath_TD& search, const std::string& origin, const std::string& destination,
                       int departure, const Drmhelper& drm, float spread) {
    check_td_arguments(departure, spread);
    const TurnRestrictions restrictions = Hyperpath_TD::get_turn_restrictions(TURN_RESTRICTIONS_CSV_PATH);
    return drm.search_links(*search.graph, [&](const LinkTables& links) {
        return search.search(origin, destination, departure, links, drm.profile_store(), spread, restrictions);
    });
}

}  // namespace roadmesh
