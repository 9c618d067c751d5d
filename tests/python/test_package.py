"""roadmesh is a package around the extension roadmesh._roadmesh: the names,
and pickles of either side of that change, stay as they were."""

import pickle

import pytest

import roadmesh

# A graph pickled by the single-module build: one edge e from a to b.
OLD_PICKLE = (b"\x80\x04\x950\x00\x00\x00\x00\x00\x00\x00\x8c\x08roadmesh\x94\x8c\x05Graph\x94\x93\x94K\x02K\x01"
              b"\x86\x94R\x94]\x94\x8c\x01e\x94\x8c\x01a\x94\x8c\x01b\x94\x87\x94ab.")

CLASSES = ["DatabaseError", "Dijkstra", "Drmhelper", "Edge", "Edges_vec", "Graph", "Hyperpath", "Hyperpath_TD",
           "Hyperpath_vec", "Pair", "ResEdge", "ResEdge_vec", "Vertex"]


@pytest.mark.parametrize("name", CLASSES)
def test_classes_are_named_as_members_of_roadmesh(name):
    assert getattr(roadmesh, name).__module__ == "roadmesh"


@pytest.mark.parametrize("name", ["make_graph", "seed", "summarize", "TURN_RESTRICTIONS_CSV_PATH"])
def test_free_names_are_there(name):
    assert hasattr(roadmesh, name)


def test_old_pickle_loads():
    graph = pickle.loads(OLD_PICKLE)
    assert (graph.vertex_num, graph.edge_num, graph.get_edge(0).id) == (2, 1, "e")


@pytest.mark.parametrize("protocol", [0, 2, pickle.HIGHEST_PROTOCOL])
def test_new_pickles_name_roadmesh_graph(protocol):
    data = pickle.dumps(roadmesh.make_graph([("e", "a", "b")], 2, 1), protocol=protocol)
    assert b"roadmesh._roadmesh" not in data and b"roadmesh" in data
    assert pickle.loads(data).get_edge(0).id == "e"
