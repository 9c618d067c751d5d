"""What a batch must equal: the same queries as a plain loop of single
searches, one new search object per query. Also the small networks the batch
tests share."""

import math

import h5py
import numpy as np

import roadmesh
import sample_network as sn
from db_tables import load
from roadmesh import batch


def random_road_graph(side=12, seed=3):
    """A jittered grid with two-way links, a few dropped and a few one-way,
    so that some vertices cannot be reached from others, plus a vertex with
    no links. Returns (graph, weights_min, weights_max, vertex ids)."""
    rng = np.random.default_rng(seed)
    rows = []
    for i in range(side):
        for j in range(side):
            for di, dj in ((1, 0), (0, 1)):
                a, b = (i, j), (i + di, j + dj)
                if b[0] >= side or b[1] >= side or rng.random() < 0.05:
                    continue
                ends = [(a, b), (b, a)]
                if rng.random() < 0.1:  # one-way
                    ends = ends[:1]
                for t, h in ends:
                    rows.append(("e%d_%d-%d_%d" % (t + h), "v%d_%d" % t, "v%d_%d" % h))
    g = roadmesh.make_graph(rows, *roadmesh.summarize(rows))
    g.add_vertex("alone")
    wmin = rng.uniform(5.0, 60.0, g.edge_num)
    wmax = wmin * rng.uniform(1.0, 2.0, g.edge_num)
    wmax[::7] = wmin[::7]  # links without spread
    ids = [g.get_vertex(k).id for k in range(g.vertex_num)]
    return g, wmin, wmax, ids


class CountingSearch(batch.DijkstraSearch):
    """Dijkstra whose searchers write a line (first and last row + 1) to the
    file `log` for every piece of queries they run: threads and the worker
    processes of a cluster on this machine all append to it."""

    def __init__(self, graph, weights, log):
        super().__init__(graph, weights)
        self.log = log

    def load(self):
        return _CountingLoaded(super().load(), self.log)


class _CountingLoaded:
    def __init__(self, loaded, log):
        self.loaded, self.log = loaded, log

    def searcher(self):
        return _CountingSearcher(self.loaded.searcher(), self.log)


class _CountingSearcher:
    def __init__(self, searcher, log):
        self.searcher, self.log = searcher, log

    def run(self, queries, first, part):
        with open(self.log, "a") as f:
            f.write("%d %d\n" % (part.start, part.stop))
        self.searcher.run(queries, first, part)


def rows_run(log):
    """Query rows the searchers of a CountingSearch have run."""
    try:
        with open(log) as f:
            return sum(int(stop) - int(start) for start, stop in (line.split() for line in f))
    except FileNotFoundError:
        return 0


def error_text(e):
    return "%s: %s" % (type(e).__name__, e)


def loop_dijkstra(g, weights, queries):
    """(label, error) per (origin, destination)."""
    out = []
    for o, d in queries:
        try:
            search = roadmesh.Dijkstra(g)
            search.run(o, weights)
            out.append((search.get_vlabels()[g.get_vertex(d).idx], None))
        except Exception as e:
            out.append((math.nan, error_text(e)))
    return out


def loop_hyperpath(g, wmin, wmax, h, queries):
    """([(link, probability)], error) per (origin, destination)."""
    out = []
    for o, d in queries:
        try:
            search = roadmesh.Hyperpath(g)
            search.run(o, d, wmin, wmax, h)
            out.append((search.get_hyperpath(), None))
        except Exception as e:
            out.append(([], error_text(e)))
    return out


def loop_td(helper, g, queries):
    """(arrival, [(link, probability)], error) per (origin, destination,
    departure, spread)."""
    out = []
    for o, d, departure, spread in queries:
        try:
            search = roadmesh.Hyperpath_TD(g)
            arrival = search.run(o, d, departure, helper, spread)
            out.append((arrival, [(r.id, r.p) for r in search.get_hyperpath()], None))
        except Exception as e:
            out.append((math.nan, [], error_text(e)))
    return out


