"""Network.isochrone: per budget the links an origin reaches, whole or in
part, as a plain relaxation reference finds them (free-flow and
time-dependent, forbidden turns never taken); a link reached in part is cut
along its length on the ellipsoid; the areas cover the reached lines, one
per budget; bad input is refused naming it."""

import math

import numpy as np
import pytest

import isochrone_reference as iref
import roadmesh
from roadmesh.network.columns import Lines, from_link_rows
from roadmesh.network.isochrone_frames import cut_line
from roadmesh.osm.geodesy import polyline_length
from roadmesh.osm.profiles import write_profiles

geopandas = pytest.importorskip("geopandas")
shapely = pytest.importorskip("shapely")

BUDGETS = [0.0, 20.0, 45.0, 90.0, 1e6]
COLUMNS = ["budget", "link_id", "edge", "fraction", "length", "entered", "geometry"]


@pytest.fixture(scope="module")
def grid(tmp_path_factory):
    return iref.grid_scene(tmp_path_factory.mktemp("isochrone"), seed=5)


def rows_of(lines, budget):
    part = lines[lines["budget"] == budget]
    return dict(zip(part["edge"].tolist(), part["fraction"].tolist()))


@pytest.mark.parametrize("departure", [None, 0, 8 * 3600 + 850, 86400 + 17 * 3600])
def test_reached_links_are_the_references(grid, departure):
    network = grid.network
    turns_mattered = partial_links = 0
    for origin in range(0, len(network.vertex_ids), 3):
        lines = network.isochrone(network.vertex_ids[origin], BUDGETS, departure)
        assert list(lines.columns) == COLUMNS and lines.crs == "EPSG:4326"
        entered, left = iref.edge_labels(grid, origin, departure)
        loose = iref.edge_labels(grid, origin, departure, turns=False)
        turns_mattered += not np.array_equal(left, loose[1])
        for budget in BUDGETS:
            expected = iref.reached(entered, left, budget)
            got = rows_of(lines, budget)
            assert sorted(got) == sorted(expected), (origin, budget)
            for edge, fraction in got.items():
                assert fraction == pytest.approx(expected[edge], rel=1e-12), (origin, budget, edge)
            partial_links += sum(f < 1.0 for f in got.values())
        np.testing.assert_array_equal(lines["entered"].to_numpy(), entered[lines["edge"].to_numpy()])
        np.testing.assert_allclose(lines["length"], lines["fraction"] * network.length[lines["edge"]].astype(float))
        assert lines["link_id"].tolist() == network.link_ids[lines["edge"]].tolist()
    # The cases the test is for happened: turns that changed a label, links reached in part.
    assert turns_mattered > 0 and partial_links > 0


def test_lines_are_whole_or_cut_from_the_start_along_their_length(grid):
    network = grid.network
    lines = network.isochrone(network.vertex_ids[12], [25.0, 60.0], 8 * 3600)
    bent = 0
    for edge, fraction, geometry in zip(lines["edge"], lines["fraction"], lines.geometry):
        full = network.geometry[int(edge)]
        points = np.asarray(geometry.coords)
        if fraction == 1.0:
            np.testing.assert_array_equal(points, full)
            continue
        bent += len(full) > 2
        np.testing.assert_array_equal(points[0], full[0])
        # The last point is placed linearly in degrees along its piece, whose
        # scale in metres drifts with latitude: off by micrometres per piece.
        assert polyline_length(points[:, 0], points[:, 1]) == pytest.approx(
            fraction * polyline_length(full[:, 0], full[:, 1]), rel=1e-6)
        assert shapely.LineString(full).distance(shapely.Point(points[-1])) < 1e-9
    assert bent > 0


@pytest.mark.parametrize("fraction, expected", [
    (0.0, [0, 0]), (1 / 6, [0, 0.5]), (1 / 3, [0, 1]), (0.5, [0, 1, 1.5]), (1.0, [0, 1, 3])])
