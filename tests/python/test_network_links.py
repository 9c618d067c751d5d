"""NetworkLinks: the links of a network held in memory, without a database.
The same links give the same searches as through a Drmhelper, bit for bit;
each NetworkLinks keeps its own turn restrictions; Python classes derive
from it."""

import h5py
import numpy as np
import pytest

import roadmesh
from db_tables import link, load

DEP = 8 * 3600
DEPARTURES = (0, 31537, 86399, 172799)
F32 = np.float32


def bits(x):
    return int(np.float32(x).view(np.uint32))


# ------------------------------------------------ a small network in Python

DETOUR = ("oa", "ad", "ab", "bd", "dx", "xd")  # o -> a -> d short, a -> b -> d longer


@pytest.fixture
def profile_file(tmp_path):
    """10 m/s in both columns for every link (96 rows each)."""
    path = str(tmp_path / "speeds.h5")
    with h5py.File(path, "w") as f:
        f.create_dataset("speeds", data=np.full((96 * len(DETOUR), 2), 10.0, dtype=np.float32))
    return path


def detour_links(profile_file, **arrays):
    g = roadmesh.make_graph([(c, c[0], c[1]) for c in DETOUR], 0, 0)
    n = len(DETOUR)
    given = dict(length=np.full(n, 100.0, F32), ffspeed=np.full(n, 36.0, F32),
                 h5key=np.arange(n, dtype=np.uint64) * 96, geojson=['{"link": "%s"}' % c for c in DETOUR])
    given.update(arrays)
    links = roadmesh.NetworkLinks(g, **given)
    links.open_hdf(profile_file, "speeds")
    return links


def td(links, origin="o", destination="d", spread=0.0, departure=DEP):
    hp = roadmesh.Hyperpath_TD(links.graph)
    arrival = hp.run(origin, destination, departure, links, spread)
    return arrival, sorted(r.id for r in hp.get_hyperpath())


UNRESTRICTED = (DEP + 20.0, ["ad", "oa"])
PENALISED = (DEP + 30.0, ["ab", "bd", "oa"])


def test_two_networks_keep_their_own_restrictions(profile_file, turn_restrictions):
    turn_restrictions(["oa,ad"])  # the global file is no network's
    plain, restricted = detour_links(profile_file), detour_links(profile_file)
    restricted.set_turn_restrictions(np.array([0]), np.array([1]))
    assert td(restricted) == PENALISED
    assert td(plain) == UNRESTRICTED
    assert td(restricted) == PENALISED
    from_edges, to_edges = restricted.turn_restrictions()
    assert (from_edges.dtype, from_edges.tolist(), to_edges.tolist()) == (np.int32, [0], [1])
    assert [a.tolist() for a in plain.turn_restrictions()] == [[], []]


@pytest.mark.parametrize("content, penalised", [
    (b"oa,ad\n", True),
    (b"from_link,to_link\n\noa,ad", True),
    (b"oa,ad\r\n", False),
    (b"oa,ad \n", False),
    (b"", False),
])
def test_read_turn_restrictions_takes_the_file_format(profile_file, tmp_path, content, penalised):
    links = detour_links(profile_file)
    links.set_turn_restrictions([2], [3])
    path = tmp_path / "turns.csv"
    path.write_bytes(content)
    links.read_turn_restrictions(str(path))
    assert td(links) == (PENALISED if penalised else UNRESTRICTED)
    assert [a.tolist() for a in links.turn_restrictions()] == ([[0], [1]] if penalised else [[], []])


def test_turn_restrictions_come_sorted_without_duplicates(profile_file):
    links = detour_links(profile_file)
    links.set_turn_restrictions(np.array([4, 0, 4, 1], dtype=np.int64), [5, 1, 5, 4])
    assert [a.tolist() for a in links.turn_restrictions()] == [[0, 1, 4], [1, 4, 5]]


@pytest.mark.parametrize("from_edges, to_edges, error, message", [
    ([0, 6], [1, 1], ValueError, "from_edges: expected edge indices from 0 to 5, got 6"),
    ([0], [-1], ValueError, "to_edges: expected edge indices from 0 to 5, got -1"),
    ([0, 1], [1], ValueError, "to_edges: expected as many edges as from_edges"),
    ([0.5], [1], TypeError, "from_edges: expected an array of edge indices"),
    ([2 ** 40], [1], ValueError, "from_edges: expected edge indices from 0 to 5"),
])
def test_bad_turns_are_refused_and_change_nothing(profile_file, from_edges, to_edges, error, message):
    links = detour_links(profile_file)
    links.set_turn_restrictions([0], [1])
    with pytest.raises(error, match="^" + message):
        links.set_turn_restrictions(from_edges, to_edges)
    with pytest.raises(RuntimeError, match="Unable to open turn restrictions file '/no/such/file'"):
        links.read_turn_restrictions("/no/such/file")
    assert [a.tolist() for a in links.turn_restrictions()] == [[0], [1]]


