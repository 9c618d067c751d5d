"""Search results as geometry (roadmesh.geo): every kind of result gives one
row per link whose line, length, ends and id are the link table's; the
GeoJSON and the GeoDataFrame hold the same rows; a path's rows follow
get_path and take the lighter of parallel links; bad input is refused with
errors that name it."""

import json

import numpy as np
import pytest

import osm_fixtures as fx
import roadmesh
import roadmesh.geo as geo
from child import run_child
from roadmesh.network.columns import Lines, from_link_rows
from roadmesh.osm import import_extract

pytest.importorskip("pyarrow.parquet")
geopandas = pytest.importorskip("geopandas")

# Hakaniemi to Kamppi, as the demo: the extract's centre, about 1.8 km apart.
ORIGIN, DESTINATION = (24.9522, 60.1784), (24.9370, 60.1643)
SHARED = ["id", "fid", "tid", "length", "time"]


@pytest.fixture(scope="module")
def helsinki(tmp_path_factory):
    folder = tmp_path_factory.mktemp("geo") / "helsinki"
    import_extract(fx.helsinki(), out=str(folder), progress=False)
    network = roadmesh.Network.open(folder)
    ends, _ = network.nearest_vertices([ORIGIN[0], DESTINATION[0]], [ORIGIN[1], DESTINATION[1]])
    return network, str(ends[0]), str(ends[1])


def free_flow(network):
    return (network.length.astype(np.float64) / (network.ffspeed.astype(np.float64) / 3.6)).astype(np.float32)


def helsinki_result(helsinki, kind):
    """A real result of each kind between the demo's two points."""
    network, origin, destination = helsinki
    if kind == "path":
        search = roadmesh.Dijkstra(network.graph)
        search.run(origin, network)
        return search.get_path(origin, destination)
    if kind == "hyperpath":
        search = roadmesh.Hyperpath(network.graph)
        times = free_flow(network).tolist()
        search.run(origin, destination, times, [2.0 * t for t in times], [0.0] * network.graph.vertex_num)
        return search.get_hyperpath()
    search = roadmesh.Hyperpath_TD(network.graph)
    search.run(origin, destination, 8 * 3600, network, 1.0)
    records = search.get_hyperpath()
    return records if kind == "ResEdge_vec" else list(records)


def hand_made(lines, ffspeeds=None):
    """A Network of links named l0, l1, ... with the given lines (lists of
    (lon, lat)), 100 m per point step, 36 km/h unless given."""
    n = len(lines)
    lengths = [100.0 * (len(line) - 1) for line in lines]
    links, vertices = from_link_rows([f"l{i}" for i in range(n)], [96 * i for i in range(n)], lengths,
                                     ffspeeds or [36.0] * n, [1] * n, Lines.of(lines))
    return roadmesh.Network(links, vertices)


# a -> b twice (l1 straight, l2 bent through a third point, so twice as long), then b -> c.
A, B, C = (24.0, 60.0), (24.001, 60.0), (24.002, 60.0)
PARALLEL = [[A, B], [A, (24.0005, 60.0005), B], [B, C]]


def assert_rows_match_the_link_table(network, collection, frame, kind_column):
    """Each row's id, line, ends and length are its link's; the GeoJSON's
    features and the frame's rows agree in order and values."""
    assert frame.crs.to_epsg() == 4326
    assert list(frame.columns) == ["id", kind_column, "fid", "tid", "length", "time", "geometry"]
    assert len(collection["features"]) == len(frame)
    json.loads(json.dumps(collection, allow_nan=False))   # plain JSON: no numpy values, no NaN
    for feature, (_, row) in zip(collection["features"], frame.iterrows()):
        props = feature["properties"]
        assert list(props) == ["id", kind_column, "fid", "tid", "length", "time"]
        edge = network.graph.get_edge(props["id"]).idx
        points = network.geometry[edge]
        assert feature["geometry"] == {"type": "LineString", "coordinates": points.tolist()}
        assert np.array_equal(np.asarray(row.geometry.coords), points)
        # The link table's own GeoJSON text, written at 9 decimals.
        table_line = json.loads(network.link_table.geojson[edge])["coordinates"]
        np.testing.assert_allclose(feature["geometry"]["coordinates"], table_line, rtol=0, atol=1e-9)
        edge_object = network.graph.get_edge(edge)
        assert (props["fid"], props["tid"]) == (edge_object.get_fv().id, edge_object.get_tv().id)
        assert props["length"] == float(network.length[edge])
        assert props["time"] == float(free_flow(network)[edge])
        assert {k: row[k] for k in props} == props


