"""The importer's choice of links: the drive network without service roads
and private ways, the bounding box and the largest strongly connected
component; the turn restrictions, profiles, nodes and tables that follow what
is kept; and drive_service with keep all giving the import as it was."""

import hashlib
import json
import os
import re
import subprocess
import sys

import h5py
import numpy as np
import pytest
import scipy.sparse as sp
from scipy.sparse.csgraph import connected_components

import osm_fixtures as fx
import roadmesh
from roadmesh.osm import import_extract, read_extract
from roadmesh.osm.components import strong_components
from roadmesh.osm.importer import read_network
from roadmesh.osm.profiles import SLOTS
from roadmesh.osm.tags import in_network

pq = pytest.importorskip("pyarrow.parquet")

# A square of two-way streets 1-2-3-4 (ways 10..13), with a side way 20 from
# node 8 in the middle of way 10 to node 9; an island street 20-21 far away;
# a one-way dead end 3->22 and a one-way entry 23->4 that nothing reaches.
#
#   23 -> 4 ------ 3 -> 22
#         |        |
#         1 - 8 -- 2          20 -- 21
#             |
#             9
S = fx.STEP
NODES = {1: (0, 0), 8: (1, 0), 2: (2, 0), 3: (2, 2), 4: (0, 2), 9: (1, -1), 20: (10, 10), 21: (11, 10),
         22: (3, 3), 23: (-1, 3)}
NODES = {n: (fx.LON0 + x * S, fx.LAT0 + y * S) for n, (x, y) in NODES.items()}
SIDE = {"highway": "service"}
RESIDENTIAL = {"highway": "residential"}
ONE_WAY = {"highway": "residential", "oneway": "yes"}


def ways(side=SIDE):
    return [(10, [1, 8, 2], RESIDENTIAL), (11, [2, 3], RESIDENTIAL), (12, [3, 4], RESIDENTIAL),
            (13, [4, 1], RESIDENTIAL), (20, [8, 9], side), (30, [20, 21], RESIDENTIAL), (31, [3, 22], ONE_WAY),
            (32, [23, 4], ONE_WAY)]


RELATIONS = [
    # From the unreachable entry: goes with it.
    (1, [("w", 32, "from"), ("n", 4, "via"), ("w", 13, "to")], {"type": "restriction", "restriction": "no_left_turn"}),
    # Forbids the u-turn and the dead end at 3; only the u-turn stays once the dead end goes.
    (2, [("w", 11, "from"), ("n", 3, "via"), ("w", 12, "to")],
     {"type": "restriction", "restriction": "only_left_turn"}),
]


def both(way):
    return {f"w{way}_f", f"w{way}_b"}


SQUARE = both("11_0") | both("12_0") | both("13_0")
OUTSIDE = both("30_0") | {"w31_0_f", "w32_0_f"}


def town(tmp_path, side=SIDE, name="options.osm"):
    return fx.write_osm(tmp_path / name, NODES, ways(side), RELATIONS)


def codes(network):
    return {link.linkcode for link in network.links}


# ---- which ways ----------------------------------------------------------

