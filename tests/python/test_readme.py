"""The README's "your own road data" recipe works as written: its SQL makes
tables the library reads, its loading command fills them and refuses a file
whose header names the columns in another order, its vertex check counts
what the graph holds, and the results mean what it says."""

import os
import re
import shlex
import subprocess

import h5py
import numpy as np
import pytest

import roadmesh

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Two streets in central Helsinki: a -> b one way, b <-> c both ways.
CSV = """linkcode,h5key,basic_length,ffspeed,geom,count,meshcode,fnodecode,tnodecode
ab,0,55.6,40,"SRID=4326;LINESTRING(24.9400 60.1700,24.9410 60.1700)",3,m,a,b
bc,96,111.2,30,"SRID=4326;LINESTRING(24.9410 60.1700,24.9410 60.1710)",1,m,b,c
cb,192,111.2,30,"SRID=4326;LINESTRING(24.9410 60.1710,24.9410 60.1700)",1,m,c,b
"""
# The same file with basic_length and ffspeed swapped, header included:
# loaded by position it would give 40 m links at 55.6 km/h.
SWAPPED = "\n".join(",".join(f[i] for i in (0, 1, 3, 2, 4, 5, 6, 7, 8)) if f else ""
                    for f in (re.findall(r'"[^"]*"|[^,]+', line) for line in CSV.split("\n")))
# Link bc starts 0.1 mm east of where ab ends: node b is two vertices.
SPLIT = CSV.replace("(24.9410 60.1700,24.9410 60.1710)", "(24.9410000018 60.1700,24.9410 60.1710)")
A, B, C = "POINT(24.94 60.17)", "POINT(24.941 60.17)", "POINT(24.941 60.171)"


def readme():
    return open(os.path.join(ROOT, "README.md")).read()


def own_data_section():
    text = readme()
    return text[text.index("### Your own road data"):text.index("### OpenStreetMap import")]


def readme_sql_blocks():
    return re.findall(r"```sql\n(.*?)```", own_data_section(), re.S)


def load_with_readme_command(pg, schema, folder, csv_text):
    """Runs the README's psql command as written, in a folder holding
    links.csv, with the schema first on the search path."""
    command = re.search(r'`(psql -c "\\copy links FROM .*?")`', own_data_section()).group(1)
    folder.mkdir(exist_ok=True)
    (folder / "links.csv").write_text(csv_text)
    env = dict(os.environ, **pg.env, PGOPTIONS="-c search_path=%s,public" % schema)
    return subprocess.run(shlex.split(command), cwd=folder, env=env, capture_output=True, text=True, timeout=120)


def make_readme_tables(pg, schema):
    create = readme_sql_blocks()[0]
    # In a schema of its own, apart from the other tests' tables.
    pg.psql("DROP SCHEMA IF EXISTS %s CASCADE; CREATE SCHEMA %s; SET search_path TO %s, public;\n%s"
            % (schema, schema, schema, create))


def readme_sql(pg, schema, block):
    return pg.psql("SET search_path TO %s, public;\n%s" % (schema, block))


