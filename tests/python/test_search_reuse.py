"""One search object serving run after run, failed runs among them, gives
what a fresh object gives for each run, also after the graph changed under
it; the forms the graph's lists are borrowed in follow every change of the
graph; weights in every accepted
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


def grow_by_new_vertices(g, names, w, r):
    """A chain of new vertices off an old one, and more than eight times as
    many vertices as before (a run's list of what it labelled outgrows its
    room in the smaller graph)."""
    n = g.vertex_num
    tail = names[0]
    for k in range(9 * n):
        g.add_edge("n%d" % k, tail, "x%d" % k)
        tail = "x%d" % k
    return np.append(w, np.float32(1.5) * np.ones(9 * n, dtype=np.float32))


def grow_by_edges_between_old_vertices(g, names, w, r):
    for k in range(5):
        g.add_edge("s%d" % k, r.choice(names), r.choice(names))
    return np.append(w, np.zeros(5, dtype=np.float32))


def replace_an_out_list(g, names, w, r):
    busiest = max(names, key=lambda v: g.get_vertex(v).out_cnt)
    v = g.get_vertex(busiest)
    kept = roadmesh.Edges_vec()
    kept.append(v.out_edges[0])  # the others no longer leave it
    v.out_edges = kept
    return w


@pytest.mark.parametrize("change", [grow_by_new_vertices, grow_by_edges_between_old_vertices, replace_an_out_list])
@pytest.mark.parametrize("seed", range(4))
def test_dijkstra_made_before_a_change_searches_the_graph_as_it_is_now(change, seed):
    r, g, names, w, _ = random_graph(seed)
    made_before = roadmesh.Dijkstra(g)
    ran_before = roadmesh.Dijkstra(g)
    ran_before.run(names[0], w)  # labels most of the small graph
    w = change(g, names, w, r)
    origins = [names[0], r.choice(names), g.get_vertex(g.vertex_num - 1).id]
    for o in origins:
        fresh = roadmesh.Dijkstra(g)
        fresh.run(o, w)
        for d in (made_before, ran_before):
            d.run(o, w)
            assert len(d.get_vlabels()) == g.vertex_num
            assert labels_and_paths(d, g, o) == labels_and_paths(fresh, g, o)


def test_a_vertex_added_after_the_last_run_is_named_until_the_next_run():
    g = roadmesh.Graph(3, 3)
    g.add_edge("ab", "a", "b")
    d = roadmesh.Dijkstra(g)
    d.run("a", [1.0])
    g.add_edge("bc", "b", "c")
    assert d.get_vlabels() == [0.0, 1.0]  # the last run's labels
    with pytest.raises(Exception, match="^vertex c was added to the graph after the search's last run; run it again$"):
        d.get_path("a", "c")
    with pytest.raises(ValueError, match="2"):
        d.run("a", [1.0])  # one weight per edge of the graph now
    assert d.get_vlabels() == [0.0, 1.0, float("inf")]  # the refused run keeps the last labels
    d.run("a", [1.0, 2.0])
    assert d.get_path("a", "c") == ["a", "b", "c"]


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
