// Keyed lookups throw std::out_of_range with one fixed text on every standard
// library ("unordered_map::at: key not found"); callers and the Python side
// rely on it.
#pragma once

#include <stdexcept>

template <class Map, class Key>
decltype(auto) keyed_at(Map& map, const Key& key) {
    auto found = map.find(key);
    if (found == map.end()) throw std::out_of_range("unordered_map::at: key not found");
    return (found->second);
}
