// What the time-dependent searches read of an edge, in one record per edge so
// that touching an edge costs one cache line: its link attributes, where its
// profile block lies in the store's memory, and the last column-0 time
// computed for it with the clock it was entered at (a link's time depends on
// nothing else, and a tail's label is often unchanged between two reads).
// Kept while the store and the links stay as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "roadmesh/graph/graph.h"
#include "roadmesh/profiles/link_time.h"
#include "roadmesh/profiles/profile_source.h"
#include "roadmesh/searches/edge_links.h"

namespace roadmesh {

struct EdgeProfiles {
    struct Edge {
        const ProfileBlock* block;  // null: not looked up yet
        unsigned long long h5key;
        float length;
        float ffspeed;
        float entered;
        float fastest;
    };

    const ProfileSource* source = nullptr;
    std::uint64_t store_stamp = 0;
    std::uint64_t links_stamp = 0;
    std::vector<Edge> edge;
    std::size_t found = 0;

    void keep_or_clear(const ProfileSource& store, const EdgeLinks& links);

    // The name is made only for the error.
    const ProfileBlock& block(Edge& e, const Graph& g, int a);

    // Seconds through edge a entered at clock with the speeds of column
    // (link_travel_time); +infinity for a link of infinite length.
    float link_time(int a, int column, float clock, const Graph& g) {
        Edge& e = edge[static_cast<std::size_t>(a)];
        if (e.length == std::numeric_limits<float>::infinity()) return std::numeric_limits<float>::infinity();
        return link_travel_time(block(e, g, a), column, e.length, e.ffspeed, clock);
    }

    // The column-0 time, kept for the last clock it was asked at.
    float fastest(int a, float clock, const Graph& g) {
        Edge& e = edge[static_cast<std::size_t>(a)];
        if (e.entered != clock) {
            e.fastest = link_time(a, 0, clock, g);
            e.entered = clock;
        }
        return e.fastest;
    }
};

}  // namespace roadmesh
