"""roadmesh.Network: the same extract through the road database and through
a network folder gives the same results; a network keeps its own turn
restrictions, so importing a second city changes nothing for the first; a
folder opens and saves back as it was."""

import json
import os
import subprocess
import sys

import numpy as np
import pytest

import osm_fixtures as fx
import roadmesh
from child import run_child
from roadmesh.osm import import_extract

pq = pytest.importorskip("pyarrow.parquet")

DEPARTURES = (3 * 3600 + 7, 8 * 3600, 12 * 3600 + 450, 16 * 3600 + 2700, 23 * 3600 + 3599)


@pytest.fixture(scope="module")
def helsinki(pg, tmp_path_factory):
    """One import of the Helsinki extract into tables, a profile file and a
    turn restrictions file, and into a network folder."""
    folder = tmp_path_factory.mktemp("network")
    result = import_extract(fx.helsinki(), table="net_links", nodes_table="net_nodes",
                            profile_file=str(folder / "speeds.h5"), turn_restrictions=str(folder / "turns.csv"),
                            out=str(folder / "helsinki"), progress=False)
    return result, folder


def queries(graph, count, seed):
    """(origin, destination, departure, spread) rows between link ends, many
    of them reachable."""
    rng = np.random.default_rng(seed)
    ends = [graph.get_vertex(int(k)).id for k in rng.choice(graph.vertex_num, size=2 * count)]
    return [(ends[2 * i], ends[2 * i + 1], int(DEPARTURES[i % len(DEPARTURES)]), (0.5, 1.0, 2.0)[i % 3])
            for i in range(count)]


def results(graph, links, rows):
    """Per query: the arrival and the records, or the error."""
    out = []
    for origin, destination, departure, spread in rows:
        search = roadmesh.Hyperpath_TD(graph)
        try:
            arrival = search.run(origin, destination, departure, links, spread)
        except Exception as e:
            out.append(("error", type(e).__name__, str(e)))
            continue
        out.append((arrival, [(r.id, r.p, r.fid, r.tid, r.od_flg, r.len, r.con, r.turn, r.geojson)
                              for r in search.get_hyperpath()]))
    return out


def assert_same(found, expected):
    assert len(found) == len(expected)
    for got, want in zip(found, expected):
        if want[0] == "error":
            assert got == want
            continue
        assert got[0] == want[0]
        assert [r[:1] + r[2:] for r in got[1]] == [r[:1] + r[2:] for r in want[1]]
        np.testing.assert_allclose([r[1] for r in got[1]], [r[1] for r in want[1]], rtol=0, atol=1e-6)


def test_folder_gives_the_databases_results(helsinki, turn_restrictions):
    result, folder = helsinki
    turn_restrictions((folder / "turns.csv").read_text().splitlines())
    drm = roadmesh.Drmhelper()
    graph = drm.make_graph("net_links", 0, 0)
    drm.open_hdf(str(folder / "speeds.h5"), "speeds")
    network = roadmesh.Network.open(folder / "helsinki")
    assert [network.graph.get_vertex(k).id for k in range(network.graph.vertex_num)] == [
        graph.get_vertex(k).id for k in range(graph.vertex_num)]
    rows = queries(graph, 240, seed=1)
    expected = results(graph, drm, rows)
    assert sum(r[0] != "error" for r in expected) > 150
    # Some of the trips meet a forbidden turn: without them the results differ.
    network.restrict_turns(None)
    assert results(network.graph, network, rows) != expected
    network.restrict_turns(folder / "helsinki" / "turn_restrictions.csv")
    assert_same(results(network.graph, network, rows), expected)


def test_dijkstra_labels_through_the_network_are_the_helpers(helsinki):
    _, folder = helsinki
    drm = roadmesh.Drmhelper()
    graph = drm.make_graph("net_links", 0, 0)
    network = roadmesh.Network.open(folder / "helsinki")
    for origin, _, _, _ in queries(graph, 10, seed=2):
        by_helper, by_network = roadmesh.Dijkstra(graph), roadmesh.Dijkstra(network.graph)
        by_helper.run(origin, drm)
        by_network.run(origin, network)
        assert list(by_network.get_vlabels()) == list(by_helper.get_vlabels())


def test_from_database_wraps_the_helpers_graph(helsinki, tmp_path):
    _, folder = helsinki
    drm = roadmesh.Drmhelper()
    wrapped = roadmesh.Network.from_database(drm, "net_links", folder / "speeds.h5", "speeds",
                                             turn_restrictions=folder / "turns.csv")
    opened = roadmesh.Network.open(folder / "helsinki")
    for name in ("vertex_ids", "link_ids", "length", "ffspeed", "h5key", "count"):
        np.testing.assert_array_equal(getattr(wrapped, name), getattr(opened, name))
    np.testing.assert_array_equal(wrapped.vertex_coordinates(), opened.vertex_coordinates())
    assert wrapped.turn_pairs() == opened.turn_pairs()
    rows = queries(opened.graph, 40, seed=3)
    assert_same(results(wrapped.graph, wrapped, rows), results(opened.graph, opened, rows))
    wrapped.save(tmp_path / "copy")
    for name in ("links.parquet", "nodes.parquet"):
        assert pq.read_table(tmp_path / "copy" / name).equals(pq.read_table(folder / "helsinki" / name))


