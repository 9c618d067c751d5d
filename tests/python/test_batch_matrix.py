"""roadmesh.batch.matrix: travel times from every origin to every destination
equal scipy's shortest paths on random graphs and on a real network, on
threads and on Dask; unknown identifiers give NaN rows and columns and an
error each, worded as batch.run words them; each distinct origin costs one
search, in the matrix and in batch.run alike."""

import numpy as np
import pytest
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import dijkstra as scipy_dijkstra

import roadmesh
from batch_reference import loop_dijkstra, random_road_graph
from roadmesh import batch
from tntp import read_links

# Our labels are float32 sums of float32-rounded weights, scipy's float64
# sums of the weights as given. A label of k links is then off by at most
# k * 2**-24 of itself (one rounding per weight and per addition, to first
# order), and that holds also where rounding picks another of two nearly
# equal paths; k is below the vertex count.
UNIT_ROUNDOFF = 2.0 ** -24


def network(rows):
    """(graph, tails, heads) from (tail, head) vertex identifiers; edge k is
    "e<k>"."""
    edges = [("e%d" % k, t, h) for k, (t, h) in enumerate(rows)]
    return roadmesh.make_graph(edges, *roadmesh.summarize(edges))


def random_case(seed):
    """A random directed graph with parallel links and loops, and some
    vertices that reach only a few others."""
    rng = np.random.default_rng(seed)
    n = int(rng.integers(20, 200))
    m = int(rng.integers(n, 3 * n))
    rows = [("v%d" % t, "v%d" % h) for t, h in zip(rng.integers(0, n, m), rng.integers(0, n, m))]
    return rows, rng.uniform(0.01, 50.0, m)


def grid_case(_seed):
    """The batch tests' road grid with a vertex that reaches no other and
    one that no other reaches."""
    g, wmin, _, _ = random_road_graph()
    rows = [(g.get_edge(k).get_fv().id, g.get_edge(k).get_tv().id) for k in range(g.edge_num)]
    return rows + [("v0_0", "sink"), ("source", "v0_0")], np.concatenate([wmin, [4.0, 2.5]])


def anaheim_case(_seed):
    links = read_links("Anaheim")
    return [(t, h) for t, h, _ in links], np.array([w for _, _, w in links])


def scipy_times(rows, weights, origins, destinations):
    """scipy's matrix over the same links, cheapest of parallel links kept
    (scipy would add them up)."""
    ids = sorted({v for row in rows for v in row})
    at = {v: k for k, v in enumerate(ids)}
    best = {}
    for (t, h), w in zip(rows, weights):
        best[at[t], at[h]] = min(w, best.get((at[t], at[h]), np.inf))
    (tails, heads), w = zip(*best), list(best.values())
    m = csr_matrix((np.array(w, dtype=np.float64), (tails, heads)), shape=(len(ids), len(ids)))
    full = scipy_dijkstra(m, directed=True, indices=[at[o] for o in origins])
    return full[:, [at[d] for d in destinations]].reshape(len(origins), len(destinations))


def assert_equals_scipy(times, reference, vertex_count):
    assert times.dtype == np.float64 and times.shape == reference.shape
    np.testing.assert_array_equal(np.isinf(times), np.isinf(reference))
    finite = np.isfinite(reference)
    np.testing.assert_allclose(times[finite], reference[finite], rtol=vertex_count * UNIT_ROUNDOFF, atol=0)


@pytest.mark.parametrize("threads", [1, 3])
@pytest.mark.parametrize("make, seed", [(random_case, s) for s in range(4)] + [(grid_case, 0), (anaheim_case, 0)],
                         ids=["random-%d" % s for s in range(4)] + ["grid", "anaheim"])
def test_matrix_equals_scipy(make, seed, threads):
    rows, weights = make(seed)
    g = network(rows)
    ids = [g.get_vertex(k).id for k in range(g.vertex_num)]
    rng = np.random.default_rng(seed + 100)
    origins = [ids[k] for k in rng.integers(0, len(ids), 25)]  # some twice
    destinations = [ids[k] for k in rng.permutation(len(ids))]
    times, errors = batch.matrix(batch.DijkstraSearch(g, weights), origins, destinations, threads=threads)
    assert errors == []
    reference = scipy_times(rows, weights, origins, destinations)
    assert_equals_scipy(times, reference, g.vertex_num)


