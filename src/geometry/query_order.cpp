/*
 * Orders points along a Z-order curve, so that points close in the result tend to be close on the
 * map. Each point gets a 32-bit cell from its interleaved longitude and latitude bits, and a radix
 * sort on the cells carries the input positions along.
 */
#include "roadmesh/geometry/query_order.h"

#include <array>

namespace roadmesh {

namespace {

// The 16 bits of v spread to the even bits of the result.
std::uint32_t spread_bits(std::uint32_t v) {
    // Each step halves the groups and moves them apart: 3 (binary 11) becomes 5 (binary 101).
    v = (v | (v << 8)) & 0x00FF00FFu;
    v = (v | (v << 4)) & 0x0F0F0F0Fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
}

std::uint32_t cell_of(double lon, double lat) {
    // Maps -180..180 onto 0..65535, dropping the fraction. Values below the range would be
    // negative, and converting those to unsigned is undefined.
    const auto lon_bits = static_cast<std::uint32_t>((lon + 180.0) * (65535.0 / 360.0));
    const auto lat_bits = static_cast<std::uint32_t>((lat + 90.0) * (65535.0 / 180.0));
    return spread_bits(lon_bits) | (spread_bits(lat_bits) << 1);
}

}  // namespace

std::vector<std::uint32_t> z_order(const double* lons, const double* lats, std::size_t n) {
    // (cell << 32 | position), sorted by cell a byte at a time.
    std::vector<std::uint64_t> keyed(n), spare(n);
    for (std::size_t i = 0; i < n; ++i)
        keyed[i] = (std::uint64_t{cell_of(lons[i], lats[i])} << 32) | static_cast<std::uint32_t>(i);
    // Goes from the lowest cell byte to the highest. Each pass is stable, which preserves the
    // order of earlier passes and leaves points of equal cell in input order.
    for (int shift = 32; shift < 64; shift += 8) {
        std::array<std::size_t, 257> start{};
        // Counting one place higher makes the running sum give each byte value's first position.
        for (std::uint64_t k : keyed) ++start[((k >> shift) & 0xFF) + 1];
        for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        for (std::uint64_t k : keyed) spare[start[(k >> shift) & 0xFF]++] = k;
        keyed.swap(spare);
    }
    std::vector<std::uint32_t> order(n);
    // The cast drops the cell and keeps the position in the low 32 bits.
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(keyed[i]);
    return order;
}

}  // namespace roadmesh
