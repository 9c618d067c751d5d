"""The time-dependent hyperpath from Python: link tables on the private
server, profiles in an HDF5 file made here, the turn restrictions file."""

import gc
import math
import os
import re
import threading

import h5py
import numpy as np
import pytest

import osm_fixtures as fx
import roadmesh
from conftest import TURN_RESTRICTIONS
from db_tables import link, load, point_texts
from lock_probe import runs_without_the_interpreter_lock
from one_trip import one_trip

NOT_SET = ("ERROR: hyperpath not set, please conduct Hyperpath::run(string _oid, string _did, float* weights_min, "
           "float* weights_max, const float* h) first")
DEP = 8 * 3600

# Named points, about 100 m apart.
P = {"o": (139.700, 35.600), "a": (139.701, 35.600), "b": (139.701, 35.601), "d": (139.702, 35.600),
     "x": (139.703, 35.600), "y": (139.701, 35.599)}


class Network:
    """Links (code, from, to, length m, column-0 speeds, column-1 speeds) in
    a table and a profile file; speeds are one m/s value for every slot or
    96 values. Free flow is 36 km/h (10 m/s)."""

    def __init__(self, pg, tmp_path, table, links, ffspeed=36.0):
        rows, blocks = [], []
        for k, (code, f, t, length, s0, s1) in enumerate(links):
            rows.append(link(code, [P[f], P[t]], length=length, ffspeed=ffspeed, h5key=96 * k))
            blocks.append(np.stack([np.broadcast_to(np.float32(s0), 96), np.broadcast_to(np.float32(s1), 96)], 1))
        load(pg, table, rows)
        self.profile = str(tmp_path / ("%s.h5" % table))
        with h5py.File(self.profile, "w") as f:
            f.create_dataset("speeds", data=np.concatenate(blocks).astype(np.float32))
        self.h = roadmesh.Drmhelper()
        self.g = self.h.make_graph(table, 0, 0)
        self.h.open_hdf(self.profile, "speeds")
        ends = point_texts(pg, table)
        self.v = {}
        for code, f, t, *_ in links:
            self.v[f], self.v[t] = ends[code]

    def run(self, o, d, departure=DEP, spread=0.0, hp=None):
        hp = hp or roadmesh.Hyperpath_TD(self.g)
        arrival = hp.run(self.v[o], self.v[d], departure, self.h, spread)
        return hp, arrival


@pytest.fixture(autouse=True)
def no_turn_restrictions(turn_restrictions):
    turn_restrictions([])
    return turn_restrictions


@pytest.fixture
def diamond(pg, tmp_path):
    """o -> a -> d and o -> b -> d, 100 m each at 10 m/s; column 1 at 5 m/s."""
    return Network(pg, tmp_path, "td_diamond", [("oa", "o", "a", 100, 10, 5), ("ob", "o", "b", 100, 10, 5),
                                                ("ad", "a", "d", 100, 10, 5), ("bd", "b", "d", 100, 10, 5)])


@pytest.fixture
def detour(pg, tmp_path):
    """o -> a -> d short, a -> b -> d longer, d <-> x so that the search
    stops before a penalised turn leaves the queue."""
    return Network(pg, tmp_path, "td_detour", [(c, c[0], c[1], 100, 10, 10) for c in ("oa", "ad", "ab", "bd", "dx", "xd")])


@pytest.mark.parametrize("departure, expected", [(850, 940.0), (86400 + 850, 86400 + 940.0), (0, 70.0)])
def test_link_time_drives_through_the_slots(pg, tmp_path, departure, expected):
    # 700 m entered at 850 s: 500 m at 10 m/s to the end of slot 0, then
    # 200 m at slot 1's 5 m/s.
    s0 = np.full(96, 1.0)
    s0[0], s0[1] = 10, 5
    n = Network(pg, tmp_path, "td_worked", [("od", "o", "d", 700, s0, s0)])
    assert n.run("o", "d", departure)[1] == expected


def test_records_describe_the_attractive_links(diamond):
    hp, arrival = diamond.run("o", "d", spread=1.0)
    records = hp.get_hyperpath()
    assert isinstance(records, roadmesh.ResEdge_vec)
    assert sorted(r.id for r in records) == ["ad", "bd", "oa", "ob"]
    # Destination side first.
    assert {records[0].id, records[1].id} == {"ad", "bd"}
    for r in records:
        assert r.p == 0.5
        assert r.len == 100.0
        assert '"LineString"' in r.geojson
        assert (r.fid, r.tid) == (diamond.v[r.id[0]], diamond.v[r.id[1]])
        assert r.od_flg == (1 if r.id[0] == "o" else 2)
        assert (r.con, r.turn) == ("", "")
    # The first label comes from the maximum time (20 s); the second
    # attractive link pulls it half way towards its minimum-time arrival.
    assert DEP + 20 < arrival < DEP + 40


