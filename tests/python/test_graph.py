"""The graph model as Python sees it: identifiers and indices, overloads,
edge lists, references that keep their graph alive, and error translation."""

import gc
import pickle
import threading

import pytest

import roadmesh
from child import SMALL_ADDRESS_SPACE, run_child


def abc_graph():
    return roadmesh.make_graph([("ab", "A", "B"), ("bc", "B", "C"), ("ac", "A", "C")], 3, 3)


class TestIdentifiersAndIndices:
    def test_indices_follow_first_mention_tail_before_head(self):
        g = abc_graph()
        assert [g.get_vertex(i).id for i in range(3)] == ["A", "B", "C"]
        assert [g.get_vertex(v).idx for v in "ABC"] == [0, 1, 2]
        assert [g.get_edge(i).id for i in range(3)] == ["ab", "bc", "ac"]
        assert (g.vertex_num, g.edge_num) == (3, 3)

    def test_str_is_the_bare_identifier(self):
        g = abc_graph()
        assert str(g.get_vertex("A")) == "A"
        assert str(g.get_edge("bc")) == "bc"

    def test_repeated_vertex_is_ignored(self):
        g = roadmesh.Graph(2, 0)
        g.add_vertex("A")
        g.add_vertex("A")
        assert g.vertex_num == 1

    def test_repeated_edge_id_gives_a_second_edge_and_lookup_finds_the_later(self):
        g = roadmesh.Graph(2, 2)
        g.add_edge("e", "A", "B")
        g.add_edge("e", "B", "A")
        assert g.edge_num == 2
        assert g.get_edge("e").idx == 1
        assert g.get_edge("e").get_fv().id == "B"
        assert g.get_edge(0).get_fv().id == "A"

    def test_loop_edge_is_listed_in_and_out(self):
        g = roadmesh.Graph(1, 1)
        g.add_edge("loop", "A", "A")
        a = g.get_vertex("A")
        assert (g.vertex_num, a.in_cnt, a.out_cnt) == (1, 1, 1)
        assert a.in_edges[0].id == a.out_edges[0].id == "loop"

    def test_capacities_are_initial_sizes_only(self):
        g = roadmesh.Graph(1, 1)
        for i in range(200):
            g.add_edge("e%d" % i, "v%d" % i, "v%d" % (i + 1))
        assert (g.vertex_num, g.edge_num) == (201, 200)
        assert g.get_edge(199).get_tv().id == "v200"

    def test_two_lookups_refer_to_the_same_vertex(self):
        g = abc_graph()
        first, second = g.get_vertex("B"), g.get_vertex("B")
        assert first is not second
        first.id = "renamed"
        assert second.id == "renamed"
        # The lookups follow the new identifier.
        assert g.get_vertex("renamed").idx == 1

    def test_reverse_is_a_new_graph_with_same_edge_indices(self):
        g = roadmesh.make_graph([("ab", "A", "B"), ("bc", "B", "C")], 3, 2)
        g.add_vertex("lonely")
        r = g.reverse()
        assert r is not g
        assert [(r.get_edge(i).id, r.get_edge(i).get_fv().id, r.get_edge(i).get_tv().id) for i in range(2)] == [
            ("ab", "B", "A"),
            ("bc", "C", "B"),
        ]
        assert [r.get_vertex(i).id for i in range(r.vertex_num)] == ["B", "A", "C"]
        assert g.get_edge(0).get_fv().id == "A"
        assert g.vertex_num == 4

    def test_python_made_edge_and_vertex(self):
        e = roadmesh.Edge("x", None, None)
        assert e.get_fv() is None and e.get_tv() is None
        a, b = roadmesh.Vertex("a"), roadmesh.Vertex("b")
        e = roadmesh.Edge("y", a, b)
        del a, b
        gc.collect()
        assert (e.get_fv().id, e.get_tv().id) == ("a", "b")
        assert (roadmesh.Vertex("v").idx, roadmesh.Vertex("v").in_cnt, len(roadmesh.Vertex("v").out_edges)) == (0, 0, 0)