@pytest.mark.parametrize("arrays, error, message", [
    (dict(length=np.full(5, 100.0)), ValueError, r"length: expected a one-dimensional array of graph.edge_num \(6\)"),
    (dict(ffspeed=np.full((6, 1), 36.0)), ValueError, "ffspeed: expected a one-dimensional array"),
    (dict(h5key=np.arange(6) - 1), ValueError, "h5key: expected profile rows, 0 or more, got -1"),
    (dict(h5key=np.zeros(6)), TypeError, "h5key: expected an array of integers, got dtype float64"),
    (dict(length=np.array(["a"] * 6)), TypeError, "length: expected an array of numbers"),
    (dict(length=np.full(6, -1.0)), ValueError, r"length\[0\]: expected metres, 0 or more"),
    (dict(ffspeed=np.full(6, np.nan)), ValueError, r"ffspeed\[0\]: expected km/h, 0 or more"),
    (dict(geojson=["{}"] * 7), ValueError, r"geojson: expected graph.edge_num \(6\) texts, got 7"),
])
def test_links_that_do_not_fit_the_graph_are_refused(profile_file, arrays, error, message):
    with pytest.raises(error, match="^" + message):
        detour_links(profile_file, **arrays)


def test_any_number_array_is_taken(profile_file):
    links = detour_links(profile_file, length=[100] * 6, ffspeed=np.full(6, 36, np.int16),
                         h5key=np.arange(6, dtype=np.int32) * 96, geojson=tuple(["{}"] * 6))
    assert links.link_attributes("ab") == (192, 100.0, 36.0, "{}")
    assert td(links) == UNRESTRICTED
    with pytest.raises(IndexError, match="no such link"):
        links.link_attributes("no such link")


def test_dijkstra_reads_free_flow_times(profile_file):
    links = detour_links(profile_file, length=np.array([100, 200, 300, 400, 500, 600], F32))
    d = roadmesh.Dijkstra(links.graph)
    d.run("o", links)
    assert d.get_vlabels() == [0.0, 10.0, 30.0, 40.0, 80.0]
    links.graph.add_edge("late", "o", "d")
    with pytest.raises(IndexError, match="link late is not in the links of this NetworkLinks"):
        d.run("o", links)


class Network(roadmesh.NetworkLinks):
    """As roadmesh.Network derives: constructed by classmethods."""

    @classmethod
    def detour(cls, profile_file):
        self = cls.__new__(cls)
        n = len(DETOUR)
        super(Network, self).__init__(roadmesh.make_graph([(c, c[0], c[1]) for c in DETOUR], 0, 0),
                                      np.full(n, 100.0, F32), np.full(n, 36.0, F32),
                                      np.arange(n, dtype=np.uint64) * 96, [""] * n)
        self.folder = "here"
        self.open_hdf(profile_file, "speeds")
        return self


def test_a_python_subclass_searches_as_its_base(profile_file):
    net = Network.detour(profile_file)
    assert isinstance(net, roadmesh.NetworkLinks) and net.folder == "here" and net.__dict__ == {"folder": "here"}
    net.set_turn_restrictions([0], [1])
    assert td(net) == PENALISED
    d = roadmesh.Dijkstra(net.graph)
    d.run("o", net)
    assert d.get_vlabels()[2] == 20.0
    assert roadmesh.NetworkLinks is roadmesh._roadmesh.NetworkLinks


def test_the_graph_lives_as_long_as_the_links(profile_file):
    links = detour_links(profile_file)
    g = links.graph
    assert links.graph is g
    del g
    import gc

    gc.collect()
    assert links.graph.edge_num == len(DETOUR)


def test_nothing_changes_the_links_while_a_search_reads_them(profile_file):
    import threading
    import time

    links = detour_links(profile_file)
    refusals, stop = [], threading.Event()

    def search():
        while not stop.is_set():
            td(links)

    searcher = threading.Thread(target=search)
    searcher.start()
    try:
        # The search gives the interpreter lock up while it runs; sooner or
        # later a change lands inside one (the limit only guards a hang).
        deadline = time.monotonic() + 60
        while not refusals and time.monotonic() < deadline:
            for change in (lambda: links.set_turn_restrictions([0], [1]), lambda: links.set_turn_restrictions([], [])):
                try:
                    change()
                except RuntimeError as e:
                    refusals.append(str(e))
    finally:
        stop.set()
        searcher.join()
    assert refusals[:1] == ["NetworkLinks object is read by a search that has not ended"]
    links.set_turn_restrictions([], [])
    assert td(links) == UNRESTRICTED


