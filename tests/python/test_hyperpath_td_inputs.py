"""What the time-dependent search makes of inputs at the edge of sense: a
departure that single-precision labels cannot carry, profile values that
are no speed, a profile file that declares far more rows than it holds, a
turn restrictions path that is not a regular file; and the records and
walks after a search that succeeded."""

import copy
import math
import os
import pickle
import re

import h5py
import numpy as np
import pytest

import roadmesh
from batch_reference import TDNetwork
from child import SMALL_ADDRESS_SPACE, run_child
from conftest import TURN_RESTRICTIONS
from roadmesh import batch
from test_hyperpath_td import DEP, NOT_SET, Network

REFUSAL = "departure: expected seconds after midnight, 0 or more and less than 604800 (7 days), got %d"
DIAMOND = [("oa", "o", "a", 100, 10, 5), ("ob", "o", "b", 100, 10, 5), ("ad", "a", "d", 100, 10, 5),
           ("bd", "b", "d", 100, 10, 5)]


@pytest.fixture(autouse=True)
def no_turn_restrictions(turn_restrictions):
    turn_restrictions([])


@pytest.fixture
def diamond(pg, tmp_path):
    """o -> a -> d and o -> b -> d, 100 m each at 10 m/s; column 1 at 5 m/s."""
    return Network(pg, tmp_path, "tdin_diamond", DIAMOND)


# ---------------------------------------------------------------- departures

@pytest.mark.parametrize("departure", [
    1765872000,                   # a Unix time: arrival - departure came out -128 s
    1765872000 + 365 * 86400,     # a year on: 308 s instead of 311 s
    604800, 2 ** 24, 2 ** 31 - 1,
    2 ** 31, 2 ** 63, 2 ** 70,    # too large for the conversion to a C integer
    -1, -2 ** 70,
])
def test_departure_beyond_what_labels_carry_is_refused_naming_it(diamond, departure):
    before = diamond.h.profile_reads
    with pytest.raises(ValueError, match="^%s$" % re.escape(REFUSAL % departure)):
        diamond.run("o", "d", departure)
    assert diamond.h.profile_reads == before


@pytest.mark.parametrize("departure", [0, 850, 86400 + 850, 6 * 86400 + 43210, 604799])
def test_departures_within_a_week_keep_the_travel_time_to_the_second(diamond, departure):
    # The speeds are the same all day, so the time of day does not matter.
    travel = diamond.run("o", "d", DEP, spread=1.0)[1] - DEP
    _, arrival = diamond.run("o", "d", departure, spread=1.0)
    assert abs((arrival - departure) - travel) < 0.5


def test_a_batch_refuses_such_departures_in_their_rows(pg, tmp_path):
    grid = TDNetwork(pg, tmp_path, "tdin_batch_grid")
    v = grid.vertices
    queries = [(v[0], v[-1], 2 ** 31, 1.0), (v[0], v[-1], 1765872000, 1.0), (v[0], v[-1], 3600, 1.0)]
    q = batch.run(batch.HyperpathTDSearch(grid.table, grid.profile, "speeds"), queries, as_frame=False).queries
    assert list(q["error"][:2]) == ["ValueError: " + REFUSAL % 2 ** 31, "ValueError: " + REFUSAL % 1765872000]
    assert q["error"][2] is None and q["arrival"][2] > 3600


# ---------------------------------------------------------------- profile values that are no speed

@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf, 1e30, 3.4e38, 1001.0, -5.0])
def test_profile_values_that_are_no_speed_mean_no_data(pg, tmp_path, value):
    # Every slot of every link without data runs at the free-flow speed; a
    # value that is no speed must give the same hyperpath.
    def run(table, speed):
        net = Network(pg, tmp_path, table, [(c, f, t, L, speed, speed) for c, f, t, L, _, _ in DIAMOND], ffspeed=54.0)
        hp, arrival = net.run("o", "d", spread=1.0)
        return arrival, sorted((r.id, r.p, r.od_flg) for r in hp.get_hyperpath())

    free_flow = run("tdin_no_data", 0.0)
    assert free_flow[0] == pytest.approx(DEP + 2 * 100 / 15, abs=0.01)
    assert free_flow[1] == [("ad", 0.5, 2), ("bd", 0.5, 2), ("oa", 0.5, 1), ("ob", 0.5, 1)]
    assert run("tdin_no_speed", value) == free_flow