def joined(chunks):
    """One BatchResult of dicts of arrays from consecutive chunks."""
    chunks = list(chunks)
    queries = {name: np.concatenate([c.queries[name] for c in chunks]) for name in chunks[0].queries}
    if chunks[0].links is None:
        return batch.BatchResult(queries, None)
    return batch.BatchResult(queries, {name: np.concatenate([c.links[name] for c in chunks])
                                       for name in chunks[0].links})


def links_by_query(links, count):
    """[(link, probability)] per query number from a links table."""
    out = [[] for _ in range(count)]
    for q, link, p in zip(links["query"], links["link"], links["probability"]):
        out[q].append((link, p))
    return out


def errors(table):
    return [None if not isinstance(e, str) else e for e in table["error"]]


def same_number(a, b):
    return a == b or (math.isnan(a) and math.isnan(b))


def assert_dijkstra_matches(result, expected, queries):
    q = result.queries
    assert list(q["query"]) == list(range(len(queries)))
    assert list(zip(q["origin"], q["destination"])) == [tuple(row) for row in queries]
    assert errors(q) == [e for _, e in expected]
    for k, ((label, _), got) in enumerate(zip(expected, q["label"])):
        assert same_number(label, got), "query %d" % k
    assert result.links is None


def assert_hyperpath_matches(result, expected, queries):
    q = result.queries
    assert list(q["query"]) == list(range(len(queries)))
    assert errors(q) == [e for _, e in expected]
    assert links_by_query(result.links, len(queries)) == [links for links, _ in expected]


def assert_td_matches(result, expected, queries):
    q = result.queries
    assert list(q["query"]) == list(range(len(queries)))
    assert list(zip(q["origin"], q["destination"], q["departure"])) == [tuple(r[:3]) for r in queries]
    assert all(same_number(r[3], got) for r, got in zip(queries, q["spread"]))
    assert errors(q) == [e for _, _, e in expected]
    for k, ((arrival, _, _), got) in enumerate(zip(expected, q["arrival"])):
        assert same_number(arrival, got), "query %d" % k
    assert links_by_query(result.links, len(queries)) == [links for _, links, _ in expected]


class TDNetwork:
    """A grid of links in a table on the private server and a profile file
    with speeds that change from slot to slot; column 1 slower than column 0."""

    def __init__(self, pg, tmp_path, table, side=4, seed=5):
        rng = np.random.default_rng(seed)
        links = sn.grid_links(side, side)
        load(pg, table, links)
        s0 = rng.uniform(4.0, 15.0, (len(links) * 96,)).astype(np.float32)
        s1 = (s0 * rng.uniform(0.4, 1.0, s0.shape)).astype(np.float32)
        self.profile = str(tmp_path / ("%s.h5" % table))
        with h5py.File(self.profile, "w") as f:
            f.create_dataset("speeds", data=np.stack([s0, s1], 1))
        self.table = table
        self.codes = [link["linkcode"] for link in links]
        self.helper = roadmesh.Drmhelper()
        self.graph = self.helper.make_graph(table, 0, 0)
        self.helper.open_hdf(self.profile, "speeds")
        self.vertices = [self.graph.get_vertex(k).id for k in range(self.graph.vertex_num)]

    def queries(self, count, seed=9):
        """Random pairs at departures around the clock (some past midnight)
        and spreads from 0 to 2, with failing queries among them: an unknown
        vertex, a negative departure, a NaN spread, an origin equal to its
        destination."""
        rng = np.random.default_rng(seed)
        v = self.vertices
        rows = [(v[a], v[b], int(t), float(s)) for a, b, t, s in zip(
            rng.integers(0, len(v), count), rng.integers(0, len(v), count),
            rng.integers(0, 2 * 86400, count), rng.choice([0.0, 0.5, 1.0, 2.0], count))]
        rows[1] = ("POINT(0 0)", v[0], 3600, 1.0)
        rows[2] = (v[0], v[-1], -5, 1.0)
        rows[3] = (v[0], v[-1], 3600, math.nan)
        rows[4] = (v[2], v[2], 7200, 0.5)
        return rows
