"""The module explains itself: documentation on every public name, Python
signatures and keyword names, type errors in Python's terms, repr texts,
graphs as containers of vertices, the version, and stubs that match."""

import inspect
import os
import re
import subprocess
import sys

import numpy as np
import pytest

import roadmesh

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ROWS = [("ab", "A", "B"), ("bd", "B", "D"), ("ac", "A", "C"), ("cd", "C", "D")]
CPP_NAMES = re.compile(r"std::|boost::|C\+\+|\{lvalue\}|__cxx11|anonymous namespace")


def graph():
    return roadmesh.make_graph(ROWS, *roadmesh.summarize(ROWS))


def public_names():
    """Every public name of the module and every public member of its
    classes, with the constructors, as (qualified name, object)."""
    for name in sorted(vars(roadmesh)):
        item = getattr(roadmesh, name)
        if name.startswith("_") or inspect.ismodule(item) or isinstance(item, str):
            continue
        yield name, item
        if isinstance(item, type):
            for member in sorted(vars(item)):
                if not member.startswith("_") or member == "__init__":
                    yield f"{name}.{member}", vars(item)[member]


PUBLIC = list(public_names())
CALLABLES = [(name, item) for name, item in PUBLIC if callable(item) and not isinstance(item, type)]


@pytest.mark.parametrize("name, item", PUBLIC, ids=[n for n, _ in PUBLIC])
def test_every_public_name_is_documented_without_cpp_names(name, item):
    doc = item.__doc__
    assert doc and doc.strip(), f"{name} has no documentation"
    assert not CPP_NAMES.search(doc), f"{name}: {doc!r}"
    if isinstance(item, type) and not issubclass(item, BaseException):
        assert "metaclass" not in doc


def test_the_walk_sees_the_whole_surface():
    names = {n for n, _ in PUBLIC}
    for expected in ["Graph", "Graph.__init__", "Graph.get_vertex", "Graph.vertex_num", "Dijkstra.run",
                     "Hyperpath_TD.run", "Drmhelper.make_graph", "ResEdge.od_flg", "ResEdge_vec.append",
                     "Edges_vec.extend", "make_graph", "seed", "DatabaseError"]:
        assert expected in names


@pytest.mark.parametrize("name, item", CALLABLES, ids=[n for n, _ in CALLABLES])
def test_every_callable_has_a_python_signature_matching_its_text(name, item):
    signature = inspect.signature(item)
    assert "*args" not in str(signature)
    # The documentation starts with what it does, not with a signature line.
    assert not item.__doc__.lstrip().startswith(item.__name__ + "(")


def test_help_of_dijkstra_run_reads_as_python():
    text = subprocess.run([sys.executable, "-c", "import roadmesh; help(roadmesh.Dijkstra.run)"],
                          capture_output=True, text=True, check=True,
                          env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))).stdout
    assert "run(self, origin: str, weights: Sequence[float] | Drmhelper | NetworkLinks) -> None" in text
    for word in ["Parameters", "weights", "seconds", "edge index", "Raises", "ValueError"]:
        assert word in text
    assert not CPP_NAMES.search(text)


