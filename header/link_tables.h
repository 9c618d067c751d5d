// Per-link attributes read from the road database, keyed by the link
// identifier (the edge id). Searches read them; loaders fill them. Units:
// lengths in metres, free-flow speeds in km/h.
#pragma once

#include <string>
#include <unordered_map>

struct LinkTables {
    std::unordered_map<std::string, unsigned long long> h5key_map;  // first row of the link's profile block
    std::unordered_map<std::string, float> length_map;
    std::unordered_map<std::string, float> ffspeed_map;
    std::unordered_map<std::string, std::string> geojson_map;
};
