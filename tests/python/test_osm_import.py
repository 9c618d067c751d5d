"""Importing OpenStreetMap extracts into the session's PostGIS server: the
tables, the profile file and the turn restrictions file, read back by the
library."""

import os
import subprocess
import sys

import h5py
import numpy as np
import pytest
import scipy.sparse as sp
from scipy.sparse.csgraph import dijkstra as scipy_dijkstra

import osm_fixtures as fx
import roadmesh
from roadmesh.osm import import_extract
from roadmesh.osm.profiles import SLOT_SECONDS, SLOTS

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@pytest.fixture(scope="module")
def helsinki(pg, tmp_path_factory):
    folder = tmp_path_factory.mktemp("helsinki")
    result = import_extract(fx.helsinki(), table="hel_links", nodes_table="hel_nodes",
                            profile_file=str(folder / "speeds.h5"), dataset="speeds",
                            turn_restrictions=str(folder / "turns.csv"), progress=False)
    return result, folder


@pytest.fixture
def town(pg, tmp_path):
    path = fx.write_osm(tmp_path / "town.osm", fx.TOWN_NODES, fx.TOWN_WAYS)
    result = import_extract(path, table="town_links", nodes_table="town_nodes",
                            profile_file=str(tmp_path / "speeds.h5"), dataset="speeds", progress=False,
                            **fx.WHOLE_TOWN)
    return result, str(tmp_path / "speeds.h5")


def rows(pg, query):
    return [line.split("\t") for line in pg.psql(query).splitlines()]


def test_tables_hold_every_link_and_end_node(pg, helsinki):
    result, _ = helsinki
    counts = result.network.counts
    assert rows(pg, "SELECT count(*), count(DISTINCT linkcode) FROM hel_links") == [[str(counts.links)] * 2]
    assert rows(pg, "SELECT count(*) FROM hel_nodes") == [[str(counts.nodes)]]
    assert rows(pg, "SELECT count(*) FROM (SELECT fnodecode FROM hel_links UNION SELECT tnodecode FROM hel_links)"
                    " t WHERE fnodecode NOT IN (SELECT nodecode FROM hel_nodes)") == [["0"]]
    assert rows(pg, "SELECT DISTINCT ST_SRID(geom), GeometryType(geom) FROM hel_nodes") == [["4301", "POINT"]]
    assert rows(pg, "SELECT DISTINCT ST_SRID(geom), meshcode FROM hel_links") == [["4326", "osm"]]


def test_link_rows_match_the_network(pg, helsinki):
    result, _ = helsinki
    table = {r[0]: r[1:] for r in rows(pg, "SELECT linkcode, h5key, basic_length, ffspeed, fnodecode, tnodecode,"
                                           " count, ST_NPoints(geom) FROM hel_links")}
    for i, link in enumerate(result.network.links):
        h5key, length, ffspeed, fnode, tnode, count, npoints = table[link.linkcode]
        assert int(h5key) == 96 * i
        assert float(length) == pytest.approx(link.length, rel=1e-12)
        assert (float(ffspeed), fnode, tnode, int(count), int(npoints)) == (
            link.ffspeed, str(link.fnode), str(link.tnode), link.count, len(link.points))


def test_loaded_with_copy(pg, helsinki):
    log = pg.server_log()
    assert 'COPY "public"."hel_links"' in log and "COPY roadmesh_osm_nodes" in log
    assert 'INSERT INTO "public"."hel_links"' not in log


def test_dijkstra_on_the_imported_network_agrees_with_scipy(pg, helsinki):
    result, _ = helsinki
    links = {link.linkcode: link for link in result.network.links}
    drm = roadmesh.Drmhelper()
    graph = drm.make_graph("hel_links", result.network.counts.nodes, result.network.counts.links)
    assert (graph.vertex_num, graph.edge_num) == (len(result.network.nodes), len(links))

    # The graph's vertices (point texts) are exactly the OSM end nodes.
    node_of = {}
    for i in range(graph.edge_num):
        e = graph.get_edge(i)
        for vertex, node in ((e.get_fv().id, links[e.id].fnode), (e.get_tv().id, links[e.id].tnode)):
            assert node_of.setdefault(vertex, node) == node
    assert len(set(node_of.values())) == graph.vertex_num

    index = {node: graph.get_vertex(v).idx for v, node in node_of.items()}
    best = {}
    for link in links.values():
        key = (index[link.fnode], index[link.tnode])
        seconds = np.float32(link.length) / (np.float32(link.ffspeed) / 3.6)
        best[key] = min(best.get(key, np.inf), seconds)
    (r, c), w = zip(*best.keys()), list(best.values())
    matrix = sp.csr_matrix((w, (r, c)), shape=(graph.vertex_num,) * 2)

    search = roadmesh.Dijkstra(graph)
    for link in list(links.values())[::400]:
        origin = graph.get_edge(link.linkcode).get_fv()
        search.run(origin.id, drm)
        expected = scipy_dijkstra(matrix, indices=origin.idx)
        assert np.isfinite(expected).sum() > 100
        np.testing.assert_allclose(search.get_vlabels(), expected, rtol=1e-5)