class TestOverloads:
    def test_get_vertex_and_get_edge_by_int_and_by_str(self):
        g = roadmesh.make_graph([("0", "1", "0")], 2, 1)
        # Identifiers that look like numbers must not be taken for indices.
        assert g.get_vertex("0").idx == 1
        assert g.get_vertex(0).id == "1"
        assert g.get_edge("0").idx == 0
        assert g.get_edge(0).id == "0"

    def test_add_edge_by_vertices_and_by_ids(self):
        g = roadmesh.Graph(3, 2)
        g.add_vertex("A")
        g.add_vertex("B")
        g.add_edge("p", g.get_vertex("B"), g.get_vertex("A"))
        g.add_edge("q", "B", "C")
        assert [(g.get_edge(i).get_fv().id, g.get_edge(i).get_tv().id) for i in range(2)] == [("B", "A"), ("B", "C")]

    def test_argument_mismatch_is_a_type_error(self):
        g = roadmesh.Graph(1, 1)
        with pytest.raises(TypeError):
            g.add_edge("e", 1, 2)
        with pytest.raises(TypeError):
            g.get_vertex(1.5)
        with pytest.raises(TypeError):
            roadmesh.Graph("1", 1)


class TestBadInput:
    @pytest.mark.parametrize("method", ["get_vertex", "get_edge"])
    @pytest.mark.parametrize("index", [-1, 3, 1000])
    def test_bad_index_is_index_error(self, method, index):
        with pytest.raises(IndexError):
            getattr(abc_graph(), method)(index)

    @pytest.mark.parametrize("method", ["get_vertex", "get_edge"])
    def test_unknown_identifier_text(self, method):
        with pytest.raises(IndexError, match="^unordered_map::at: key not found: 'nowhere'$"):
            getattr(abc_graph(), method)("nowhere")

    def test_add_edge_with_none_or_foreign_vertex_is_value_error_and_changes_nothing(self):
        g, other = abc_graph(), abc_graph()
        a = g.get_vertex("A")
        for tail, head in [(None, a), (a, None), (None, None), (other.get_vertex("A"), a), (roadmesh.Vertex("A"), a)]:
            with pytest.raises(ValueError):
                g.add_edge("bad", tail, head)
        assert (g.edge_num, a.out_cnt, a.in_cnt) == (3, 2, 0)

    @pytest.mark.parametrize("capacities, name", [((-1, 0), "vertex_capacity"), ((0, -5), "edge_capacity")])
    def test_negative_capacity_is_value_error_naming_it(self, capacities, name):
        with pytest.raises(ValueError, match="^%s must not be negative, got -" % name):
            roadmesh.Graph(*capacities)
        with pytest.raises(ValueError, match=name):
            roadmesh.make_graph([], *capacities)


class TestEdgeLists:
    def test_iteration_matches_indexing_and_counts(self):
        g = abc_graph()
        a = g.get_vertex("A")
        assert [e.id for e in a.out_edges] == [a.out_edges[i].id for i in range(a.out_cnt)] == ["ab", "ac"]
        assert a.out_edges[-1].id == "ac"
        assert len(g.get_vertex("C").in_edges) == 2

    def test_membership_is_identity_of_the_edge(self):
        g = abc_graph()
        out = g.get_vertex("A").out_edges
        assert g.get_edge("ab") in out
        assert g.get_edge("bc") not in out
        assert roadmesh.Edge("ab", None, None) not in out

    def test_slices_copy_and_the_vertex_list_is_shared(self):
        g = abc_graph()
        a = g.get_vertex("A")
        part = a.out_edges[0:1]
        assert [e.id for e in part] == ["ab"]
        del part[0]
        assert len(part) == 0 and a.out_cnt == 2 and len(a.out_edges) == 2
        view = a.out_edges
        view.append(g.get_edge("ab"))
        # The list inside the vertex changed; the counter did not.
        assert [e.id for e in a.out_edges] == ["ab", "ac", "ab"] and a.out_cnt == 2

    def test_assigning_a_list_replaces_the_vertex_member(self):
        g = abc_graph()
        a = g.get_vertex("A")
        vec = roadmesh.Edges_vec()
        vec.extend([g.get_edge("ac")])
        a.out_edges = vec
        assert [e.id for e in g.get_vertex("A").out_edges] == ["ac"]
        assert a.out_cnt == 2
        with pytest.raises(IndexError):
            vec[5]


