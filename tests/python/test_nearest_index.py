"""roadmesh.NearestIndex against brute force with geographiclib's geodesics
on WGS84: at 60 degrees north, where a degree of longitude is half a degree
of latitude on the ground, at the equator, in the south, across the
antimeridian, near a pole and with points tens of kilometres apart; then
how it takes its arrays and refuses bad ones."""

import math
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest
from geographiclib.geodesic import Geodesic

import roadmesh

WGS84 = Geodesic.WGS84


def geodesic_metres(lon1, lat1, lon2, lat2):
    return WGS84.Inverse(lat1, lon1, lat2, lon2, Geodesic.DISTANCE)["s12"]


def random_points(rng, n, lon0, lat0, spread):
    """n points within spread degrees of latitude (and as far on the ground
    in longitude) of (lon0, lat0), longitudes wrapped into -180 .. 180."""
    lat = np.clip(lat0 + spread * rng.uniform(-1, 1, n), -90, 90)
    lon = lon0 + spread / max(math.cos(math.radians(lat0)), 0.05) * rng.uniform(-1, 1, n)
    return (lon + 180.0) % 360.0 - 180.0, lat


REGIONS = {
    # name: (lon0, lat0, spread in degrees, points indexed)
    "helsinki": (24.94, 60.17, 0.1, 150),
    "equator": (103.8, 1.35, 0.1, 150),
    "buenos_aires": (-58.4, -34.6, 0.1, 150),
    "antimeridian": (180.0, -17.0, 0.1, 150),
    "svalbard": (15.6, 78.2, 0.1, 150),
    "near_the_pole": (0.0, 89.9, 0.1, 100),
    "sparse": (24.94, 60.17, 1.0, 40),  # tens of kilometres apart
}


@pytest.mark.parametrize("region", sorted(REGIONS))
def test_agrees_with_brute_force_geodesics(region):
    lon0, lat0, spread, n = REGIONS[region]
    rng = np.random.default_rng(sorted(REGIONS).index(region))
    lons, lats = random_points(rng, n, lon0, lat0, spread)
    qlons, qlats = random_points(rng, 80, lon0, lat0, 1.2 * spread)
    index, metres = roadmesh.NearestIndex(lons, lats).query(qlons, qlats)
    for q in range(len(qlons)):
        truth = [geodesic_metres(qlons[q], qlats[q], lons[i], lats[i]) for i in range(n)]
        best = int(np.argmin(truth))
        mine = int(index[q])
        # Another index only where the two are equally near to a micrometre.
        assert mine == best or truth[mine] - truth[best] < 1e-6, (q, mine, best)
        assert metres[q] == pytest.approx(truth[mine], abs=1e-6)


@pytest.mark.parametrize("metres, within", [(1e3, 1e-6), (5e4, 1e-6), (1e5, 1e-6), (3e5, 1e-4), (1e6, 3e-2)])
def test_distance_keeps_its_documented_bound(metres, within):
    """The geodesic distance of the answer, against geographiclib's, for
    random pairs at every latitude and bearing, as far apart as the bounds
    the documentation gives."""
    rng = np.random.default_rng(int(metres))
    for _ in range(100):
        lat = math.degrees(math.asin(rng.uniform(-1, 1)))
        lon = rng.uniform(-180, 180)
        other = WGS84.Direct(lat, lon, rng.uniform(0, 360), metres)
        _, found = roadmesh.NearestIndex([lon], [lat]).query([other["lon2"]], [other["lat2"]])
        assert found[0] == pytest.approx(metres, abs=within)


def test_at_60_degrees_north_degrees_mislead_and_the_index_does_not():
    """Nearest by planar distance in degrees picks another point for many
    queries at Helsinki's latitude; the index picks the geodesic nearest."""
    rng = np.random.default_rng(60)
    lons, lats = random_points(rng, 150, 24.94, 60.17, 0.05)
    qlons, qlats = random_points(rng, 150, 24.94, 60.17, 0.05)
    index, _ = roadmesh.NearestIndex(lons, lats).query(qlons, qlats)
    by_degrees = np.argmin(np.hypot(lons[None, :] - qlons[:, None], lats[None, :] - qlats[:, None]), axis=1)
    by_geodesic = [np.argmin([geodesic_metres(qlons[q], qlats[q], lons[i], lats[i]) for i in range(len(lons))])
                   for q in range(len(qlons))]
    assert (by_degrees != by_geodesic).sum() > 20
    assert list(index) == by_geodesic


def test_the_geodesic_decides_where_the_chord_would_not():
    """100 km due north of (0, 0) against 99,999.99 m due east: the chord
    to the northern point is the shorter one (meridians curve more than the
    equator), the geodesic to the eastern one."""
    north = WGS84.Direct(0.0, 0.0, 0.0, 100000.0)
    east = WGS84.Direct(0.0, 0.0, 90.0, 99999.99)
    index, metres = roadmesh.NearestIndex([north["lon2"], east["lon2"]], [north["lat2"], east["lat2"]]).query(
        [0.0], [0.0])
    assert index[0] == 1
    assert metres[0] == pytest.approx(99999.99, abs=1e-6)


