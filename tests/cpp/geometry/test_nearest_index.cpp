#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "roadmesh/errors.h"
#include "roadmesh/geometry/chord_geodesic.h"
#include "roadmesh/geometry/nearest_index.h"

using namespace roadmesh;

namespace {

struct Points {
    std::vector<double> lons, lats;
    void add(double lon, double lat) {
        lons.push_back(lon);
        lats.push_back(lat);
    }
    std::size_t size() const { return lons.size(); }
};

struct Found {
    std::int64_t index;
    double metres;
};

NearestIndex index_of(const Points& p) { return NearestIndex(p.lons.data(), p.lats.data(), p.size()); }

std::vector<Found> nearest(const NearestIndex& index, const Points& queries, unsigned threads = 1) {
    std::vector<std::int64_t> found(queries.size(), -1);
    std::vector<double> metres(queries.size(), -1.0);
    index.query(queries.lons.data(), queries.lats.data(), queries.size(), found.data(), metres.data(), threads);
    std::vector<Found> out;
    for (std::size_t i = 0; i < found.size(); ++i) out.push_back({found[i], metres[i]});
    return out;
}

Found nearest(const NearestIndex& index, double lon, double lat) {
    Points q;
    q.add(lon, lat);
    return nearest(index, q)[0];
}

// Every indexed point weighed by the same geodesic, lowest index on ties.
Found brute_force(const Points& points, double lon, double lat) {
    const wgs84::Vec3 q = wgs84::to_ecef(lon, lat);
    Found best{-1, INFINITY};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const wgs84::Vec3 chord = wgs84::to_ecef(points.lons[i], points.lats[i]) - q;
        const double m = geodesic_from_chord(q, chord, dot(chord, chord));
        if (m < best.metres) best = {static_cast<std::int64_t>(i), m};
    }
    return best;
}

