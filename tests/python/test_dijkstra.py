import array
import gc
import os
import sys
import threading

import numpy as np
import pytest
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import dijkstra as scipy_dijkstra

import roadmesh
from child import run_child
from lock_probe import runs_without_the_interpreter_lock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "bench"))
from road_like import road_like  # noqa: E402


def graph_of(n, tails, heads):
    """Vertex "v<i>" gets index i; edge k is "e<k>"."""
    g = roadmesh.Graph(n, len(tails))
    for v in range(n):
        g.add_vertex("v%d" % v)
    for k, (t, h) in enumerate(zip(tails, heads)):
        g.add_edge("e%d" % k, "v%d" % t, "v%d" % h)
    return g


def scipy_labels(n, tails, heads, weights, origin):
    # scipy adds up parallel entries, so keep the cheapest of each pair.
    best = {}
    for t, h, w in zip(tails, heads, weights):
        best[(t, h)] = min(w, best.get((t, h), np.inf))
    (t, h), w = zip(*best.keys()), list(best.values())
    m = csr_matrix((np.array(w, dtype=np.float64), (t, h)), shape=(n, n))
    return scipy_dijkstra(m, directed=True, indices=origin)


def random_case(seed):
    rng = np.random.default_rng(seed)
    n = int(rng.integers(20, 300))
    m = int(rng.integers(n, 5 * n))
    tails = rng.integers(0, n, m).tolist()
    heads = rng.integers(0, n, m).tolist()
    weights = rng.uniform(0.001, 50.0, m).astype(np.float32)
    return n, tails, heads, weights


def grid_case(seed):
    net = road_like(side=25, seed=seed)
    return net["vertex_count"], net["tails"].tolist(), net["heads"].tolist(), net["seconds"].astype(np.float32)


