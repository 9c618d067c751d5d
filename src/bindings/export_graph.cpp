// Python classes of the graph model: Vertex, Edge, Graph (with pickling), and
// seed.
#include <cstdint>
#include <string>
#include <string_view>

#include "docstrings.h"
#include "edge_list.h"
#include "exports.h"
#include "graph_in_use.h"
#include "graph_refs.h"
#include "graph_rows.h"
#include "python_forms.h"
#include "roadmesh/errors.h"
#include "roadmesh/searches/path_walk.h"

namespace roadmesh::bindings {

namespace {

using GraphArg = nb::pointer_and_handle<Graph>;
using VertexArg = nb::pointer_and_handle<VertexRef>;

void new_vertex(VertexRef* self, std::string id) { new (self) VertexRef(std::move(id)); }

// A loose edge keeps its end vertices (or None) as they were given.
void new_edge(EdgeRef* self, std::string id, VertexArg tail, VertexArg head) {
    EdgeRef* e = new (self) EdgeRef();
    e->loose_id = std::move(id);
    e->tail = nb::borrow(tail.h);
    e->head = nb::borrow(head.h);
}

EdgeListRef in_edges(nb::handle v) { return EdgeListRef::inside(v, false); }
EdgeListRef out_edges(nb::handle v) { return EdgeListRef::inside(v, true); }

void set_edges(nb::handle vertex, bool outgoing, const EdgeListRef& edges) {
    const VertexRef& v = nb::cast<const VertexRef&>(vertex);
    check_list_change(v);
    const std::vector<nb::object> items = edges.items();
    for (const nb::object& e : items) check_list_member(v, outgoing, edge_of(e));
    EdgeListRef::inside(vertex, outgoing).assign(items);
}
void set_in_edges(nb::handle v, const EdgeListRef& edges) { set_edges(v, false, edges); }
void set_out_edges(nb::handle v, const EdgeListRef& edges) { set_edges(v, true, edges); }

// A vertex or edge of a graph is renamed through the graph, so that the
// lookups follow; a loose one just takes the new identifier.
void rename_vertex(VertexRef& v, std::string_view id) {
    if (!v.graph) {
        v.loose_id = id;
        return;
    }
    refuse_if_in_use(*v.graph);
    v.graph->rename_vertex(v.idx, id);
}
void rename_edge(EdgeRef& e, std::string_view id) {
    if (!e.graph) {
        e.loose_id = id;
        return;
    }
    refuse_if_in_use(*e.graph);
    e.graph->rename_edge(e.idx, id);
}

std::string vertex_id(const VertexRef& v) { return v.id(); }
std::string edge_id(const EdgeRef& e) { return e.id(); }
int vertex_idx(const VertexRef& v) { return v.graph ? v.idx : 0; }
int in_count(const VertexRef& v) { return v.graph ? v.graph->edges_added(v.idx, false) : 0; }
int out_count(const VertexRef& v) { return v.graph ? v.graph->edges_added(v.idx, true) : 0; }
int edge_idx(const EdgeRef& e) { return e.graph ? e.idx : 0; }

nb::object end_vertex(const EdgeRef& e, bool tail) {
    if (!e.graph) return tail ? e.tail : e.head;
    const std::size_t k = static_cast<std::size_t>(e.idx);
    return nb::cast(VertexRef(e.graph, e.owner, (tail ? e.graph->tails : e.graph->heads)[k]));
}
nb::object get_fv(const EdgeRef& e) { return end_vertex(e, true); }
nb::object get_tv(const EdgeRef& e) { return end_vertex(e, false); }

void add_vertex(Graph& g, std::string_view id) {
    refuse_if_in_use(g);
    g.add_vertex(id);
}
// Both ends must be vertices of this graph; None or any other vertex is
// refused before anything changes.
void add_edge_by_vertices(Graph& g, std::string_view id, const VertexRef* tail, const VertexRef* head) {
    refuse_if_in_use(g);
    const auto ours = [&](const VertexRef* v) { return v && v->graph == &g && g.has_vertex(v->idx); };
    if (!ours(tail) || !ours(head)) throw InvalidInput("add_edge: both end vertices must be vertices of this graph");
    g.add_edge(id, tail->idx, head->idx);
}
void add_edge_by_ids(Graph& g, std::string_view id, std::string_view tail, std::string_view head) {
    refuse_if_in_use(g);
    g.add_edge(id, tail, head);
}

VertexRef vertex_by_id(GraphArg g, std::string_view id) { return VertexRef(g.p, nb::borrow(g.h), g.p->vertex_at(id)); }
VertexRef vertex_by_index(GraphArg g, Int index) {
    return VertexRef(g.p, nb::borrow(g.h), g.p->checked_vertex(index));
}
EdgeRef edge_by_id(GraphArg g, std::string_view id) { return EdgeRef(g.p, nb::borrow(g.h), g.p->edge_at(id)); }
EdgeRef edge_by_index(GraphArg g, Int index) { return EdgeRef(g.p, nb::borrow(g.h), g.p->checked_edge(index)); }

int vertex_number(const Graph& g) { return static_cast<int>(g.get_vertex_number()); }
int edge_number(const Graph& g) { return static_cast<int>(g.get_edge_number()); }

// The pickled state is the pair (vertex identifiers in index order, edge
// list): adding the vertices in order and then replaying the edges in index
// order gives every vertex and edge its index back, vertices without edges
// and repeated edge identifiers included. The earlier state, the edge list
// alone, still loads. A graph is made again as Graph(*initargs) and given
// its state with __setstate__.
nb::tuple getinitargs(const Graph& g) { return nb::make_tuple(g.get_vertex_number(), g.get_edge_number()); }

nb::tuple getstate(const Graph& g) {
    nb::list vertices, edges;
    for (int v = 0; v < g.vertex_count; ++v) vertices.append(g.vertex_id(v));
    for (int e = 0; e < g.edge_count; ++e)
        edges.append(nb::make_tuple(g.edge_id(e), g.vertex_id(g.tails[static_cast<std::size_t>(e)]),
                                    g.vertex_id(g.heads[static_cast<std::size_t>(e)])));
    return nb::make_tuple(vertices, edges);
}

// Taken as a handle: nanobind treats a __setstate__ whose first parameter is
// the class as a constructor, and this one adds to a made graph.
void setstate(nb::handle self, nb::handle state) {
    Graph& g = nb::cast<Graph&>(self);
    refuse_if_in_use(g);
    add_state(g, state);
}

// Attributes set on a graph from Python are not part of its state; such a
// graph does not pickle rather than losing them.
nb::tuple reduce(nb::handle self) {
    const Graph& g = nb::cast<const Graph&>(self);
    nb::object attributes = nb::getattr(self, "__dict__", nb::none());
    if (!attributes.is_none() && nb::len(attributes) > 0)
        throw Error("Incomplete pickle support (__getstate_manages_dict__ not set)");
    return nb::make_tuple(self.type(), getinitargs(g), getstate(g));
}

// Seeds the random draws of the path walks (both hyperpath classes).
// In the earlier framework's terms when out of range.
void seed(nb::int_ n) {
    if (PyObject_RichCompareBool(n.ptr(), nb::int_(0).ptr(), Py_LT) == 1)
        throw std::overflow_error("can't convert negative value to unsigned int");
    const unsigned long long value = PyLong_AsUnsignedLongLong(n.ptr());
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        PyErr_Clear();
        throw std::overflow_error("Python int too large to convert to C unsigned long");
    }
    seed_path_walks(value);
}

}  // namespace