@pytest.mark.parametrize("tags, in_drive, in_drive_service", [
    ({"highway": "residential"}, True, True),
    ({"highway": "living_street"}, True, True),
    ({"highway": "service"}, False, True),
    ({"highway": "service", "access": "yes"}, False, True),
    ({"highway": "service", "service": "driveway"}, False, True),
    ({"highway": "residential", "access": "private"}, False, True),
    ({"highway": "residential", "access": "destination"}, False, True),
    ({"highway": "residential", "motor_vehicle": "private"}, False, True),
    ({"highway": "residential", "motorcar": "private"}, False, True),
    ({"highway": "residential", "vehicle": "private"}, False, True),
    ({"highway": "residential", "motor_vehicle": "destination"}, False, True),
    ({"highway": "residential", "access": "no"}, False, False),
    ({"highway": "residential", "vehicle": "no"}, False, False),
    # The most specific key decides, as it does for drivability.
    ({"highway": "residential", "access": "private", "motorcar": "yes"}, True, True),
    ({"highway": "residential", "access": "destination", "motor_vehicle": "yes"}, True, True),
    ({"highway": "residential", "access": "no", "motor_vehicle": "yes"}, True, True),
    ({"highway": "residential", "access": "yes", "motorcar": "private"}, False, True),
    ({"highway": "residential", "access": "permissive"}, True, True),
    ({"highway": "footway"}, False, False),
])
def test_side_way_in_each_network_and_the_junction_it_makes(tmp_path, tags, in_drive, in_drive_service):
    path = town(tmp_path, dict(tags))
    for network, kept in (("drive", in_drive), ("drive_service", in_drive_service)):
        assert in_network(tags, network) is kept
        found = read_extract(path, network=network)
        side = both("20_0") & codes(found)
        assert side == (both("20_0") if kept else set())
        # Node 8 cuts way 10 only where the side way is in the network.
        street = {c for c in codes(found) if c.startswith("w10_")}
        assert street == (both("10_0") | both("10_1") if kept else both("10_0"))
        ends = {link.linkcode: (link.fnode, link.tnode) for link in found.links}
        assert ends["w10_0_f"] == ((1, 8) if kept else (1, 2))
        assert found.counts.left_out_ways == (in_drive_service and not kept)


def test_drive_service_reads_every_drivable_way_as_before(tmp_path):
    path = fx.write_osm(tmp_path / "town.osm", fx.TOWN_NODES, fx.TOWN_WAYS)
    before = read_extract(path)
    again = read_extract(path, network="drive_service", keep="all")
    assert [vars(a) for a in again.links] == [vars(b) for b in before.links]
    drive = read_extract(path, network="drive")
    assert codes(drive) == codes(before) - both("107_0")      # the service road, though open to cars
    assert drive.counts.left_out_ways == 1


# ---- the bounding box ----------------------------------------------------

def box(west, south, east, north):
    """In steps from the fixture's origin, rounded as the extract's
    coordinates are (1e-7 degrees), so that an edge can meet a node."""
    return tuple(round(origin + steps * S, 7) for origin, steps in
                 ((fx.LON0, west), (fx.LAT0, south), (fx.LON0, east), (fx.LAT0, north)))


@pytest.mark.parametrize("bbox, kept", [
    (box(-2, -2, 12, 11), SQUARE | both("10_0") | both("10_1") | both("20_0") | OUTSIDE),
    # Node 9 (the side way's end) outside; way 10 is still cut at 8, as without a box.
    (box(-0.5, -0.5, 2.5, 2.5), SQUARE | both("10_0") | both("10_1")),
    # Ends exactly on the edge are inside.
    (box(0, 0, 2, 2), SQUARE | both("10_0") | both("10_1")),
    (box(0.5, -1.5, 2.5, 0.5), both("10_1") | both("20_0")),
    (box(9, 9, 12, 11), both("30_0")),
])
def test_bbox_keeps_links_whose_two_ends_lie_inside(tmp_path, bbox, kept):
    found = read_extract(town(tmp_path), network="drive_service", bbox=bbox)
    whole = read_extract(town(tmp_path), network="drive_service")
    assert codes(found) == kept
    assert found.counts.outside_bbox_links == len(whole.links) - len(kept)
    # Whole links, geometry and all, as without the box.
    by_code = {link.linkcode: link for link in whole.links}
    assert all(vars(link) == vars(by_code[link.linkcode]) for link in found.links)
    assert set(found.nodes) == {n for link in found.links for n in (link.fnode, link.tnode)}