def test_con_and_turn_are_written_on_the_returned_copy_only(diamond):
    hp, _ = diamond.run("o", "d")
    records = hp.get_hyperpath()
    records[0].con = "connector"
    records[0].turn = "left"
    assert (records[0].con, records[0].turn) == ("connector", "left")
    assert all((r.con, r.turn) == ("", "") for r in hp.get_hyperpath())
    with pytest.raises(AttributeError):
        records[0].p = 1.0
    assert (roadmesh.ResEdge().id, roadmesh.ResEdge().p, roadmesh.ResEdge().od_flg) == ("", 0.0, 0)


@pytest.mark.parametrize("lines, penalised", [
    ([], False),
    (["oa,ad"], True),
    (["oa,ad", "oa,ad", ""], True),
    (b"oa,ad\r\n", False),
    (["oa,ad "], False),
    ([""], False),
])
def test_turn_restrictions_file_is_read_at_every_run(detour, no_turn_restrictions, lines, penalised):
    no_turn_restrictions(lines)
    hp, arrival = detour.run("o", "d")
    ids = {r.id for r in hp.get_hyperpath()}
    assert (arrival, ids) == ((DEP + 30.0, {"oa", "ab", "bd"}) if penalised else (DEP + 20.0, {"oa", "ad"}))


def _same_size_new_mtime(path):
    old = os.stat(path).st_mtime_ns
    with open(path, "wb") as f:
        f.write(b"ab,bd\n")
    os.utime(path, ns=(old + 10**9, old + 10**9))


def _same_size_and_mtime_other_file(path):
    old = os.stat(path).st_mtime_ns
    with open(path + ".new", "wb") as f:
        f.write(b"ab,bd\n")
    os.utime(path + ".new", ns=(old, old))
    os.replace(path + ".new", path)


@pytest.mark.parametrize("edit", [
    lambda path: open(path, "wb").close(),
    _same_size_new_mtime,
    _same_size_and_mtime_other_file,
], ids=["emptied", "same_size_new_mtime", "replaced_same_size_and_mtime"])
def test_an_edited_file_takes_effect_at_the_next_run(detour, no_turn_restrictions, edit):
    no_turn_restrictions(["oa,ad"])
    for _ in range(2):
        hp, arrival = detour.run("o", "d")
        assert (arrival, {r.id for r in hp.get_hyperpath()}) == (DEP + 30.0, {"oa", "ab", "bd"})
    edit(TURN_RESTRICTIONS)
    hp, arrival = detour.run("o", "d")
    assert (arrival, {r.id for r in hp.get_hyperpath()}) == (DEP + 20.0, {"oa", "ad"})


def test_search_reads_the_file_the_setting_names(detour, tmp_path):
    other = tmp_path / "other_turns.csv"
    other.write_text("oa,ad\n")
    roadmesh._roadmesh._set_turn_restrictions_path(str(other))
    try:
        hp, arrival = detour.run("o", "d")
    finally:
        roadmesh._roadmesh._set_turn_restrictions_path(roadmesh.TURN_RESTRICTIONS_CSV_PATH)
    assert (arrival, {r.id for r in hp.get_hyperpath()}) == (DEP + 30.0, {"oa", "ab", "bd"})
    # The default file (empty here) is read again from the next run on.
    assert detour.run("o", "d")[1] == DEP + 20.0


def test_missing_turn_restrictions_file_is_reported_before_the_origin_is_checked(detour, no_turn_restrictions):
    os.remove(TURN_RESTRICTIONS)
    with pytest.raises(RuntimeError, match="^Unable to open turn restrictions file '%s': No such file or directory$"
                       % re.escape(TURN_RESTRICTIONS)):
        roadmesh.Hyperpath_TD(detour.g).run("no such vertex", "nor this", DEP, detour.h, 0.0)


def test_unreachable_destination_is_not_accessible_and_leaves_no_records(detour):
    hp = roadmesh.Hyperpath_TD(detour.g)
    with pytest.raises(RuntimeError, match="^GRAPH_ERROR: OD pair not accessible$"):
        hp.run(detour.v["d"], detour.v["o"], DEP, detour.h, 0.0)
    assert len(hp.get_hyperpath()) == 0
    with pytest.raises(RuntimeError) as raised:
        hp.get_path_rec(detour.v["d"], detour.v["o"])
    assert str(raised.value) == NOT_SET


