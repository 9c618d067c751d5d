import gc
import threading

import numpy as np
import pytest

import roadmesh
from child import run_child
from lock_probe import runs_without_the_interpreter_lock
from one_trip import one_trip

NOT_SET = ("ERROR: hyperpath not set, please conduct Hyperpath::run(string _oid, string _did, "
           "float* weights_min, float* weights_max, const float* h) first")


class SubList(list):
    """Not an exact list: always read item by item."""


class SubArray(np.ndarray):
    """Not an exact ndarray: always read item by item."""


# Each kind turns a list of floats into an input; the protocol kinds make
# run read item by item, the others let it take the values up front.
KINDS = {
    "list": list,
    "tuple": tuple,
    "float64": lambda v: np.array(v, dtype=np.float64),
    "float32": lambda v: np.array(v, dtype=np.float32),
    "strided float64": lambda v: np.repeat(np.array(v, dtype=np.float64), 2)[::2],
}
PROTOCOL_KINDS = {
    "list": SubList,
    "tuple": SubList,
    "float64": lambda v: np.array(v, dtype=np.float64).view(SubArray),
    "float32": lambda v: np.array(v, dtype=np.float32).view(SubArray),
    "strided float64": lambda v: np.array(v, dtype=np.float64).view(SubArray),
}


def graph_of(links):
    return roadmesh.make_graph([(e, t, h) for e, t, h, _, _ in links], 8, len(links))


def run(links, origin, dest, kind=list, h=None):
    g = graph_of(links)
    hp = roadmesh.Hyperpath(g)
    h = [0.0] * g.vertex_num if h is None else [h.get(g.get_vertex(i).id, 0.0) for i in range(g.vertex_num)]
    hp.run(origin, dest, kind([l[3] for l in links]), kind([l[4] for l in links]), kind(h))
    return hp


# d <- m <- o, and o -> d meeting the attractiveness test with equality.
TWO_ROUTES = [("b", "m", "d", 1.0, 1.5), ("a2", "o", "m", 1.0, 2.0), ("a1", "o", "d", 3.5, 4.5)]
# o -> d (1), x -> d (5), z -> d (0.5), w -> z (1), y -> x (1).
STOP = [("od", "o", "d", 1.0, 1.0), ("xd", "x", "d", 5.0, 5.0), ("zd", "z", "d", 0.5, 0.5),
        ("wz", "w", "z", 1.0, 1.0), ("yx", "y", "x", 1.0, 1.0)]


@pytest.mark.parametrize("kind", list(KINDS.values()) + list(PROTOCOL_KINDS.values()),
                         ids=list(KINDS) + ["protocol " + k for k in PROTOCOL_KINDS])
class TestRules:
    def test_upper_bound_first_label_equality_admission_and_sorted_result(self, kind):
        # Admitted b, a2, a1; o's label 2 + 1.5 = 3.5 from the upper bounds,
        # and a1 (3.5 + 0) is admitted on equality, splitting o evenly.
        assert run(TWO_ROUTES, "o", "d", kind).get_hyperpath() == [("a1", 0.5), ("a2", 0.5), ("b", 0.5)]

    def test_equal_bounds_take_almost_all_probability(self, kind):
        links = [("exact", "o", "d", 2.0, 2.0), ("spread", "o", "d", 1.0, 3.0)]
        result = dict(run(links, "o", "d", kind).get_hyperpath())
        assert result["exact"] == 1.0
        assert result["spread"] == pytest.approx(0.5 / 1e10, rel=1e-6)

    @pytest.mark.parametrize("h", [None, {"z": 10.0}])
    def test_stopping_rule_leaves_far_edges_out(self, kind, h):
        hp = run(STOP, "o", "d", kind, h)
        assert hp.get_hyperpath() == [("od", 1.0)]
        assert hp.get_path_rec("o", "d") == ["od"]

    def test_origin_equal_to_destination_and_unreachable_origin_give_nothing(self, kind):
        assert run(STOP, "d", "d", kind).get_hyperpath() == []
        assert run(STOP, "d", "o", kind).get_hyperpath() == []


def test_unknown_vertex_is_reported_origin_first():
    g = graph_of(TWO_ROUTES)
    hp = roadmesh.Hyperpath(g)
    w = [1.0, 1.0, 1.0]
    hp.run("o", "d", w, w, w)
    before = hp.get_hyperpath()
    for origin, dest, missing in [("zz", "d", "zz"), ("o", "yy", "yy"), ("zz", "yy", "zz")]:
        with pytest.raises(RuntimeError) as err:
            hp.run(origin, dest, w, w, w)
        assert str(err.value) == "ERROR: vertex not exist: " + missing
        assert hp.get_hyperpath() == before


