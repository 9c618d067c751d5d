// Free-flow travel time in seconds from the link tables (metres, km/h).
#pragma once

#include <string>

#include "link_tables.h"

// length / (ffspeed / 3.6) in double precision; a missing link throws
// std::out_of_range.
inline double free_flow_seconds(const LinkTables& tables, const std::string& link) {
    const LinkRecord& record = tables.at(link);
    const double length = record.length;
    const double ffspeed = record.ffspeed;
    return length / (ffspeed / 3.6);
}

// label + the link's free-flow time, rounded to float once.
inline float free_flow_candidate(const LinkTables& tables, const std::string& link, float label) {
    return static_cast<float>(static_cast<double>(label) + free_flow_seconds(tables, link));
}