def test_origin_equal_to_destination_returns_the_departure(detour):
    hp, arrival = detour.run("a", "a")
    assert arrival == DEP and len(hp.get_hyperpath()) == 0


@pytest.mark.parametrize("departure, spread", [(-1, 0.0), (DEP, -0.1), (DEP, math.nan), (DEP, math.inf)])
def test_bad_departure_or_spread_is_refused_before_anything_is_read(detour, departure, spread):
    before = detour.h.profile_reads
    with pytest.raises(ValueError):
        roadmesh.Hyperpath_TD(detour.g).run(detour.v["o"], detour.v["d"], departure, detour.h, spread)
    assert detour.h.profile_reads == before


def test_unknown_vertex_and_closed_store(detour):
    hp = roadmesh.Hyperpath_TD(detour.g)
    with pytest.raises(IndexError, match="unordered_map::at: key not found"):
        hp.run("POINT(0 0)", detour.v["d"], DEP, detour.h, 0.0)
    detour.h.close_hdf()
    with pytest.raises(RuntimeError, match="link oa"):
        hp.run(detour.v["o"], detour.v["d"], DEP, detour.h, 0.0)
    with pytest.raises(TypeError):
        roadmesh.Hyperpath_TD(None)


@pytest.mark.parametrize("chunks", [None, (96, 2)], ids=["mapped", "read_by_pages"])
def test_each_profile_block_is_read_at_most_once(detour, tmp_path, chunks):
    # A dataset in one piece is mapped and read in place: no HDF5 read at
    # all. One in chunks is read a page at a time, each page once.
    with h5py.File(detour.profile) as f:
        speeds = f["speeds"][()]
    profile = str(tmp_path / "stored.h5")
    with h5py.File(profile, "w") as f:
        f.create_dataset("speeds", data=speeds, chunks=chunks)
    detour.h.open_hdf(profile, "speeds")
    hp = roadmesh.Hyperpath_TD(detour.g)
    before = detour.h.profile_reads
    arrival = hp.run(detour.v["o"], detour.v["d"], DEP, detour.h, 1.0)
    first = detour.h.profile_reads - before
    if chunks is None:
        assert first == 0
    else:
        assert 0 < first <= detour.g.edge_num
    hp.run(detour.v["o"], detour.v["d"], DEP + 3600, detour.h, 1.0)
    assert detour.h.profile_reads - before == first
    assert hp.run(detour.v["o"], detour.v["d"], DEP, detour.h, 1.0) == arrival


def test_walks_and_path_strings(detour, no_turn_restrictions):
    no_turn_restrictions(["oa,ad"])
    hp, _ = detour.run("o", "d")
    roadmesh.seed(5)
    path = hp.get_path_rec(detour.v["o"], detour.v["d"])
    assert path == ["oa", "ab", "bd"]
    assert hp.get_path_rec_vstring(path, "|") == "|".join(detour.v[c] for c in "oabd")


def test_keeps_its_graph_alive(detour):
    hp = roadmesh.Hyperpath_TD(detour.g)
    o, d = detour.v["o"], detour.v["d"]
    detour.g = None
    gc.collect()
    assert hp.run(o, d, DEP, detour.h, 0.0) == DEP + 20.0


