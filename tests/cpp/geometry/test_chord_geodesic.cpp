#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "roadmesh/geometry/chord_geodesic.h"

using namespace roadmesh;

namespace {

double geodesic(double lon1, double lat1, double lon2, double lat2) {
    const wgs84::Vec3 from = wgs84::to_ecef(lon1, lat1);
    const wgs84::Vec3 chord = wgs84::to_ecef(lon2, lat2) - from;
    return geodesic_from_chord(from, chord, dot(chord, chord));
}

struct Pair {
    double lon1, lat1, lon2, lat2;
    double metres;  // Karney's geodesic solution on WGS84
};

}  // namespace

class ChordGeodesic : public ::testing::TestWithParam<Pair> {};

// Across the antimeridian, to a pole, along a parallel and a meridian at
// 60 degrees north, at the equator and in both hemispheres, up to 75 km.
TEST_P(ChordGeodesic, AgreesWithTheGeodesicToTheMicrometre) {
    const Pair p = GetParam();
    EXPECT_NEAR(geodesic(p.lon1, p.lat1, p.lon2, p.lat2), p.metres, 1e-6);
    EXPECT_NEAR(geodesic(p.lon2, p.lat2, p.lon1, p.lat1), p.metres, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ChordGeodesic,
    ::testing::Values(Pair{-179.9995, 10, 179.9995, 10, 109.63936406551898},
                      Pair{-179.9995, 10, -179.99, 10, 1041.573958612246}, Pair{45, 89.99, 0, 90, 1116.9397954771944},
                      Pair{24.94, 60.17, 24.96, 60.17, 1110.2694704543771},
                      Pair{24.94, 60.17, 24.94, 60.19, 2228.306822121253}, Pair{0, 0, 0.001, 0.001, 156.90347192691743},
                      Pair{139.7, 35.6, 140.2, 35.9, 56152.874928091034},
                      Pair{-70, -45, -69.5, -45.2, 45197.51988468371}, Pair{10, 0, 10.6, 0.3, 74575.40143999888},
                      Pair{24.9, 60.2, 25.5, 60.5, 47058.92447405379}),
    [](const auto& info) { return "pair" + std::to_string(info.index); });

TEST(ChordGeodesicTest, SamePointIsZeroMetres) {
    EXPECT_EQ(geodesic(24.94, 60.17, 24.94, 60.17), 0.0);
    EXPECT_EQ(geodesic(-180.0, 5.0, 180.0, 5.0), 0.0);   // one meridian, two names
    EXPECT_EQ(geodesic(17.0, 90.0, -123.0, 90.0), 0.0);  // the pole, whatever the longitude
}

// The search prunes with chord2_within: every chord whose distance is at
// most d must be within it, at every distance and latitude.
TEST(ChordGeodesicTest, ChordBoundHoldsEverywhere) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> lon(-180.0, 180.0), sin_lat(-1.0, 1.0), step(-1.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        const double lon1 = lon(rng), lat1 = std::asin(sin_lat(rng)) * 180.0 / M_PI;
        const double reach = std::pow(10.0, 1 + i % 5 - 3);  // 0.01 to 100 degrees
        const double lon2 = std::remainder(lon1 + reach * step(rng), 360.0);
        const double lat2 = std::clamp(lat1 + reach * step(rng), -90.0, 90.0);
        const wgs84::Vec3 from = wgs84::to_ecef(lon1, lat1);
        const wgs84::Vec3 chord = wgs84::to_ecef(lon2, lat2) - from;
        const double chord2 = dot(chord, chord);
        const double metres = geodesic_from_chord(from, chord, chord2);
        ASSERT_LE(chord2, chord2_within(metres)) << lon1 << " " << lat1 << " " << lon2 << " " << lat2;
    }
}