@pytest.mark.parametrize("kind, kind_column", [("path", "order"), ("hyperpath", "p"), ("ResEdge_vec", "p"),
                                               ("records", "p")])
def test_rows_of_each_kind_are_the_link_tables(helsinki, kind, kind_column):
    network = helsinki[0]
    result = helsinki_result(helsinki, kind)
    collection, frame = geo.to_geojson(result, network), geo.to_geodataframe(result, network)
    assert len(frame) > 10
    assert_rows_match_the_link_table(network, collection, frame, kind_column)
    if kind == "hyperpath":
        assert list(zip(frame["id"], frame["p"])) == result
    elif kind != "path":
        assert list(zip(frame["id"], frame["p"], frame["fid"], frame["tid"], frame["length"])) == [
            (r.id, r.p, r.fid, r.tid, r.len) for r in result]
        for r, feature in zip(result, collection["features"]):
            np.testing.assert_allclose(feature["geometry"]["coordinates"], json.loads(r.geojson)["coordinates"],
                                       rtol=0, atol=1e-9)


def test_path_rows_follow_get_path_and_add_up_to_its_label(helsinki):
    network, origin, destination = helsinki
    search = roadmesh.Dijkstra(network.graph)
    search.run(origin, network)
    path = search.get_path(origin, destination)
    frame = geo.to_geodataframe(path, network)
    assert frame["order"].tolist() == list(range(len(path) - 1))
    assert frame["fid"].tolist() == path[:-1] and frame["tid"].tolist() == path[1:]
    # Consecutive lines meet: each starts where the last ended.
    lines = [np.asarray(g.coords) for g in frame.geometry]
    assert all(np.array_equal(a[-1], b[0]) for a, b in zip(lines, lines[1:]))
    label = search.get_vlabels()[network.graph.get_vertex(destination).idx]
    assert frame["time"].sum() == pytest.approx(label, rel=1e-5)
    weights = free_flow(network) * np.float32(3.0)
    assert geo.to_geodataframe(path, network, weights=weights)["time"].tolist() == pytest.approx(
        (3.0 * frame["time"]).tolist(), rel=1e-6)


@pytest.mark.parametrize("ffspeeds, weights, chosen", [
    (None, None, 0),                         # one speed: the shorter link is the quicker
    ([36.0, 90.0, 36.0], None, 1),          # twice as long at 2.5 times the speed
    (None, [5.0, 2.0, 1.0], 1),             # the weights decide, not the free-flow times
    (None, [2.0, 2.0, 1.0], 0),             # a tie: the lower edge index
])
def test_parallel_links_of_a_path_take_the_lighter_one(ffspeeds, weights, chosen):
    network = hand_made(PARALLEL, ffspeeds)
    path = network.vertex_ids.tolist()          # a, b, c
    collection = geo.to_geojson(path, network, weights=weights)
    assert [f["properties"]["id"] for f in collection["features"]] == [f"l{chosen}", "l2"]
    first = collection["features"][0]
    assert first["geometry"]["coordinates"] == [list(p) for p in PARALLEL[chosen]]
    speed = (ffspeeds or [36.0] * 3)[chosen] / 3.6
    time = weights[chosen] if weights else 100.0 * (len(PARALLEL[chosen]) - 1) / speed
    assert first["properties"]["time"] == pytest.approx(time, rel=1e-6)
    assert first["properties"]["length"] == 100.0 * (len(PARALLEL[chosen]) - 1)
    frame = geo.to_geodataframe(path, network, weights=weights)
    assert frame["id"].tolist() == [f"l{chosen}", "l2"] and frame["order"].tolist() == [0, 1]


