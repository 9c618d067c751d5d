"""A graph built by a Drmhelper keeps the link attributes its build read:
searches on it with that helper read them, whatever the helper builds later.
Other graphs are looked up in the helper's tables by link identifier."""

import h5py
import numpy as np
import pytest

import roadmesh
from db_tables import link, load, point_texts

DEP = 8 * 3600
# o -> a -> d, and o -> d straight, inside the box of make_subgraph below.
O, A, D = (139.7001, 35.6001), (139.7010, 35.6001), (139.7020, 35.6001)
LINKS = [("oa", O, A, 100.0), ("ad", A, D, 100.0), ("od", O, D, 300.0)]
BOX = dict(origin=(139.7001, 35.6001), destination=(139.7020, 35.6001), condition="true", radius=500)


def rows(scale):
    return [link(code, [f, t], length=length * scale, ffspeed=36.0, h5key=96 * k)
            for k, (code, f, t, length) in enumerate(LINKS)]


@pytest.fixture
def tables(pg, tmp_path, turn_restrictions):
    """Table first_links, and second_links and links with the same links at
    twice the length; a profile file of 10 m/s everywhere."""
    turn_restrictions([])
    load(pg, "first_links", rows(1.0))
    load(pg, "second_links", rows(2.0))
    load(pg, "links", rows(2.0))
    profile = str(tmp_path / "speeds.h5")
    with h5py.File(profile, "w") as f:
        f.create_dataset("speeds", data=np.full((96 * len(LINKS), 2), 10.0, dtype=np.float32))
    ends = point_texts(pg, "first_links")
    return profile, ends["oa"][0], ends["ad"][1]


def searches(g, h, o, d):
    """Dijkstra labels, and the time-dependent arrival with its records."""
    dij = roadmesh.Dijkstra(g)
    dij.run(o, h)
    td = roadmesh.Hyperpath_TD(g)
    arrival = td.run(o, d, DEP, h, 1.0)
    return dij.get_vlabels(), arrival, sorted((r.id, r.p, r.len, r.geojson) for r in td.get_hyperpath())


LATER_BUILDS = {
    "make_graph": lambda h: h.make_graph("second_links", 0, 0),
    "make_graph2": lambda h: h.make_graph("second_links", 0, 0, 1000, 0),
    "make_subgraph": lambda h: h.make_subgraph(**BOX),
}


@pytest.mark.parametrize("later", sorted(LATER_BUILDS))
def test_searches_read_the_graph_own_links_after_a_later_build(tables, later):
    profile, o, d = tables
    h = roadmesh.Drmhelper()
    h.open_hdf(profile, "speeds")
    first = h.make_graph("first_links", 0, 0)
    before = searches(first, h, o, d)
    assert before[0][first.get_vertex(d).idx] == pytest.approx(20.0)
    second = LATER_BUILDS[later](h)
    assert h.link_attributes("oa")[1] == 200.0  # the helper's tables take the later values
    assert searches(first, h, o, d) == before
    # and the later graph has its own.
    assert searches(second, h, o, d)[1] == pytest.approx(DEP + 40.0)


def test_a_subgraph_keeps_its_links_after_a_later_full_build(tables):
    profile, o, d = tables
    h = roadmesh.Drmhelper()
    h.open_hdf(profile, "speeds")
    sub = h.make_subgraph(**BOX)
    before = searches(sub, h, o, d)
    h.make_graph("first_links", 0, 0)
    assert searches(sub, h, o, d) == before


def test_a_graph_no_helper_built_reads_the_helper_tables_by_link(tables):
    profile, o, d = tables
    h = roadmesh.Drmhelper()
    h.open_hdf(profile, "speeds")
    built = h.make_graph("first_links", 0, 0)
    ends = {built.get_edge(i).id: (built.get_edge(i).get_fv().id, built.get_edge(i).get_tv().id)
            for i in range(built.edge_num)}
    from_rows = roadmesh.make_graph([(code, *ends[code]) for code, *_ in LINKS], 3, 3)
    assert searches(from_rows, h, o, d) == searches(built, h, o, d)
    h.make_graph("second_links", 0, 0)
    assert searches(from_rows, h, o, d)[1] == pytest.approx(DEP + 40.0)


@pytest.mark.parametrize("search", ["dijkstra", "hyperpath_td"])
@pytest.mark.parametrize("graph", ["rows", "another helper"])
def test_a_link_missing_from_the_helper_tables_says_the_graph_is_not_its(tables, search, graph):
    profile, o, d = tables
    h = roadmesh.Drmhelper()
    h.open_hdf(profile, "speeds")
    if graph == "rows":
        g = roadmesh.make_graph([("oa", o, "mid"), ("ad", "mid", d)], 3, 2)
    else:
        g = roadmesh.Drmhelper().make_graph("first_links", 0, 0)
    with pytest.raises(IndexError, match="^unordered_map::at: key not found: '(oa|ad|od)'.*not in the link tables "
                                         "of this Drmhelper.*not built by"):
        if search == "dijkstra":
            roadmesh.Dijkstra(g).run(o, h)
        else:
            roadmesh.Hyperpath_TD(g).run(o, d, DEP, h, 0.0)