def test_cut_line_keeps_the_share_of_the_length(fraction, expected):
    # Along the equator a piece's length is in proportion to its longitudes.
    points = np.array([(0, 0), (1e-3, 0), (3e-3, 0)])
    got = cut_line(points, fraction)
    np.testing.assert_allclose(got[:, 0], np.array(expected) * 1e-3, rtol=0, atol=1e-15)
    assert not got[:, 1].any()


def chain(tmp_path, turns=()):
    """o -> a -> b east, 100 m steps at 10 m/s (36 km/h, also every profile
    slot), and a -> c -> b round a detour of 200 m."""
    o, a, b, c = (24.0, 60.0), (24.0018, 60.0), (24.0036, 60.0), (24.0027, 60.0009)
    lines = [[o, a], [a, b], [a, c], [c, b]]
    m = len(lines)
    links, vertices = from_link_rows(["oa", "ab", "ac", "cb"], [96 * k for k in range(m)],
                                     [100.0, 100.0, 100.0, 100.0], [36.0] * m, [1] * m, Lines.of(lines))
    file = str(tmp_path / "speeds.h5")
    write_profiles(file, "speeds", np.full((96 * m, 2), 10.0, dtype=np.float32))
    network = roadmesh.Network(links, vertices, profile_file=file, dataset="speeds")
    network.restrict_turns(list(turns))
    return network, network.vertex_ids[0]


@pytest.mark.parametrize("departure", [None, 8 * 3600])
@pytest.mark.parametrize("turns, budget, expected", [
    ((), 15.0, {"oa": 1.0, "ab": 0.5, "ac": 0.5}),
    ((), 20.0, {"oa": 1.0, "ab": 1.0, "ac": 1.0}),
    ((("oa", "ab"),), 15.0, {"oa": 1.0, "ac": 0.5}),
    ((("oa", "ab"),), 25.0, {"oa": 1.0, "ac": 1.0, "cb": 0.5}),
    ((("oa", "ab"), ("oa", "ac")), 1e6, {"oa": 1.0}),
])
def test_a_chain_by_hand(tmp_path, departure, turns, budget, expected):
    network, origin = chain(tmp_path, turns)
    lines = network.isochrone(origin, budget, departure)
    assert dict(zip(lines["link_id"], lines["fraction"])) == expected
    assert dict(zip(lines["link_id"], lines["length"])) == {k: 100.0 * f for k, f in expected.items()}


def test_areas_cover_the_reached_lines_one_per_budget(grid):
    network = grid.network
    budgets = [0.0, 30.0, 80.0]
    lines, areas = network.isochrone(network.vertex_ids[7], budgets, 8 * 3600, polygons=True, buffer_metres=15.0)
    assert areas["budget"].tolist() == budgets and areas.crs == "EPSG:4326"
    assert areas.geometry.iloc[0].is_empty  # nothing is left within no time
    metric = areas.to_crs(areas.estimate_utm_crs())
    drawn = lines.to_crs(metric.crs)
    for k, budget in enumerate(budgets[1:], 1):
        area = metric.geometry.iloc[k]
        mine = drawn[drawn["budget"] == budget].geometry
        assert len(mine) > 0 and all(area.buffer(0.01).contains(line) for line in mine)
        # Every point of the area lies within the buffer of a reached line.
        assert area.difference(shapely.union_all(mine.buffer(15.01).to_numpy())).area < 1e-6
    assert metric.geometry.iloc[1].difference(metric.geometry.iloc[2].buffer(0.01)).is_empty


