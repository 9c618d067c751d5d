"""The network folder as files: the importer writes it without a database,
all or nothing; GIS readers (pyarrow here, DuckDB where installed) open its
GeoParquet as it is; vertex names and GeoJSON texts are the road database's."""

import json
import os
import struct
import subprocess
import sys

import numpy as np
import pytest

import osm_fixtures as fx
import roadmesh
from roadmesh.network.text_forms import geojson_line, point_text
from roadmesh.osm import import_extract

pq = pytest.importorskip("pyarrow.parquet")

FILES = ["links.parquet", "network.json", "nodes.parquet", "profiles.h5", "turn_restrictions.csv"]


def run_cli(*args, env=None):
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), **(env or {}))
    return subprocess.run([sys.executable, "-m", "roadmesh.osm", *args, "--quiet"], capture_output=True, text=True,
                          env=environment, timeout=300)


def wkb_line(blob):
    """An independent reading of one WKB LineString."""
    order, kind, n = struct.unpack_from("<BII", blob)
    assert (order, kind, len(blob)) == (1, 2, 9 + 16 * n)
    return list(zip(*[iter(struct.unpack_from("<%dd" % (2 * n), blob, 9))] * 2))


def wkb_point(blob):
    order, kind, x, y = struct.unpack("<BIdd", blob)
    assert (order, kind) == (1, 1)
    return x, y


@pytest.fixture(scope="module")
def helsinki_folder(tmp_path_factory):
    out = tmp_path_factory.mktemp("hel") / "helsinki"
    result = import_extract(fx.helsinki(), out=str(out), progress=False)
    return result, out


def test_importer_writes_the_folder_without_a_database(tmp_path):
    town = fx.write_osm(tmp_path / "town.osm", fx.TOWN_NODES, fx.TOWN_WAYS)
    # No server anywhere: a connection attempt would fail the import.
    out = run_cli(town, "--out", str(tmp_path / "town"), *fx.WHOLE_TOWN_ARGS, env={"PGHOST": str(tmp_path / "no-server"), "PGPORT": "1"})
    assert out.returncode == 0, out.stderr
    assert "12 links and 10 nodes" in out.stdout and "network folder" in out.stdout
    assert sorted(os.listdir(tmp_path / "town")) == FILES
    assert sorted(os.listdir(tmp_path)) == ["town", "town.osm"]
    found = json.loads((tmp_path / "town" / "network.json").read_text())
    assert found["counts"] == {"links": 12, "vertices": 10, "turn_restrictions": 0}
    assert found["format_version"] == 1 and found["profiles"] == {"file": "profiles.h5", "dataset": "speeds"}
    assert found["source"]["kind"] == "openstreetmap" and found["source"]["extract"] == "town.osm"


def test_links_are_geoparquet_with_the_link_table_columns(helsinki_folder):
    result, out = helsinki_folder
    table = pq.read_table(out / "links.parquet")
    geo = json.loads(table.schema.metadata[b"geo"])
    assert geo["version"] == "1.0.0" and geo["primary_column"] == "geom"
    column = geo["columns"]["geom"]
    assert column["encoding"] == "WKB" and column["geometry_types"] == ["LineString"]
    assert column["crs"]["id"] == {"authority": "EPSG", "code": 4326}
    for name in ("linkcode", "h5key", "basic_length", "ffspeed", "count", "meshcode", "fnodecode", "tnodecode"):
        assert name in table.column_names
    rows = table.to_pylist()
    links = result.network.links
    assert [r["linkcode"] for r in rows] == [link.linkcode for link in links]
    points = []
    for i, (row, link) in enumerate(zip(rows, links)):
        line = wkb_line(row["geom"])
        assert line == [tuple(p) for p in link.points]
        assert (row["h5key"], row["basic_length"], row["ffspeed"], row["count"]) == (
            96 * i, link.length, link.ffspeed, link.count)
        assert (row["fnodecode"], row["tnodecode"]) == (str(link.fnode), str(link.tnode))
        points += line
    lon, lat = np.array(points).T
    assert column["bbox"] == [lon.min(), lat.min(), lon.max(), lat.max()]