def test_open_save_round_trip(helsinki, tmp_path):
    _, folder = helsinki
    first = roadmesh.Network.open(folder / "helsinki")
    assert first.save(tmp_path / "again") == str(tmp_path / "again")
    second = roadmesh.Network.open(tmp_path / "again")
    for name in ("links.parquet", "nodes.parquet"):
        assert pq.read_table(tmp_path / "again" / name).equals(pq.read_table(folder / "helsinki" / name))
    for name in ("turn_restrictions.csv", "profiles.h5", "network.json"):
        assert (tmp_path / "again" / name).read_bytes() == (folder / "helsinki" / name).read_bytes()
    assert second.turn_pairs() == first.turn_pairs() and len(first.turn_pairs()) > 20
    assert second.geometry[5].tolist() == first.geometry[5].tolist()
    rows = queries(first.graph, 30, seed=4)
    assert_same(results(second.graph, second, rows), results(first.graph, first, rows))
    # Onto itself: refused unless asked, then replaced whole while it stays open.
    with pytest.raises(ValueError, match="exists: pass --replace"):
        second.save(tmp_path / "again")
    second.restrict_turns(None)
    second.save(tmp_path / "again", replace=True)
    assert (tmp_path / "again" / "turn_restrictions.csv").read_text() == ""
    assert sorted(os.listdir(tmp_path)) == ["again"]
    third = roadmesh.Network.open(tmp_path / "again")
    assert third.turn_pairs() == [] and third.save(tmp_path / "later")
    second.restrict_turns(first.turn_pairs())
    assert_same(results(second.graph, second, rows), results(first.graph, first, rows))


def test_from_extract_is_what_the_importer_writes(helsinki, tmp_path):
    _, folder = helsinki
    read = roadmesh.Network.from_extract(fx.helsinki())
    opened = roadmesh.Network.open(folder / "helsinki")
    np.testing.assert_array_equal(read.vertex_ids, opened.vertex_ids)
    np.testing.assert_array_equal(read.length, opened.length)
    assert read.turn_pairs() == opened.turn_pairs()
    rows = queries(opened.graph, 30, seed=5)
    assert_same(results(read.graph, read, rows), results(opened.graph, opened, rows))


CITY_RESULTS = """
import json, sys
import numpy as np
import roadmesh
network = roadmesh.Network.open(sys.argv[1] if len(sys.argv) > 1 else {folder!r})
rows = {rows!r}
out = []
for origin, destination, departure, spread in rows:
    search = roadmesh.Hyperpath_TD(network.graph)
    try:
        arrival = search.run(origin, destination, departure, network, spread)
    except Exception as e:
        out.append(["error", type(e).__name__])
        continue
    out.append([repr(arrival), sorted((r.id, repr(r.p)) for r in search.get_hyperpath())])
print(json.dumps(out))
"""


def test_second_city_leaves_the_first_citys_results(helsinki, tmp_path):
    _, folder = helsinki
    first = roadmesh.Network.open(folder / "helsinki")
    rows = queries(first.graph, 60, seed=6)
    before = results(first.graph, first, rows)
    script = CITY_RESULTS.format(folder=str(folder / "helsinki"), rows=rows)
    in_child = run_child(script, timeout=300)

    # A second city, imported and searched in this process...
    town = fx.write_osm(tmp_path / "town.osm", fx.TOWN_NODES, fx.TOWN_WAYS,
                        [(1, [("w", 100, "from"), ("n", 2, "via"), ("w", 101, "to")],
                          {"type": "restriction", "restriction": "no_right_turn"})])
    import_extract(town, out=str(tmp_path / "town"), progress=False, **fx.WHOLE_TOWN)
    second = roadmesh.Network.open(tmp_path / "town")
    assert second.turn_pairs()
    results(second.graph, second, queries(second.graph, 10, seed=7))
    assert results(first.graph, first, rows) == before
    assert results(roadmesh.Network.open(folder / "helsinki").graph, first, rows) == before

    # ...and in another process, with the command line's defaults.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-m", "roadmesh.osm", town, "--out", str(tmp_path / "town2"), "--quiet",
                           *fx.WHOLE_TOWN_ARGS],
                          capture_output=True, text=True, env=env, timeout=300)
    assert done.returncode == 0, done.stderr
    assert results(first.graph, first, rows) == before
    assert run_child(script, timeout=300) == in_child
    assert json.loads(in_child) == as_child_prints(before)


def as_child_prints(found):
    return [["error", r[1]] if r[0] == "error" else [repr(r[0]), [list(x) for x in sorted((e[0], repr(e[1]))
                                                                                  for e in r[1])]]
            for r in found]


