"""Dijkstra with free-flow travel times from a Drmhelper's link tables."""

import math

import numpy as np
import pytest

import roadmesh
import sample_network as sn
from db_tables import link, load

A, B, C = (139.7001, 35.6001), (139.7002, 35.6002), (139.7003, 35.6003)


@pytest.fixture(scope="module")
def grid(pg):
    links = sn.grid_links(6, 5)
    for i, row in enumerate(links):  # varied speeds, fractional lengths
        row["ffspeed"] = [30.0, 40.0, 50.0, 60.0][i % 4]
    load(pg, "dij_grid", links)
    return links


def expected_labels(graph, helper, origin):
    """Float labels with the travel time added in double and rounded once."""
    weights = []
    for i in range(graph.edge_num):
        _, length, speed, _ = helper.link_attributes(graph.get_edge(i).id)
        weights.append(length / (speed / 3.6))
    labels = [math.inf] * graph.vertex_num
    labels[graph.get_vertex(origin).idx] = 0.0
    settled = set()
    while True:
        open_ = [(labels[v], v) for v in range(graph.vertex_num) if v not in settled and labels[v] < math.inf]
        if not open_:
            return labels
        _, u = min(open_)
        settled.add(u)
        for e in graph.get_vertex(u).out_edges:
            v = e.get_tv().idx
            c = float(np.float32(labels[u] + weights[e.idx]))
            if c < labels[v]:
                labels[v] = c


def test_labels_are_free_flow_times_rounded_once(grid):
    helper = roadmesh.Drmhelper()
    g = helper.make_graph("dij_grid", 0, 0)
    origin = g.get_vertex(7).id
    d = roadmesh.Dijkstra(g)
    d.run(origin, helper)
    assert d.get_vlabels() == expected_labels(g, helper, origin)
    far = g.get_vertex(g.vertex_num - 1).id
    path = d.get_path(origin, far)
    assert path[0] == origin and path[-1] == far


def test_the_same_object_serves_the_array_and_table_forms(grid):
    helper = roadmesh.Drmhelper()
    g = helper.make_graph("dij_grid", 0, 0)
    d = roadmesh.Dijkstra(g)
    origin = g.get_vertex(0).id
    d.run(origin, helper)
    from_tables = d.get_vlabels()
    d.run(origin, np.zeros(g.edge_num))
    assert set(d.get_vlabels()) <= {0.0, math.inf}
    d.run(origin, helper)
    assert d.get_vlabels() == from_tables


def test_blocked_link_is_never_on_a_path(pg):
    load(pg, "dij_blocked", [link("ab", [A, B], length=150.7, count=1), link("bc", [B, C]), link("ac", [A, C], length=500, count=10)])
    helper = roadmesh.Drmhelper()
    g = helper.make_graph("dij_blocked", 3, 3, 100, 5)
    d = roadmesh.Dijkstra(g)
    a, c = g.get_edge("ab").get_fv().id, g.get_edge("bc").get_tv().id
    d.run(a, helper)
    assert d.get_path(a, c) == [a, c]
    assert d.get_vlabels()[g.get_edge("ab").get_tv().idx] == math.inf


def test_links_missing_from_the_tables(grid):
    g = roadmesh.Drmhelper().make_graph("dij_grid", 0, 0)
    d = roadmesh.Dijkstra(g)
    with pytest.raises(IndexError, match="^unordered_map::at: key not found: '"):
        d.run(g.get_vertex(0).id, roadmesh.Drmhelper())
    # A link that is never relaxed is never looked up.
    lonely = roadmesh.make_graph([("nowhere", "x", "y")], 2, 1)
    d = roadmesh.Dijkstra(lonely)
    d.run("y", roadmesh.Drmhelper())
    assert d.get_vlabels() == [math.inf, 0.0]
    with pytest.raises(RuntimeError, match="^ERROR: vertex not exist: zz$"):
        d.run("zz", roadmesh.Drmhelper())


@pytest.mark.parametrize("bad", [dict(length=-5.0), dict(ffspeed=0.0, length=0.0)])
def test_failed_run_leaves_the_last_good_labels(pg, bad):
    load(pg, "dij_bad", [link("ab", [A, B]), link("bc", [B, C], **bad)])
    helper = roadmesh.Drmhelper()
    g = helper.make_graph("dij_bad", 3, 2)
    a, b = g.get_edge("ab").get_fv().id, g.get_edge("ab").get_tv().id
    d = roadmesh.Dijkstra(g)
    d.run(a, [1.0, 2.0])
    before = d.get_vlabels()
    with pytest.raises(ValueError, match="^link bc has no non-negative free-flow time"):
        d.run(a, helper)
    assert d.get_vlabels() == before
    assert d.get_path(a, b) == [a, b]
