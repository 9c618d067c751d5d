/*
 * Converts longitude and latitude in degrees to Earth-centred Cartesian coordinates on the WGS84
 * ellipsoid's surface.
 */
#include "roadmesh/geometry/wgs84.h"

#include <cmath>

namespace roadmesh::wgs84 {

Vec3 to_ecef(double lon, double lat) {
    constexpr double radians = M_PI / 180.0;
    // All longitudes meet at a pole, but the computed cos(phi) is not exactly 0 there, so one
    // longitude is used to get identical coordinates.
    if (lat == 90.0 || lat == -90.0) lon = 0.0;
    // The computed sines of pi and -pi have opposite signs, so the same meridian would otherwise
    // give two points.
    if (lon == -180.0) lon = 180.0;
    const double phi = lat * radians, lambda = lon * radians;
    const double sin_phi = std::sin(phi), cos_phi = std::cos(phi);
    const double n = semi_major / std::sqrt(1.0 - e2 * sin_phi * sin_phi);  // prime vertical radius
    return {n * cos_phi * std::cos(lambda), n * cos_phi * std::sin(lambda), n * (1.0 - e2) * sin_phi};
}

}  // namespace roadmesh::wgs84