def test_nodes_name_every_link_end(helsinki_folder):
    result, out = helsinki_folder
    nodes = pq.read_table(out / "nodes.parquet")
    geo = json.loads(nodes.schema.metadata[b"geo"])
    assert geo["columns"]["geom"]["geometry_types"] == ["Point"]
    links = pq.read_table(out / "links.parquet").to_pylist()
    rows = nodes.to_pylist()
    assert len(rows) == len(result.network.nodes)
    for link in links:
        line = wkb_line(link["geom"])
        for end, point, code in (("fvertex", line[0], "fnodecode"), ("tvertex", line[-1], "tnodecode")):
            node = rows[link[end]]
            assert wkb_point(node["geom"]) == point
            assert node["vertex_id"] == "POINT(%r %r)" % point and node["nodecode"] == link[code]


def test_duckdb_reads_the_links_where_installed(helsinki_folder):
    duckdb = pytest.importorskip("duckdb")
    _, out = helsinki_folder
    (count,), = duckdb.sql(f"SELECT count(*) FROM read_parquet('{out / 'links.parquet'}')").fetchall()
    assert count == len(pq.read_table(out / "links.parquet"))


def test_folder_holds_the_networks_own_turn_restrictions(helsinki_folder):
    result, out = helsinki_folder
    assert (out / "turn_restrictions.csv").read_text().splitlines() == ["%s,%s" % p for p in result.turn_pairs]
    assert len(result.turn_pairs) > 20


@pytest.mark.parametrize("outputs", [["--out", "{tmp}/town"], ["--table", "quiet_links", "--nodes", "quiet_nodes"]])
def test_import_leaves_the_searches_global_file_alone(request, tmp_path, turn_restrictions, outputs):
    if "--table" in outputs:
        request.getfixturevalue("pg")
    kept = turn_restrictions(["w1_0_f,w2_0_f"])
    town = fx.write_osm(tmp_path / "town.osm", fx.TOWN_NODES, fx.TOWN_WAYS)
    out = run_cli(town, *[a.format(tmp=tmp_path) for a in outputs])
    assert out.returncode == 0, out.stderr
    assert open(roadmesh.TURN_RESTRICTIONS_CSV_PATH, "rb").read() == kept


@pytest.mark.parametrize("case, args, code, message", [
    ("existing", [], 2, "network folder {out} exists: pass --replace"),
    ("foreign", ["--replace"], 2, "not a network folder"),
    ("missing parent", [], 1, "does not exist"),
    ("footways", [], 2, "holds no drivable links"),
    ("profile inside", ["--replace", "--profiles", "{out}/p.h5"], 2, "lies inside the network folder"),
])
def test_refused_imports_leave_everything_as_it_was(tmp_path, case, args, code, message):
    town = fx.write_osm(tmp_path / "town.osm", fx.TOWN_NODES, fx.TOWN_WAYS)
    extract = town
    out = tmp_path / "city"
    if case in ("existing", "profile inside"):
        assert run_cli(town, "--out", str(out)).returncode == 0
    if case == "foreign":
        out.mkdir()
        (out / "notes.txt").write_text("mine")
    if case == "missing parent":
        out = tmp_path / "nowhere" / "city"
    if case == "footways":
        extract = fx.write_osm(tmp_path / "footways.osm", fx.TOWN_NODES,
                               [(w, r, {"highway": "footway"}) for w, r, _ in fx.TOWN_WAYS])
    before = {p: p.read_bytes() for p in tmp_path.rglob("*") if p.is_file()}
    done = run_cli(extract, "--out", str(out), *[a.format(out=out) for a in args])
    assert done.returncode == code, done.stderr
    assert message.format(out=out) in done.stderr and len(done.stderr.splitlines()) == 1
    assert {p: p.read_bytes() for p in tmp_path.rglob("*") if p.is_file()} == before


