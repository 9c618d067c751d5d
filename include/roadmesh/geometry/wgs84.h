// The WGS84 ellipsoid: points on it in Earth-centred, Earth-fixed (ECEF)
// coordinates, in metres.
#pragma once

namespace roadmesh::wgs84 {

constexpr double semi_major = 6378137.0;                        // a, metres
constexpr double flattening = 1.0 / 298.257223563;              // f
constexpr double e2 = flattening * (2.0 - flattening);          // first eccentricity squared
constexpr double semi_minor = semi_major * (1.0 - flattening);  // b, metres

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator-(const Vec3& p, const Vec3& q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
inline double dot(const Vec3& p, const Vec3& q) { return p.x * q.x + p.y * q.y + p.z * q.z; }

// Whether a longitude and a latitude in degrees name a point: finite, the
// longitude from -180 to 180, the latitude from -90 to 90.
inline bool valid_longitude(double lon) { return lon >= -180.0 && lon <= 180.0; }
inline bool valid_latitude(double lat) { return lat >= -90.0 && lat <= 90.0; }

// The point at longitude lon and latitude lat (degrees) on the ellipsoid.
// Every longitude of a pole, and -180 and 180, give the same point bit for
// bit, so that they tie exactly.
Vec3 to_ecef(double lon, double lat);

}  // namespace roadmesh::wgs84