def test_bbox_link_bending_out_of_the_box_is_kept_whole(tmp_path):
    nodes = {1: (fx.LON0, fx.LAT0), 2: (fx.LON0 + S, fx.LAT0 + 5 * S), 3: (fx.LON0 + 2 * S, fx.LAT0)}
    path = fx.write_osm(tmp_path / "bend.osm", nodes, [(1, [1, 2, 3], RESIDENTIAL)])
    found = read_extract(path, bbox=box(-1, -1, 3, 1))
    assert codes(found) == both("1_0") and len(found.links[0].points) == 3


# ---- the largest strongly connected component ------------------------------

@pytest.mark.parametrize("network, keep, kept, dropped", [
    ("drive", "largest", SQUARE | both("10_0"), (4, 4)),
    ("drive", "all", SQUARE | both("10_0") | OUTSIDE, (0, 0)),
    # A two-way spur (the side way) is a round trip: it stays.
    ("drive_service", "largest", SQUARE | both("10_0") | both("10_1") | both("20_0"), (4, 4)),
    ("drive_service", "all", SQUARE | both("10_0") | both("10_1") | both("20_0") | OUTSIDE, (0, 0)),
])
def test_keep_largest_drops_the_island_and_the_one_way_ends(tmp_path, network, keep, kept, dropped):
    found, _ = read_network(town(tmp_path), False, network, None, keep)
    assert codes(found) == kept
    assert (found.counts.dropped_links, found.counts.dropped_nodes) == dropped
    assert set(found.nodes) == {n for link in found.links for n in (link.fnode, link.tnode)}
    assert (found.counts.links, found.counts.nodes) == (len(found.links), len(found.nodes))


def test_turn_restrictions_follow_the_kept_links(tmp_path):
    path = town(tmp_path)
    every, every_pairs = read_network(path, False, "drive", None, "all")
    kept, pairs = read_network(path, False, "drive", None, "largest")
    assert every_pairs == [("w11_0_f", "w11_0_b"), ("w11_0_f", "w31_0_f"), ("w32_0_f", "w13_0_f")]
    assert pairs == [("w11_0_f", "w11_0_b")]
    assert kept.counts.restrictions == every.counts.restrictions == {"used": 2}
    # What is kept is what the whole network forbids among the kept links.
    assert pairs == [p for p in every_pairs if set(p) <= codes(kept)]


def test_only_turn_towards_a_dropped_link_keeps_the_others_forbidden(tmp_path):
    # Only straight on from way 10 into the one-way dead end 31 at node 3
    # (way 11 is left out of the way: 10 runs 1-8-2-3 here). The dead end
    # goes with keep largest; the turns into 12 and back along 10 stay
    # forbidden, as they are on the street.
    lines = [(10, [1, 8, 2, 3], RESIDENTIAL), (12, [3, 4], RESIDENTIAL), (13, [4, 1], RESIDENTIAL),
             (31, [3, 22], ONE_WAY)]
    only = [(1, [("w", 10, "from"), ("n", 3, "via"), ("w", 31, "to")],
             {"type": "restriction", "restriction": "only_straight_on"})]
    path = fx.write_osm(tmp_path / "only.osm", NODES, lines, only)
    _, every_pairs = read_network(path, False, "drive", None, "all")
    kept, pairs = read_network(path, False, "drive", None, "largest")
    assert every_pairs == [("w10_0_f", "w10_0_b"), ("w10_0_f", "w12_0_f")]
    assert "w31_0_f" not in codes(kept) and pairs == every_pairs


def test_keep_largest_refuses_a_network_without_a_round_trip(tmp_path):
    nodes = {n: (fx.LON0 + n * S, fx.LAT0) for n in (1, 2, 3)}
    path = fx.write_osm(tmp_path / "chain.osm", nodes, [(1, [1, 2], ONE_WAY), (2, [2, 3], ONE_WAY)])
    with pytest.raises(ValueError, match="none of its 2 drivable links lies on a round trip"):
        import_extract(path, out=str(tmp_path / "out"), progress=False)
    assert not os.path.exists(tmp_path / "out")
    found, _ = read_network(path, False, "drive", None, "all")
    assert codes(found) == {"w1_0_f", "w2_0_f"}


