/*
 * Holds one entry per edge, whose profile block is fetched from the store on first use and kept
 * for later searches until the store, its stamp or the links change.
 */
#include "roadmesh/searches/edge_profiles.h"

#include <string>

#include "roadmesh/errors.h"

namespace roadmesh {

void EdgeProfiles::keep_or_clear(const ProfileSource& store, const EdgeLinks& links) {
    if (source == &store && store_stamp == store.stamp() && links_stamp == links.stamp &&
        edge.size() == links.link.size())
        return;
    edge.resize(links.link.size());
    for (std::size_t k = 0; k < edge.size(); ++k) {
        const EdgeLink& l = links.link[k];
        // NaN compares unequal to everything, so no clock value can match a fresh entry.
        edge[k] = Edge{nullptr, l.h5key, l.length, l.ffspeed, std::numeric_limits<float>::quiet_NaN(), 0.0f};
    }
    found = 0;
    source = &store;
    store_stamp = store.stamp();
    links_stamp = links.stamp;
}

const ProfileBlock& EdgeProfiles::block(Edge& e, const Graph& g, int a) {
    if (e.block == nullptr) {
        try {
            e.block = &source->block(e.h5key);
        } catch (const ProfileStoreError& err) {
            // Adds the link's name to the error. The block stays null and found is not raised, so
            // a later call tries the store again.
            throw ProfileStoreError("speed profile of link " + g.edge_name(a) + ": " + err.what());
        }
        ++found;
    }
    return *e.block;
}

}  // namespace roadmesh
