// The time-dependent search as the road database helper feeds it: the
// graph's links (drmhelper.h), its open profile store and the turn
// restrictions file.
#include "PREDEFINE.h"
#include "drmhelper.h"
#include "hyperpath_td.h"

float Hyperpath_TD::run(const std::string& _oid, const std::string& _did, int departure, const Drmhelper& drm,
                        float spread) {
    check_td_arguments(departure, spread);
    const TurnRestrictions restrictions = get_turn_restrictions(TURN_RESTRICTIONS_CSV_PATH);
    return drm.search_links(*graph, [&](const LinkTables& links) {
        return search(_oid, _did, departure, links, drm.profile_store(), spread, restrictions);
    });
}