def test_threads_search_at_once_with_their_own_helpers(pg, tmp_path):
    links = [(c, c[0], c[1], 100, 10, 5) for c in ("oa", "ob", "ad", "bd", "ab", "dx", "xd")]
    nets = [Network(pg, tmp_path, "td_thread%d" % k, links) for k in range(2)]
    expected = [[n.run("o", "d", DEP + 60 * i, 1.0)[1] for i in range(50)] for n in nets]
    got = [None, None]

    def work(k):
        hp = roadmesh.Hyperpath_TD(nets[k].g)
        got[k] = [nets[k].run("o", "d", DEP + 60 * i, 1.0, hp)[1] for i in range(50)]

    threads = [threading.Thread(target=work, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert got == expected


def test_search_runs_without_the_interpreter_lock(detour):
    hp = roadmesh.Hyperpath_TD(detour.g)
    o, d = detour.v["o"], detour.v["d"]
    assert runs_without_the_interpreter_lock(lambda: hp.run(o, d, DEP, detour.h, 0.0))


def test_database_operations_take_keywords_and_none_for_what_they_leave_out(pg, diamond):
    h = roadmesh.Drmhelper(conninfo=None)
    h.make_graph(table="td_diamond", vertex_capacity=0, edge_capacity=0, length_limit=50, count_threshold=1)
    assert h.link_attributes(id="oa")[1] == math.inf
    g = h.make_graph(table="td_diamond", vertex_capacity=0, edge_capacity=0, length_limit=None, count_threshold=None)
    assert (g.edge_num, h.link_attributes(id="oa")[1]) == (4, 100.0)
    h.open_hdf(file_name=diamond.profile, dataset_name="speeds")
    hp = roadmesh.Hyperpath_TD(graph=g)
    arrival = hp.run(origin=diamond.v["o"], destination=diamond.v["d"], departure=DEP, drmhelper=h, spread=0.0)
    assert arrival == pytest.approx(DEP + 20.0)
    path = hp.get_path_rec(origin=diamond.v["o"], destination=diamond.v["d"])
    assert hp.get_path_rec_vstring(path=path, separator=";").count(";") == 2
    d = roadmesh.Dijkstra(graph=g)
    d.run(origin=diamond.v["o"], weights=h)
    assert d.get_vlabels()[g.get_vertex(diamond.v["d"]).idx] == pytest.approx(20.0)
    h.close_hdf()


@pytest.mark.parametrize("spread", [0.0, 1.0])
def test_links_of_no_length_neither_enter_the_origin_nor_carry_a_cycle(pg, tmp_path, spread):
    # o -> a -> d, and cycles of links of no length at the destination (d <-> x), the origin (o <-> b) and a (a <-> y).
    net = Network(pg, tmp_path, "td_no_length", [
        ("oa", "o", "a", 100, 10, 5), ("ad", "a", "d", 100, 10, 5), ("dx", "d", "x", 0, 10, 5),
        ("xd", "x", "d", 0, 10, 5), ("ob", "o", "b", 0, 10, 5), ("bo", "b", "o", 0, 10, 5),
        ("ay", "a", "y", 0, 10, 5), ("ya", "y", "a", 0, 10, 5)])
    hp, _ = net.run("o", "d", spread=spread)
    records = hp.get_hyperpath()
    assert {(r.id, r.p, r.od_flg) for r in records} == {("oa", 1.0, 1), ("ad", 1.0, 2)}
    roadmesh.seed(3)
    assert hp.get_path_rec(net.v["o"], net.v["d"]) == ["oa", "ad"]


@pytest.fixture(scope="module")
def helsinki_without_lengths(pg, tmp_path_factory):
    """The Helsinki extract with a third of its links, drawn at random, of length 0."""
    from roadmesh.osm import import_extract

    folder = tmp_path_factory.mktemp("helsinki_without_lengths")
    turns = folder / "turns.csv"
    result = import_extract(fx.helsinki(), table="hel_no_length", nodes_table=None,
                            profile_file=str(folder / "speeds.h5"), dataset="speeds", turn_restrictions=str(turns),
                            progress=False)
    codes = [link.linkcode for link in result.network.links]
    no_length = [c for c, u in zip(codes, np.random.default_rng(11).random(len(codes))) if u < 1 / 3]
    pg.psql("UPDATE hel_no_length SET basic_length = 0 WHERE linkcode IN (%s);"
            % ", ".join("'%s'" % c for c in no_length))
    helper = roadmesh.Drmhelper()
    graph = helper.make_graph("hel_no_length", result.network.counts.nodes, result.network.counts.links)
    helper.open_hdf(str(folder / "speeds.h5"), "speeds")
    yield helper, graph, turns.read_bytes()
    helper.close_hdf()


def test_helsinki_with_a_third_of_its_links_of_no_length_carries_one_trip(helsinki_without_lengths,
                                                                        no_turn_restrictions):
    helper, graph, turns = helsinki_without_lengths
    no_turn_restrictions(turns)
    vertices = [graph.get_vertex(i).id for i in range(graph.vertex_num)]
    rng = np.random.default_rng(7)
    reached, failures = 0, []
    for k, (a, b) in enumerate(rng.integers(0, len(vertices), (120, 2))):
        origin, dest = vertices[a], vertices[b]
        if origin == dest:
            continue
        hp = roadmesh.Hyperpath_TD(graph)
        try:
            hp.run(origin, dest, DEP + 97 * k, helper, (0.0, 0.5, 1.5)[k % 3])
        except RuntimeError as e:
            assert str(e) == "GRAPH_ERROR: OD pair not accessible"
            continue
        reached += 1
        records = hp.get_hyperpath()
        problems = one_trip([(r.id, r.p) for r in records], {r.id: (r.fid, r.tid) for r in records}, origin, dest)
        if problems:
            failures.append("%s -> %s: %s" % (origin, dest, problems[:3]))
    assert not failures, "%d of %d pairs:\n%s" % (len(failures), reached, "\n".join(failures[:5]))
    assert reached >= 40