def test_nearest_vertices_agree_with_brute_force(helsinki):
    geodesic = pytest.importorskip("geographiclib.geodesic").Geodesic.WGS84
    _, folder = helsinki
    network = roadmesh.Network.open(folder / "helsinki")
    xy = network.vertex_coordinates()
    assert xy.shape == (network.graph.vertex_num, 2) and xy.dtype == np.float64
    rng = np.random.default_rng(8)
    lons = rng.uniform(xy[:, 0].min() - 0.002, xy[:, 0].max() + 0.002, 40)
    lats = rng.uniform(xy[:, 1].min() - 0.002, xy[:, 1].max() + 0.002, 40)
    ids, metres = network.nearest_vertices(lons, lats)
    assert ids.shape == metres.shape == (40,)
    for lon, lat, vertex, distance in zip(lons, lats, ids, metres):
        all_metres = np.array([geodesic.Inverse(lat, lon, y, x)["s12"] for x, y in xy])
        assert distance == pytest.approx(all_metres.min(), abs=1e-3)
        k = network.graph.get_vertex(vertex).idx
        assert all_metres[k] == pytest.approx(all_metres.min(), abs=1e-3)
    one, metres_one = network.nearest_vertices(float(lons[0]), float(lats[0]))
    assert (one, metres_one) == (ids[0], pytest.approx(metres[0]))
    with pytest.raises(ValueError, match="lats: 91.0 at index 1"):
        network.nearest_vertices([24.9, 24.9], [60.1, 91.0])


@pytest.mark.parametrize("change, error, message", [
    (lambda f: (f / "network.json").unlink(), FileNotFoundError, "no network.json"),
    (lambda f: (f / "network.json").write_text(json.dumps({"format": "roadmesh network folder",
                                                           "format_version": 99})), ValueError, "format version 99"),
    (lambda f: (f / "links.parquet").write_bytes(b"not parquet"), ValueError, r"links.parquet: not a Parquet file"),
    (lambda f: (f / "nodes.parquet").unlink(), FileNotFoundError, r"nodes.parquet: no such file"),
    (lambda f: (f / "turn_restrictions.csv").unlink(), RuntimeError, "turn_restrictions.csv"),
])
def test_open_refuses_a_broken_folder(helsinki, tmp_path, change, error, message):
    _, folder = helsinki
    roadmesh.Network.open(folder / "helsinki").save(tmp_path / "broken")
    change(tmp_path / "broken")
    with pytest.raises(error, match=message):
        roadmesh.Network.open(tmp_path / "broken")


@pytest.mark.parametrize("threads", [1, 2])
def test_batch_on_a_network_folder_equals_the_batch_on_the_table(helsinki, turn_restrictions, threads):
    import pickle

    from roadmesh import batch

    _, folder = helsinki
    turn_restrictions((folder / "turns.csv").read_text().splitlines())
    rows = queries(roadmesh.Drmhelper().make_graph("net_links", 0, 0), 60, seed=9)
    on_folder = batch.HyperpathTDSearch(network=folder / "helsinki")
    assert pickle.loads(pickle.dumps(on_folder)).network == str(folder / "helsinki")
    by_folder = batch.run(on_folder, rows, threads=threads, as_frame=False)
    by_table = batch.run(batch.HyperpathTDSearch("net_links", str(folder / "speeds.h5"), "speeds"), rows,
                         threads=threads, as_frame=False)
    np.testing.assert_array_equal(by_folder.queries["arrival"], by_table.queries["arrival"])
    assert list(by_folder.queries["error"]) == list(by_table.queries["error"])
    assert sum(e is None for e in by_folder.queries["error"]) > 30
    for column in ("query", "link", "probability"):
        np.testing.assert_array_equal(by_folder.links[column], by_table.links[column])


@pytest.mark.parametrize("arguments, message", [
    ({"network": 7}, "network: expected the path of a network folder"),
    ({"network": "city", "table": "links"}, "give no table, profile, dataset or conninfo"),
])
def test_batch_refuses_a_network_with_other_inputs(arguments, message):
    from roadmesh import batch

    with pytest.raises(TypeError, match=message):
        batch.HyperpathTDSearch(**arguments)


def test_vertices_keep_the_folders_numbering_whatever_the_link_order(helsinki):
    from dataclasses import replace

    from roadmesh.network.columns import VertexColumns

    _, folder = helsinki
    opened = roadmesh.Network.open(folder / "helsinki")
    links, vertices = opened.link_table, opened.vertices
    n = len(vertices)
    order = np.random.default_rng(10).permutation(n)      # new index of each vertex
    renumbered = VertexColumns(np.empty(n, dtype=object), np.empty((n, 2)), np.empty(n, dtype=object))
    renumbered.vertex_id[order], renumbered.coordinates[order] = vertices.vertex_id, vertices.coordinates
    renumbered.nodecode[order] = vertices.nodecode
    shuffled = roadmesh.Network(replace(links, fvertex=order[links.fvertex].astype(np.int32),
                                        tvertex=order[links.tvertex].astype(np.int32)), renumbered)
    assert [shuffled.graph.get_vertex(k).id for k in range(n)] == renumbered.vertex_id.tolist()
    shuffled.restrict_turns(opened.turn_pairs())
    shuffled.open_profiles(opened.profile_file, opened.dataset)
    rows = queries(opened.graph, 20, seed=11)
    assert_same(results(shuffled.graph, shuffled, rows), results(opened.graph, opened, rows))
