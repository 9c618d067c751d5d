"""Random graphs and random inputs, bad values among them, through the
searches and pickling: no crash, no hang, no probability outside [0, 1],
and every refusal a Python exception. The properties run in a child
process, so a crash fails the test instead of ending the run."""

from child import run_child

PROPERTIES = """
import math
import pickle

import numpy as np
from hypothesis import given, settings, strategies as st, HealthCheck


class SubList(list):
    pass


VALUES = st.one_of(
    st.sampled_from([0.0, 1.0, 2.5, -1.0, math.nan, math.inf, -math.inf, 1e38, 1e-45]),
    st.floats(min_value=0.0, max_value=100.0, width=32),
    st.floats(allow_nan=True, allow_infinity=True, width=32),
)
KINDS = [list, tuple, SubList, lambda v: np.array(v, dtype=np.float32), lambda v: np.array(v, dtype=np.float64)]


@st.composite
def cases(draw):
    n = draw(st.integers(1, 7))
    names = ["v%d" % i for i in range(n)]
    links = draw(st.lists(st.tuples(st.sampled_from("abcdefgh"), st.sampled_from(names), st.sampled_from(names)),
                          max_size=14))
    g = roadmesh.Graph(draw(st.integers(0, 2 ** 31 - 1)), draw(st.integers(0, 2 ** 31 - 1)))
    for v in draw(st.permutations(names)):
        g.add_vertex(v)
    for e, t, h in links:
        g.add_edge(e, t, h)
    m = len(links)

    def values(count):
        size = draw(st.sampled_from([count, count, count, max(count - 1, 0), count + 1]))
        return draw(st.sampled_from(KINDS))(draw(st.lists(VALUES, min_size=size, max_size=size)))

    def ends():
        return draw(st.sampled_from(names + ["zz"]))

    lower = values(m)
    spread = draw(st.lists(st.floats(0.0, 10.0, width=32), min_size=m, max_size=m))
    upper = values(m) if draw(st.booleans()) else [float(x) + s for x, s in zip(list(lower)[:m], spread)]
    return g, names, lower, upper, values(n), values(m), ends(), ends()


def check_hyperpath(g, names, wmin, wmax, h, o, d):
    hp = roadmesh.Hyperpath(g)
    try:
        hp.run(o, d, wmin, wmax, h)
    except (ValueError, RuntimeError, TypeError, IndexError):
        return
    for _, p in hp.get_hyperpath():
        assert 0.0 <= p <= 1.0, hp.get_hyperpath()
    for _ in range(3):
        try:
            path = hp.get_path_rec(o, d)
        except Exception as e:
            assert type(e) is RuntimeError, repr(e)
            continue
        assert len(path) < g.vertex_num
        if path:
            assert hp.get_path_rec_vstring(path, ",").split(",")[-1] == d


def check_dijkstra(g, weights, o, d):
    dj = roadmesh.Dijkstra(g)
    try:
        dj.run(o, weights)
    except (ValueError, RuntimeError, TypeError):
        return
    labels = dj.get_vlabels()
    assert all(x >= 0.0 for x in labels), labels
    try:
        path = dj.get_path(o, d)
    except IndexError:
        return
    except RuntimeError as e:
        assert "unaccessible" in str(e), e
        return
    assert path[0] == o and path[-1] == d


def check_pickle(g):
    h = pickle.loads(pickle.dumps(g))
    assert [h.get_vertex(i).id for i in range(h.vertex_num)] == [g.get_vertex(i).id for i in range(g.vertex_num)]
    assert [(h.get_edge(i).id, h.get_edge(i).get_fv().id, h.get_edge(i).get_tv().id) for i in range(h.edge_num)] == \\
        [(g.get_edge(i).id, g.get_edge(i).get_fv().id, g.get_edge(i).get_tv().id) for i in range(g.edge_num)]


@settings(max_examples=MAX_EXAMPLES, deadline=None, derandomize=True, database=None,
          suppress_health_check=list(HealthCheck))
@given(cases())
def properties(case):
    g, names, wmin, wmax, h, weights, o, d = case
    check_hyperpath(g, names, wmin, wmax, h, o, d)
    check_dijkstra(g, weights, o, d)
    check_pickle(g)


properties()
print("ok")
"""


def test_random_graphs_and_inputs_never_crash_hang_or_leave_the_unit_interval():
    assert run_child(PROPERTIES.replace("MAX_EXAMPLES", "400"), timeout=300).split() == ["ok"]