@pytest.mark.parametrize("vertices, edges", [(1, []), (3, [(0, 1), (1, 2), (2, 0)]), (4, [(0, 1), (2, 3)])] + [
    (n, [tuple(e) for e in np.random.default_rng(seed).integers(0, n, size=(m, 2))])
    for seed, (n, m) in enumerate([(10, 15), (50, 80), (200, 260), (300, 900), (1000, 1100)])])
def test_strong_components_agree_with_scipy(vertices, edges):
    tails, heads = (np.array(side, dtype=np.int64) for side in zip(*edges)) if edges else ([], [])
    label = strong_components(vertices, tails, heads)
    matrix = sp.csr_matrix((np.ones(len(edges)), (tails, heads)), shape=(vertices, vertices))
    count, expected = connected_components(matrix, directed=True, connection="strong")
    assert len(set(label.tolist())) == count
    # One partition: each component of one is a component of the other.
    pairs = set(zip(label.tolist(), expected.tolist()))
    assert len(pairs) == count


def test_strong_components_of_a_long_chain_need_no_recursion():
    n = 200_000
    tails = np.arange(n)
    heads = (tails + 1) % n                         # one cycle through every vertex
    assert set(strong_components(n, tails, heads).tolist()) == {0}


# ---- profiles, folder and tables follow what is kept -------------------------

def profile_rows(tmp_path, path, name, **options):
    target = tmp_path / f"{name}.h5"
    result = import_extract(path, table=None, nodes_table=None, profile_file=str(target), progress=False, **options)
    with h5py.File(target, "r") as f:
        rows = f["speeds"][()]
    assert rows.shape == (SLOTS * len(result.network.links), 2)
    return {link.linkcode: rows[SLOTS * i:SLOTS * (i + 1)] for i, link in enumerate(result.network.links)}


CENTRE = (24.935, 60.162, 24.950, 60.170)       # inside the Helsinki extract


@pytest.mark.parametrize("extract, network, bbox, keep", [
    ("town", "drive", None, "largest"),
    ("town", "drive_service", None, "largest"),
    ("town", "drive_service", box(0.5, -1.5, 2.5, 0.5), "all"),
    ("town", "drive", box(-0.5, -0.5, 2.5, 2.5), "largest"),
    ("Helsinki", "drive_service", None, "largest"),
    ("Helsinki", "drive", CENTRE, "largest"),
])
def test_kept_links_profiles_are_those_of_the_whole_network(tmp_path, extract, network, bbox, keep):
    path = town(tmp_path) if extract == "town" else fx.helsinki()
    whole = profile_rows(tmp_path, path, "whole", network=network, keep="all")
    kept = profile_rows(tmp_path, path, "kept", network=network, bbox=bbox, keep=keep)
    assert kept and set(kept) < set(whole)
    for code, rows in kept.items():
        np.testing.assert_array_equal(rows, whole[code])


def test_network_folder_holds_the_kept_links_and_nodes(tmp_path):
    path = town(tmp_path)
    result = import_extract(path, out=str(tmp_path / "town"), progress=False)
    assert codes(result.network) == SQUARE | both("10_0")
    links = pq.read_table(tmp_path / "town" / "links.parquet").to_pydict()
    assert links["linkcode"] == [link.linkcode for link in result.network.links]
    assert links["h5key"] == [SLOTS * i for i in range(len(result.network.links))]
    assert pq.read_table(tmp_path / "town" / "nodes.parquet").num_rows == 4
    assert (tmp_path / "town" / "turn_restrictions.csv").read_text() == "w11_0_f,w11_0_b\n"
    source = json.loads((tmp_path / "town" / "network.json").read_text())["source"]
    assert {k: source[k] for k in ("network", "bbox", "keep", "dropped_links", "dropped_nodes")} == {
        "network": "drive", "bbox": None, "keep": "largest", "dropped_links": 4, "dropped_nodes": 4}
    opened = roadmesh.Network.open(tmp_path / "town")
    assert (opened.graph.vertex_num, opened.graph.edge_num) == (4, 8)
    read = roadmesh.Network.from_extract(path)
    np.testing.assert_array_equal(read.vertex_ids, opened.vertex_ids)
    assert read.turn_pairs() == opened.turn_pairs() and read.source == source


