// An order of query points that keeps near points together (a Z-order
// curve over longitude and latitude), so that consecutive searches walk the
// same part of a tree and find it in the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace roadmesh {

// The positions 0 .. n-1 of the points (lons[i], lats[i]), in degrees and
// in range, sorted along the curve.
std::vector<std::uint32_t> z_order(const double* lons, const double* lats, std::size_t n);

}  // namespace roadmesh