class Counting(list):
    """A list subclass that records which indices were read."""

    def __init__(self, values):
        super().__init__(values)
        self.read = []

    def __getitem__(self, k):
        self.read.append(k)
        return list.__getitem__(self, k)


def test_unknown_vertex_fails_before_any_item_is_read():
    g = graph_of(TWO_ROUTES)
    w = Counting([1.0, 1.0, 1.0])
    with pytest.raises(RuntimeError):
        roadmesh.Hyperpath(g).run("o", "nowhere", w, w, w)
    assert w.read == []


def test_unconvertible_h_item_fails_at_its_first_read_and_keeps_the_result():
    g = graph_of(TWO_ROUTES)
    hp = roadmesh.Hyperpath(g)
    w = [1.0, 1.0, 1.0]
    hp.run("o", "d", w, w, w)
    before = hp.get_hyperpath()
    h = [0.0] * g.vertex_num
    h[g.get_vertex("m").idx] = "not a number"  # tail of d's first incoming edge
    with pytest.raises(TypeError):
        hp.run("o", "d", w, w, h)
    assert hp.get_hyperpath() == before


@pytest.mark.parametrize("kind", [list, SubList, lambda v: np.array(v, dtype=np.float32)])
def test_short_inputs_are_refused_up_front_with_the_counts(kind):
    # Even where the search would stop before reading past the end.
    links = [("od", "o", "d", 1.0, 1.0), ("xd", "x", "d", 5.0, 5.0), ("yx", "y", "x", 1.0, 1.0)]
    g = graph_of(links)
    wmax = kind([1.0, 5.0, 1.0])
    h = kind([0.0] * g.vertex_num)
    hp = roadmesh.Hyperpath(g)
    hp.run("o", "d", wmax, wmax, h)
    assert hp.get_hyperpath() == [("od", 1.0)]
    with pytest.raises(ValueError, match="^weights_min: expected at least 3 values, one per edge index, got 2$"):
        hp.run("o", "d", kind([1.0, 5.0]), wmax, h)
    with pytest.raises(ValueError, match="^h: expected at least 4 values, one per vertex index, got 3$"):
        hp.run("o", "d", wmax, wmax, kind([0.0] * 3))
    assert hp.get_hyperpath() == [("od", 1.0)]


def test_python_errors_from_the_sort_and_the_stopping_rule_propagate():
    class Bad:
        def __float__(self):
            return 1.0

        def __radd__(self, other):
            raise ZeroDivisionError("from h")

    g = graph_of(TWO_ROUTES)
    w = [1.0, 1.0, 1.0]
    with pytest.raises(ZeroDivisionError, match="from h"):
        roadmesh.Hyperpath(g).run("o", "d", w, w, [Bad()] * g.vertex_num)


def test_a_second_run_equals_a_fresh_object():
    g, wmin, wmax, h = random_case(11, 60, 240, list)
    hp = roadmesh.Hyperpath(g)
    hp.run("v1", "v2", wmin, wmax, h)
    hp.run("v3", "v4", wmin, wmax, h)
    fresh = roadmesh.Hyperpath(g)
    fresh.run("v3", "v4", wmin, wmax, h)
    assert hp.get_hyperpath() == fresh.get_hyperpath()


def random_case(seed, vertices, edges, kind):
    rng = np.random.default_rng(seed)
    tails = rng.integers(0, vertices, edges)
    heads = rng.integers(0, vertices, edges)
    g = roadmesh.make_graph([("e%d" % k, "v%d" % t, "v%d" % h) for k, (t, h) in enumerate(zip(tails, heads))],
                            vertices, edges)
    # Tenths are not float32 values, so single- and double-precision sums
    # differ and ties are frequent.
    wmin = rng.integers(1, 30, edges) / 10.0
    wmax = wmin + np.where(rng.random(edges) < 0.3, 0.0, rng.integers(0, 20, edges) / 10.0)
    h = rng.integers(0, 10, g.vertex_num) / 10.0 * rng.integers(0, 2)
    return g, kind(wmin.tolist()), kind(wmax.tolist()), kind(h.tolist())