@pytest.mark.parametrize("kwargs, error, text", [
    (dict(origin="POINT(0 0)"), IndexError, r"origin 'POINT\(0 0\)': not a vertex of the network"),
    (dict(origin=3), TypeError, "origin: expected a vertex identifier"),
    (dict(budgets_seconds=-1.0), ValueError, r"budgets_seconds\[0\]: expected finite seconds, 0 or more, got -1.0"),
    (dict(budgets_seconds=[10, math.nan]), ValueError, r"budgets_seconds\[1\]: .* got nan"),
    (dict(budgets_seconds=[math.inf]), ValueError, r"budgets_seconds\[0\]: .* got inf"),
    (dict(budgets_seconds=[]), ValueError, "expected at least one budget"),
    (dict(budgets_seconds="60"), TypeError, "budgets_seconds: expected a number"),
    (dict(budgets_seconds=[60, None]), TypeError, r"budgets_seconds\[1\]: expected a number of seconds, got NoneType"),
    (dict(budgets_seconds=[True]), TypeError, r"budgets_seconds\[0\]"),
    (dict(departure=-1), ValueError, "departure: expected seconds after midnight"),
    (dict(departure=7 * 86400), ValueError, "departure: expected seconds after midnight"),
    (dict(departure=3600.5), TypeError, "departure"),
    (dict(polygons=True, buffer_metres=0.0), ValueError, "buffer_metres: expected finite metres above 0"),
    (dict(polygons=True, buffer_metres=math.nan), ValueError, "buffer_metres"),
])
def test_bad_input_is_refused_naming_it(grid, kwargs, error, text):
    network = grid.network
    given = dict(origin=network.vertex_ids[0], budgets_seconds=[60.0]) | kwargs
    with pytest.raises(error, match=text):
        network.isochrone(**given)


@pytest.mark.parametrize("one", [40, 40.0, np.float32(40), np.array(40), (40,), np.array([40])])
def test_one_budget_in_any_form_is_a_list_of_one(grid, one):
    network = grid.network
    origin = network.vertex_ids[3]
    got = network.isochrone(origin, one)
    listed = network.isochrone(origin, [40.0])
    assert got.drop(columns="geometry").equals(listed.drop(columns="geometry"))
    assert set(got["budget"]) == {40.0}


def test_the_readme_example_runs_on_helsinki(tmp_path, monkeypatch):
    import os
    import re

    import osm_fixtures as fx

    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    text = open(os.path.join(root, "README.md")).read()
    section = text[text.index("### Isochrones"):text.index("### Nearest points by coordinates")]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    roadmesh.Network.from_extract(fx.helsinki()).save(tmp_path / "helsinki")
    monkeypatch.chdir(tmp_path)
    scope = {"roadmesh": roadmesh, "origin": "POINT(24.9441143 60.1644019)"}
    exec(compile(example, "README.md", "exec"), scope)
    assert (tmp_path / "isochrones.geojson").exists()
    lines, areas = scope["lines"], scope["areas"]
    assert sorted(set(lines["budget"])) == [300.0, 600.0] and len(areas) == 2
    assert len(scope["five_minutes"]) > 0 and (lines["fraction"] < 1).any()



def test_free_flow_on_helsinki_without_forbidden_turns_is_dijkstras():
    """Each link's entry is its tail's Dijkstra label, its travel time the
    free-flow time (single-precision sums in either search: a few
    microseconds apart at most)."""
    import osm_fixtures as fx

    extract = roadmesh.Network.from_extract(fx.helsinki(), turn_restrictions=False)
    origin = extract.vertex_ids[100]
    dijkstra = roadmesh.Dijkstra(extract.graph)
    dijkstra.run(origin, extract)
    labels = dijkstra.get_vlabels(numpy=True).astype(np.float64)
    tails = extract.link_table.fvertex
    free = extract.length.astype(np.float64) / (extract.ffspeed.astype(np.float64) / 3.6)
    lines = extract.isochrone(origin, [120.0, 400.0])
    for budget in (120.0, 400.0):
        entered = labels[tails]
        margin = np.abs(entered - budget) > 1e-3
        margin &= np.abs(entered + free - budget) > 1e-3
        expected = {e: min(1.0, (budget - entered[e]) / free[e]) for e in np.flatnonzero(entered < budget)}
        got = rows_of(lines, budget)
        assert {e for e in got if margin[e]} == {e for e in expected if margin[e]}
        for e in got:
            if margin[e]:
                assert got[e] == pytest.approx(expected[e], abs=1e-5)
