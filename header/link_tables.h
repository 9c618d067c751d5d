// Per-link attributes read from the road database, keyed by the link
// identifier (the edge id). Searches read them; loaders fill them. Units:
// lengths in metres, free-flow speeds in km/h.
//
// One record per link rather than one map per attribute: a loader then does
// one hash insert per link instead of four, which is most of what reading a
// large link table costs.
#pragma once

#include <string>
#include <unordered_map>

#include "keyed_lookup.h"

struct LinkRecord {
    unsigned long long h5key = 0;  // first row of the link's block in the profile dataset
    float length = 0.0f;           // +infinity for a link blocked from every search
    float ffspeed = 0.0f;
    std::string geojson;  // geometry in longitude and latitude
};

struct LinkTables {
    std::unordered_map<std::string, LinkRecord> links;

    // An unknown link throws std::out_of_range("unordered_map::at: key not found").
    const LinkRecord& at(const std::string& id) const { return keyed_at(links, id); }
};