def test_one_slot_without_a_speed_takes_free_flow_for_that_slot_only(pg, tmp_path):
    # 700 m entered at 850 s: 500 m at slot 0's speed, 200 m at slot 1's.
    def arrival(table, slot0):
        speeds = np.full(96, 1.0)
        speeds[0], speeds[1] = slot0, 5
        net = Network(pg, tmp_path, table, [("od", "o", "d", 700, speeds, speeds)])
        return net.run("o", "d", 850)[1]

    # Free flow is 36 km/h, the 10 m/s of the profile's own slot 0.
    assert arrival("tdin_slot_nan", math.nan) == arrival("tdin_slot_none", 0.0) == 940.0


def test_a_link_at_a_crawl_takes_the_time_its_length_needs(pg, tmp_path):
    # 100 m at 5e-9 m/s: 2e10 s, passed day by day rather than slot by slot.
    net = Network(pg, tmp_path, "tdin_crawl", [("od", "o", "d", 100, 5e-9, 5e-9)])
    _, arrival = net.run("o", "d")
    metres_per_second = np.float64(np.float32(np.float64(np.float32(5e-9)) * 3.6)) / 3.6
    assert arrival - DEP == pytest.approx(100 / metres_per_second, rel=1e-5)


# ---------------------------------------------------------------- walks after a run that succeeded

@pytest.mark.parametrize("searched, walked, expected", [
    (("o", "d"), ("o", "d"), "path"),
    (("a", "a"), ("a", "a"), []),
    # Off the hyperpath of the last run: the hyperpath is set, the vertex has no part in it.
    (("a", "d"), ("o", "d"), "ERROR: vertex {o} has no probability in the hyperpath of the last run, from {a} to {d}"),
    (("a", "a"), ("o", "d"), "ERROR: vertex {o} has no probability in the hyperpath of the last run, from {a} to {a}"),
])
def test_walks_after_a_run_that_succeeded_never_say_not_set(diamond, searched, walked, expected):
    hp, _ = diamond.run(*searched)
    o, d = (diamond.v[x] for x in walked)
    if expected == "path":
        vertices = hp.get_path_rec_vstring(hp.get_path_rec(o, d), "|").split("|")
        assert (len(vertices), vertices[0], vertices[-1]) == (3, o, d)
    elif isinstance(expected, list):
        assert hp.get_path_rec(o, d) == expected
    else:
        with pytest.raises(RuntimeError) as raised:
            hp.get_path_rec(o, d)
        assert str(raised.value) == expected.format(**diamond.v)
    # A run that throws leaves no hyperpath set.
    with pytest.raises(RuntimeError, match="OD pair not accessible"):
        hp.run(diamond.v["d"], diamond.v["o"], DEP, diamond.h, 0.0)
    with pytest.raises(RuntimeError) as raised:
        hp.get_path_rec(diamond.v["o"], diamond.v["d"])
    assert type(raised.value) is RuntimeError and str(raised.value) == NOT_SET


# ---------------------------------------------------------------- records pickle and copy