std::string refusal(const Points& points) {
    try {
        index_of(points);
    } catch (const InvalidInput& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(NearestIndexTest, APointOnAnIndexedPointIsZeroMetresAway) {
    Points p;
    p.add(24.94, 60.17);
    p.add(-180.0, -33.0);
    p.add(77.0, 90.0);
    p.add(0.0, 0.0);
    p.add(12.5, -90.0);
    const NearestIndex index = index_of(p);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Found f = nearest(index, p.lons[i], p.lats[i]);
        EXPECT_EQ(f.index, static_cast<std::int64_t>(i));
        EXPECT_EQ(f.metres, 0.0);
    }
    // Other names of the same points: 180 for -180, any longitude at a pole.
    EXPECT_EQ(nearest(index, 180.0, -33.0).index, 1);
    EXPECT_EQ(nearest(index, -140.0, 90.0).index, 2);
    EXPECT_EQ(nearest(index, -140.0, -90.0).index, 4);
    EXPECT_EQ(nearest(index, -140.0, -90.0).metres, 0.0);
}

// Equally near points, as duplicates or mirrored about the query: the one
// given first, whichever order they come in.
TEST(NearestIndexTest, TiesGoToTheLowestIndex) {
    Points dup;
    for (int i = 0; i < 40; ++i) dup.add(25.0 + 0.001 * (i % 4), 60.0);  // ten copies of four points
    const NearestIndex dups = index_of(dup);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(nearest(dups, 25.0 + 0.001 * k, 60.0).index, k);

    for (double first : {-0.01, 0.01}) {
        Points mirrored;
        mirrored.add(10.0, 5.0);  // far away
        mirrored.add(first, 0.0);
        mirrored.add(-first, 0.0);
        const Found f = nearest(index_of(mirrored), 0.0, 0.0);
        EXPECT_EQ(f.index, 1) << first;
        EXPECT_NEAR(f.metres, 1113.1949079327358, 1e-6);
    }
}

// Longitudes differ by almost 360 degrees across the antimeridian; the
// nearest point is the one nearest on the ground.
TEST(NearestIndexTest, AcrossTheAntimeridian) {
    Points p;
    p.add(-179.99, 10.0);
    p.add(179.9995, 10.0);
    p.add(-179.0, 10.0);
    const NearestIndex index = index_of(p);
    const Found f = nearest(index, -179.9995, 10.0);
    EXPECT_EQ(f.index, 1);
    EXPECT_NEAR(f.metres, 109.63936406551898, 1e-6);
    EXPECT_EQ(nearest(index, 179.999, 10.0).index, 1);
    EXPECT_EQ(nearest(index, -179.993, 10.0).index, 0);
}

// Near a pole every longitude is close by: a point 0.01 degree from the
// pole has the pole nearest at any longitude, before points 0.03 degree
// from it.
TEST(NearestIndexTest, NearThePoles) {
    Points p;
    p.add(0.0, 90.0);
    p.add(45.0, 89.97);
    p.add(-135.0, 89.97);
    p.add(100.0, -90.0);
    p.add(-80.0, -89.97);
    const NearestIndex index = index_of(p);
    for (double lon = -180.0; lon <= 180.0; lon += 22.5) {
        EXPECT_EQ(nearest(index, lon, 89.99).index, 0) << lon;
        EXPECT_EQ(nearest(index, lon, -89.99).index, 3) << lon;
    }
    EXPECT_NEAR(nearest(index, 45.0, 89.99).metres, 1116.9397954771944, 1e-6);
    EXPECT_EQ(nearest(index, 45.0, 89.975).index, 1);
    EXPECT_EQ(nearest(index, -135.0, 89.975).index, 2);
    EXPECT_EQ(nearest(index, -80.0, -89.975).index, 4);
}

// 100 km north of (0, 0) and 99,999.99 m east of it: the northern point
// has the shorter chord (meridians curve more than the equator), the
// eastern one the shorter geodesic, and it is the nearest.
TEST(NearestIndexTest, ChordOrderAndGeodesicOrderPart) {
    Points p;
    p.add(0.0, 0.9043687229127633);                        // Karney: 100000 m
    for (int i = 0; i < 40; ++i) p.add(-90.0 + i, -45.0);  // far away, in other leaves
    p.add(0.8983151942879931, 0.0);                        // Karney: 99999.99 m
    const Found f = nearest(index_of(p), 0.0, 0.0);
    EXPECT_EQ(f.index, 41);
    EXPECT_NEAR(f.metres, 99999.99, 1e-6);
}

TEST(NearestIndexTest, OnePointIsNearestToEverything) {
    Points one;
    one.add(24.94, 60.17);
    const NearestIndex index = index_of(one);
    EXPECT_EQ(index.size(), 1u);
    Points q;
    q.add(24.96, 60.17);
    q.add(-150.0, -60.0);
    q.add(24.94, 60.17);
    const std::vector<Found> f = nearest(index, q);
    for (const Found& x : f) EXPECT_EQ(x.index, 0);
    EXPECT_NEAR(f[0].metres, 1110.2694704543771, 1e-6);
    EXPECT_GT(f[1].metres, 1.0e7);
    EXPECT_EQ(f[2].metres, 0.0);
}

// The tree's answer is brute force's under the same geodesic, exactly: on
// clusters with duplicates around Helsinki, sparse points over a continent
// (where the chord order and the geodesic order part), and batches large
// enough to be reordered and split over threads.
struct RandomCase {
    const char* name;
    int points;
    double lon0, lat0, spread;  // degrees around (lon0, lat0)
    int queries;
    unsigned threads;
};

class NearestIndexRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(NearestIndexRandom, AgreesWithBruteForce) {
    const RandomCase c = GetParam();
    std::mt19937_64 rng(c.points * 31 + c.queries);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Points p, q;
    for (int i = 0; i < c.points; ++i) {
        if (i > 0 && i % 7 == 0)
            p.add(p.lons[i / 2], p.lats[i / 2]);  // a duplicate
        else
            p.add(c.lon0 + c.spread * u(rng), c.lat0 + c.spread * 0.5 * u(rng));
    }
    for (int i = 0; i < c.queries; ++i) q.add(c.lon0 + 1.2 * c.spread * u(rng), c.lat0 + 0.6 * c.spread * u(rng));
    const NearestIndex index = index_of(p);
    const std::vector<Found> found = nearest(index, q, c.threads);
    // Every query of a small batch; a sample, spread over the whole, of a large one.
    const std::size_t step = q.size() > 1000 ? q.size() / 997 : 1;
    for (std::size_t i = 0; i < q.size(); i += step) {
        const Found expected = brute_force(p, q.lons[i], q.lats[i]);
        ASSERT_EQ(found[i].index, expected.index) << i;
        ASSERT_EQ(found[i].metres, expected.metres) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NearestIndexRandom,
                         ::testing::Values(RandomCase{"Helsinki", 2000, 24.94, 60.17, 0.2, 500, 1},
                                           RandomCase{"Continent", 30, 10.0, 50.0, 20.0, 500, 1},
                                           RandomCase{"Small", 9, -70.0, -45.0, 0.5, 200, 1},
                                           RandomCase{"BatchOnThreads", 3000, 24.94, 60.17, 0.3, 40000, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NearestIndexTest, EmptyBatchWritesNothing) {
    Points p;
    p.add(1.0, 2.0);
    EXPECT_TRUE(nearest(index_of(p), Points{}).empty());
}

struct BadCase {
    double lon, lat;
    const char* message;
};

class NearestIndexRefuses : public ::testing::TestWithParam<BadCase> {};

// The bad coordinate is named with what was expected, for the points to
// index and for the queries alike, before anything is written.
TEST_P(NearestIndexRefuses, BadCoordinatesByName) {
    const BadCase c = GetParam();
    Points p;
    p.add(1.0, 2.0);
    p.add(c.lon, c.lat);
    EXPECT_EQ(refusal(p), c.message);
    const NearestIndex good = index_of(Points{{1.0}, {2.0}});
    std::vector<std::int64_t> found(2, -7);
    std::vector<double> metres(2, -7.0);
    try {
        good.query(p.lons.data(), p.lats.data(), 2, found.data(), metres.data());
        FAIL() << "accepted";
    } catch (const InvalidInput& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(found, std::vector<std::int64_t>(2, -7));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NearestIndexRefuses,
    ::testing::Values(BadCase{NAN, 0.0, "lons[1]: expected a longitude in degrees from -180 to 180, got nan"},
                      BadCase{0.0, NAN, "lats[1]: expected a latitude in degrees from -90 to 90, got nan"},
                      BadCase{180.5, 0.0, "lons[1]: expected a longitude in degrees from -180 to 180, got 180.5"},
                      BadCase{0.0, -90.25, "lats[1]: expected a latitude in degrees from -90 to 90, got -90.25"},
                      BadCase{INFINITY, 0.0, "lons[1]: expected a longitude in degrees from -180 to 180, got inf"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(NearestIndexTest, NoPointsIsRefused) {
    EXPECT_EQ(refusal(Points{}), "lons: expected at least one point to index, got none");
}