def test_a_point_on_an_indexed_point_and_duplicates():
    lons = np.array([24.94, 24.95, 24.94, 180.0, 24.95])
    lats = np.array([60.17, 60.17, 60.17, -17.0, 60.17])
    index, metres = roadmesh.NearestIndex(lons, lats).query(np.array([24.94, 24.95, -180.0]),
                                                            np.array([60.17, 60.17, -17.0]))
    assert list(index) == [0, 1, 3]  # of equal points, the first
    assert list(metres) == [0.0, 0.0, 0.0]


def test_results_are_numpy_arrays_in_query_order():
    ix = roadmesh.NearestIndex(np.array([10.0, 20.0, 30.0]), np.array([0.0, 0.0, 0.0]))
    assert len(ix) == 3
    index, metres = ix.query(np.array([29.0, 11.0, 19.5]), np.array([0.0, 0.0, 0.0]))
    assert isinstance(index, np.ndarray) and index.dtype == np.int64 and index.shape == (3,)
    assert isinstance(metres, np.ndarray) and metres.dtype == np.float64 and metres.shape == (3,)
    assert list(index) == [2, 0, 1]
    assert metres[1] == pytest.approx(geodesic_metres(11.0, 0.0, 10.0, 0.0), abs=1e-6)


def test_large_queries_match_small_ones():
    """A batch large enough to be reordered and spread over threads gives
    what the same points give one at a time, in the caller's order."""
    rng = np.random.default_rng(5)
    lons, lats = random_points(rng, 5000, 24.94, 60.17, 0.2)
    qlons, qlats = random_points(rng, 50000, 24.94, 60.17, 0.25)
    ix = roadmesh.NearestIndex(lons, lats)
    index, metres = ix.query(qlons, qlats)
    picks = rng.choice(len(qlons), 300, replace=False)
    for q in picks:
        one_index, one_metres = ix.query(qlons[q:q + 1], qlats[q:q + 1])
        assert (index[q], metres[q]) == (one_index[0], one_metres[0])


def test_threads_may_query_one_index_at_once():
    rng = np.random.default_rng(9)
    lons, lats = random_points(rng, 20000, 24.94, 60.17, 0.2)
    qlons, qlats = random_points(rng, 40000, 24.94, 60.17, 0.2)
    ix = roadmesh.NearestIndex(lons, lats)
    expected = ix.query(qlons, qlats)
    with ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda _: ix.query(qlons, qlats), range(8)))
    for index, metres in results:
        np.testing.assert_array_equal(index, expected[0])
        np.testing.assert_array_equal(metres, expected[1])


@pytest.mark.parametrize("lons, lats", [
    ([24.94, 24.96], [60.17, 60.17]),                                     # lists
    (np.array([24.94, 24.96], np.float32), np.array([60.17, 60.17])),    # float32
    (np.array([[24.94, 0.0], [24.96, 0.0]])[:, 0], np.array([60.17, 60.17])),  # strided
    (np.array([25, 24]), np.array([60, 60])),                             # integers
])
def test_arrays_of_any_number_type_are_taken(lons, lats):
    ix = roadmesh.NearestIndex(lons, lats)
    assert len(ix) == 2
    index, _ = ix.query(lons, lats)
    assert list(index) == [0, 1]


def test_an_empty_query_gives_empty_arrays():
    index, metres = roadmesh.NearestIndex([1.0], [2.0]).query(np.array([]), np.array([]))
    assert (index.shape, index.dtype, metres.shape, metres.dtype) == ((0,), np.int64, (0,), np.float64)


BAD = [
    ([1.0, math.nan], [0.0, 0.0], ValueError, r"^lons\[1\]: expected a longitude in degrees from -180 to 180, got nan$"),
    ([1.0, 180.5], [0.0, 0.0], ValueError, r"^lons\[1\]: expected a longitude in degrees from -180 to 180, got 180.5$"),
    ([1.0, -181.0], [0.0, 0.0], ValueError, r"^lons\[1\]: expected a longitude .* got -181$"),
    ([1.0, 2.0], [0.0, 90.5], ValueError, r"^lats\[1\]: expected a latitude in degrees from -90 to 90, got 90.5$"),
    ([1.0, 2.0], [0.0, -math.inf], ValueError, r"^lats\[1\]: expected a latitude .* got -inf$"),
    ([1.0, 2.0], [0.0], ValueError, r"^lats: expected as many values as lons \(2\), got 1$"),
    ("east", [0.0], TypeError, r"^lons: expected a one-dimensional array of degrees \(float64\), got str$"),
    ([1.0], ["north"], TypeError, r"^lats: expected a one-dimensional array of degrees \(float64\), got list$"),
    ([1.0], [None], ValueError, r"^lats\[0\]: expected a latitude .* got nan$"),  # numpy reads None as NaN
    ([[1.0, 2.0]], [[0.0, 0.0]], ValueError, r"^lons: expected a one-dimensional .* got 2 dimensions$"),
]


@pytest.mark.parametrize("lons, lats, error, message", BAD)
def test_bad_coordinates_are_refused_by_name(lons, lats, error, message):
    with pytest.raises(error, match=message):
        roadmesh.NearestIndex(lons, lats)
    with pytest.raises(error, match=message):
        roadmesh.NearestIndex([0.0], [0.0]).query(lons, lats)


def test_no_points_is_refused():
    with pytest.raises(ValueError, match=r"^lons: expected at least one point to index, got none$"):
        roadmesh.NearestIndex(np.array([]), np.array([]))
