"""Graphs from Python rows (make_graph, summarize) and graph pickling."""

import copy
import pickle

import numpy as np
import pytest

import roadmesh


def edges_of(g):
    return [(g.get_edge(i).id, g.get_edge(i).get_fv().id, g.get_edge(i).get_tv().id) for i in range(g.edge_num)]


def vertices_of(g):
    return [g.get_vertex(i).id for i in range(g.vertex_num)]


class ListSubclass(list):
    """Forces the protocol path: subscription may be overridden."""


ROW_FORMS = {
    "list of tuples": lambda rows: rows,
    "list of lists": lambda rows: [list(r) for r in rows],
    "tuple of tuples": lambda rows: tuple(rows),
    "list subclass": lambda rows: ListSubclass(rows),
    "numpy str array": lambda rows: np.array(rows, dtype=object),
    "rows with extra items": lambda rows: [r + ("ignored", 3.5) for r in rows],
}


class TestMakeGraphAndSummarize:
    ROWS = [("ab", "A", "B"), ("bc", "B", "C"), ("ac", "A", "C")]

    @pytest.mark.parametrize("form", ROW_FORMS)
    def test_every_row_form_builds_the_same_graph(self, form):
        rows = ROW_FORMS[form](self.ROWS)
        assert roadmesh.summarize(rows) == [3, 3]
        g = roadmesh.make_graph(rows, 3, 3)
        assert edges_of(g) == self.ROWS
        assert vertices_of(g) == ["A", "B", "C"]

    def test_empty_rows(self):
        assert roadmesh.summarize([]) == [0, 0]
        g = roadmesh.make_graph([], 0, 0)
        assert (g.vertex_num, g.edge_num) == (0, 0)

    def test_duplicate_edge_ids_count_twice_and_make_two_edges(self):
        rows = [("e", "A", "B"), ("e", "B", "C")]
        assert roadmesh.summarize(rows) == [3, 2]
        g = roadmesh.make_graph(rows, 3, 2)
        assert edges_of(g) == rows
        assert g.get_edge("e").idx == 1

    def test_loop_row_counts_one_vertex(self):
        assert roadmesh.summarize([("l", "A", "A")]) == [1, 1]
        g = roadmesh.make_graph([("l", "A", "A")], 1, 1)
        assert (g.vertex_num, g.get_vertex("A").in_cnt, g.get_vertex("A").out_cnt) == (1, 1, 1)

    def test_capacities_smaller_than_the_rows_still_build_everything(self):
        g = roadmesh.make_graph(self.ROWS, 0, 0)
        assert edges_of(g) == self.ROWS

    def test_length_is_asked_before_every_row(self):
        class Growing:
            def __init__(self):
                self.rows = [("e0", "v0", "v1")]

            def __len__(self):
                return len(self.rows)

            def __getitem__(self, i):
                if len(self.rows) < 3:
                    self.rows.append(("e%d" % len(self.rows), "v%d" % len(self.rows), "v%d" % (len(self.rows) + 1)))
                return self.rows[i]

        assert roadmesh.make_graph(Growing(), 1, 1).edge_num == 3

    @pytest.mark.parametrize(
        "rows, error",
        [
            ([("e", 1, "B")], TypeError),  # a tail that is not a str
            ([("e", "A")], IndexError),  # a short row
            ([("e", "A", "B"), None], TypeError),  # a row that cannot be subscripted
            (42, TypeError),  # rows without a length
        ],
    )
    def test_bad_rows_raise_the_python_error(self, rows, error):
        with pytest.raises(error):
            roadmesh.summarize(rows)
        with pytest.raises(error):
            roadmesh.make_graph(rows, 2, 2)

    def test_rows_that_shrink_while_read_do_not_crash(self):
        rows = [("e0", "A", "B")]

        class Shrinking:
            def __getitem__(self, k):
                rows.clear()
                return ("e1", "B", "C")[k]

        rows.append(Shrinking())
        rows.append(("e2", "C", "D"))
        # summarize asks the length once; the rows vanish under it.
        with pytest.raises(IndexError):
            roadmesh.summarize(rows)