@pytest.mark.parametrize("name", list(KINDS))
def test_prepared_inputs_give_the_same_hyperpath_as_item_by_item_reads(name):
    for seed in range(40):
        g, wmin, wmax, h = random_case(seed, 40, 160, KINDS[name])
        _, pwmin, pwmax, ph = random_case(seed, 40, 160, PROTOCOL_KINDS[name])
        for origin, dest in [("v%d" % (seed % 5), "v%d" % (7 + seed % 9)), ("v0", "v1")]:
            if origin not in names(g) or dest not in names(g):
                continue
            fast = roadmesh.Hyperpath(g)
            fast.run(origin, dest, wmin, wmax, h)
            slow = roadmesh.Hyperpath(g)
            slow.run(origin, dest, pwmin, pwmax, ph)
            assert fast.get_hyperpath() == slow.get_hyperpath(), (name, seed, origin, dest)


def names(g):
    return {g.get_vertex(i).id for i in range(g.vertex_num)}


def fan(shares_spread):
    """o -> d over parallel edges; edge k has spread shares_spread[k]."""
    links = [("e%d" % k, "o", "d", 1.0, 1.0 + s) for k, s in enumerate(shares_spread)]
    hp = run(links, "o", "d")
    return hp, dict(hp.get_hyperpath())


@pytest.mark.parametrize("spreads", [[1.0, 1.0], [1.0, 3.0], [2.0, 1.0, 4.0, 0.5]])
def test_first_step_frequencies_match_the_shares(spreads):
    hp, shares = fan(spreads)
    roadmesh.seed(12345)
    draws = 20000
    counts = {}
    for _ in range(draws):
        step = hp.get_path_rec("o", "d")[0]
        counts[step] = counts.get(step, 0) + 1
    total = sum(shares.values())
    chi2 = sum((counts.get(e, 0) - draws * p / total) ** 2 / (draws * p / total) for e, p in shares.items())
    # Far in the tail for these few degrees of freedom; a draw per edge
    # (2/3 : 1/3 for two equal shares) lands in the thousands.
    assert chi2 < 40.0


def test_seed_reproduces_walks_and_consecutive_walks_differ():
    hp, _ = fan([1.0, 1.0])
    roadmesh.seed(99)
    first = [hp.get_path_rec("o", "d")[0] for _ in range(64)]
    second = [hp.get_path_rec("o", "d")[0] for _ in range(64)]
    roadmesh.seed(99)
    assert [hp.get_path_rec("o", "d")[0] for _ in range(64)] == first
    assert first != second


def test_walk_errors():
    g = graph_of(TWO_ROUTES)
    hp = roadmesh.Hyperpath(g)
    with pytest.raises(RuntimeError) as err:
        hp.get_path_rec("o", "d")
    assert type(err.value) is RuntimeError
    assert str(err.value) == NOT_SET
    w = [1.0, 1.0, 1.0]
    hp.run("o", "d", w, w, w)
    for origin, dest in [("zz", "d"), ("o", "zz")]:
        with pytest.raises(IndexError, match="^unordered_map::at: key not found: 'zz'$"):
            hp.get_path_rec(origin, dest)
    # An unreachable origin keeps its probability but has no way on.
    hp.run("d", "o", w, w, w)
    with pytest.raises(RuntimeError, match="no way on from vertex d"):
        hp.get_path_rec("d", "o")
    assert hp.get_path_rec("m", "m") == []


@pytest.mark.parametrize("path, sep, expected", [
    ([], ",", ""),
    (["a2"], ",", "o,m"),
    (["a2", "b"], "", "omd"),
    (["a2", "b"], " -> ", "o -> m -> d"),
    (["a1", "b"], "|", "o|m|d"),  # not checked for continuity
])
def test_vertex_string(path, sep, expected):
    hp = roadmesh.Hyperpath(graph_of(TWO_ROUTES))
    assert hp.get_path_rec_vstring(path, sep) == expected


def test_vertex_string_errors():
    hp = roadmesh.Hyperpath(graph_of(TWO_ROUTES))
    with pytest.raises(IndexError, match="^unordered_map::at: key not found: 'zz'$"):
        hp.get_path_rec_vstring(["a2", "zz"], ",")
    with pytest.raises(TypeError):
        hp.get_path_rec_vstring(("a2",), ",")
    with pytest.raises(TypeError):
        hp.get_path_rec_vstring(["a2", 3], ",")