def test_hand_made_results_of_each_kind():
    network = hand_made(PARALLEL)
    a, b, c = network.vertex_ids.tolist()
    pairs = [("l2", 1.0), ("l1", 0.25), ("l0", 0.75)]
    frame = geo.to_geodataframe(pairs, network)
    assert list(zip(frame["id"], frame["p"], frame["fid"], frame["tid"], frame["length"], frame["time"])) == [
        ("l2", 1.0, b, c, 100.0, 10.0), ("l1", 0.25, a, b, 200.0, 20.0), ("l0", 0.75, a, b, 100.0, 10.0)]
    assert [list(g.coords) for g in frame.geometry] == [PARALLEL[2], PARALLEL[1], PARALLEL[0]]
    assert geo.to_geojson([list(p) for p in pairs], network) == geo.to_geojson(pairs, network)
    # A path of one vertex has no links; an empty list could be any kind.
    assert geo.to_geojson([a], network) == {"type": "FeatureCollection", "features": []}
    assert list(geo.to_geodataframe([a], network).columns) == ["id", "order", "fid", "tid", "length", "time",
                                                               "geometry"]
    assert list(geo.to_geodataframe([], network).columns) == SHARED + ["geometry"]
    for empty in (roadmesh.Hyperpath_vec(), roadmesh.ResEdge_vec()):
        frame = geo.to_geodataframe(empty, network)
        assert len(frame) == 0 and list(frame.columns) == ["id", "p", "fid", "tid", "length", "time", "geometry"]
        assert frame.crs.to_epsg() == 4326


def test_records_keep_their_own_ends_and_probabilities(helsinki):
    network = helsinki[0]
    records = helsinki_result(helsinki, "records")
    state = list(records[0].__getstate__())
    state[1], state[7], state[8] = 0.125, "from here", "to there"
    edited = roadmesh.ResEdge()
    edited.__setstate__(tuple(state))
    props = geo.to_geojson([edited], network)["features"][0]["properties"]
    assert (props["id"], props["p"], props["fid"], props["tid"]) == (records[0].id, 0.125, "from here", "to there")


def test_links_pair_keeps_the_order_and_columns_given():
    network = hand_made(PARALLEL)
    edges = np.array([2, 0, 2], dtype=np.int32)
    columns = {"name": np.array(["x", "y", "z"], dtype=object), "minutes": [1.5, float("nan"), 3.0],
               "count": np.array([7, 8, 9], dtype=np.int64)}
    collection = geo.links_geojson(network, edges, columns)
    assert [f["properties"] for f in collection["features"]] == [
        {"name": "x", "minutes": 1.5, "count": 7}, {"name": "y", "minutes": None, "count": 8},
        {"name": "z", "minutes": 3.0, "count": 9}]
    assert [f["geometry"]["coordinates"] for f in collection["features"]] == [
        [list(p) for p in PARALLEL[e]] for e in edges]
    json.dumps(collection, allow_nan=False)
    frame = geo.links_frame(network, edges, columns)
    assert list(frame.columns) == ["name", "minutes", "count", "geometry"] and frame.crs.to_epsg() == 4326
    assert frame["name"].tolist() == ["x", "y", "z"] and frame["count"].tolist() == [7, 8, 9]
    assert [list(g.coords) for g in frame.geometry] == [PARALLEL[e] for e in edges]
    assert len(geo.links_frame(network, np.zeros(0, dtype=np.int64), {})) == 0


def test_a_link_without_points_has_no_geometry():
    network = hand_made(PARALLEL)
    network.geometry = Lines(np.array([0, 2, 2, 4], dtype=np.int64), network.geometry.points[[0, 1, 5, 6]])
    assert geo.links_geojson(network, np.array([1, 2]), {})["features"][0]["geometry"] is None
    frame = geo.links_frame(network, np.array([1, 2]), {})
    assert frame.geometry[0] is None and list(frame.geometry[1].coords) == PARALLEL[2]


NOT_ACCEPTED = [("a str", "l0"), ("a dict", {"l0": 1.0}), ("None", None), ("ints", [1, 2]),
                ("mixed kinds", ["POINT(24 60)", ("l0", 1.0)]), ("a pair of three", [("l0", 1.0, 2.0)]),
                ("a bool probability", [("l0", True)])]