class TestKeywords:
    """Every operation takes its documented argument names as keywords."""

    def test_graph_building(self):
        g = roadmesh.Graph(vertex_capacity=2, edge_capacity=2)
        g.add_vertex(id="A")
        g.add_edge(id="ab", tail="A", head="B")
        g.add_edge(id="ba", tail=g.get_vertex(key="B"), head=g.get_vertex(key=0))
        assert (g.get_edge(key="ba").idx, g.get_edge(key=0).id) == (1, "ab")
        rows = [("e", "x", "y")]
        assert roadmesh.summarize(rows=rows) == [2, 1]
        assert roadmesh.make_graph(rows=rows, vertex_capacity=2, edge_capacity=1).edge_num == 1
        loose = roadmesh.Edge(id="e", tail=roadmesh.Vertex(id="x"), head=None)
        assert (loose.get_fv().id, loose.get_tv()) == ("x", None)

    @pytest.mark.parametrize("weights", [[60.0, 30.0, 40.0, 45.0], np.array([60, 30, 40, 45], dtype=np.float32)])
    def test_dijkstra(self, weights):
        d = roadmesh.Dijkstra(graph=graph())
        d.run(origin="A", weights=weights)
        assert d.get_path(origin="A", destination="D") == ["A", "C", "D"]

    def test_hyperpath_and_walks(self):
        hp = roadmesh.Hyperpath(graph=graph())
        hp.run(origin="A", destination="D", weights_min=[60.0, 30.0, 40.0, 45.0],
               weights_max=[90.0, 40.0, 50.0, 60.0], h=[0.0] * 4)
        roadmesh.seed(n=1)
        path = hp.get_path_rec(origin="A", destination="D")
        assert hp.get_path_rec_vstring(path=path, separator="-") in ("A-B-D", "A-C-D")

    def test_edge_lists(self):
        g = graph()
        edges = roadmesh.Edges_vec()
        edges.append(edge=g.get_edge(0))
        edges.extend(edges=[g.get_edge(1)])
        assert [e.id for e in edges] == ["ab", "bd"]

    def test_constructors_of_searches_on_a_graph(self):
        g = graph()
        for cls in (roadmesh.Dijkstra, roadmesh.Hyperpath, roadmesh.Hyperpath_TD):
            cls(graph=g)

    @pytest.mark.parametrize("call", [
        lambda: roadmesh.Dijkstra(graph()).run(origin="A", weight=[1.0] * 4),
        lambda: graph().get_vertex(id="A"),
    ])
    def test_a_wrong_keyword_names_it(self, call):
        with pytest.raises(TypeError, match="unexpected keyword argument"):
            call()


def _refusal(call):
    with pytest.raises(TypeError) as caught:
        call()
    assert type(caught.value) is TypeError
    return str(caught.value)


@pytest.mark.parametrize("call, message", [
    (lambda: roadmesh.Dijkstra(graph()).run(1, [1.0] * 4),
     "Dijkstra.run(): argument 'origin' must be str, not int"),
    (lambda: roadmesh.Dijkstra(graph()).run("A"), "Dijkstra.run(): missing a required argument: 'weights'"),
    (lambda: graph().get_vertex(1.5), "Graph.get_vertex(): argument 'key' must be str or int, not float"),
    (lambda: graph().get_vertex(np.int64(1)),
     "Graph.get_vertex(): argument 'key' must be str or int, not numpy.int64"),
    (lambda: roadmesh.Graph("4", 4), "Graph.__init__(): argument 'vertex_capacity' must be int, not str"),
    (lambda: roadmesh.Dijkstra(None), "Dijkstra.__init__(): argument 'graph' must be Graph, not NoneType"),
    (lambda: roadmesh.Hyperpath(graph()).get_path_rec_vstring(("ab",), "-"),
     "Hyperpath.get_path_rec_vstring(): argument 'path' must be list, not tuple"),
    (lambda: roadmesh.make_graph(ROWS, 4.0, 4), "make_graph(): argument 'vertex_capacity' must be int, not float"),
    (lambda: roadmesh.seed("1"), "seed(): argument 'n' must be int, not str"),
    (lambda: roadmesh.Drmhelper(5), "Drmhelper.__init__(): argument 'conninfo' must be str or None, not int"),
    (lambda: roadmesh.Hyperpath_TD(graph()).run("A", "D", 0.5, None, 1.0),
     "Hyperpath_TD.run(): argument 'departure' must be int, not float"),
    (lambda: setattr(graph().get_vertex(0), "id", 7), "Vertex.id must be set to str, not int"),
    (lambda: setattr(graph().get_vertex(0), "out_edges", []), "Vertex.out_edges must be set to Edges_vec, not list"),
    (lambda: setattr(roadmesh.ResEdge(), "con", None), "ResEdge.con must be set to str, not NoneType"),
])
def test_wrong_argument_types_name_the_accepted_python_types(call, message):
    assert _refusal(call) == message


def test_mixed_forms_of_an_overload_list_the_accepted_form():
    g = graph()
    text = _refusal(lambda: g.add_edge("x", "A", g.get_vertex("B")))
    assert text.startswith("Graph.add_edge(): no accepted form takes (id=str, tail=str, head=Vertex)")
    assert "tail: str | Vertex" in text and not CPP_NAMES.search(text)


