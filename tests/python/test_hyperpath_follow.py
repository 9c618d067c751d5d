"""Hyperpath searches made before their graph's edge lists changed, with the
vertex and edge counts kept, search the lists as they are now: run after
run they give what a fresh object gives. A walk after a static run that
succeeded names a vertex off the hyperpath instead of saying that no
hyperpath is set."""

from typing import Callable

import pytest

import roadmesh
from test_hyperpath import NOT_SET
from test_hyperpath_td import DEP, Network

# Two routes of equal cost from o to d, so that the order in which a search
# meets the edges decides how ties fall.
DIAMOND = [("oa", "o", "a"), ("ob", "o", "b"), ("ad", "a", "d"), ("bd", "b", "d")]
SIDES = ("out_edges", "in_edges")


def lists_of(g) -> dict:
    return {(g.get_vertex(k).id, side): [e.id for e in getattr(g.get_vertex(k), side)]
            for k in range(g.vertex_num) for side in SIDES}


def set_lists(g, lists: dict) -> None:
    for (vertex, side), edges in lists.items():
        vec = roadmesh.Edges_vec()
        for e in edges:
            vec.append(g.get_edge(e))
        setattr(g.get_vertex(vertex), side, vec)


def cut_ob(g, v, first) -> None:
    """ob leaves o's out-list and b's in-list."""
    lists = lists_of(g)
    for key in ((v["o"], "out_edges"), (v["b"], "in_edges")):
        lists[key] = [e for e in lists[key] if e != "ob"]
    set_lists(g, lists)


def reverse_every_list(g, v, first) -> None:
    set_lists(g, {key: edges[::-1] for key, edges in lists_of(g).items()})


def restore(g, v, first) -> None:
    set_lists(g, first)


class Static:
    def __init__(self, request):
        self.g = roadmesh.make_graph(DIAMOND, *roadmesh.summarize(DIAMOND))
        self.v = {n: n for n in "oabd"}

    def make(self):
        return roadmesh.Hyperpath(self.g)

    def result(self, hp):
        hp.run("o", "d", [1.0] * 4, [2.0] * 4, [0.0] * 4)
        return hp.get_hyperpath()


class TimeDependent:
    def __init__(self, request):
        request.getfixturevalue("turn_restrictions")([])
        self.net = Network(request.getfixturevalue("pg"), request.getfixturevalue("tmp_path"), "hpfollow_diamond",
                           [(c, f, t, 100, 10, 5) for c, f, t in DIAMOND])
        self.g, self.v = self.net.g, self.net.v

    def make(self):
        return roadmesh.Hyperpath_TD(self.g)

    def result(self, hp):
        arrival = hp.run(self.v["o"], self.v["d"], DEP, self.net.h, 1.0)
        return arrival, [(r.id, r.p, r.od_flg, r.fid, r.tid) for r in hp.get_hyperpath()]


@pytest.mark.parametrize("changes", [
    [cut_ob],
    [reverse_every_list],
    [cut_ob, restore],
    [reverse_every_list, cut_ob, restore],
], ids=lambda changes: "+".join(c.__name__ for c in changes))
@pytest.mark.parametrize("kind", [Static, TimeDependent])
def test_a_search_made_before_the_lists_changed_searches_them_as_they_are(request, kind, changes: list[Callable]):
    net = kind(request)
    first = lists_of(net.g)
    made_before, ran_before = net.make(), net.make()
    net.result(ran_before)
    counts = (net.g.vertex_num, net.g.edge_num)
    for change in changes:
        change(net.g, net.v, first)
        assert (net.g.vertex_num, net.g.edge_num) == counts
        expected = net.result(net.make())
        assert net.result(made_before) == expected
        assert net.result(ran_before) == expected


# ---------------------------------------------------------------- walks of the static search

class FailsInTheSearch(list):
    """Weights read whole by the up-front check, then a failure as the search reads them."""

    def __init__(self, values):
        super().__init__(values)
        self.reads = 0

    def __getitem__(self, k):
        self.reads += 1
        if self.reads > len(self):
            raise KeyError("in the search")
        return list.__getitem__(self, k)


# o -> a -> d and o -> b -> d; x -> o stays off every hyperpath towards d.
WALKED = DIAMOND + [("xo", "x", "o")]
W = [1.0] * len(WALKED)
OFF = "ERROR: vertex {} has no probability in the hyperpath of the last run, from {} to {}"


def fails(hp):
    with pytest.raises(KeyError, match="in the search"):
        hp.run("o", "d", FailsInTheSearch(W), W, [0.0] * 5)


def refused(hp):
    with pytest.raises(ValueError, match="NaN"):
        hp.run("o", "d", W, W, [float("nan")] * 5)


@pytest.mark.parametrize("runs, walked, expected", [
    pytest.param([], ("o", "d"), NOT_SET, id="before any run"),
    pytest.param([("o", "d")], ("o", "d"), "path", id="on the hyperpath"),
    pytest.param([("a", "d")], ("o", "d"), OFF.format("o", "a", "d"), id="upstream of the origin"),
    pytest.param([("o", "d")], ("x", "d"), OFF.format("x", "o", "d"), id="off towards the destination"),
    pytest.param([("a", "a")], ("o", "d"), OFF.format("o", "a", "a"), id="after a run to its own origin"),
    # A refused run changes nothing; a run that fails in the search leaves no hyperpath.
    pytest.param([("a", "d"), refused], ("o", "d"), OFF.format("o", "a", "d"), id="after a refused run"),
    pytest.param([("a", "d"), fails], ("o", "d"), NOT_SET, id="after a failed run"),
    pytest.param([("a", "d"), fails, ("b", "d")], ("o", "d"), OFF.format("o", "b", "d"), id="failed then good"),
])
def test_a_static_walk_off_the_hyperpath_names_the_vertex_and_the_run(runs, walked, expected):
    hp = roadmesh.Hyperpath(roadmesh.make_graph(WALKED, *roadmesh.summarize(WALKED)))
    for run in runs:
        if callable(run):
            run(hp)
        else:
            hp.run(*run, W, W, [0.0] * 5)
    if expected == "path":
        assert hp.get_path_rec(*walked) in (["oa", "ad"], ["ob", "bd"])
    elif expected == NOT_SET:
        with pytest.raises(RuntimeError) as raised:
            hp.get_path_rec(*walked)
        assert type(raised.value) is RuntimeError and str(raised.value) == NOT_SET
    else:
        with pytest.raises(RuntimeError) as raised:
            hp.get_path_rec(*walked)
        assert str(raised.value) == expected
