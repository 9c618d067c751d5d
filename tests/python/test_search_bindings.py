"""The search classes as the module binds them: weights in every form give
the labels a list gives, whichever way an array is read; a small search keeps
the interpreter lock; a wrong item inside an input is named in Python's
terms; search objects and records take attributes and weak references; and
result records pickle as earlier builds wrote them."""

import pickle
import re
import weakref

import numpy as np
import pytest

import roadmesh
from lock_probe import runs_without_the_interpreter_lock
from test_saved_results import random_graph

CPP_NAMES = re.compile(r"std::|boost::|C\+\+|__cxx11|rvalue|converter")


def chain(n):
    """v0 -> v1 -> ... -> vn, edge k from v<k> to v<k+1>."""
    return roadmesh.make_graph([("e%d" % k, "v%d" % k, "v%d" % (k + 1)) for k in range(n)], n + 1, n)


def labels(g, origin, weights):
    d = roadmesh.Dijkstra(g)
    d.run(origin, weights)
    return [float(x).hex() for x in d.get_vlabels()]


def misaligned(w):
    raw = np.zeros(4 * len(w) + 1, dtype=np.uint8)
    out = np.frombuffer(raw.data, dtype=np.float32, count=len(w), offset=1)
    out[:] = w
    return out


def read_only(w):
    out = np.array(w, dtype=np.float32)
    out.setflags(write=False)
    return out


# Each turns float32 weights into another form of the same values.
FORMS = {
    "float32": lambda w: np.array(w, dtype=np.float32),
    "read-only": read_only,
    "offset view": lambda w: np.concatenate([[7.0], w]).astype(np.float32)[1:],
    "strided": lambda w: np.repeat(w, 2)[::2],
    "big-endian": lambda w: np.array(w, dtype=">f4"),
    "misaligned": misaligned,
    "float64": lambda w: w.astype(np.float64),
    "subclass": lambda w: np.array(w, dtype=np.float32).view(type("Sub", (np.ndarray,), {})),
    "tuple": lambda w: tuple(float(x) for x in w),
}


@pytest.mark.parametrize("form", list(FORMS.values()), ids=list(FORMS))
@pytest.mark.parametrize("size", ["small", "large"])
def test_weights_in_every_form_give_the_labels_of_a_list(form, size):
    # The large graph is past the size at which a search lets other threads
    # run, so its arrays are read another way.
    if size == "small":
        _, g, names, w, _ = random_graph(4)
        origin = names[0]
    else:
        g, w, origin = chain(600), np.linspace(0.5, 9.5, 600).astype(np.float32), "v0"
    assert labels(g, origin, form(w)) == labels(g, origin, [float(x) for x in w])


@pytest.mark.parametrize("form", [list, lambda w: np.array(w, dtype=np.float32)], ids=["list", "float32"])
def test_a_small_search_keeps_the_interpreter_lock(form):
    # Giving the lock up costs more than a search this small; a large one
    # gives it up (test_dijkstra).
    d = roadmesh.Dijkstra(chain(3))
    weights = form([1.0, 2.0, 3.0])
    assert not runs_without_the_interpreter_lock(lambda: d.run("v0", weights), limit=0.5)


def hyperpath():
    g = roadmesh.make_graph([("ab", "a", "b"), ("bc", "b", "c")], 3, 2)
    return roadmesh.Hyperpath(g)


@pytest.mark.parametrize("call, named", [
    (lambda: hyperpath().get_path_rec_vstring(["ab", 3], ","), "int"),
    (lambda: hyperpath().run("a", "c", [1.0, 1.0], [1.0, 1.0], [0.0, "x", 0.0]), "str"),
    (lambda: roadmesh.ResEdge().__setstate__((1,) * 9), "int"),
])
def test_a_wrong_item_inside_an_input_is_named_in_python_terms(call, named):
    with pytest.raises(TypeError) as refused:
        call()
    assert named in str(refused.value) and not CPP_NAMES.search(str(refused.value))


OBJECTS = {
    "Dijkstra": lambda: roadmesh.Dijkstra(chain(1)),
    "Hyperpath": lambda: roadmesh.Hyperpath(chain(1)),
    "Hyperpath_TD": lambda: roadmesh.Hyperpath_TD(chain(1)),
    "Pair": roadmesh.Pair,
    "ResEdge": roadmesh.ResEdge,
    "Graph": lambda: chain(1),
    "Vertex": lambda: chain(1).get_vertex("v0"),
    "Edge": lambda: chain(1).get_edge("e0"),
    "Edges_vec": roadmesh.Edges_vec,
    "Hyperpath_vec": roadmesh.Hyperpath_vec,
    "ResEdge_vec": roadmesh.ResEdge_vec,
}


@pytest.mark.parametrize("make", list(OBJECTS.values()), ids=list(OBJECTS))
def test_objects_take_attributes_and_weak_references(make):
    obj = make()
    obj.note = "mine"
    ref = weakref.ref(obj)
    assert ref() is obj and obj.note == "mine"
    del obj
    assert ref() is None


def test_a_record_with_attributes_of_its_own_does_not_pickle():
    r = roadmesh.ResEdge()
    r.note = "mine"
    with pytest.raises(RuntimeError, match="Incomplete pickle support"):
        pickle.dumps(r)


# ResEdge() with con "c" and turn "t", as earlier builds pickled it.
EARLIER_PICKLES = {
    0: b"croadmesh\nResEdge\np0\n(tRp1\n(V\np2\nF0.0\ng2\nVc\np3\nVt\np4\nI0\nF0.0\ng2\ng2\ntp5\nb.",
    2: (b"\x80\x02croadmesh\nResEdge\nq\x00)Rq\x01(X\x00\x00\x00\x00q\x02G\x00\x00\x00\x00\x00\x00\x00\x00h\x02X"
        b"\x01\x00\x00\x00cq\x03X\x01\x00\x00\x00tq\x04K\x00G\x00\x00\x00\x00\x00\x00\x00\x00h\x02h\x02tq\x05b."),
    4: (b"\x80\x04\x95D\x00\x00\x00\x00\x00\x00\x00\x8c\x08roadmesh\x94\x8c\x07ResEdge\x94\x93\x94)R\x94(\x8c\x00"
        b"\x94G\x00\x00\x00\x00\x00\x00\x00\x00h\x04\x8c\x01c\x94\x8c\x01t\x94K\x00G\x00\x00\x00\x00\x00\x00\x00\x00h"
        b"\x04h\x04t\x94b."),
}


@pytest.mark.parametrize("protocol, data", EARLIER_PICKLES.items(), ids=[str(p) for p in EARLIER_PICKLES])
def test_records_pickle_as_earlier_builds_wrote_them(protocol, data):
    loaded = pickle.loads(data)
    assert type(loaded) is roadmesh.ResEdge
    assert loaded.__getstate__() == ("", 0.0, "", "c", "t", 0, 0.0, "", "")
    assert pickle.dumps(loaded, protocol) == data