def test_fresh_object_has_an_empty_result_and_pair_types_exist():
    assert roadmesh.Hyperpath(graph_of(TWO_ROUTES)).get_hyperpath() == []
    p = roadmesh.Pair()
    assert (p.first, p.second) == ("", 0.0)
    assert len(roadmesh.Hyperpath_vec()) == 0


def test_hyperpath_keeps_its_graph_alive():
    hp = roadmesh.Hyperpath(graph_of(TWO_ROUTES))
    gc.collect()
    hp.run("o", "d", [1.0, 1.0, 3.5], [1.5, 2.0, 4.5], [0.0] * 3)
    assert hp.get_path_rec_vstring(["a2", "b"], ",") == "o,m,d"


def test_inputs_that_call_back_into_the_object_are_refused():
    g = graph_of(TWO_ROUTES)
    hp = roadmesh.Hyperpath(g)

    class Reentrant(list):
        def __getitem__(self, k):
            hp.run("o", "d", [1.0] * 3, [1.0] * 3, [0.0] * 3)
            return list.__getitem__(self, k)

    with pytest.raises(RuntimeError, match="in use"):
        hp.run("o", "d", Reentrant([1.0] * 3), [1.0] * 3, [0.0] * 3)
    hp.run("o", "d", [1.0] * 3, [1.0] * 3, [0.0] * 3)
    assert hp.get_hyperpath() == [("a1", 1.0)]


def test_searches_on_one_graph_from_several_threads_agree():
    g, wmin, wmax, h = random_case(5, 300, 1500, lambda v: np.array(v, dtype=np.float64))
    expected = roadmesh.Hyperpath(g)
    expected.run("v1", "v2", wmin, wmax, h)
    results = []

    def work():
        hp = roadmesh.Hyperpath(g)
        for _ in range(20):
            hp.run("v1", "v2", wmin, wmax, h)
            results.append(hp.get_hyperpath())

    threads = [threading.Thread(target=work) for _ in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r == expected.get_hyperpath() for r in results)


@pytest.mark.parametrize("name", ["list", "float64", "float32"])
def test_search_on_inputs_taken_up_front_runs_without_the_interpreter_lock(name):
    g, wmin, wmax, h = random_case(5, 300, 1500, KINDS[name])
    hp = roadmesh.Hyperpath(g)
    assert runs_without_the_interpreter_lock(lambda: hp.run("v1", "v2", wmin, wmax, h))


INPUT_KINDS = {"list": list, "protocol": SubList, "float32": lambda v: np.array(v, dtype=np.float32)}
NAN, INF = float("nan"), float("inf")


@pytest.mark.parametrize("kind", list(INPUT_KINDS.values()), ids=list(INPUT_KINDS))
@pytest.mark.parametrize("wmin2, wmax2, h1, message", [
    (INF, -INF, 0.0, "^weights_max is below weights_min at edge index 2"),
    (2.0, -1.0, 0.0, "^weights_max is below weights_min at edge index 2"),
    (-1.0, 2.0, 0.0, "^weights_min is negative at edge index 2"),
    (NAN, 2.0, 0.0, "^weights_min is NaN at edge index 2"),
    (1.0, NAN, 0.0, "^weights_max is NaN at edge index 2"),
    (1.0, INF, 0.0, "^weights_max is infinite while weights_min is finite at edge index 2"),
    (1.0, 2.0, NAN, "^h is NaN at vertex index 1"),
])
def test_inputs_without_a_sound_hyperpath_are_refused_and_change_nothing(kind, wmin2, wmax2, h1, message):
    g = graph_of(TWO_ROUTES)
    hp = roadmesh.Hyperpath(g)
    hp.run("o", "d", [1.0, 1.0, 3.5], [1.5, 2.0, 4.5], [0.0] * 3)
    before = hp.get_hyperpath()
    with pytest.raises(ValueError, match=message):
        hp.run("o", "d", kind([1.0, 1.0, wmin2]), kind([1.5, 2.0, wmax2]), kind([0.0, h1, 0.0]))
    assert hp.get_hyperpath() == before
    assert hp.get_path_rec("o", "d")[-1] in ("b", "a1")


