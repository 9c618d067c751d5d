// Free-flow travel time in seconds from the link tables (metres, km/h).
#pragma once

#include <string>

#include "roadmesh/graph/link_tables.h"

namespace roadmesh {

// length / (ffspeed / 3.6) in double precision.
inline double free_flow_seconds(const LinkRecord& record) {
    const double length = record.length;
    const double ffspeed = record.ffspeed;
    return length / (ffspeed / 3.6);
}

// The same for a link by identifier; a missing link throws NotFound.
inline double free_flow_seconds(const LinkTables& tables, const std::string& link) {
    return free_flow_seconds(tables.at(link));
}

}  // namespace roadmesh