def test_own_road_data_recipe(pg, tmp_path, turn_restrictions):
    create, nodes, check = readme_sql_blocks()
    make_readme_tables(pg, "readme")

    assert SWAPPED.split("\n")[1].startswith("ab,0,40,55.6,")
    refused = load_with_readme_command(pg, "readme", tmp_path / "swapped", SWAPPED)
    assert refused.returncode != 0
    assert 'header line field 3: got "ffspeed", expected "basic_length"' in refused.stderr
    assert pg.psql("SELECT count(*) FROM readme.links;").strip() == "0"

    loaded = load_with_readme_command(pg, "readme", tmp_path / "good", CSV)
    assert loaded.returncode == 0, loaded.stderr
    readme_sql(pg, "readme", nodes)

    drm = roadmesh.Drmhelper()
    graph = drm.make_graph("readme.links", vertex_capacity=0, edge_capacity=0)
    assert (len(graph), graph.edge_num) == (3, 3)
    assert drm.link_attributes("bc")[:3] == (96, 111.19999694824219, 30.0)
    assert readme_sql(pg, "readme", check).split() == [str(len(graph)), "3"]

    # The README's way from a point to a vertex: the node table holds the
    # links' end points in their SRID, so a node's text names a vertex.
    origin, _ = drm.get_nearest_node((24.9401, 60.1701), "readme.nodes")
    destination, (lon, lat) = drm.get_nearest_node((24.9411, 60.1709), "readme.nodes")
    assert (origin, destination) == (A, C) == (graph.get_edge("ab").get_fv().id, graph.get_edge("cb").get_fv().id)
    assert (lon, lat) == pytest.approx((24.941, 60.171), abs=1e-5)
    d = roadmesh.Dijkstra(graph)
    d.run(origin=destination, weights=drm)
    assert d.get_path(destination, B) == [destination, B]
    assert d.get_vlabels()[graph.get_vertex(B).idx] == pytest.approx(111.2 / (30 / 3.6))

    # Column 0 at 10 m/s, column 1 at 5 m/s; cb's block has no data, as 0
    # and as a value that is no speed: it runs at its free-flow speed.
    speeds = np.tile(np.array([[10.0, 5.0]], dtype=np.float32), (288, 1))
    speeds[192:, 0] = 0.0
    speeds[192:, 1] = np.nan
    with h5py.File(tmp_path / "speeds.h5", "w") as f:
        f.create_dataset("speeds", data=speeds)
    drm.open_hdf(str(tmp_path / "speeds.h5"), "speeds")
    turn_restrictions([])
    td = roadmesh.Hyperpath_TD(graph)
    # One path: spread 0 gives the column-0 times, 1 the column-1 times.
    for spread, speed in [(0.0, 10.0), (1.0, 5.0)]:
        arrival = td.run(origin, destination, 8 * 3600, drm, spread)
        assert arrival == pytest.approx(8 * 3600 + (55.6 + 111.2) / speed, abs=1e-2)
    records = {r.id: (r.fid, r.tid) for r in td.get_hyperpath()}
    assert records == {"ab": (A, B), "bc": (B, C)}  # vertices' text, not node codes
    back = td.run(destination, B, 8 * 3600, drm, 1.0)
    assert back == pytest.approx(8 * 3600 + 111.2 / (30 / 3.6), abs=1e-2)


def test_vertex_check_finds_a_junction_split_by_a_tenth_of_a_millimetre(pg, tmp_path):
    _, _, check = readme_sql_blocks()
    make_readme_tables(pg, "readme_split")
    loaded = load_with_readme_command(pg, "readme_split", tmp_path, SPLIT)
    assert loaded.returncode == 0, loaded.stderr
    graph = roadmesh.Drmhelper().make_graph("readme_split.links", vertex_capacity=0, edge_capacity=0)
    assert readme_sql(pg, "readme_split", check).split() == [str(len(graph)), "3"] == ["4", "3"]


def test_without_a_database_section_runs_as_written(tmp_path):
    """Its command and its example, in a fresh folder, with no server to be
    found anywhere."""
    import shutil
    import sys

    from osm_extracts import extract_path

    text = readme()
    section = text[text.index("## Without a database"):text.index("## Set-up on a fresh machine")]
    command = re.search(r"^    (python -m roadmesh\.osm .*?)\s+#", section, re.M).group(1)
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    shutil.copyfile(extract_path("Helsinki.osm.pbf"), tmp_path / "helsinki.osm.pbf")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), PGHOST=str(tmp_path / "no-server"), PGPORT="1")
    argv = shlex.split(command)
    imported = subprocess.run([sys.executable] + argv[1:], cwd=tmp_path, env=env, capture_output=True, text=True,
                              timeout=300)
    assert imported.returncode == 0, imported.stderr
    ran = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, env=env, capture_output=True, text=True,
                         timeout=300)
    assert ran.returncode == 0, ran.stderr
    lines = ran.stdout.splitlines()
    assert lines[0].startswith("expected arrival ") and len(lines) > 5
    assert {line.split()[2] for line in lines[1:]} >= {"1", "2"}      # links leaving the origin and entering the destination