def test_records_pickle_and_copy_with_every_field(diamond):
    hp, _ = diamond.run("o", "d", spread=1.0)
    records = list(hp.get_hyperpath())
    records[0].con, records[0].turn = "connector", "left"
    fields = ("id", "p", "geojson", "con", "turn", "od_flg", "len", "fid", "tid")

    def state(r):
        return tuple(getattr(r, f) for f in fields)

    for r in records:
        for twin in (pickle.loads(pickle.dumps(r, protocol)) for protocol in range(2, pickle.HIGHEST_PROTOCOL + 1)):
            assert type(twin) is roadmesh.ResEdge and state(twin) == state(r)
        assert state(copy.copy(r)) == state(r) and state(copy.deepcopy(r)) == state(r)
    assert state(records[0])[3:5] == ("connector", "left") and all(state(r)[0] for r in records)
    assert state(pickle.loads(pickle.dumps(roadmesh.ResEdge()))) == ("", 0.0, "", "", "", 0, 0.0, "", "")


# ---------------------------------------------------------------- a profile file that declares more than it holds

def test_memory_follows_the_profile_rows_read_not_the_rows_declared(pg, tmp_path):
    # 2^40 rows declared in a file of a few kilobytes: only the blocks of
    # the four links, at the far end, were ever written.
    net = Network(pg, tmp_path, "tdin_sparse", DIAMOND)
    far = 2 ** 40 - 96 * len(DIAMOND)
    pg.psql("ALTER TABLE tdin_sparse ALTER h5key TYPE bigint; UPDATE tdin_sparse SET h5key = h5key + %d;" % far)
    sparse = str(tmp_path / "sparse.h5")
    with h5py.File(net.profile) as dense, h5py.File(sparse, "w") as f:
        d = f.create_dataset("speeds", shape=(2 ** 40, 2), maxshape=(None, 2), chunks=(96, 2), dtype="f4")
        d[far:] = dense["speeds"][:]
    assert os.path.getsize(sparse) < 64 * 1024
    out = run_child(f"""
        h = roadmesh.Drmhelper()
        g = h.make_graph("tdin_sparse", 0, 0)
        h.open_hdf({sparse!r}, "speeds")
        print(roadmesh.Hyperpath_TD(g).run({net.v["o"]!r}, {net.v["d"]!r}, {DEP}, h, 1.0))
        h.close_hdf()
        h.open_hdf({sparse!r}, "speeds")
    """, address_space=SMALL_ADDRESS_SPACE)
    assert float(out) == net.run("o", "d", spread=1.0)[1]


# ---------------------------------------------------------------- the turn restrictions path

def replace_restrictions_file(kind):
    os.remove(TURN_RESTRICTIONS)
    if kind == "directory":
        os.mkdir(TURN_RESTRICTIONS)
    elif kind == "FIFO":
        os.mkfifo(TURN_RESTRICTIONS)


def put_back_restrictions_file():
    if os.path.isdir(TURN_RESTRICTIONS):
        os.rmdir(TURN_RESTRICTIONS)
    elif os.path.lexists(TURN_RESTRICTIONS):
        os.remove(TURN_RESTRICTIONS)
    open(TURN_RESTRICTIONS, "wb").close()


@pytest.mark.parametrize("kind, why", [
    ("missing", "No such file or directory"),
    ("directory", "a directory, expected a regular file"),
    ("FIFO", "a FIFO, expected a regular file"),
])
def test_a_restrictions_path_that_is_no_regular_file_is_refused_naming_it(diamond, kind, why):
    expected = "Unable to open turn restrictions file '%s': %s" % (TURN_RESTRICTIONS, why)
    replace_restrictions_file(kind)
    try:
        # A FIFO without a writer would block an open that waits: the run
        # goes to a child, so a hang fails the test instead of stopping it.
        out = run_child(f"""
            h = roadmesh.Drmhelper()
            g = h.make_graph("tdin_diamond", 0, 0)
            h.open_hdf({diamond.profile!r}, "speeds")
            try:
                roadmesh.Hyperpath_TD(g).run({diamond.v["o"]!r}, {diamond.v["d"]!r}, {DEP}, h, 0.0)
            except RuntimeError as e:
                print(e)
        """, timeout=120)
        assert out.strip() == expected
    finally:
        put_back_restrictions_file()