def test_nearest_node_is_a_graph_vertex(pg, helsinki):
    result, _ = helsinki
    drm = roadmesh.Drmhelper()
    graph = drm.make_graph("hel_links", result.network.counts.nodes, result.network.counts.links)
    for point in list(result.network.nodes.values())[::100]:
        text, (lon, lat) = drm.get_nearest_node(point, "hel_nodes")
        assert text.startswith("POINT(")
        assert (lon, lat) == pytest.approx(point, abs=1e-5)     # back in EPSG 4326, as single-precision floats
        assert graph.get_vertex("POINT(%r %r)" % point).id == "POINT(%r %r)" % point


def test_profile_file_read_by_the_library_at_each_links_h5key(pg, town):
    result, profile_file = town
    drm = roadmesh.Drmhelper()
    graph = drm.make_graph("town_links", result.network.counts.nodes, result.network.counts.links)
    drm.open_hdf(profile_file, "speeds")
    with h5py.File(profile_file, "r") as f:
        speeds = f["speeds"][()]
    assert speeds.shape == (SLOTS * len(result.network.links), 2)
    for i, link in enumerate(result.network.links):
        assert drm.link_attributes(link.linkcode)[0] == SLOTS * i
    # Node 6 has one way out, the reverse one-way link to node 5: the trip is that link alone.
    link = next(lk for lk in result.network.links if lk.linkcode == "w102_0_b")
    i = result.network.links.index(link)
    edge = graph.get_edge(link.linkcode)
    for slot in (3 * 4, 8 * 4, 17 * 4):
        departure = slot * SLOT_SECONDS + 10
        search = roadmesh.Hyperpath_TD(graph)
        arrival = search.run(edge.get_fv().id, edge.get_tv().id, departure, drm, 0.0)
        assert [r.id for r in search.get_hyperpath()] == [link.linkcode]
        expected = np.float32(link.length) / speeds[SLOTS * i + slot, 0]
        assert arrival - departure == pytest.approx(expected, rel=1e-4)
    drm.close_hdf()


def test_turn_restrictions_file_written(helsinki):
    result, folder = helsinki
    lines = (folder / "turns.csv").read_text().splitlines()
    assert lines == ["%s,%s" % pair for pair in result.turn_pairs] and len(lines) > 20


def run_cli(pg, *args):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-m", "roadmesh.osm", *args], capture_output=True, text=True, env=env,
                          timeout=300)


def test_command_line(pg, tmp_path):
    path = fx.write_osm(tmp_path / "town.osm", fx.TOWN_NODES, fx.TOWN_WAYS)
    out = run_cli(pg, path, "--table", "cli_links", "--nodes", "cli_nodes", "--profiles", str(tmp_path / "p.h5"),
                  "--turn-restrictions", str(tmp_path / "turns.csv"), "--quiet", *fx.WHOLE_TOWN_ARGS)
    assert out.returncode == 0, out.stderr
    assert out.stdout.startswith("12 links and 10 nodes from 6 drivable ways")
    assert rows(pg, "SELECT count(*) FROM cli_links") == [["12"]]
    assert (tmp_path / "turns.csv").read_text() == ""


SECRETS = ("secretuser", "hunter2", "secretdb", "nosuchhost")


