"""The time-dependent hyperpath of the library against the slow float32
model in td_reference.py, record for record and bit for bit, on seeded
random networks loaded into the private PostGIS server; and the model itself
on cases small enough to check by hand."""

import math

import h5py
import numpy as np
import pytest

import td_reference as ref
from db_tables import geojson_texts, link, load, point_texts

F = np.float32


def bits(x):
    return int(np.float32(x).view(np.uint32))


# ---------------------------------------------------------------- the model

def one_link_network(length, slot_speeds, ffspeed=36.0, column=0):
    """Link "a" from A to B whose profile holds slot_speeds {slot: m/s} in `column`."""
    profile = np.zeros((96, 2), dtype=np.float32)
    for slot, speed in slot_speeds.items():
        profile[slot, column] = speed
    return ref.Network([dict(linkcode="a", fid="A", tid="B", h5key=0, length=length, ffspeed=ffspeed,
                             geojson="{}")], profile)


@pytest.mark.parametrize("length, speeds, ffspeed, clock, expected", [
    (700, {0: 10, 1: 5}, 36.0, 850, 90.0),            # 50 s at 10 m/s, then 200 m at 5 m/s
    (700, {0: 10, 1: 5}, 36.0, 86400 + 850, 90.0),    # a day later: the same clock time
    (700, {0: 10, 1: 5}, 36.0, 0, 70.0),              # time 0 lies in slot 0
    (700, {0: 10, 1: 5}, 36.0, 900, 140.0),           # slot 0 has no time left: all of it in slot 1
    (700, {0: 10, 1: 5}, 36.0, 90000, 70.0),          # reduced to 3600, the end of slot 3: slot 4 at free flow
    (700, {1: 5}, 36.0, 850, 90.0),                   # slot 0 without data: free flow 36 km/h = 10 m/s
    (700, {0: math.nan, 1: 5}, 36.0, 850, 90.0),      # a value that is no speed is no data
    (700, {95: 10, 0: 5}, 36.0, 86350, 90.0),         # past midnight the next day's slot 0 follows slot 95
    (0, {0: 10}, 36.0, 100, 0.0),
    (math.inf, {}, 36.0, 100, math.inf),
])
def test_link_time_by_hand(length, speeds, ffspeed, clock, expected):
    assert ref.link_time(one_link_network(length, speeds, ffspeed), "a", 0, F(clock)) == F(expected)


def test_link_time_reads_the_requested_column():
    net = one_link_network(700, {0: 5}, column=1)
    assert ref.link_time(net, "a", 1, F(0)) == F(140.0)
    assert ref.link_time(net, "a", 0, F(0)) == F(70.0)


@pytest.mark.parametrize("data, expected", [
    (b"", set()),
    (b"a,b", {b"a,b"}),
    (b"a,b\n", {b"a,b"}),
    (b"a,b\r\na,b \n\na,b\n", {b"a,b\r", b"a,b ", b"", b"a,b"}),
])
def test_restriction_lines(data, expected):
    assert ref.read_turn_restrictions(data) == expected


def chain(profile_speed=10.0):
    """O -> A -> D, 700 m and 300 m, and a dead end A -> X; every slot at
    profile_speed in column 0 and half of it in column 1."""
    rows = [("oa", "O", "A", 700.0), ("ad", "A", "D", 300.0), ("ax", "A", "X", 100.0)]
    profile = np.zeros((96 * len(rows), 2), dtype=np.float32)
    profile[:, 0], profile[:, 1] = profile_speed, profile_speed / 2
    links = [dict(linkcode=c, fid=f, tid=t, h5key=96 * k, length=L, ffspeed=36.0, geojson="g" + c)
             for k, (c, f, t, L) in enumerate(rows)]
    return ref.Network(links, profile)


@pytest.mark.parametrize("spread, arrival", [(0.0, 100.0 + 70 + 30), (1.0, 100.0 + 140 + 60)])
def test_chain_by_hand(spread, arrival):
    # A vertex's first attractive edge gives it the tail's label plus the maximum time.
    result = ref.hyperpath_td(chain(), "O", "D", 100, spread, set())
    assert result.arrival == F(arrival)
    assert [(r[0], r[1], r[2], r[4], r[5], r[6]) for r in result.records] == [
        ("ad", F(1), 2, "A", "D", "gad"), ("oa", F(1), 1, "O", "A", "goa")]