class TestPickling:
    def roundtrip(self, g):
        return pickle.loads(pickle.dumps(g))

    def test_form_is_counts_then_vertex_list_and_edge_list(self):
        g = roadmesh.make_graph([("e1", "A", "B"), ("e2", "B", "C")], 3, 2)
        assert g.__getinitargs__() == (3, 2)
        assert g.__getstate__() == (["A", "B", "C"], [("e1", "A", "B"), ("e2", "B", "C")])
        h = self.roundtrip(g)
        assert edges_of(h) == edges_of(g)
        assert [h.get_vertex(v).idx for v in "ABC"] == [0, 1, 2]

    def test_empty_graph(self):
        g = roadmesh.Graph(0, 0)
        assert g.__getinitargs__() == (0, 0) and g.__getstate__() == ([], [])
        assert self.roundtrip(g).edge_num == 0

    def test_vertices_come_back_in_order_with_those_without_edges(self):
        g = roadmesh.Graph(3, 1)
        g.add_vertex("Z")
        g.add_edge("e1", "A", "B")
        g.add_vertex("lonely")
        assert g.__getinitargs__() == (4, 1)
        assert vertices_of(self.roundtrip(g)) == ["Z", "A", "B", "lonely"]

    def test_state_of_the_edge_list_alone_still_loads(self):
        g = roadmesh.Graph(3, 2)
        g.__setstate__([("e1", "A", "B"), ("e2", "B", "C")])
        assert vertices_of(g) == ["A", "B", "C"]
        assert edges_of(g) == [("e1", "A", "B"), ("e2", "B", "C")]

    def test_duplicate_edge_ids_survive(self):
        g = roadmesh.make_graph([("e", "A", "B"), ("e", "B", "C")], 3, 2)
        h = self.roundtrip(g)
        assert edges_of(h) == edges_of(g)
        assert h.get_edge("e").idx == 1

    @pytest.mark.parametrize("clone", [copy.copy, copy.deepcopy, lambda g: pickle.loads(pickle.dumps(g, 0))])
    def test_copies_are_independent_graphs(self, clone):
        g = roadmesh.make_graph([("e1", "A", "B")], 2, 1)
        h = clone(g)
        h.add_edge("e2", "B", "C")
        assert (g.edge_num, h.edge_num) == (1, 2)
        twin = self.roundtrip(g)
        assert twin.get_vertex("A") is not None and twin.edge_num == 1

    def test_setstate_takes_only_a_list_and_adds_to_existing_edges(self):
        g = roadmesh.make_graph([("e1", "A", "B")], 2, 1)
        with pytest.raises(TypeError):
            g.__setstate__((("e2", "B", "C"),))
        assert g.edge_num == 1
        g.__setstate__([("e2", "B", "C")])
        assert edges_of(g) == [("e1", "A", "B"), ("e2", "B", "C")]

    @pytest.mark.parametrize("state, error", [
        ([("e1", "A", "B"), ("e2", "B")], IndexError),
        ([("e1", "A", "B"), ("e2", "B", 3)], TypeError),
        ((["A", "B"], [("e1", "A", "B"), ("e2", "B", "C")]), ValueError),
        ((["A", "B", "A"], [("e1", "A", "B")]), ValueError),
        ((["A", 5], []), TypeError),
        ("not a state", TypeError),
    ])
    def test_bad_state_leaves_the_graph_as_it_was(self, state, error):
        g = roadmesh.make_graph([("e0", "X", "Y")], 2, 1)
        with pytest.raises(error):
            g.__setstate__(state)
        assert (vertices_of(g), edges_of(g)) == (["X", "Y"], [("e0", "X", "Y")])

    def test_instance_attributes_refuse_pickling(self):
        g = roadmesh.Graph(0, 0)
        g.note = "mine"
        with pytest.raises(RuntimeError):
            pickle.dumps(g)

    def test_only_graphs_pickle(self):
        with pytest.raises((RuntimeError, TypeError, pickle.PicklingError)):
            pickle.dumps(roadmesh.Vertex("a"))
