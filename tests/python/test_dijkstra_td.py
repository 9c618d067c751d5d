"""Dijkstra_TD: the one-to-all time-dependent search. Its arrivals are those
of the hyperpath of spread 0 wherever that hyperpath keeps to the allowed
turns (Hyperpath_TD only penalises a forbidden turn, Dijkstra_TD never takes
one), on a random grid and on Helsinki; its edge labels are those of a plain
relaxation reference; it takes and refuses what Hyperpath_TD does."""

import math
import os
import sys

import h5py
import numpy as np
import pytest

import isochrone_reference as iref
import osm_fixtures as fx
import roadmesh
from lock_probe import runs_without_the_interpreter_lock

DEPARTURES = (0, 3 * 3600 + 7, 8 * 3600, 16 * 3600 + 2700, 23 * 3600 + 3599, 86400 + 30000)


@pytest.fixture(scope="module")
def grid(tmp_path_factory):
    return iref.grid_scene(tmp_path_factory.mktemp("grid"), seed=3)


@pytest.fixture(scope="module")
def helsinki():
    return roadmesh.Network.from_extract(fx.helsinki())


def hyperpath_arrival(network, origin, destination, departure):
    """The arrival of the hyperpath of spread 0 (inf when not accessible),
    whether its links keep to the network's allowed turns, and whether it is
    one path (every record has probability 1)."""
    search = roadmesh.Hyperpath_TD(network.graph)
    try:
        arrival = search.run(origin, destination, departure, network, 0.0)
    except RuntimeError as e:
        assert "not accessible" in str(e)
        return math.inf, True, True
    records = search.get_hyperpath()
    turns = set(network.turn_pairs())
    allowed = not any((a.id, b.id) in turns for a in records for b in records if a.tid == b.fid)
    return arrival, allowed, all(r.p == 1.0 for r in records)


def check_pair(label, arrival, allowed, single, unbound):
    """Dijkstra_TD's arrival (label) against the hyperpath's. Where the
    hyperpath is one path that keeps to the allowed turns, its arrival is the
    same single-precision sum of the same link times: equal bit for bit, no
    tolerance. Where it splits, it labels a vertex with the mean of its
    attractive arrivals, and its queue's free-flow bound is beaten by
    profiles up to 3% above the free-flow speed, so it can only be later.
    Where it takes a forbidden turn (Hyperpath_TD only penalises one), the
    search bound by the turns arrives no earlier than the one without them
    (unbound). Returns whether the pair compared equal."""
    if not allowed:
        assert label >= unbound
        return False
    if single:
        assert label == np.float32(arrival)
        return True
    assert label <= np.float32(arrival)
    return False


def compare_with_hyperpath(network, origins, destinations, departures):
    """Per (origin, departure): Dijkstra_TD against the hyperpath to each
    destination, on the network and on the same links without forbidden
    turns. Returns how many pairs compared equal."""
    free = roadmesh.Network(network.link_table, network.vertices, graph=network.graph,
                            profile_file=network.profile_file, dataset=network.dataset)
    search, unbound = roadmesh.Dijkstra_TD(network.graph), roadmesh.Dijkstra_TD(network.graph)
    graph = network.graph
    equal = 0
    for origin, departure in zip(origins, departures):
        search.run(origin, departure, network)
        unbound.run(origin, departure, free)
        labels, loose = search.get_vlabels(numpy=True), unbound.get_vlabels(numpy=True)
        for destination in destinations:
            v = graph.get_vertex(destination).idx
            check_pair(loose[v], *hyperpath_arrival(free, origin, destination, departure), loose[v])
            equal += check_pair(labels[v], *hyperpath_arrival(network, origin, destination, departure), loose[v])
    return equal


def test_matches_the_hyperpath_of_spread_zero_on_a_grid_with_forbidden_turns(grid):
    ids = grid.network.vertex_ids.tolist()
    origins = ids[::2]
    departures = [DEPARTURES[k % len(DEPARTURES)] for k in range(len(origins))]
    equal = compare_with_hyperpath(grid.network, origins, ids, departures)
    assert equal > len(origins) * len(ids) // 2


def test_matches_the_hyperpath_of_spread_zero_on_helsinki(helsinki):
    rng = np.random.default_rng(7)
    ids = helsinki.vertex_ids
    origins = [str(x) for x in rng.choice(ids, 12, replace=False)]
    destinations = [str(x) for x in rng.choice(ids, 25, replace=False)]
    departures = [DEPARTURES[k % len(DEPARTURES)] for k in range(len(origins))]
    assert len(helsinki.turn_pairs()) > 0
    equal = compare_with_hyperpath(helsinki, origins, destinations, departures)
    assert equal > len(origins) * len(destinations) // 2