# --------------------------- the same links through the database and in memory

POINTS = 60


@pytest.fixture(scope="module")
def scene(pg, tmp_path_factory):
    """A seeded random network in the private server, read by a Drmhelper,
    and a NetworkLinks built from what the helper read, on the same graph."""
    rng = np.random.default_rng(11)
    lonlat = np.unique(np.round(np.column_stack([139.70 + rng.uniform(0, 0.04, POINTS),
                                                 35.60 + rng.uniform(0, 0.03, POINTS)]), 6), axis=0)
    pairs = set()
    for a in range(len(lonlat)):
        for b in np.argsort(np.hypot(*(lonlat - lonlat[a]).T))[1:4].tolist():
            pairs.update(p for p in ((a, b), (b, a)) if rng.random() < 0.85)
    rows = [link("L%d" % k, [tuple(lonlat[a].tolist()), tuple(lonlat[b].tolist())],
                 length=float(round(rng.uniform(30, 2500), 2)), ffspeed=float(round(rng.uniform(15, 90), 1)),
                 h5key=96 * k) for k, (a, b) in enumerate(sorted(pairs))]
    load(pg, "network_links_scene", rows)
    path = str(tmp_path_factory.mktemp("profiles") / "speeds.h5")
    profile = np.empty((96 * len(rows), 2), dtype=np.float32)
    profile[:, 0] = rng.uniform(2, 30, len(profile))
    profile[:, 1] = profile[:, 0] * rng.uniform(0.3, 1.15, len(profile))
    with h5py.File(path, "w") as f:
        f.create_dataset("speeds", data=profile)

    helper = roadmesh.Drmhelper()
    g = helper.make_graph("network_links_scene", 0, 0)
    helper.open_hdf(path, "speeds")
    attributes = [helper.link_attributes(g.get_edge(e).id) for e in range(g.edge_num)]
    h5key, length, ffspeed, geojson = zip(*attributes)
    links = roadmesh.NetworkLinks(g, np.array(length, F32), np.array(ffspeed, F32), np.array(h5key, np.uint64),
                                  list(geojson))
    links.open_hdf(path, "speeds")
    # Turns onto the reverse link and others, at about a third of the vertices.
    lines = ["from_link,to_link", ""]
    for v in range(len(g)):
        vertex = g.get_vertex(v)
        ins, outs = list(vertex.in_edges), list(vertex.out_edges)
        if ins and outs and rng.random() < 0.35:
            lines.append("%s,%s" % (ins[rng.integers(len(ins))].id, outs[rng.integers(len(outs))].id))
    vertices = [g.get_vertex(v).id for v in range(len(g))]
    od = [(vertices[a], vertices[b]) for a, b in rng.integers(0, len(vertices), (8, 2))]
    yield helper, links, g, lines, od
    helper.close_hdf()
    links.close_hdf()


def outcome(search, origin, destination, departure, source, spread):
    hp = roadmesh.Hyperpath_TD(search)
    try:
        arrival = hp.run(origin, destination, departure, source, spread)
    except RuntimeError as e:
        assert str(e) == "GRAPH_ERROR: OD pair not accessible"
        return None
    return bits(arrival), [(r.id, bits(r.p), r.od_flg, bits(r.len), r.fid, r.tid, r.geojson)
                           for r in hp.get_hyperpath()]


@pytest.mark.parametrize("restricted", [False, True])
def test_the_same_links_give_the_same_results_as_through_the_database(scene, turn_restrictions, tmp_path,
                                                                       restricted):
    helper, links, g, lines, od = scene
    turn_restrictions(lines if restricted else [])
    path = tmp_path / "turns.csv"
    path.write_text("\n".join(lines if restricted else []))
    links.read_turn_restrictions(str(path))
    assert len(links.turn_restrictions()[0]) == (len(lines) - 2 if restricted else 0)
    reached = 0
    for origin, destination in od:
        for departure in DEPARTURES:
            for spread in (0.0, 0.7):
                expected = outcome(g, origin, destination, departure, helper, spread)
                assert outcome(g, origin, destination, departure, links, spread) == expected
                reached += expected is not None
        d_helper, d_links = roadmesh.Dijkstra(g), roadmesh.Dijkstra(g)
        d_helper.run(origin, helper)
        d_links.run(origin, links)
        assert d_links.get_vlabels() == d_helper.get_vlabels()
    assert reached >= len(DEPARTURES) * 2  # searches that found a hyperpath were compared