def test_origin_is_destination():
    result = ref.hyperpath_td(chain(), "A", "A", 5000, 0.0, set())
    assert (result.arrival, result.records) == (F(5000), [])


def test_unreachable_destination():
    with pytest.raises(ref.NotAccessible):
        ref.hyperpath_td(chain(), "D", "O", 0, 0.0, set())


def test_restricted_turn_is_penalised_not_forbidden():
    # The only way on from "oa" is the restricted turn: it is still taken.
    result = ref.hyperpath_td(chain(), "O", "D", 0, 0.0, {b"oa,ad"})
    assert result.arrival == F(100.0)


def diamond():
    """O -> A -> D and O -> B -> D: the route by B is 1 s longer."""
    rows = [("oa", "O", "A", 500.0), ("ad", "A", "D", 500.0), ("ob", "O", "B", 500.0), ("bd", "B", "D", 510.0)]
    profile = np.full((96 * len(rows), 2), 10.0, dtype=np.float32)
    profile[:, 1] = 2.0
    links = [dict(linkcode=c, fid=f, tid=t, h5key=96 * k, length=L, ffspeed=36.0, geojson="")
             for k, (c, f, t, L) in enumerate(rows)]
    return ref.Network(links, profile)


def test_spread_makes_both_routes_attractive():
    narrow = ref.hyperpath_td(diamond(), "O", "D", 0, 0.0, set())
    wide = ref.hyperpath_td(diamond(), "O", "D", 0, 1.0, set())
    assert [r[0] for r in narrow.records] == ["ad", "oa"]
    assert {r[0] for r in wide.records} == {"oa", "ad", "ob", "bd"}
    assert sum(r[1] for r in wide.records if r[2] == 1) == pytest.approx(1.0)


def test_a_restricted_turn_only_delays_its_edge():
    # "ad" leaves the queue last, after "bd" labelled D with 101 s, yet is
    # still attractive: both routes share the trips.
    result = ref.hyperpath_td(diamond(), "O", "D", 0, 0.0, {b"oa,ad"})
    assert result.arrival == F(100.5)
    assert [r[0] for r in result.records[:2]] == ["bd", "ad"]
    assert {(r[0], r[1]) for r in result.records} == {(c, F(0.5)) for c in ("oa", "ad", "ob", "bd")}


# ------------------------------------------------- library against the model

SEEDS = (3, 17, 2024)
POINTS = 90
DEPARTURES = (0, 900, 31537, 86399, 86400, 86300, 172799, 200017)


def random_links(rng):
    """Links between each point and its three nearest neighbours, each
    direction present with probability 0.85: about 300 links."""
    lonlat = np.round(np.column_stack([139.70 + rng.uniform(0, 0.05, POINTS),
                                       35.60 + rng.uniform(0, 0.04, POINTS)]), 6)
    lonlat = np.unique(lonlat, axis=0)
    pairs = set()
    for a in range(len(lonlat)):
        near = np.argsort(np.hypot(*(lonlat - lonlat[a]).T))[1:4]
        for b in near.tolist():
            for p, q in ((a, b), (b, a)):
                if rng.random() < 0.85:
                    pairs.add((p, q))
    pairs = sorted(pairs)
    rng.shuffle(pairs)
    blocks = rng.permutation(len(pairs) + 3)
    links = []
    for k, (a, b) in enumerate(pairs):
        # No zero lengths: a link of time 0 gets the sort key of the edge entering its tail, and that tie
        # leaves the order of the probability pass open.
        length = float(round(rng.uniform(4000, 9000) if rng.random() > 0.93 else rng.uniform(30, 2500), 2))
        links.append(link("L%d" % k, [tuple(lonlat[a].tolist()), tuple(lonlat[b].tolist())], length=length,
                          ffspeed=float(round(rng.uniform(15, 90), 1)), h5key=96 * int(blocks[k])))
    return links, 96 * (len(pairs) + 3)