@pytest.mark.parametrize("departure", [None, 8 * 3600, 86400 + 450])
def test_edge_labels_are_the_relaxation_reference(grid, departure):
    search = roadmesh.Dijkstra_TD(grid.network.graph)
    start = 0 if departure is None else departure
    for origin in range(0, len(grid.network.vertex_ids), 4):
        vid = grid.network.vertex_ids[origin]
        if departure is None:
            search.run_free_flow(vid, grid.network)
        else:
            search.run(vid, departure, grid.network)
        entered, left = iref.edge_labels(grid, origin, departure)
        np.testing.assert_array_equal(search.get_entries(numpy=True).astype(np.float64) - start, entered)
        np.testing.assert_array_equal(search.get_elabels(numpy=True).astype(np.float64) - start, left)
        # A vertex's arrival is the least over its entering links.
        labels = np.asarray(search.get_vlabels(), dtype=np.float64) - start
        heads = np.asarray(grid.head)
        for v in range(len(labels)):
            expected = 0.0 if v == origin else min(left[heads == v], default=math.inf)
            assert labels[v] == expected


@pytest.mark.parametrize("departure", [None, 8 * 3600])
def test_a_horizon_keeps_what_is_reached_by_then(grid, departure):
    network = grid.network
    origin = network.vertex_ids[9]
    full, cut = roadmesh.Dijkstra_TD(network.graph), roadmesh.Dijkstra_TD(network.graph)
    start = 0 if departure is None else departure
    run = (lambda s, **k: s.run_free_flow(origin, network, **k)) if departure is None else \
        (lambda s, **k: s.run(origin, departure, network, **k))
    run(full)
    run(cut, horizon=35.5)
    entries = full.get_entries(numpy=True).astype(np.float64) - start
    within = entries <= 35.5
    np.testing.assert_array_equal(cut.get_entries(numpy=True)[within], full.get_entries(numpy=True)[within])
    np.testing.assert_array_equal(cut.get_elabels(numpy=True)[within], full.get_elabels(numpy=True)[within])
    assert np.isinf(cut.get_entries(numpy=True)[~within]).all() and within.any() and not within.all()


def test_free_flow_without_forbidden_turns_is_dijkstra(grid):
    network = roadmesh.Network(grid.network.link_table, grid.network.vertices)
    origin = network.vertex_ids[6]
    search, plain = roadmesh.Dijkstra_TD(network.graph), roadmesh.Dijkstra(network.graph)
    search.run_free_flow(origin, network)
    plain.run(origin, network)
    np.testing.assert_allclose(search.get_vlabels(numpy=True), plain.get_vlabels(numpy=True), rtol=1e-6)


def test_lists_and_arrays_and_an_object_that_serves_many_runs(grid):
    network = grid.network
    search = roadmesh.Dijkstra_TD(network.graph)
    for getter in (search.get_vlabels, search.get_elabels, search.get_entries):
        assert getter() == []
    search.run(network.vertex_ids[0], 8 * 3600, network)
    first = search.get_vlabels()
    assert isinstance(first, list) and len(first) == network.graph.vertex_num
    assert first[0] == 8 * 3600
    assert len(search.get_elabels(numpy=True)) == network.graph.edge_num
    search.run(network.vertex_ids[5], 8 * 3600, network)
    search.run(network.vertex_ids[0], 8 * 3600, network)
    assert search.get_vlabels() == first


# kept: whether the last run's labels stand (a refused argument changes
# nothing) or none (a run that fails leaves nothing reached).
@pytest.mark.parametrize("call, error, text, kept", [
    (lambda s, n: s.run("nowhere", 0, n), IndexError, "key not found", False),
    (lambda s, n: s.run_free_flow("nowhere", n), IndexError, "key not found", False),
    (lambda s, n: s.run(n.vertex_ids[0], -1, n), ValueError, "got -1", True),
    (lambda s, n: s.run(n.vertex_ids[0], 604800, n), ValueError, "got 604800", True),
    (lambda s, n: s.run(n.vertex_ids[0], 2 ** 70, n), ValueError, "got %d" % 2 ** 70, True),
    (lambda s, n: s.run(n.vertex_ids[0], 0.5, n), TypeError, "'departure' must be int", True),
    (lambda s, n: s.run(n.vertex_ids[0], 0, None), TypeError, "Dijkstra_TD.run", True),
    (lambda s, n: s.run(n.vertex_ids[0], 0, n, -1.0), ValueError, "horizon: expected seconds", True),
    (lambda s, n: s.run_free_flow(n.vertex_ids[0], n, horizon=math.nan), ValueError, "horizon", True),
    (lambda s, n: s.run_free_flow(n.vertex_ids[0], n, horizon="60"), TypeError, "horizon", True),
])
def test_refusals_and_failures(grid, call, error, text, kept):
    network = grid.network
    search = roadmesh.Dijkstra_TD(network.graph)
    search.run(network.vertex_ids[0], 8 * 3600, network)
    before = search.get_vlabels()
    with pytest.raises(error, match=text):
        call(search, network)
    if kept:
        assert search.get_vlabels() == before
    else:
        assert all(math.isinf(v) for v in search.get_vlabels())