class CountedRuns(batch.DijkstraSearch):
    """Dijkstra whose searchers append each origin they search from to the
    list `runs` (threads of this process only)."""

    runs = []

    def load(self):
        return _CountedLoaded(super().load())


class _CountedLoaded:
    def __init__(self, loaded):
        self.loaded = loaded

    def searcher(self):
        searcher = self.loaded.searcher()
        searcher.search = _CountedDijkstra(searcher.search)
        return searcher


class _CountedDijkstra:
    def __init__(self, search):
        self.search = search

    def run(self, origin, weights):
        CountedRuns.runs.append(origin)
        return self.search.run(origin, weights)

    def get_vlabels(self, numpy=None):
        return self.search.get_vlabels(numpy=numpy)


@pytest.fixture
def counted(road):
    g, wmin, _, _ = road
    CountedRuns.runs = []
    return CountedRuns(g, wmin)


@pytest.fixture(scope="module")
def road():
    return random_road_graph()


def batch_labels(search, origins, destinations, threads):
    """The matrix as batch.run gives it, pair by pair, and the error of each
    pair."""
    pairs = [(o, d) for o in origins for d in destinations]
    q = batch.run(search, pairs, threads=threads, as_frame=False).queries
    shape = (len(origins), len(destinations))
    return q["label"].reshape(shape), np.array(q["error"], dtype=object).reshape(shape)


@pytest.mark.parametrize("threads", [1, 4])
def test_unknown_ids_give_nan_rows_and_columns_and_the_batch_errors(counted, threads):
    ids = [counted.graph.get_vertex(k).id for k in range(counted.graph.vertex_num)]
    origins = [ids[3], "nowhere", ids[3], "alone", "nowhere", ids[40]]
    destinations = [ids[0], "zz", ids[3], ids[3], "alone", "nowhere"]
    times, errors = batch.matrix(counted, origins, destinations, threads=threads)
    assert sorted(CountedRuns.runs) == sorted([ids[3], "alone", ids[40]])  # one search per known origin
    labels, pair_errors = batch_labels(batch.DijkstraSearch(counted.graph, counted.weights), origins, destinations,
                                       threads)
    np.testing.assert_array_equal(times, labels)  # NaN where the pair failed, the same labels elsewhere
    assert np.isnan(times[[1, 4]]).all() and np.isnan(times[:, [1, 5]]).all()
    assert np.isinf(times[[0, 2, 5], 4]).all() and np.isinf(times[3, [0, 2, 3]]).all() and times[3, 4] == 0
    assert errors == [
        batch.MatrixError("origins", 1, "nowhere", pair_errors[1, 0]),
        batch.MatrixError("origins", 4, "nowhere", pair_errors[4, 0]),
        batch.MatrixError("destinations", 1, "zz", pair_errors[0, 1]),
        batch.MatrixError("destinations", 5, "nowhere", pair_errors[0, 5]),
    ]
    assert errors[0].error == "RuntimeError: ERROR: vertex not exist: nowhere"
    assert errors[2].error == "IndexError: unordered_map::at: key not found: 'zz'"


def test_repeated_origins_and_destinations_repeat_rows_and_columns(road):
    g, wmin, _, ids = road
    origins, destinations = [ids[5], ids[9], ids[5]], [ids[1], ids[2], ids[1], ids[7]]
    times, _ = batch.matrix(batch.DijkstraSearch(g, wmin), origins, destinations, threads=2)
    single, _ = batch.matrix(batch.DijkstraSearch(g, wmin), [ids[5], ids[9]], [ids[1], ids[2], ids[7]])
    np.testing.assert_array_equal(times, single[[0, 1, 0]][:, [0, 1, 0, 2]])


@pytest.mark.parametrize("origins, destinations, shape, failed", [
    ([], [], (0, 0), []),
    ([], ["v0_0", "zz"], (0, 2), [("destinations", 1)]),
    (["v0_0", "nowhere"], [], (2, 0), [("origins", 1)]),
    (np.array(["v0_0", "v1_1"]), ("v0_0",), (2, 1), []),
])
def test_empty_and_other_forms_of_input(counted, origins, destinations, shape, failed):
    times, errors = batch.matrix(counted, origins, destinations)
    assert times.shape == shape and times.dtype == np.float64
    assert [(e.argument, e.position) for e in errors] == failed
    assert len(CountedRuns.runs) == (shape[0] if shape[1] else 0)  # no destination, no search