@pytest.mark.parametrize("result", [r for _, r in NOT_ACCEPTED], ids=[name for name, _ in NOT_ACCEPTED])
@pytest.mark.parametrize("convert", [geo.to_geojson, geo.to_geodataframe])
def test_other_results_are_refused_naming_what_is_accepted(result, convert):
    with pytest.raises(TypeError, match=r"^result: expected a Dijkstra path .* time-dependent records .*; got "):
        convert(result, hand_made(PARALLEL))


BAD = [
    ("unknown link", lambda n: geo.to_geojson([("nope", 1.0)], n), IndexError,
     "unordered_map::at: key not found: 'nope'"),
    ("unknown vertex", lambda n: geo.to_geojson(["POINT(24 60)", "POINT(9 9)"], n), IndexError,
     "unordered_map::at: key not found: 'POINT(9 9)'"),
    ("no link between", lambda n: geo.to_geojson(["POINT(24.002 60)", "POINT(24 60)"], n), ValueError,
     "path: no edge from POINT(24.002 60) to POINT(24 60) (vertices 0 and 1 of the path)"),
    ("short weights", lambda n: geo.to_geojson([], n, weights=[1.0]), ValueError,
     "weights: expected 3 values, one per edge index, got 1"),
    ("NaN weight", lambda n: geo.to_geojson([], n, weights=[1.0, float("nan"), 1.0]), ValueError,
     "weight of edge index 1 is NaN"),
    ("negative weight", lambda n: geo.to_geojson([], n, weights=[1.0, 1.0, -2.0]), ValueError,
     "negative weight of edge index 2 (link l2)"),
    ("edge index out of range", lambda n: geo.links_geojson(n, np.array([0, 3]), {}), IndexError,
     "line 3: expected an edge index from 0 to 2"),
    ("negative edge index", lambda n: geo.links_frame(n, np.array([-1]), {}), IndexError,
     "line -1: expected an edge index from 0 to 2"),
    ("float edge indices", lambda n: geo.links_geojson(n, np.array([0.5]), {}), TypeError,
     "edge_indices: expected a one-dimensional array of edge indices, got float64 of shape (1,)"),
    ("short column", lambda n: geo.links_frame(n, np.array([0, 1]), {"p": [1.0]}), ValueError,
     "column p: expected 2 values, one per edge index, got shape (1,)"),
    ("geometry column", lambda n: geo.links_geojson(n, np.array([0]), {"geometry": [1]}), ValueError,
     "column geometry: the name is the links' own column"),
]


@pytest.mark.parametrize("call, error, message", [b[1:] for b in BAD], ids=[b[0] for b in BAD])
def test_bad_input_is_refused_naming_it(call, error, message):
    with pytest.raises(error) as raised:
        call(hand_made(PARALLEL))
    assert str(raised.value) == message


def test_geojson_needs_neither_geopandas_nor_shapely():
    out = run_child("""
        import builtins, json, sys
        real_import = builtins.__import__
        def refuse(name, *args, **kwargs):
            if name.split(".")[0] in ("geopandas", "shapely", "pandas"):
                raise ImportError("no " + name)
            return real_import(name, *args, **kwargs)
        builtins.__import__ = refuse
        from roadmesh.network.columns import Lines, from_link_rows
        import roadmesh.geo as geo
        links, vertices = from_link_rows(["l0"], [0], [100.0], [36.0], [1], Lines.of([[(24.0, 60.0), (24.001, 60.0)]]))
        network = roadmesh.Network(links, vertices)
        print(json.dumps(geo.to_geojson(["POINT(24 60)", "POINT(24.001 60)"], network)))
        try:
            geo.to_geodataframe([("l0", 1.0)], network)
        except ImportError as e:
            print(e)
    """)
    collection, refusal = out.splitlines()
    assert json.loads(collection)["features"][0]["properties"] == {
        "id": "l0", "order": 0, "fid": "POINT(24 60)", "tid": "POINT(24.001 60)", "length": 100.0, "time": 10.0}
    assert refusal == ("GeoDataFrames need geopandas and shapely: pip install 'roadmesh[geo]' "
                       "(to_geojson and links_geojson need neither)")