def random_profile(rng, rows):
    """Column 0 from 2 to 30 m/s; column 1 mostly slower (so its time is
    longer), sometimes faster; about 8 % of the values 0 (no data)."""
    profile = np.empty((rows, 2), dtype=np.float32)
    profile[:, 0] = rng.uniform(2, 30, rows)
    profile[:, 1] = profile[:, 0] * rng.uniform(0.3, 1.15, rows)
    profile[rng.random((rows, 2)) < 0.08] = 0
    return profile


def random_restrictions(rng, net):
    """A caption line, an empty line, and at some vertices one forbidden turn
    (often the U-turn back onto the reverse link)."""
    lines = ["from_link,to_link", ""]
    for v in range(len(net.vertex_ids)):
        ins, outs = net.in_edges[v], net.out_edges[v]
        if ins and outs and rng.random() < 0.35:
            lines.append("%s,%s" % (net.edge_ids[rng.choice(ins)], net.edge_ids[rng.choice(outs)]))
    return lines


class Scene:
    pass


@pytest.fixture(scope="module", params=SEEDS)
def scene(request, pg, tmp_path_factory):
    import roadmesh

    rng = np.random.default_rng(request.param)
    table = "td_random_%d" % request.param
    links, rows = random_links(rng)
    load(pg, table, links)
    ends, geojson = point_texts(pg, table), geojson_texts(pg, table)
    path = str(tmp_path_factory.mktemp("profiles") / "speeds.h5")
    profile = random_profile(rng, rows)
    with h5py.File(path, "w") as f:
        f.create_dataset("speeds", data=profile)

    s = Scene()
    s.net = ref.Network([dict(linkcode=r["linkcode"], fid=ends[r["linkcode"]][0], tid=ends[r["linkcode"]][1],
                              h5key=r["h5key"], length=r["basic_length"], ffspeed=r["ffspeed"],
                              geojson=geojson[r["linkcode"]]) for r in links], profile)
    s.restrictions = random_restrictions(rng, s.net)
    vertices = s.net.vertex_ids
    s.pairs = [(vertices[a], vertices[b]) for a, b in rng.integers(0, len(vertices), (6, 2))]
    s.pairs.append((vertices[0], vertices[0]))
    s.helper = roadmesh.Drmhelper()
    s.graph = s.helper.make_graph(table, len(vertices), len(links))
    s.helper.open_hdf(path, "speeds")
    yield s
    s.helper.close_hdf()


def library_run(scene, origin, destination, departure, spread):
    import roadmesh

    hp = roadmesh.Hyperpath_TD(scene.graph)
    try:
        arrival = hp.run(origin, destination, departure, scene.helper, spread)
    except RuntimeError as e:
        if str(e) != "GRAPH_ERROR: OD pair not accessible":
            raise
        return None, []
    return arrival, [(r.id, bits(r.p), r.od_flg, bits(r.len), r.fid, r.tid, r.geojson)
                     for r in hp.get_hyperpath()]


def reference_run(scene, origin, destination, departure, spread, restrictions):
    try:
        result = ref.hyperpath_td(scene.net, origin, destination, departure, spread, restrictions)
    except ref.NotAccessible:
        return None, [], 0
    records = [(i, bits(p), od, bits(length), fid, tid, gj) for i, p, od, length, fid, tid, gj in result.records]
    return result.arrival, records, result.tied_removals + result.tied_sort_keys


def first_difference(expected, got):
    for k, (e, g) in enumerate(zip(expected, got)):
        if e != g:
            return "record %d: reference %r, library %r" % (k, e[:6], g[:6])
    return "record counts: reference %d, library %d" % (len(expected), len(got))


