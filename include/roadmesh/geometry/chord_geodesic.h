// The geodesic distance on the WGS84 ellipsoid between two of its points,
// from the straight chord between them.
//
// A geodesic is, locally, an arc of a circle whose radius is the radius of
// curvature of the ellipsoid's normal section in its direction (Euler:
// 1/R = cos^2(az)/M + sin^2(az)/N, with M and N taken at the chord's
// midpoint, where the chord runs parallel to the arc). The arc of chord c on
// that circle is (2R) asin(c / 2R) = c (1 + x/24 + 3x^2/640 + 5x^3/7168 + ...)
// with x = (c/R)^2.
//
// Checked against Karney's geodesic solution on random pairs at all
// latitudes, the result is within 10 nm of the geodesic distance up to
// 50 km, 0.3 um up to 100 km, 0.1 mm up to 300 km and 3 cm up to 1000 km.
// Past that it drifts: about 1 m at 2000 km, a few km at 10,000 km.
//
// Between points on the ellipsoid the distance grows with the chord and its
// curvature term lies between those of the flattest and the most curved
// section anywhere, so a chord bounds the distance from below; the nearest
// point search uses that to know how far to look.
#pragma once

#include "roadmesh/geometry/wgs84.h"

namespace roadmesh {

// Metres along the ellipsoid from a point to the point `chord` (an ECEF
// vector, metres) away from it; chord2 is its squared length.
double geodesic_from_chord(const wgs84::Vec3& from, const wgs84::Vec3& chord, double chord2);

// The squared length of the longest chord whose geodesic distance may be at
// most `metres`: never less than the true bound, and at most metres^2 (a
// chord is never longer than the way along the surface).
double chord2_within(double metres);

}  // namespace roadmesh
