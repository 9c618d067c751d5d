// Free-flow travel time in seconds from the link tables (metres, km/h).
#pragma once

#include <string>

#include "keyed_lookup.h"
#include "link_tables.h"

// label + length / (ffspeed / 3.6) in double precision, rounded to float
// once; length is looked up before ffspeed, and a missing link throws
// std::out_of_range.
inline float free_flow_candidate(const LinkTables& tables, const std::string& link, float label) {
    const double length = keyed_at(tables.length_map, link);
    const double ffspeed = keyed_at(tables.ffspeed_map, link);
    return static_cast<float>(static_cast<double>(label) + length / (ffspeed / 3.6));
}