void export_graph(nb::module_& m) {
    nb::class_<VertexRef> vertex = define_class<VertexRef>(m, "Vertex", doc::vertex::cls);
    nb::class_<EdgeRef> edge = define_class<EdgeRef>(m, "Edge", doc::edge::cls);
    export_edge_list(m);
    nb::class_<Graph> graph = define_class<Graph>(m, "Graph", doc::graph::cls);

    def(vertex, doc::vertex::init, &new_vertex);
    def_prop_rw(vertex, "id", &vertex_id, &rename_vertex, doc::vertex::id);
    def_prop_ro(vertex, "idx", &vertex_idx, doc::vertex::idx);
    def_prop_ro(vertex, "in_cnt", &in_count, doc::vertex::in_cnt);
    def_prop_ro(vertex, "out_cnt", &out_count, doc::vertex::out_cnt);
    def_prop_rw(vertex, "in_edges", &in_edges, &set_in_edges, doc::vertex::in_edges);
    def_prop_rw(vertex, "out_edges", &out_edges, &set_out_edges, doc::vertex::out_edges);
    def(vertex, doc::vertex::repr, &vertex_repr);
    def(vertex, doc::vertex::str, &vertex_id);

    def(edge, doc::edge::init, &new_edge);
    def_prop_rw(edge, "id", &edge_id, &rename_edge, doc::edge::id);
    def_prop_ro(edge, "idx", &edge_idx, doc::edge::idx);
    def(edge, doc::edge::repr, &edge_repr);
    def(edge, doc::edge::str, &edge_id);
    def(edge, doc::edge::get_fv, &get_fv);
    def(edge, doc::edge::get_tv, &get_tv);

    def(graph, doc::graph::init, nb::init<Int, Int>());
    def(graph, doc::graph::add_vertex, &add_vertex);
    def(graph, doc::graph::add_edge, &add_edge_by_vertices);
    def(graph, doc::graph::add_edge, &add_edge_by_ids);
    def_prop_ro(graph, "edge_num", &edge_number, doc::graph::edge_num);
    def_prop_ro(graph, "vertex_num", &vertex_number, doc::graph::vertex_num);
    def(graph, doc::graph::get_vertex, &vertex_by_id);
    def(graph, doc::graph::get_vertex, &vertex_by_index);
    def(graph, doc::graph::reverse, &Graph::make_reverse);
    def(graph, doc::graph::get_edge, &edge_by_id);
    def(graph, doc::graph::get_edge, &edge_by_index);
    def(graph, doc::graph::len, &graph_len);
    def(graph, doc::graph::iter, &graph_iter);
    def(graph, doc::graph::contains, &graph_contains);
    def(graph, doc::graph::repr, &graph_repr);
    // Python's pickling protocol, as the earlier binding framework spelled it,
    // in place of define_class's refusal.
    nb::delattr(graph, "__reduce__");
    graph.def("__getinitargs__", &getinitargs, nb::sig("def __getinitargs__(self) -> tuple[int, int]"));
    graph.def("__getstate__", &getstate,
              nb::sig("def __getstate__(self) -> tuple[list[str], list[tuple[str, str, str]]]"));
    graph.def("__setstate__", &setstate,
              nb::sig("def __setstate__(self, state: tuple[list[str], list[tuple[str, str, str]]] | "
                      "list[tuple[str, str, str]], /) -> None"));
    graph.def("__reduce__", &reduce,
              nb::sig("def __reduce__(self) -> tuple[type[Graph], tuple[int, int], "
                      "tuple[list[str], list[tuple[str, str, str]]]]"));
    graph.attr("__safe_for_unpickling__") = true;

    def(m, doc::seed::fn, &seed);
}

}  // namespace roadmesh::bindings