def test_replace_swaps_the_whole_folder(tmp_path):
    town = fx.write_osm(tmp_path / "town.osm", fx.TOWN_NODES, fx.TOWN_WAYS)
    out = tmp_path / "city"
    assert run_cli(town, "--out", str(out)).returncode == 0
    (out / "stale.txt").write_text("from before")
    done = run_cli(fx.helsinki(), "--out", str(out), "--replace")
    assert done.returncode == 0, done.stderr
    assert sorted(os.listdir(out)) == FILES
    assert json.loads((out / "network.json").read_text())["counts"]["links"] > 1000
    assert sorted(os.listdir(tmp_path)) == ["city", "town.osm"]


def test_failure_while_writing_leaves_no_folder(tmp_path, monkeypatch):
    import roadmesh.network.folder as folder_files

    def broken(path, vertices):
        raise OSError(28, "No space left on device")

    monkeypatch.setattr(folder_files, "write_nodes", broken)
    town = fx.write_osm(tmp_path / "town.osm", fx.TOWN_NODES, fx.TOWN_WAYS)
    with pytest.raises(OSError, match="No space left"):
        import_extract(town, out=str(tmp_path / "city"), progress=False)
    assert sorted(os.listdir(tmp_path)) == ["town.osm"]


def test_point_and_geojson_texts_are_the_databases(pg):
    rng = np.random.default_rng(7)
    values = np.concatenate([
        np.round(rng.uniform(-180, 180, 2000), 7),           # OpenStreetMap's precision
        rng.uniform(-180, 180, 2000),                        # full doubles
        rng.uniform(-1, 1, 1000) * 10.0 ** rng.integers(-14, 17, 1000),
        [0.0, -0.0, 1e-13, -1e-13, 24.0, -3.0, 1e-5, 0.1, 179.999999999999, 1 / 3, 1e-8, 1.2345e-8, 1e15, 2.5e16,
         0.1234567895, 0.1234567885, 12.1234567885, 60.1700000015, -4.5148684121891815e-10],
    ])
    pairs = list(zip(values[::2].tolist(), values[1::2].tolist()))
    rows = "\n".join("%r\t%r" % p for p in pairs)
    pg.psql("DROP TABLE IF EXISTS text_forms; CREATE TABLE text_forms (k serial, x float8, y float8);\n"
            "COPY text_forms (x, y) FROM STDIN;\n" + rows + "\n\\.\n")
    found = pg.psql("SELECT ST_AsText(ST_MakePoint(x, y)), ST_AsGeoJSON(ST_MakeLine(ST_MakePoint(x, y),"
                    " ST_MakePoint(y, x))) FROM text_forms ORDER BY k").splitlines()
    for (x, y), line in zip(pairs, found):
        text, geojson = line.split("\t")
        assert point_text(x, y) == text, (x, y)
        assert geojson_line([(x, y), (y, x)]) == geojson, (x, y)


def test_one_long_link_costs_its_own_text_not_every_links(tmp_path):
    # A road of 20,000 points among 1,000 short links: texts as wide as the
    # longest for every row would hold about 1 GB.
    import tracemalloc

    from roadmesh.network.columns import Lines, from_link_rows
    from roadmesh.network.folder import write_links

    long_road = [(24.0 + k * 1e-5, 60.0) for k in range(20_000)]
    lines = [long_road] + [[(25.0 + k * 1e-3, 60.1), (25.0 + k * 1e-3, 60.2)] for k in range(1_000)]
    links, _ = from_link_rows(["l%d" % k for k in range(len(lines))], np.zeros(len(lines)), np.ones(len(lines)),
                              np.ones(len(lines)), np.zeros(len(lines)), Lines.of(lines))
    assert len(links.geojson[0]) > 250_000
    tracemalloc.start()
    try:
        write_links(str(tmp_path / "links.parquet"), links)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak < 200 * 2**20
    table = pq.read_table(tmp_path / "links.parquet")
    assert table.column("geojson").to_pylist() == list(links.geojson)
    assert table.column("linkcode").to_pylist() == list(links.linkcode)
