#include "roadmesh/geometry/chord_geodesic.h"

#include <algorithm>
#include <cmath>

namespace roadmesh {

namespace {

using wgs84::e2;
using wgs84::semi_major;
using wgs84::semi_minor;

// The smallest curvature of a normal section anywhere (1/N at a pole), a
// little less for rounding.
constexpr double least_curvature = 0.9999 * semi_minor / (semi_major * semi_major);

// (c/R)^2 past which the series gives way to the closed form.
constexpr double series_limit = 1e-2;

}  // namespace

double geodesic_from_chord(const wgs84::Vec3& from, const wgs84::Vec3& chord, double chord2) {
    if (chord2 == 0.0) return 0.0;
    // East and north at the surface point under the chord's midpoint: its
    // geodetic latitude has tan(phi) = z / ((1 - e2) p) on the surface, near
    // enough just below it.
    const double mx = from.x + 0.5 * chord.x, my = from.y + 0.5 * chord.y, mz = from.z + 0.5 * chord.z;
    const double p = std::sqrt(mx * mx + my * my);
    double cos_lon = 1.0, sin_lon = 0.0;
    if (p > 0.0) {
        cos_lon = mx / p;
        sin_lon = my / p;
    }
    const double rz = (1.0 - e2) * p;
    const double hyp = std::sqrt(rz * rz + mz * mz);
    double cos_lat = 1.0, sin_lat = 0.0;
    if (hyp > 0.0) {
        cos_lat = rz / hyp;
        sin_lat = mz / hyp;
    }
    const double east = -sin_lon * chord.x + cos_lon * chord.y;
    const double north = -sin_lat * (cos_lon * chord.x + sin_lon * chord.y) + cos_lat * chord.z;
    const double w2 = 1.0 - e2 * sin_lat * sin_lat, w = std::sqrt(w2);
    const double inv_n = w / semi_major;                      // 1 / prime vertical radius
    const double inv_m = w2 * w / (semi_major * (1.0 - e2));  // 1 / meridian radius
    const double level2 = east * east + north * north;
    const double curvature = level2 > 0.0 ? (north * north * inv_m + east * east * inv_n) / level2 : inv_n;
    const double c = std::sqrt(chord2);
    const double x = chord2 * curvature * curvature;
    if (x < series_limit) return c * (1.0 + x * (1.0 / 24.0 + x * (3.0 / 640.0 + x * (5.0 / 7168.0))));
    return 2.0 / curvature * std::asin(std::min(1.0, 0.5 * c * curvature));
}

double chord2_within(double metres) {
    // c + c^3 k^2 / 24 = metres, with the least curvature k: one step from
    // below (c1 <= root) gives an answer at or above the root.
    constexpr double k2 = least_curvature * least_curvature / 24.0;
    const double c1 = metres - metres * metres * metres * k2;
    const double c = std::min(metres, metres - std::max(c1, 0.0) * c1 * c1 * k2);
    return c * c * (1.0 + 1e-12);
}

}  // namespace roadmesh