def test_failure_in_the_middle_of_a_search_leaves_a_fresh_object():
    class Exploding(SubList):
        reads = 0

        def __getitem__(self, k):
            Exploding.reads += 1
            if Exploding.reads > 3:  # past the up-front check, in the search
                raise KeyError("late")
            return list.__getitem__(self, k)

    g = graph_of(TWO_ROUTES)
    hp = roadmesh.Hyperpath(g)
    hp.run("o", "d", [1.0, 1.0, 3.5], [1.5, 2.0, 4.5], [0.0] * 3)
    with pytest.raises(KeyError, match="late"):
        hp.run("o", "d", Exploding([1.0, 1.0, 3.5]), [1.5, 2.0, 4.5], [0.0] * 3)
    assert hp.get_hyperpath() == []
    with pytest.raises(RuntimeError) as err:
        hp.get_path_rec("o", "d")
    assert str(err.value) == NOT_SET


def test_zero_cost_cycle_carries_nothing_and_every_walk_ends():
    # Once a hang that grew memory by gigabytes and ignored Ctrl-C.
    out = run_child("""
        # A and C lean on each other through links of no cost.
        g = roadmesh.make_graph([('ad', 'A', 'D'), ('ba', 'B', 'A'), ('ac', 'A', 'C'), ('ca', 'C', 'A')], 4, 4)
        hp = roadmesh.Hyperpath(g)
        hp.run('A', 'D', [0, 5, 0, 0], [0, 5, 0, 0], [0] * 4)
        print(hp.get_hyperpath())
        print(sorted({tuple(hp.get_path_rec('A', 'D')) for _ in range(50)}))
    """, timeout=60)
    assert out.splitlines() == ["[('ad', 1.0)]", "[('ad',)]"]


# A trip ends at its destination, and links of no cost never take it round
# a cycle: (links as (id, tail, head, wmin, wmax), origin, destination, result).
NO_COST_CASES = {
    "leaving the destination": ([("ab", "A", "B", 10.0, 10.0), ("bc", "B", "C", 0.0, 0.0), ("cb", "C", "B", 0.0, 0.0)],
                                "A", "B", [("ab", 1.0)]),
    "cycle between": ([("om", "o", "m", 1.0, 1.0), ("mn", "m", "n", 0.0, 0.0), ("nm", "n", "m", 0.0, 0.0),
                       ("md", "m", "d", 5.0, 5.0)], "o", "d", [("om", 1.0), ("md", 1.0)]),
    "cycle at the origin": ([("ox", "o", "x", 0.0, 0.0), ("xo", "x", "o", 0.0, 0.0), ("od", "o", "d", 3.0, 3.0)],
                            "o", "d", [("od", 1.0)]),
    "loop with a spread": ([("oo", "o", "o", 0.0, 2.0), ("od", "o", "d", 1.0, 1.0)], "o", "d", [("od", 1.0)]),
    "chain of no cost": ([("ob", "o", "b", 0.0, 0.0), ("bc", "b", "c", 0.0, 0.0), ("cb", "c", "b", 0.0, 0.0),
                          ("cd", "c", "d", 0.0, 0.0)], "o", "d", [("ob", 1.0), ("bc", 1.0), ("cd", 1.0)]),
}


@pytest.mark.parametrize("kind", [list, SubList], ids=["list", "protocol"])
@pytest.mark.parametrize("links, origin, dest, expected", NO_COST_CASES.values(), ids=list(NO_COST_CASES))
def test_links_of_no_cost_neither_leave_the_destination_nor_carry_a_cycle(kind, links, origin, dest, expected):
    hp = run(links, origin, dest, kind)
    assert sorted(hp.get_hyperpath()) == sorted(expected)
    assert hp.get_path_rec(origin, dest) == [e for e, _ in expected]  # each result is one route, in order


@pytest.mark.parametrize("seed", range(6))
def test_random_graphs_with_many_links_of_no_cost_carry_one_trip(seed):
    r = np.random.default_rng(seed)
    links = []
    for k in range(30):
        t, h = ("v%d" % x for x in r.integers(0, 9, 2))
        lo = 0.0 if r.random() < 0.5 else float(r.integers(1, 9))
        hi = lo if r.random() < 0.6 else lo + float(r.integers(1, 4))
        links.append(("e%d" % k, t, h, lo, hi))
        if r.random() < 0.5:
            links.append(("r%d" % k, h, t, lo, hi))
    g = graph_of(links)
    vertices = [g.get_vertex(i).id for i in range(g.vertex_num)]
    ends = {e: (t, h) for e, t, h, _, _ in links}
    reached = 0
    for origin in vertices:
        for dest in vertices:
            hp = run(links, origin, dest)
            result = hp.get_hyperpath()
            if origin == dest or not result:
                continue
            reached += 1
            assert one_trip(result, ends, origin, dest) == [], (origin, dest, result)
    assert reached > 20