def test_an_error_of_python_code_inside_a_call_passes_unchanged():
    class Weights(list):
        def __getitem__(self, i):
            return roadmesh.seed("not a number")

    with pytest.raises(TypeError, match=r"^seed\(\): argument 'n' must be int, not str$"):
        roadmesh.Hyperpath(graph()).run("A", "D", Weights([1.0] * 4), [2.0] * 4, [0.0] * 4)


class TestForms:
    def test_repr_says_what_each_object_is(self):
        g = graph()
        assert repr(g) == "<Graph vertices=4 edges=4>"
        assert repr(g.get_vertex("A")) == "<Vertex 'A' idx=0 in=0 out=2>"
        assert repr(g.get_edge("cd")) == "<Edge 'cd' idx=3 'C'->'D'>"
        assert repr(roadmesh.Edge("e", None, None)) == "<Edge 'e' idx=0 None->None>"
        assert repr(roadmesh.Pair()) == "Pair('', 0.0)"
        assert repr(roadmesh.ResEdge()) == "<ResEdge '' p=0 od_flg=0 len=0>"

    def test_repr_quotes_identifiers_as_python_does(self):
        g = roadmesh.make_graph([("it's", "a\nb", "POINT(1 2)")], 2, 1)
        assert repr(g.get_vertex(0)) == "<Vertex 'a\\nb' idx=0 in=0 out=1>"
        assert repr(g.get_edge(0)) == "<Edge \"it's\" idx=0 'a\\nb'->'POINT(1 2)'>"

    def test_str_stays_the_identifier(self):
        g = graph()
        assert (str(g.get_vertex(1)), str(g.get_edge(1))) == ("B", "bd")

    def test_records_inside_result_lists_show_their_values(self):
        pairs = roadmesh.Hyperpath_vec()
        pairs.append(roadmesh.Pair())
        assert repr(pairs[0]) == "Pair('', 0.0)"


class TestGraphAsContainer:
    def test_len_iteration_and_membership(self):
        g = graph()
        assert len(g) == g.vertex_num == 4
        assert [v.id for v in g] == ["A", "B", "D", "C"]
        assert [v.idx for v in g] == [0, 1, 2, 3]
        assert "C" in g and "E" not in g and "ab" not in g

    @pytest.mark.parametrize("other", [0, None, b"A", roadmesh.Vertex("A"), ("A",)])
    def test_only_identifiers_are_members(self, other):
        assert other not in graph()

    def test_iteration_keeps_the_graph_alive_and_sees_renames(self):
        g = graph()
        vertices = iter(g)
        first = next(vertices)
        g.get_vertex("B").id = "B2"
        del g
        assert [first.id] + [v.id for v in vertices] == ["A", "B2", "D", "C"]

    def test_empty_graph(self):
        g = roadmesh.Graph(0, 0)
        assert (len(g), list(g), "A" in g) == (0, [], False)


def test_version_comes_from_the_one_place_pyproject_reads():
    from roadmesh import _version

    assert roadmesh.__version__ == _version.__version__
    assert re.fullmatch(r"\d+\.\d+\.\d+", roadmesh.__version__)
    pyproject = open(os.path.join(ROOT, "pyproject.toml")).read()
    assert 'dynamic = ["version"]' in pyproject and 'input = "python/roadmesh/_version.py"' in pyproject


def test_stubs_match_the_built_module():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    out = subprocess.run([sys.executable, "-m", "mypy.stubtest", "roadmesh._roadmesh"],
                         capture_output=True, text=True, env=env, cwd=ROOT)
    assert out.returncode == 0, out.stdout + out.stderr


def test_readme_example_type_checks_against_the_stubs(tmp_path):
    readme = open(os.path.join(ROOT, "README.md")).read()
    example = tmp_path / "example.py"
    example.write_text(re.search(r"```python\n(.*?)```", readme, re.S).group(1))
    package = os.path.dirname(os.path.dirname(roadmesh.__file__))
    out = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"),
                          str(example)], capture_output=True, text=True, cwd=str(tmp_path),
                         env=dict(os.environ, MYPYPATH=package))
    assert out.returncode == 0, out.stdout + out.stderr