class TestReferencesKeepTheirGraphAlive:
    """Using a reference after its graph object is gone must not crash."""

    def churn(self):
        gc.collect()
        # Reuse freed memory so a dangling pointer would read garbage.
        return [roadmesh.make_graph([("x%d" % i, "p%d" % i, "q%d" % i) for i in range(50)], 100, 50) for _ in range(20)]

    @pytest.mark.parametrize(
        "take",
        [
            lambda g: g.get_vertex("B"),
            lambda g: g.get_vertex(1),
            lambda g: g.get_edge("bc").get_fv(),
            lambda g: g.get_edge(1).get_tv(),
            lambda g: g.get_vertex("A").out_edges,
            lambda g: g.get_vertex("A").out_edges[1],
            lambda g: list(g.get_vertex("C").in_edges)[0],
            lambda g: g.get_vertex("A").out_edges[0:2],
        ],
    )
    def test_reference_outlives_graph_object(self, take):
        g = abc_graph()
        ref = take(g)
        expected = repr(ref) if not hasattr(ref, "__len__") else [repr(e) for e in ref]
        del g
        junk = self.churn()
        got = repr(ref) if not hasattr(ref, "__len__") else [repr(e) for e in ref]
        assert got == expected
        del junk

    def test_edge_list_of_python_edges_keeps_them(self):
        g = abc_graph()
        vec = roadmesh.Edges_vec()
        vec.append(g.get_edge("ab"))
        del g
        self.churn()
        assert vec[0].get_tv().id == "B"


class TestErrorTranslation:
    def test_library_errors_become_python_errors(self):
        with pytest.raises(IndexError, match="key not found"):
            abc_graph().get_edge("zz")
        with pytest.raises(ValueError):
            abc_graph().add_edge("e", None, None)
        with pytest.raises(ValueError):
            roadmesh.Graph(0, -5)

    def test_python_errors_pass_unchanged(self):
        class Rows:
            def __len__(self):
                return 1

            def __getitem__(self, i):
                raise KeyError("from the rows")

        with pytest.raises(KeyError, match="from the rows"):
            roadmesh.make_graph(Rows(), 1, 1)


def ids(edges):
    return [e.id for e in edges]


# Each change would put into a vertex's list an edge that is not an edge of
# the vertex's graph leaving it (out) or entering it (in).
BAD_LIST_CHANGES = {
    "append a Python-made edge": lambda g, o: g.get_vertex("A").out_edges.append(
        roadmesh.Edge("x", g.get_vertex("A"), g.get_vertex("B"))),
    "append another graph's edge": lambda g, o: g.get_vertex("A").out_edges.append(o.get_edge("ab")),
    "append an edge of another tail": lambda g, o: g.get_vertex("A").out_edges.append(g.get_edge("bc")),
    "append None": lambda g, o: g.get_vertex("A").out_edges.append(None),
    "set an item to an edge of another head": lambda g, o: g.get_vertex("C").in_edges.__setitem__(
        0, g.get_edge("ab")),
    "extend with one bad edge": lambda g, o: g.get_vertex("A").out_edges.extend([g.get_edge("ac"), o.get_edge("ac")]),
    "assign another graph's list": lambda g, o: setattr(g.get_vertex("A"), "out_edges", o.get_vertex("A").out_edges),
    "assign a list holding an edge without ends": lambda g, o: setattr(
        g.get_vertex("A"), "in_edges", edges_vec(roadmesh.Edge("n", None, None))),
    "assign the out-list as the in-list": lambda g, o: setattr(
        g.get_vertex("A"), "in_edges", g.get_vertex("A").out_edges),
}


def edges_vec(*edges):
    vec = roadmesh.Edges_vec()
    for e in edges:
        vec.append(e)
    return vec