@pytest.mark.parametrize("make", [random_case, grid_case], ids=["random", "grid"])
@pytest.mark.parametrize("seed", range(6))
def test_labels_equal_scipy(make, seed):
    n, tails, heads, weights = make(seed)
    g = graph_of(n, tails, heads)
    d = roadmesh.Dijkstra(g)
    for origin in (0, n // 2, n - 1):
        d.run("v%d" % origin, weights)
        ours = np.array(d.get_vlabels())
        ref = scipy_labels(n, tails, heads, weights.astype(np.float64), origin)
        # Ours are float32 sums along the path, scipy's float64 sums.
        np.testing.assert_array_equal(np.isinf(ours), np.isinf(ref))
        np.testing.assert_allclose(ours[~np.isinf(ref)], ref[~np.isinf(ref)], rtol=2e-5, atol=1e-6)


@pytest.mark.parametrize("seed", range(3))
def test_paths_are_shortest_and_follow_edges(seed):
    n, tails, heads, weights = random_case(100 + seed)
    g = graph_of(n, tails, heads)
    d = roadmesh.Dijkstra(g)
    d.run("v0", weights)
    labels = d.get_vlabels()
    cheapest = {}
    for t, h, w in zip(tails, heads, weights.tolist()):
        cheapest[(t, h)] = min(w, cheapest.get((t, h), np.inf))
    for v in range(n):
        if labels[v] == np.inf:
            continue
        path = [int(x[1:]) for x in d.get_path("v0", "v%d" % v)]
        assert path[0] == 0 and path[-1] == v
        total = np.float32(0)
        for a, b in zip(path, path[1:]):
            total = np.float32(total + np.float32(cheapest[(a, b)]))
        assert total == np.float32(labels[v])


@pytest.fixture
def small():
    # a->b 2, b->c 3, a->c 10, d->a 1 (d unreachable from a)
    g = roadmesh.Graph(4, 4)
    for e, t, h in [("ab", "a", "b"), ("bc", "b", "c"), ("ac", "a", "c"), ("da", "d", "a")]:
        g.add_edge(e, t, h)
    return g, [2.0, 3.0, 10.0, 1.0]


def test_get_path_and_labels(small):
    g, w = small
    d = roadmesh.Dijkstra(g)
    d.run("a", w)
    assert d.get_path("a", "c") == ["a", "b", "c"]
    assert d.get_path("a", "a") == ["a"]
    assert all(type(x) is str for x in d.get_path("a", "c"))
    assert d.get_vlabels() == [0.0, 2.0, 5.0, float("inf")]


def test_error_texts_word_for_word(small):
    g, w = small
    d = roadmesh.Dijkstra(g)
    d.run("a", w)
    with pytest.raises(RuntimeError) as unaccessible:
        d.get_path("a", "d")
    assert type(unaccessible.value) is RuntimeError
    assert str(unaccessible.value) == "ERROR: d unaccessible from a"
    with pytest.raises(RuntimeError) as wrong_origin:
        d.get_path("b", "c")
    assert str(wrong_origin.value) == "ERROR: the search ran from a, not from b; run it from b first"
    with pytest.raises(IndexError, match="^unordered_map::at: key not found: 'nowhere'$"):
        d.get_path("a", "nowhere")
    with pytest.raises(RuntimeError, match="^ERROR: vertex not exist: zz$"):
        d.run("zz", w)


@pytest.mark.parametrize("convert", [
    lambda w: w,
    tuple,
    lambda w: [int(x) for x in w],
    lambda w: np.array(w, dtype=np.float32),
    lambda w: np.array(w, dtype=np.float64),
    lambda w: np.repeat(np.array(w), 2)[::2],  # strided view
    lambda w: array.array("d", w),
], ids=["list", "tuple", "ints", "float32", "float64", "strided", "array"])
def test_weight_forms(small, convert):
    g, w = small
    d = roadmesh.Dijkstra(g)
    d.run("d", convert(w))
    assert d.get_vlabels() == [1.0, 3.0, 6.0, 0.0]


@pytest.mark.parametrize("weights", [[2.0, 3.0, 10.0], [2.0, 3.0, 10.0, 1.0, 1.0], []], ids=["short", "long", "empty"])
def test_wrong_number_of_weights_is_a_value_error(small, weights):
    g, _ = small
    with pytest.raises(ValueError, match="expected 4 values"):
        roadmesh.Dijkstra(g).run("a", weights)


@pytest.mark.parametrize("bad", [-1.0, -np.inf])
def test_negative_weight_is_a_value_error_naming_the_link_and_keeps_the_last_result(small, bad):
    g, w = small
    d = roadmesh.Dijkstra(g)
    d.run("a", w)
    with pytest.raises(ValueError, match=r"^negative weight of edge index 3 \(link da\)$"):
        d.run("a", np.array([2.0, 3.0, 10.0, bad]))
    assert d.get_vlabels() == [0.0, 2.0, 5.0, float("inf")]


def test_nan_weight_is_refused_and_names_its_edge(small):
    g, w = small
    d = roadmesh.Dijkstra(g)
    d.run("a", w)
    with pytest.raises(ValueError, match="^weight of edge index 1 is NaN$"):
        d.run("b", [2.0, float("nan"), 10.0, 1.0])
    assert d.get_path("a", "c") == ["a", "b", "c"]


def test_one_object_serves_several_queries(small):
    g, w = small
    d = roadmesh.Dijkstra(g)
    d.run("a", w)
    d.run("b", w)
    assert d.get_vlabels() == [float("inf"), 0.0, 3.0, float("inf")]
    with pytest.raises(RuntimeError, match="^ERROR: the search ran from b, not from a"):
        d.get_path("a", "c")
    assert d.get_path("b", "c") == ["b", "c"]


def test_search_keeps_its_graph_alive():
    g = roadmesh.Graph(0, 0)
    g.add_edge("ab", "a", "b")
    d = roadmesh.Dijkstra(g)
    del g
    gc.collect()
    d.run("a", [1.5])
    assert d.get_path("a", "b") == ["a", "b"]


def test_vertices_added_after_the_search_object_are_searched(small):
    g, w = small
    d = roadmesh.Dijkstra(g)
    g.add_edge("xy", "x", "y")
    with pytest.raises(ValueError, match="5"):
        d.run("x", w)  # the weights follow the graph as it is now
    d.run("x", w + [4.0])
    assert d.get_path("x", "y") == ["x", "y"]
    assert d.get_vlabels() == [float("inf")] * 4 + [0.0, 4.0]


def test_search_runs_without_the_interpreter_lock():
    net = road_like(side=150)
    n = net["vertex_count"]
    g = roadmesh.make_graph([("e%d" % i, "v%d" % t, "v%d" % h)
                             for i, (t, h) in enumerate(zip(net["tails"].tolist(), net["heads"].tolist()))], n, n)
    d = roadmesh.Dijkstra(g)
    weights = net["seconds"].astype(np.float32)
    assert runs_without_the_interpreter_lock(lambda: d.run("v0", weights))
    # The probe itself: a call that keeps the lock is told apart.
    assert not runs_without_the_interpreter_lock(lambda: d.get_vlabels(), limit=0.5)


def test_calls_during_a_search_in_another_thread_are_refused_or_complete():
    net = road_like(side=150)
    n = net["vertex_count"]
    g = roadmesh.make_graph([("e%d" % i, "v%d" % t, "v%d" % h)
                             for i, (t, h) in enumerate(zip(net["tails"].tolist(), net["heads"].tolist()))], n, n)
    d = roadmesh.Dijkstra(g)
    weights = net["seconds"].astype(np.float32)
    d.run("v0", weights)
    expected = d.get_vlabels()
    done = threading.Event()

    refusal = "Dijkstra object is in use by a search that has not ended"

    def searcher():
        try:
            for _ in range(5):
                try:
                    d.run("v0", weights)
                except RuntimeError as e:
                    assert str(e) == refusal
        finally:
            done.set()

    t = threading.Thread(target=searcher)
    t.start()
    while not done.is_set():
        for call in (lambda: d.get_vlabels(), lambda: d.get_path("v0", "v%d" % (n - 1)),
                     lambda: d.run("v0", weights)):
            try:
                result = call()
                if isinstance(result, list) and len(result) == n:
                    assert result == expected
            except RuntimeError as e:
                assert str(e) == refusal
    t.join()
    assert d.get_vlabels() == expected


@pytest.mark.parametrize("make", ["roadmesh.Dijkstra(None)", "roadmesh.Hyperpath(None)"])
def test_none_for_a_graph_is_a_type_error_not_a_crash(make):
    out = run_child("""
        try:
            %s
        except TypeError as e:
            print("TypeError")
    """ % make)
    assert out.split() == ["TypeError"]


class ClaimsLength:
    """A sequence whose length says more than it holds; counts item reads."""

    def __init__(self, n):
        self.n, self.reads = n, 0

    def __len__(self):
        return self.n

    def __getitem__(self, k):
        self.reads += 1
        if k >= 4:
            raise IndexError(k)
        return 1.0


@pytest.mark.parametrize("n", [10 ** 9, 10 ** 8, 5, 3])
def test_length_is_checked_before_anything_is_converted(small, n):
    g, _ = small
    seq = ClaimsLength(n)
    with pytest.raises(ValueError, match="^weights: expected 4 values, one per edge index, got %d$" % n):
        roadmesh.Dijkstra(g).run("a", seq)
    assert seq.reads == 0
    with pytest.raises(ValueError, match="got 100000000$"):
        roadmesh.Dijkstra(g).run("a", range(10 ** 8))


def test_get_path_before_any_run_says_so(small):
    g, w = small
    d = roadmesh.Dijkstra(g)
    with pytest.raises(RuntimeError, match="^ERROR: the search has not run; call run first$"):
        d.get_path("a", "b")
    with pytest.raises(ValueError):
        d.run("a", [1.0, -1.0, 1.0, 1.0])
    with pytest.raises(RuntimeError, match="has not run"):
        d.get_path("a", "b")