def test_departure_refusal_is_the_hyperpaths(grid):
    network = grid.network
    texts = []
    for search in (roadmesh.Dijkstra_TD(network.graph), roadmesh.Hyperpath_TD(network.graph)):
        with pytest.raises(ValueError) as e:
            args = (network.vertex_ids[0], 604800, network) if isinstance(search, roadmesh.Dijkstra_TD) else \
                (network.vertex_ids[0], network.vertex_ids[1], 604800, network, 0.0)
            search.run(*args)
        texts.append(str(e.value))
    assert texts[0] == texts[1]


def test_is_named_as_a_member_of_roadmesh():
    assert roadmesh.Dijkstra_TD.__module__ == "roadmesh"


def test_keeps_its_graph_alive_and_runs_without_the_interpreter_lock(helsinki):
    graph = roadmesh.make_graph([("ab", "a", "b")], 2, 1)
    before = sys.getrefcount(graph)
    search = roadmesh.Dijkstra_TD(graph)
    assert sys.getrefcount(graph) == before + 1
    del search
    assert sys.getrefcount(graph) == before
    search = roadmesh.Dijkstra_TD(helsinki.graph)
    origin = helsinki.vertex_ids[0]
    assert runs_without_the_interpreter_lock(lambda: search.run(origin, 8 * 3600, helsinki))


# Points about 100 m apart; o -> a -> d short, a -> b -> d longer, all 100 m at 10 m/s.
POINTS = {"o": (139.700, 35.600), "a": (139.701, 35.600), "b": (139.701, 35.601), "d": (139.702, 35.600)}
DETOUR = [("oa", "o", "a"), ("ad", "a", "d"), ("ab", "a", "b"), ("bd", "b", "d")]


@pytest.fixture
def detour_helper(pg, tmp_path):
    """The detour in a link table, read by a Drmhelper with a profile file of
    10 m/s everywhere."""
    from db_tables import link, load, point_texts

    load(pg, "dtd_detour", [link(code, [POINTS[f], POINTS[t]], length=100, ffspeed=36.0, h5key=96 * k)
                            for k, (code, f, t) in enumerate(DETOUR)])
    profile = tmp_path / "speeds.h5"
    with h5py.File(profile, "w") as f:
        f.create_dataset("speeds", data=np.full((96 * len(DETOUR), 2), 10.0, dtype=np.float32))
    helper = roadmesh.Drmhelper()
    graph = helper.make_graph("dtd_detour", 0, 0)
    helper.open_hdf(str(profile), "speeds")
    ends = point_texts(pg, "dtd_detour")
    vertex = {f: ends[code][0] for code, f, _ in DETOUR} | {t: ends[code][1] for code, _, t in DETOUR}
    return helper, graph, vertex


@pytest.mark.parametrize("lines, arrival", [([], 20.0), (["oa,ad"], 30.0), (["oa,ad", "ab,bd"], math.inf)])
def test_a_drmhelper_and_its_turn_restrictions_file(detour_helper, turn_restrictions, lines, arrival):
    helper, graph, vertex = detour_helper
    turn_restrictions(lines)
    search = roadmesh.Dijkstra_TD(graph)
    search.run(vertex["o"], 8 * 3600, helper)
    assert search.get_vlabels()[graph.get_vertex(vertex["d"]).idx] == 8 * 3600 + arrival
    search.run_free_flow(vertex["o"], helper)
    assert search.get_vlabels()[graph.get_vertex(vertex["d"]).idx] == arrival


def test_a_missing_turn_restrictions_file_is_refused_naming_it(detour_helper, turn_restrictions):
    helper, graph, vertex = detour_helper
    turn_restrictions([])
    os.remove(roadmesh.TURN_RESTRICTIONS_CSV_PATH)
    with pytest.raises(RuntimeError, match="turn restrictions file"):
        roadmesh.Dijkstra_TD(graph).run(vertex["o"], 8 * 3600, helper)