@pytest.mark.parametrize("args, code, message", [
    (["missing.osm.pbf"], 1, "missing.osm.pbf: no such file"),
    (["TMP"], 1, "is a directory, expected a file"),
    (["TOWN", "--table", "a.b.c"], 2, "table name 'a.b.c'"),
    (["TOWN", "--table", "same", "--nodes", "same"], 2, "are both public.same"),
    (["TOWN", "--table", "pg_temp.x"], 2, "schema pg_temp is the server's own"),
    (["TOWN", "--table", "cli_existing"], 2, "link table public.cli_existing exists: pass --replace"),
    (["TOWN", "--seed", "-1"], 2, "seed -1: expected an integer >= 0"),
    (["TOWN", "--profiles", "TMP/p.h5", "--dataset", ""], 2, "dataset ''"),
    (["TOWN", "--profiles", "TOWN"], 2, "is the OpenStreetMap extract"),
    (["FOOTWAYS"], 2, "holds no drivable links"),
    # The connection and the tables are checked before the extract is read,
    # and no error repeats the connection settings.
    (["GARBAGE", "--dsn", "secretuser hunter2"], 2, "connection string (--dsn, conninfo) is malformed"),
    (["GARBAGE", "--dsn", "host=nosuchhost.invalid user=secretuser password=hunter2 dbname=secretdb"], 1,
     "cannot connect to the database"),
    (["GARBAGE", "--dsn", "user=secretuser password=hunter2 dbname=secretdb"], 1, "cannot connect to the database"),
    (["GARBAGE", "--dsn", "dbname=secretdb"], 1, "cannot connect to the database"),
    (["GARBAGE", "--table", "nosuch.links"], 2, "schema nosuch does not exist"),
    (["GARBAGE"], 1, "garbage.osm.pbf: "),
])
def test_command_line_refuses_bad_input_before_writing(pg, tmp_path, args, code, message):
    pg.psql("CREATE TABLE IF NOT EXISTS cli_existing (note text)")
    town = fx.write_osm(tmp_path / "town.osm", fx.TOWN_NODES, fx.TOWN_WAYS)
    footways = fx.write_osm(tmp_path / "footways.osm", fx.TOWN_NODES, [(w, r, {"highway": "footway"})
                                                                        for w, r, _ in fx.TOWN_WAYS])
    (tmp_path / "garbage.osm.pbf").write_bytes(bytes(range(256)) * 64)
    named = {"TOWN": town, "FOOTWAYS": footways, "GARBAGE": str(tmp_path / "garbage.osm.pbf"), "TMP": str(tmp_path)}
    args = [named.get(a, a.replace("TMP", str(tmp_path))) for a in args]
    # Tables of their own, which the refusals must never create; a case's own --table comes last and wins.
    out = run_cli(pg, "--table", "cli_refused_links", "--nodes", "cli_refused_nodes", *args,
                  "--turn-restrictions", str(tmp_path / "turns.csv"), "--quiet")
    assert out.returncode == code, out.stderr
    assert len(out.stderr.splitlines()) == 1 and "Traceback" not in out.stderr
    assert message in out.stderr
    assert not any(secret in out.stderr for secret in SECRETS)
    assert not (tmp_path / "turns.csv").exists() and not (tmp_path / "p.h5").exists()
    assert pg.psql("SELECT to_regclass('cli_refused_links') IS NULL AND to_regclass('cli_refused_nodes') IS NULL"
                   ).strip() == "t"


def test_imported_restriction_steers_the_time_dependent_search(pg, helsinki, turn_restrictions):
    # Arkadiankatu must go straight on (relation 9833): the turn into
    # Mannerheimintie is forbidden, and the trip to its end takes a detour.
    result, folder = helsinki
    turn = ("w26428941_0_f", "w28408148_1_f")
    assert turn in result.turn_pairs
    drm = roadmesh.Drmhelper()
    graph = drm.make_graph("hel_links", result.network.counts.nodes, result.network.counts.links)
    drm.open_hdf(str(folder / "speeds.h5"), "speeds")
    origin, destination = graph.get_edge(turn[0]).get_fv().id, graph.get_edge(turn[1]).get_tv().id

    def trip(lines):
        turn_restrictions(lines)
        search = roadmesh.Hyperpath_TD(graph)
        arrival = search.run(origin, destination, 3 * 3600, drm, 1.0)
        return arrival, {r.id for r in search.get_hyperpath()}

    free_arrival, free_links = trip([])
    kept_arrival, kept_links = trip((folder / "turns.csv").read_text().splitlines())
    assert set(turn) <= free_links
    assert not set(turn) <= kept_links and kept_arrival > free_arrival


def test_import_writes_through_links_and_keeps_modes(tmp_path):
    path = fx.write_osm(tmp_path / "town.osm", fx.TOWN_NODES, fx.TOWN_WAYS)
    shared = tmp_path / "shared"
    shared.mkdir()
    for name, mode in (("speeds.h5", 0o640), ("turns.csv", 0o644)):
        (shared / name).write_text("old")
        (shared / name).chmod(mode)
        (tmp_path / name).symlink_to(shared / name)
    import_extract(path, table=None, nodes_table=None, profile_file=str(tmp_path / "speeds.h5"),
                   turn_restrictions=str(tmp_path / "turns.csv"), progress=False, **fx.WHOLE_TOWN)
    for name, mode in (("speeds.h5", 0o640), ("turns.csv", 0o644)):
        assert (tmp_path / name).is_symlink() and (shared / name).stat().st_mode & 0o777 == mode
    assert (shared / "turns.csv").read_text() == ""
    with h5py.File(shared / "speeds.h5", "r") as f:
        assert f["speeds"].shape == (SLOTS * 12, 2)
    assert sorted(p.name for p in shared.iterdir()) == ["speeds.h5", "turns.csv"]
