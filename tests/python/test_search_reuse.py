"""One search object serving run after run, failed runs among them, gives
what a fresh object gives for each run; the forms the graph's lists are
borrowed in follow every change of the graph; weights in every accepted
form give the same labels; labels come back as a list or a float32 array."""

import array
import math
import random

import numpy as np
import pytest

import roadmesh
from test_saved_results import random_graph


def labels_and_paths(d, g, o):
    paths = {}
    for k in range(g.vertex_num):
        t = g.get_vertex(k).id
        try:
            paths[t] = d.get_path(o, t)
        except Exception as e:
            paths[t] = str(e)
    return [float(x).hex() for x in d.get_vlabels()], paths


@pytest.mark.parametrize("seed", range(6))
def test_dijkstra_reused_across_runs_and_failures_matches_fresh_objects(seed):
    r, g, names, w, spread = random_graph(seed)
    reused = roadmesh.Dijkstra(g)
    bad = w.copy()
    bad[-1] = -1.0
    for step in range(12):
        o = r.choice(names)
        weights = w if step % 2 else w + spread
        fresh = roadmesh.Dijkstra(g)
        fresh.run(o, weights)
        reused.run(o, weights)
        assert labels_and_paths(reused, g, o) == labels_and_paths(fresh, g, o)
        with pytest.raises(Exception):
            reused.run(o if step % 3 else "no such vertex", bad)
        # A refused run leaves the last labels.
        assert labels_and_paths(reused, g, o) == labels_and_paths(fresh, g, o)


def walk(hp, o, d):
    try:
        return hp.get_path_rec(o, d)
    except Exception as e:
        return str(e)


@pytest.mark.parametrize("seed", range(6))
def test_hyperpath_reused_across_runs_and_failures_matches_fresh_objects(seed):
    r, g, names, w, spread = random_graph(seed)
    reused = roadmesh.Hyperpath(g)
    nan_h = [math.nan] * g.vertex_num
    for step in range(12):
        o, d = r.choice(names), r.choice(names)
        h = [r.uniform(0.0, 1.0) for _ in names]
        fresh = roadmesh.Hyperpath(g)
        fresh.run(o, d, w, w + spread, h)
        reused.run(o, d, w, w + spread, h)
        assert reused.get_hyperpath() == fresh.get_hyperpath()
        roadmesh.seed(step)
        a = walk(reused, o, d)
        roadmesh.seed(step)
        assert a == walk(fresh, o, d)
        with pytest.raises(ValueError):
            reused.run(o, d, w, w + spread, nan_h)


def test_search_made_before_a_change_keeps_the_lists_it_started_with():
    g = roadmesh.Graph(3, 3)
    g.add_edge("ab", "a", "b")
    g.add_edge("bc", "b", "c")
    g.add_edge("ac", "a", "c")
    w = np.array([1.0, 1.0, 5.0], dtype=np.float32)
    before = roadmesh.Dijkstra(g)
    a = g.get_vertex("a")
    a.out_edges = roadmesh.Edges_vec()
    a.out_edges.append(g.get_edge("ac"))  # a now leaves only through ac
    after = roadmesh.Dijkstra(g)
    before.run("a", w)
    after.run("a", w)
    assert before.get_path("a", "c") == ["a", "b", "c"]
    assert after.get_path("a", "c") == ["a", "c"]
    g.add_edge("cd", "c", "d")
    newest = roadmesh.Dijkstra(g)
    newest.run("a", np.append(w, np.float32(1.0)))
    assert newest.get_path("a", "d") == ["a", "c", "d"]
    with pytest.raises(Exception, match="was added to the graph after the search object was made"):
        after.get_path("a", "d")


def test_weights_in_every_accepted_form_give_the_same_labels():
    _, g, names, w, spread = random_graph(3)
    doubled = np.repeat(w, 2)
    forms = [w, w.astype(np.float64), list(map(float, w)), tuple(map(float, w)), array.array("f", w),
             doubled[::2], np.asfortranarray(w), [np.float32(x) for x in w]]
    expected = None
    for form in forms:
        d = roadmesh.Dijkstra(g)
        d.run(names[0], form)
        got = [float(x).hex() for x in d.get_vlabels()]
        expected = expected or got
        assert got == expected, type(form)


def test_labels_as_a_float32_array_equal_the_list():
    _, g, names, w, _ = random_graph(1)
    d = roadmesh.Dijkstra(g)
    fresh = d.get_vlabels(numpy=True)
    assert fresh.dtype == np.float32 and fresh.shape == (g.vertex_num,) and np.all(np.isinf(fresh))
    d.run(names[0], w)
    as_array = d.get_vlabels(numpy=True)
    assert [float(x) for x in as_array] == d.get_vlabels()
    assert d.get_vlabels(numpy=False) == d.get_vlabels()
    # A copy: a later run does not change an array handed out before.
    kept = as_array.copy()
    d.run(names[-1], w)
    assert np.array_equal(as_array, kept)