class TestEdgeListsHoldOnlyTheirVertexsEdges:
    @pytest.mark.parametrize("change", list(BAD_LIST_CHANGES.values()), ids=list(BAD_LIST_CHANGES))
    def test_refused_with_value_error_and_nothing_changes(self, change):
        g, other = abc_graph(), abc_graph()
        before = [(ids(g.get_vertex(v).in_edges), ids(g.get_vertex(v).out_edges)) for v in "ABC"]
        with pytest.raises(ValueError, match="of vertex [AC]: "):
            change(g, other)
        assert [(ids(g.get_vertex(v).in_edges), ids(g.get_vertex(v).out_edges)) for v in "ABC"] == before

    def test_loose_vertex_takes_no_edges(self):
        a, b = roadmesh.Vertex("a"), roadmesh.Vertex("b")
        with pytest.raises(ValueError, match="belongs to no graph"):
            a.out_edges.append(roadmesh.Edge("ab", a, b))
        assert len(a.out_edges) == 0

    def test_own_edges_may_be_reordered_repeated_and_removed(self):
        g = abc_graph()
        a = g.get_vertex("A")
        a.out_edges = edges_vec(g.get_edge("ac"), g.get_edge("ab"), g.get_edge("ac"))
        del a.out_edges[2]
        a.out_edges[0] = g.get_edge("ab")
        assert ids(a.out_edges) == ["ab", "ab"]

    def test_foreign_edges_in_lists_then_collected_do_not_crash(self):
        # Once a crash: the lists kept raw pointers to edges they did not own.
        out = run_child("""
            import gc
            g = roadmesh.make_graph([("ab", "A", "B")], 2, 1)
            a, b = g.get_vertex("A"), g.get_vertex("B")
            refused = 0
            for change in [lambda: a.out_edges.append(roadmesh.Edge("x", a, b)),
                           lambda: setattr(a, "out_edges", roadmesh.make_graph([("ab", "A", "B")], 2, 1)
                                           .get_vertex("A").out_edges),
                           lambda: b.in_edges.__setitem__(0, roadmesh.Edge("n", None, None))]:
                try:
                    change()
                except ValueError:
                    refused += 1
                gc.collect()
                junk = [roadmesh.make_graph([("q%d" % i, "r", "s")], 2, 1) for i in range(50)]
                assert [e.id for e in a.out_edges] == ["ab"] and [e.id for e in b.in_edges] == ["ab"]
            hp = roadmesh.Hyperpath(g)
            hp.run("A", "B", [1.0], [2.0], [0.0, 0.0])
            print(refused, hp.get_path_rec("A", "B"))
        """)
        assert out.split() == ["3", "['ab']"]


class TestRenames:
    def test_vertex_rename_rekeys_the_lookups(self):
        g = abc_graph()
        g.get_vertex("B").id = "B2"
        assert g.get_vertex("B2").idx == 1
        with pytest.raises(IndexError, match="'B'"):
            g.get_vertex("B")
        g.add_edge("cb", "C", "B2")
        assert g.vertex_num == 3
        hp = roadmesh.Hyperpath(g)
        assert hp.get_path_rec_vstring(["ab", "bc"], ",") == "A,B2,C"

    def test_edge_rename_rekeys_the_lookups(self):
        g = abc_graph()
        g.get_edge("bc").id = "bc2"
        assert g.get_edge("bc2").idx == 1
        with pytest.raises(IndexError, match="'bc'"):
            g.get_edge("bc")
        assert roadmesh.Hyperpath(g).get_path_rec_vstring(["ab", "bc2"], "-") == "A-B-C"

    @pytest.mark.parametrize("take, taken", [(lambda g: g.get_vertex("A"), "B"), (lambda g: g.get_edge("ab"), "ac")])
    def test_name_in_use_is_value_error_and_nothing_changes(self, take, taken):
        g = abc_graph()
        with pytest.raises(ValueError, match="already in use"):
            take(g).id = taken
        assert (g.get_vertex("A").idx, g.get_edge("ab").idx, take(g).id) == (0, 0, str(take(g)))

    def test_loose_objects_just_take_the_name(self):
        v, e = roadmesh.Vertex("v"), roadmesh.Edge("e", None, None)
        v.id, e.id = "w", "f"
        assert (v.id, e.id) == ("w", "f")

    def test_renamed_graph_pickles_under_the_new_names(self):
        g = abc_graph()
        g.get_vertex("A").id = "A2"
        h = pickle.loads(pickle.dumps(g))
        assert [h.get_vertex(i).id for i in range(3)] == ["A2", "B", "C"]


