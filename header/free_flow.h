// Free-flow travel time in seconds from the link tables (metres, km/h).
#pragma once

#include <string>

#include "link_tables.h"

// label + length / (ffspeed / 3.6) in double precision, rounded to float
// once; a missing link throws std::out_of_range.
inline float free_flow_candidate(const LinkTables& tables, const std::string& link, float label) {
    const LinkRecord& record = tables.at(link);
    const double length = record.length;
    const double ffspeed = record.ffspeed;
    return static_cast<float>(static_cast<double>(label) + length / (ffspeed / 3.6));
}