def test_tables_hold_the_kept_links_and_nodes(pg, tmp_path):
    path = town(tmp_path)
    bbox = box(-0.5, -1.5, 2.5, 2.5)
    result = import_extract(path, table="opt_links", nodes_table="opt_nodes", network="drive_service", bbox=bbox,
                            replace=True, progress=False)
    kept = [link.linkcode for link in result.network.links]
    assert set(kept) == SQUARE | both("10_0") | both("10_1") | both("20_0")
    rows = [line.split("\t") for line in pg.psql("SELECT linkcode, h5key FROM opt_links ORDER BY h5key").splitlines()]
    assert rows == [[code, str(SLOTS * i)] for i, code in enumerate(kept)]
    nodes = pg.psql("SELECT nodecode FROM opt_nodes ORDER BY nodecode::bigint").split()
    assert nodes == [str(n) for n in sorted(result.network.nodes)] == ["1", "2", "3", "4", "8", "9"]


# ---- arguments and the command line ------------------------------------------

def run_cli(*args):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), PGHOST="/nonexistent", PGPORT="1")
    return subprocess.run([sys.executable, "-m", "roadmesh.osm", *args], capture_output=True, text=True, env=env,
                          timeout=300)


@pytest.mark.parametrize("args, message", [
    (["--network", "walk"], "network 'walk': expected one of drive, drive_service"),
    (["--keep", "biggest"], "keep 'biggest': expected one of largest, all"),
    (["--bbox", "24.9,60.1,25.0"], "bbox 24.9,60.1,25.0: expected west,south,east,north in degrees (four numbers)"),
    (["--bbox", "24.9,60.1,25.0,60.2,1"], "bbox 24.9,60.1,25.0,60.2,1: expected west,south,east,north"),
    (["--bbox", "24.9,sixty,25.0,60.2"], "bbox 24.9,sixty,25.0,60.2: south 'sixty' is not a number"),
    (["--bbox", "24.9,nan,25.0,60.2"], "south 'nan' is not a number"),
    (["--bbox", "25.0,60.1,24.9,60.2"], "bbox 25.0,60.1,24.9,60.2: west 25 is not less than east 24.9"),
    (["--bbox", "24.9,60.2,25.0,60.2"], "south 60.2 is not less than north 60.2"),
    (["--bbox", "24.9,60.1,181,60.2"], "east 181 lies outside -180 to 180"),
    (["--bbox=-200,60.1,25,60.2"], "west -200 lies outside -180 to 180"),
    (["--bbox", "24.9,60.1,25.0,91"], "north 91 lies outside -90 to 90"),
    (["--bbox", "24.9,60.1,25.0,inf"], "north inf lies outside -90 to 90"),
    (["--bbox", "10,10,11,11"], "none of its 16 drivable links lies inside bbox 10.0,10.0,11.0,11.0"),
])
def test_command_line_refuses_bad_options_before_writing(tmp_path, args, message):
    out = run_cli(town(tmp_path), "--out", str(tmp_path / "out"), "--network", "drive_service", *args,
                  "--profiles", str(tmp_path / "p.h5"), "--quiet")
    assert out.returncode == 2, out.stderr
    lines = out.stderr.splitlines()
    assert len(lines) == 1 and lines[0].startswith("python -m roadmesh.osm: error: ")
    assert message in out.stderr
    assert sorted(os.listdir(tmp_path)) == ["options.osm"]