# Every Python-side change of a graph, as the search that reads it would see it.
MUTATIONS = {
    "add_vertex": lambda g: g.add_vertex("new"),
    "add_edge by ids": lambda g: g.add_edge("new", "A", "C"),
    "add_edge by vertices": lambda g: g.add_edge("new", g.get_vertex("A"), g.get_vertex("C")),
    "append to a list": lambda g: g.get_vertex("A").out_edges.append(g.get_edge("ab")),
    "delete from a list": lambda g: g.get_vertex("A").out_edges.__delitem__(0),
    "assign a list": lambda g: setattr(g.get_vertex("A"), "out_edges", roadmesh.Edges_vec()),
    "rename a vertex": lambda g: setattr(g.get_vertex("A"), "id", "A2"),
    "rename an edge": lambda g: setattr(g.get_edge("ab"), "id", "ab2"),
    "setstate": lambda g: g.__setstate__([("new", "A", "C")]),
}


class TestGraphInUse:
    @pytest.mark.parametrize("mutate", list(MUTATIONS.values()), ids=list(MUTATIONS))
    def test_changes_during_a_search_are_refused_and_allowed_after(self, mutate):
        g = abc_graph()
        refusals = []

        class Meddling(list):
            def __getitem__(self, k):
                if not refusals:
                    try:
                        mutate(g)
                        refusals.append(None)
                    except RuntimeError as e:
                        refusals.append(str(e))
                return list.__getitem__(self, k)

        hp = roadmesh.Hyperpath(g)
        hp.run("A", "C", Meddling([1.0, 1.0, 3.0]), [1.0, 1.0, 3.0], [0.0] * 3)
        assert refusals and refusals[0] is not None and "being read by a search" in refusals[0]
        assert g.edge_num == 3 and ids(g.get_vertex("A").out_edges) == ["ab", "ac"]
        mutate(g)

    def test_changes_beside_searches_in_other_threads_never_corrupt_the_heap(self):
        # Once an abort within a second: the search read the tables unlocked
        # while add_edge grew them.
        out = run_child("""
            import threading
            import numpy as np
            n = 3000
            g = roadmesh.make_graph([("e%d" % i, "v%d" % i, "v%d" % (i + 1)) for i in range(n)], n + 1, n)
            room = 400000  # inputs may be longer than the graph needs
            w, h = np.ones(room), np.zeros(room)
            done = threading.Event()
            runs = [0]

            def search():
                hp = roadmesh.Hyperpath(g)
                for _ in range(100):
                    hp.run("v0", "v%d" % n, w, w, h)
                    runs[0] += 1
                done.set()

            t = threading.Thread(target=search)
            t.start()
            added = refused = 0
            while not done.is_set():
                try:
                    g.add_edge("x%d" % added, "v%d" % (added % n), "w%d" % added)
                    added += 1
                except RuntimeError:
                    refused += 1
            t.join()
            print(runs[0], g.edge_num == n + added)
        """, timeout=120)
        assert out.split() == ["100", "True"]


class TestCapacitiesAreHints:
    @pytest.mark.parametrize("build", [
        "roadmesh.Graph(2**25, 2**25)",
        "roadmesh.make_graph([], 2**25, 2**25)",
        "roadmesh.make_graph([('e', 'a', 'b')], 2**31 - 1, 2**31 - 1)",
        "pickle.loads(HUGE)",
    ])
    def test_huge_capacities_for_a_small_graph_take_little_memory(self, build):
        out = run_child("""
            import pickle

            class Huge:
                def __reduce__(self):
                    return (roadmesh.Graph, (2**25, 2**25), ([], []))

            HUGE = pickle.dumps(Huge())
            assert len(HUGE) < 120
            graphs = [%s for _ in range(4)]
            graphs[0].add_edge("x", "p", "q")
            print(graphs[0].edge_num)
        """ % build, address_space=SMALL_ADDRESS_SPACE)
        assert out.split()[-1] in ("1", "2")
