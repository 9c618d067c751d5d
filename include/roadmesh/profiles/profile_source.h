// Where the time-dependent search finds the speed profiles of links: per
// link a block of 96 rows (one per quarter-hour slot) by 2 columns, the
// link's h5key naming its first row. Speeds in m/s; 0 means no data for
// that slot. The HDF5 store is one source; tests and other stores are others.
#pragma once

#include <array>
#include <cstdint>

#include "roadmesh/errors.h"

namespace roadmesh {

constexpr int PROFILE_SLOTS = 96;
constexpr int PROFILE_COLUMNS = 2;

using ProfileBlock = std::array<std::array<float, PROFILE_COLUMNS>, PROFILE_SLOTS>;

class ProfileSource {
public:
    virtual ~ProfileSource() = default;
    // The block of the link whose first row is h5key, valid while the source
    // stays as it is (see stamp). A block that cannot be had throws
    // ProfileStoreError.
    virtual const ProfileBlock& block(unsigned long long h5key) const = 0;
    // The block when it is at hand without reading, else null; never throws
    // (for fetching ahead).
    virtual const ProfileBlock* loaded_block(unsigned long long h5key) const = 0;
    // Changes whenever what block() returns may change.
    virtual std::uint64_t stamp() const = 0;
};

}  // namespace roadmesh