@pytest.mark.parametrize("options, message", [
    ({"bbox": (1, 2, 3)}, "bbox 1,2,3: expected west,south,east,north in degrees (four numbers)"),
    ({"bbox": (1, 2, 0, 3)}, "bbox 1,2,0,3: west 1 is not less than east 0"),
    ({"bbox": np.array([0.0, 0.0, 1.0, 95.0])}, "bbox 0.0,0.0,1.0,95.0: north 95 lies outside -90 to 90"),
    ({"bbox": [0, 0, "x", 1]}, "bbox 0,0,x,1: east 'x' is not a number"),
    ({"bbox": (True, 0, 1, 1)}, "west True is not a number"),
    ({"bbox": "1,2,3,4,5"}, "bbox 1,2,3,4,5: expected"),
    ({"bbox": 5}, "bbox 5: expected"),
    ({"network": "drive_private"}, "network 'drive_private': expected one of drive, drive_service"),
    ({"network": None}, "network None: expected one of"),
    ({"keep": "largest_weak"}, "keep 'largest_weak': expected one of largest, all"),
])
def test_every_entry_refuses_bad_options_before_reading(tmp_path, options, message):
    path, missing = town(tmp_path), str(tmp_path / "out")

    def unread(count):
        pytest.fail("the extract was read")

    for call in (lambda: import_extract(path, out=missing, progress=False, **options),
                 lambda: roadmesh.Network.from_extract(path, **options),
                 lambda: read_extract(path, unread, **options)):
        with pytest.raises(ValueError) as refused:
            call()
        assert message in str(refused.value)
    assert not os.path.exists(missing)


@pytest.mark.parametrize("quiet, notes", [
    ([], ["left out 1 service, private or destination-only ways (--network drive)",
          "dropped 4 links and 4 nodes outside the largest strongly connected component (--keep largest)"]),
    (["--quiet"], []),
])
def test_command_line_reports_what_it_left_out(tmp_path, quiet, notes):
    out = run_cli(town(tmp_path), "--out", str(tmp_path / "out"), *quiet)
    assert out.returncode == 0, out.stderr
    # Progress bars share standard error, ending their lines with carriage returns.
    assert [line.strip() for line in re.split(r"[\r\n]+", out.stderr) if "left out" in line or "dropped" in line
            ] == notes
    assert out.stdout.startswith("8 links and 4 nodes from 7 drivable ways (8 ways read)")


def test_command_line_bbox_and_network(tmp_path):
    out = run_cli(town(tmp_path), "--out", str(tmp_path / "out"), "--network", "drive_service", "--keep", "all",
                  "--bbox", ",".join(map(repr, box(0.5, -1.5, 2.5, 0.5))), "--quiet")
    assert out.returncode == 0, out.stderr
    links = pq.read_table(tmp_path / "out" / "links.parquet").column("linkcode").to_pylist()
    assert set(links) == both("10_1") | both("20_0")


# ---- Helsinki ------------------------------------------------------------------

# Today's import of the Helsinki extract before the network options existed:
# digests of "linkcode,fnode,tnode,length,ffspeed" lines, of the profile
# array and of the forbidden turns.
TODAY = (1584, "fb5038ec0bc37927d4344aa044573f296cfd7abca7fcfab5dd08ee60a9b0f042",
         "59d80f9b1d5468c5ec1c2843e376b66490e946efe3c5444a52c388bfb6546c8f", 36,
         "cb93a29c2ac8edbc650cb69762db69d1378519e1dd05d3696567e8a25a27d99d")


def digest(text):
    return hashlib.sha256(text).hexdigest()


def test_helsinki_drive_service_keep_all_is_todays_import(tmp_path):
    result = import_extract(fx.helsinki(), table=None, nodes_table=None, profile_file=str(tmp_path / "p.h5"),
                            network="drive_service", keep="all", progress=False)
    lines = "\n".join(f"{k.linkcode},{k.fnode},{k.tnode},{k.length!r},{k.ffspeed!r}" for k in result.network.links)
    with h5py.File(tmp_path / "p.h5", "r") as f:
        profiles = f["speeds"][()]
    assert (len(result.network.links), digest(lines.encode()), digest(profiles.tobytes()), len(result.turn_pairs),
            digest(repr(result.turn_pairs).encode())) == TODAY


