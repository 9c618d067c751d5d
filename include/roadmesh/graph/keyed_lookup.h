// Keyed lookups throw NotFound whose text starts with the standard library's
// own ("unordered_map::at: key not found"), which callers and the Python side
// match, followed by the key that was not found.
#pragma once

#include <string>
#include <string_view>

#include "roadmesh/errors.h"

namespace roadmesh {

inline NotFound key_not_found(std::string_view key) {
    return NotFound("unordered_map::at: key not found: '" + std::string(key) + "'");
}

template <class Map, class Key>
decltype(auto) keyed_at(Map& map, const Key& key) {
    auto found = map.find(key);
    if (found == map.end()) throw key_not_found(key);
    return (found->second);
}

}  // namespace roadmesh
