"""The module as built: no Boost library, a stub that the build writes from
the module itself, callables that are the module's own objects (no Python
wrapper between the caller and the call), and graph pickles of both forms
that earlier builds wrote."""

import copy
import inspect
import os
import pickle
import shutil
import subprocess
import types

import pytest

import roadmesh
from roadmesh import _roadmesh

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@pytest.mark.skipif(shutil.which("ldd") is None, reason="needs ldd")
def test_the_module_links_no_boost_library():
    out = subprocess.run(["ldd", _roadmesh.__file__], capture_output=True, text=True, check=True).stdout
    assert "boost" not in out.lower(), out


def test_the_stub_is_written_by_the_build_beside_the_module():
    stub = os.path.join(os.path.dirname(_roadmesh.__file__), "_roadmesh.pyi")
    assert os.path.isfile(stub) and not os.path.islink(stub)
    sources = os.path.join(ROOT, "python", "roadmesh")
    assert not any(os.path.exists(os.path.join(sources, name)) for name in ("_roadmesh.pyi", "_surface.py"))


def callables():
    for name in sorted(vars(roadmesh)):
        item = getattr(roadmesh, name)
        if name.startswith("_") or inspect.ismodule(item) or isinstance(item, str):
            continue
        if isinstance(item, type):
            if issubclass(item, BaseException):
                continue
            for member, value in sorted(vars(item).items()):
                if callable(value) and (not member.startswith("_") or member == "__init__"):
                    yield f"{name}.{member}", value
        elif callable(item):
            yield name, item


CALLABLES = list(callables())


@pytest.mark.parametrize("name, item", CALLABLES, ids=[n for n, _ in CALLABLES])
def test_callables_are_the_module_s_own_with_python_signatures(name, item):
    assert not isinstance(item, types.FunctionType), f"{name} is a Python wrapper"
    assert item.__module__ == "roadmesh" and item.__qualname__ == name
    assert str(inspect.signature(item)).startswith("(self" if "." in name else "(")


# Graph(2, 1) with the vertices A, B and the edge ab, as earlier builds
# pickled it: the edge list alone, and the pair (vertices, edges).
OLD_FORM = (b"\x80\x02croadmesh\nGraph\nq\x00K\x02K\x01\x86q\x01Rq\x02]q\x03X\x02\x00\x00\x00abq\x04X\x01"
            b"\x00\x00\x00Aq\x05X\x01\x00\x00\x00Bq\x06\x87q\x07ab.")
NEW_FORM = (b"\x80\x02croadmesh\nGraph\nq\x00K\x02K\x01\x86q\x01Rq\x02]q\x03(X\x01\x00\x00\x00Aq\x04X\x01"
            b"\x00\x00\x00Bq\x05e]q\x06X\x02\x00\x00\x00abq\x07h\x04h\x05\x87q\x08a\x86q\tb.")


@pytest.mark.parametrize("data", [OLD_FORM, NEW_FORM], ids=["edge list", "vertices and edges"])
def test_graph_pickles_of_earlier_builds_load(data):
    g = pickle.loads(data)
    assert type(g) is roadmesh.Graph
    assert g.__getstate__() == (["A", "B"], [("ab", "A", "B")])


def test_graphs_still_pickle_in_the_new_form():
    g = roadmesh.make_graph([("ab", "A", "B")], 2, 1)
    assert pickle.dumps(g, 2) == NEW_FORM


@pytest.mark.parametrize("make", [lambda: roadmesh.Vertex("a"), lambda: roadmesh.Edge("e", None, None),
                                  lambda: roadmesh.Edges_vec()], ids=["Vertex", "Edge", "Edges_vec"])
def test_objects_with_attributes_of_their_own_still_refuse_to_pickle(make):
    # An instance dictionary must not let pickling make an object whose C++
    # part was never built.
    obj = make()
    obj.note = "mine"
    for clone in (pickle.dumps, copy.copy):
        with pytest.raises(RuntimeError, match="instances is not enabled"):
            clone(obj)