@pytest.fixture(scope="module")
def helsinki():
    return roadmesh.Network.from_extract(fx.helsinki())


def test_helsinki_every_random_pair_has_a_route(helsinki):
    graph = helsinki.graph
    rng = np.random.default_rng(11)
    search = roadmesh.Dijkstra(graph)
    for origin, destination in rng.choice(graph.vertex_num, size=(200, 2)):
        search.run(graph.get_vertex(int(origin)).id, helsinki)
        labels = search.get_vlabels(numpy=True)
        assert np.isfinite(labels[destination]) and np.isfinite(labels).all()
    source = helsinki.source
    assert source["dropped_links"] > 0 and source["dropped_nodes"] > 0 and source["network"] == "drive"


def test_helsinki_kept_nodes_are_the_largest_strong_component(tmp_path):
    every, _ = read_network(fx.helsinki(), False, "drive", None, "all")
    kept, _ = read_network(fx.helsinki(), False, "drive", None, "largest")
    index = {n: i for i, n in enumerate(every.nodes)}
    tails, heads = ([index[getattr(k, end)] for k in every.links] for end in ("fnode", "tnode"))
    matrix = sp.csr_matrix((np.ones(len(tails)), (tails, heads)), shape=(len(index),) * 2)
    _, label = connected_components(matrix, directed=True, connection="strong")
    largest = np.bincount(label).argmax()
    assert set(kept.nodes) == {n for n, i in index.items() if label[i] == largest}
    assert kept.counts.dropped_nodes == len(every.nodes) - len(kept.nodes)
    assert kept.counts.dropped_links == len(every.links) - len(kept.links)


def test_helsinki_drive_leaves_out_service_and_private_ways():
    import osmium

    drive, _ = read_network(fx.helsinki(), False, "drive", None, "all")
    every, _ = read_network(fx.helsinki(), False, "drive_service", None, "all")
    tags = {w.id: dict(w.tags) for w in osmium.FileProcessor(fx.helsinki(), osmium.osm.WAY)}
    kept_ways = {k.way_id for k in drive.links}
    assert not any(tags[w]["highway"] == "service" for w in kept_ways)
    assert not any(tags[w].get("access") in ("private", "destination") and len(
        {"motorcar", "motor_vehicle", "vehicle"} & set(tags[w])) == 0 for w in kept_ways)
    left_out = {k.way_id for k in every.links} - kept_ways
    assert left_out and all(tags[w]["highway"] == "service" or not in_network(tags[w], "drive") for w in left_out)
    service = sum(tags[k.way_id]["highway"] == "service" for k in every.links)
    assert service / len(every.links) > 0.15


@pytest.mark.parametrize("network, bbox", [("drive", None), ("drive_service", None), ("drive", CENTRE)])
def test_helsinki_restrictions_are_those_among_the_kept_links(network, bbox):
    every, every_pairs = read_network(fx.helsinki(), False, network, None, "all")
    kept, pairs = read_network(fx.helsinki(), False, network, bbox, "largest")
    kept_codes = codes(kept)
    assert pairs == [p for p in every_pairs if set(p) <= kept_codes]
    assert len(kept.links) < len(every.links) and pairs


def test_helsinki_bbox_keeps_the_links_inside(tmp_path):
    bbox = CENTRE
    every, _ = read_network(fx.helsinki(), False, "drive", None, "all")
    inside, _ = read_network(fx.helsinki(), False, "drive", bbox, "all")

    def within(point):
        return bbox[0] <= point[0] <= bbox[2] and bbox[1] <= point[1] <= bbox[3]

    expected = [k.linkcode for k in every.links if within(k.points[0]) and within(k.points[-1])]
    assert 0 < len(expected) < len(every.links)
    assert [k.linkcode for k in inside.links] == expected