@pytest.mark.parametrize("make_search, origins, destinations, threads, error, message", [
    (lambda g, w: batch.HyperpathSearch(g, w, w), ["v0_0"], ["v1_1"], None, TypeError,
     "^search: a HyperpathSearch gives attractive links per origin-destination pair, not one travel time"),
    (lambda g, w: batch.HyperpathTDSearch(network="/nowhere"), ["v0_0"], ["v1_1"], None, TypeError,
     "^search: a HyperpathTDSearch gives"),
    (lambda g, w: roadmesh.Dijkstra(g), ["v0_0"], ["v1_1"], None, TypeError, "^search: expected a DijkstraSearch"),
    (lambda g, w: batch.DijkstraSearch(g, w), "v0_0", ["v1_1"], None, TypeError,
     "^origins: expected a sequence of vertex identifiers"),
    (lambda g, w: batch.DijkstraSearch(g, w), ["v0_0"], ["v1_1", 3], None, TypeError,
     r"^destinations: position 1 is 3, expected a vertex identifier \(str\)$"),
    (lambda g, w: batch.DijkstraSearch(g, w), ["v0_0"], 5, None, TypeError,
     "^destinations: expected a sequence of vertex identifiers"),
    (lambda g, w: batch.DijkstraSearch(g, w), ["v0_0"], ["v1_1"], 0, ValueError,
     "^threads: expected a whole number of 1 or more, got 0$"),
])
def test_bad_arguments_are_refused(road, make_search, origins, destinations, threads, error, message):
    g, wmin, _, _ = road
    with pytest.raises(error, match=message):
        batch.matrix(make_search(g, wmin), origins, destinations, threads=threads)


def test_on_dask_the_matrix_equals_the_threads_one(dask_client, road, capsys):
    g, wmin, _, ids = road
    origins = ids[::3] + ["nowhere", ids[0]]
    destinations = ids[::2] + ["zz"]
    search = batch.DijkstraSearch(g, wmin)
    on_threads = batch.matrix(search, origins, destinations, threads=2)
    on_dask = batch.matrix(search, origins, destinations, client=dask_client, progress=True)
    np.testing.assert_array_equal(on_dask[0], on_threads[0])
    assert on_dask[1] == on_threads[1] and len(on_dask[1]) == 2
    searched = len(set(origins)) - 1
    assert "%d/%d" % (searched, searched) in capsys.readouterr().err


def shuffled_pairs(ids, count, origins, seed=4):
    """Pairs from a few origins in no order, with failing ones among them."""
    rng = np.random.default_rng(seed)
    starts = [ids[k] for k in rng.integers(0, len(ids), origins)]
    rows = [(starts[a], ids[b]) for a, b in zip(rng.integers(0, origins, count), rng.integers(0, len(ids), count))]
    rows[2], rows[9], rows[11] = ("nowhere", ids[0]), (starts[0], "nowhere"), ("nowhere", ids[3])
    return rows


@pytest.mark.parametrize("threads", [1, 3])
@pytest.mark.parametrize("chunk_size", [None, 7, 50])
def test_run_searches_each_origin_once_per_chunk_and_keeps_query_order(counted, threads, chunk_size):
    ids = [counted.graph.get_vertex(k).id for k in range(counted.graph.vertex_num)]
    queries = shuffled_pairs(ids, 300, 12)
    result = batch.run(counted, queries, threads=threads, chunk_size=chunk_size, as_frame=False)
    expected = loop_dijkstra(counted.graph, counted.weights, queries)
    q = result.queries
    assert q["query"].tolist() == list(range(300))
    assert list(zip(q["origin"], q["destination"])) == queries
    assert [e if isinstance(e, str) else None for e in q["error"]] == [e for _, e in expected]
    np.testing.assert_array_equal(q["label"], [label for label, _ in expected])
    chunk = chunk_size or 300
    per_chunk = [len({o for o, _ in queries[a:a + chunk]}) for a in range(0, 300, chunk)]
    assert len(CountedRuns.runs) == sum(per_chunk)
