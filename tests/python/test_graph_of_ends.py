"""graph_of_ends: a graph from vertex identifiers, edge identifiers and
vertex indices, as make_graph builds it from the rows of those names."""

import numpy as np
import pytest

import roadmesh
from roadmesh import _roadmesh


def _state(graph):
    return graph.__getstate__()


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_graph_is_the_one_make_graph_builds_from_the_rows(seed):
    rng = np.random.default_rng(seed)
    n, m = 300, 900
    ids = [f"v{k}" for k in rng.permutation(n)]
    tails, heads = rng.integers(0, n, m).astype(np.int32), rng.integers(0, n, m).astype(np.int32)
    # Number the vertices in the order the rows first name them, as make_graph does.
    order = {}
    for a, b in zip(tails.tolist(), heads.tolist()):
        order.setdefault(a, len(order))
        order.setdefault(b, len(order))
    named = [ids[v] for v in order]
    edges = [f"e{k}" for k in range(m)]
    rows = [(e, ids[a], ids[b]) for e, a, b in zip(edges, tails.tolist(), heads.tolist())]
    renumber = np.array([order.get(v, -1) for v in range(n)])
    built = _roadmesh.graph_of_ends(named, edges, renumber[tails], renumber[heads])
    expected = roadmesh.make_graph(rows, len(named), m)
    assert _state(built) == _state(expected)


@pytest.mark.parametrize("tails, heads, error", [
    ([0], [2], "both end vertices"),
    ([-1], [0], "both end vertices"),
    ([0, 1], [1], "tails: expected one index per edge id"),
    ([0], [1, 0], "heads: expected one index per edge id"),
])
def test_bad_indices_are_refused(tails, heads, error):
    with pytest.raises(ValueError, match=error):
        _roadmesh.graph_of_ends(["a", "b"], ["e"], np.array(tails), np.array(heads))


def test_a_repeated_edge_id_makes_a_second_edge_as_in_make_graph():
    built = _roadmesh.graph_of_ends(["a", "b"], ["e", "e"], np.array([0, 1]), np.array([1, 0]))
    assert _state(built) == _state(roadmesh.make_graph([("e", "a", "b"), ("e", "b", "a")], 2, 2))
    assert built.get_edge("e").idx == 1


def test_a_vertex_listed_twice_gives_none():
    assert _roadmesh.graph_of_ends(["a", "a"], ["e"], np.array([0]), np.array([1])) is None