@pytest.mark.parametrize("spread", [0.0, 0.5, 1.7])
def test_library_matches_the_model(scene, turn_restrictions, spread):
    restrictions = ref.read_turn_restrictions(turn_restrictions(scene.restrictions))
    compared, tied, reached = 0, 0, 0
    failures = []
    for origin, destination in scene.pairs:
        for departure in DEPARTURES:
            arrival, records, ties = reference_run(scene, origin, destination, departure, spread, restrictions)
            if ties:
                # Equal queue or sort keys: their order is not fixed, the results may differ legitimately.
                tied += 1
                continue
            got_arrival, got_records = library_run(scene, origin, destination, departure, spread)
            compared += 1
            reached += arrival is not None
            case = "%s -> %s at %d, spread %r" % (origin, destination, departure, spread)
            if (arrival is None) != (got_arrival is None):
                failures.append("%s: reference arrival %r, library %r" % (case, arrival, got_arrival))
            elif arrival is not None and bits(arrival) != bits(got_arrival):
                failures.append("%s: arrival reference %r (%#x), library %r (%#x)"
                                % (case, float(arrival), bits(arrival), got_arrival, bits(got_arrival)))
            elif records != got_records:
                failures.append("%s: %s" % (case, first_difference(records, got_records)))
    assert not failures, "%d of %d searches differ:\n%s" % (len(failures), compared, "\n".join(failures[:10]))
    assert reached >= compared // 2 and tied <= compared // 4, (compared, reached, tied)


def test_one_object_serving_queries_in_any_order_gives_what_a_new_one_gives(scene, turn_restrictions):
    """The bound towards a destination is settled only as far as a query
    reads it and taken up again by the next query to that destination, so
    the order of the queries must not show in any result."""
    import roadmesh

    turn_restrictions(scene.restrictions)
    rng = np.random.default_rng(3)
    vertices = scene.net.vertex_ids
    destinations = [scene.pairs[0][1], scene.pairs[1][1]]
    queries = [(vertices[int(o)], destinations[int(k)], int(t), float(s))
               for o, k, t, s in zip(rng.integers(0, len(vertices), 40), rng.integers(0, 2, 40),
                                     rng.choice(DEPARTURES, 40), rng.choice([0.0, 1.0], 40))]
    shared = roadmesh.Hyperpath_TD(scene.graph)
    for origin, destination, departure, spread in queries:
        try:
            arrival = shared.run(origin, destination, departure, scene.helper, spread)
            got = arrival, [(r.id, bits(r.p), r.od_flg, bits(r.len), r.fid, r.tid, r.geojson)
                            for r in shared.get_hyperpath()]
        except RuntimeError as e:
            assert str(e) == "GRAPH_ERROR: OD pair not accessible"
            got = None, []
        assert got == library_run(scene, origin, destination, departure, spread), (origin, destination)


# A link of time 0 ties with the edge entering its tail in the descending sort
# of the probability pass; taken after that edge, it would leave it probability 0.
def test_a_zero_length_link_keeps_the_origin_on_the_hyperpath(pg, turn_restrictions, tmp_path):
    import roadmesh

    turn_restrictions([])
    points = [(139.70, 35.60), (139.701, 35.60), (139.702, 35.60), (139.703, 35.60)]
    rows = [("oa", 0, 1, 700.0), ("ab", 1, 2, 0.0), ("bd", 2, 3, 300.0)]
    load(pg, "zero_length_chain", [link(c, [points[a], points[b]], length=L, ffspeed=36.0, h5key=96 * k)
                                   for k, (c, a, b, L) in enumerate(rows)])
    path = str(tmp_path / "speeds.h5")
    with h5py.File(path, "w") as f:
        f.create_dataset("speeds", data=np.full((96 * len(rows), 2), 10.0, dtype=np.float32))
    ends = point_texts(pg, "zero_length_chain")
    helper = roadmesh.Drmhelper()
    graph = helper.make_graph("zero_length_chain", 4, 3)
    helper.open_hdf(path, "speeds")
    hp = roadmesh.Hyperpath_TD(graph)
    assert hp.run(ends["oa"][0], ends["bd"][1], 100, helper, 0.0) == 200.0
    assert {r.id: r.p for r in hp.get_hyperpath()} == {"oa": 1.0, "ab": 1.0, "bd": 1.0}
