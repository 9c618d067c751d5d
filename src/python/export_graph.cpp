// Python classes of the graph model: Vertex, Edge, Graph (with pickling).
#include <boost/python.hpp>

#include "docstrings.h"
#include "edge_list.h"
#include "exports.h"
#include "graph.h"
#include "graph_in_use.h"
#include "graph_rows.h"
#include "keep_alive.h"
#include "python_forms.h"

namespace bp = boost::python;

namespace {

using GraphPtr = boost::shared_ptr<Graph>;
using VertexPtr = boost::shared_ptr<Vertex>;
using EdgePtr = boost::shared_ptr<Edge>;

// An edge made from Python keeps the vertices it was given alive.
struct OwnedEdge {
    // Edge is built from plain vertex pointers. These shared pointers sit in the deleter of the
    // edge's own shared pointer, so the vertices last at least until the edge is deleted.
    VertexPtr tail, head;
    void operator()(Edge* e) const { delete e; }
};

// None for a vertex arrives as an empty pointer and is passed on as null.
EdgePtr new_edge(const std::string& id, const VertexPtr& tail, const VertexPtr& head) {
    return EdgePtr(new Edge(id, tail.get(), head.get()), OwnedEdge{tail, head});
}

// The vertex pointer doubles as the view's owner: after edges = v.in_edges, the list stays valid
// even if Python drops v.
EdgeListRef in_edges(const VertexPtr& v) { return EdgeListRef::inside(*v, false, v); }
EdgeListRef out_edges(const VertexPtr& v) { return EdgeListRef::inside(*v, true, v); }

// Every edge is checked before the assignment, so one bad edge leaves the old list whole. The
// assignment copies the pointers: later changes to the given list do not reach the vertex.
void set_edges(Vertex& v, bool outgoing, const EdgeListRef& edges) {
    check_list_change(v);
    for (const Edge* e : *edges.edges) check_list_member(v, outgoing, e);
    (outgoing ? v.out_edges : v.in_edges) = *edges.edges;
}
void set_in_edges(Vertex& v, const EdgeListRef& edges) { set_edges(v, false, edges); }
void set_out_edges(Vertex& v, const EdgeListRef& edges) { set_edges(v, true, edges); }

// A vertex or edge of a graph is renamed through the graph, so that the
// lookups follow; a loose one just takes the new identifier.
void rename_vertex(Vertex& v, const std::string& id) {
    if (v.graph == nullptr) {
        v.id = id;
        return;
    }
    refuse_if_in_use(*v.graph);
    v.graph->rename_vertex(&v, id);
}
void rename_edge(Edge& e, const std::string& id) {
    // The graph is found through the tail vertex, but that alone does not make the edge part of
    // it: an edge made from Python can join two vertices of a graph without belonging to it. owns
    // tells the two apart, and such an edge is renamed without touching the graph's lookups.
    Graph* g = e.from_vertex != nullptr ? e.from_vertex->graph : nullptr;
    if (g == nullptr || !g->owns(&e)) {
        e.id = id;
        return;
    }
    refuse_if_in_use(*g);
    g->rename_edge(&e, id);
}

// The edge is named as the vertex's owner, so a vertex taken from a loose edge survives after
// Python drops the edge: the edge's deleter still holds it.
VertexPtr get_fv(const EdgePtr& e) { return borrowed(e->get_fv(), e); }
VertexPtr get_tv(const EdgePtr& e) { return borrowed(e->get_tv(), e); }

// This and the two functions below ask for a graph not in use before changing it, so that a
// running search never sees its tables move.
void add_vertex(Graph& g, const std::string& id) {
    refuse_if_in_use(g);
    g.add_vertex(id);
}
// Only plain pointers are passed on, so the call gives the graph no share in the ownership of the
// two vertices.
void add_edge_by_vertices(Graph& g, const std::string& id, const VertexPtr& tail, const VertexPtr& head) {
    refuse_if_in_use(g);
    g.add_edge(id, tail.get(), head.get());
}
void add_edge_by_ids(Graph& g, const std::string& id, const std::string& tail, const std::string& head) {
    refuse_if_in_use(g);
    g.add_edge(id, tail, head);
}

// In these four lookups the graph is named as the owner, so a vertex or edge held in Python keeps
// its whole graph alive.
VertexPtr vertex_by_id(const GraphPtr& g, const std::string& id) { return borrowed(g->get_vertex(id), g); }
VertexPtr vertex_by_index(const GraphPtr& g, int index) { return borrowed(g->get_vertex(index), g); }
EdgePtr edge_by_id(const GraphPtr& g, const std::string& id) { return borrowed(g->get_edge(id), g); }
EdgePtr edge_by_index(const GraphPtr& g, int index) { return borrowed(g->get_edge(index), g); }

// The pickled state is the pair (vertex identifiers in index order, edge
// list): adding the vertices in order and then replaying the edges in index
// order gives every vertex and edge its index back, vertices without edges
// and repeated edge identifiers included. The earlier state, the edge list
// alone, still loads.
struct graph_pickle_suite : bp::pickle_suite {
    // The current counts become the capacities of the new graph: one with 3 vertices and 2 edges
    // is rebuilt as Graph(3, 2) before setstate fills it.
    static bp::tuple getinitargs(const Graph& g) { return bp::make_tuple(g.get_vertex_number(), g.get_edge_number()); }
    static bp::tuple getstate(const Graph& g) {
        bp::list vertices, edges;
        for (const Vertex* v : g.vertex_table) vertices.append(v->id);
        // Edges name their ends by identifier, so the vertices must be restored first. A graph
        // with vertices a and b and one edge ab gives (["a", "b"], [("ab", "a", "b")]).
        for (const Edge* e : g.edge_table) edges.append(bp::make_tuple(e->id, e->from_vertex->id, e->to_vertex->id));
        return bp::make_tuple(vertices, edges);
    }
    static void setstate(Graph& g, const bp::object& state) {
        // Python code can call __setstate__ on any graph, not just a fresh one, so the same
        // refusal applies as for other changes.
        refuse_if_in_use(g);
        add_state(g, state);
    }
};

}  // namespace

// Registers Edges_vec along with the graph classes, because the in_edges and out_edges properties
// of Vertex return and accept it.
void export_graph() {
    export_edge_list();

    // Reading id gives Python a copy of the string and setting it goes through rename_vertex, so
    // the identifier cannot change behind the graph's lookups. The index and the counts are
    // read-only.
    bp::class_<Vertex, VertexPtr>("Vertex", doc::vertex::cls, bp::init<std::string>(bp::args("id"), doc::vertex::init))
        .add_property("id", bp::make_getter(&Vertex::id, bp::return_value_policy<bp::return_by_value>()),
                      &rename_vertex, doc::vertex::id)
        .def_readonly("idx", &Vertex::idx, doc::vertex::idx)
        .def_readonly("in_cnt", &Vertex::in_cnt, doc::vertex::in_cnt)
        .def_readonly("out_cnt", &Vertex::out_cnt, doc::vertex::out_cnt)
        .add_property("in_edges", &in_edges, &set_in_edges, doc::vertex::in_edges)
        .add_property("out_edges", &out_edges, &set_out_edges, doc::vertex::out_edges)
        .def("__repr__", &vertex_repr, doc::vertex::repr)
        .def("__str__", &Vertex::to_string, doc::vertex::str);

    // no_init together with new_edge makes every edge built from Python carry the OwnedEdge
    // deleter; a plain init would leave its vertex pointers with nothing to keep them valid.
    bp::class_<Edge, EdgePtr>("Edge", doc::edge::cls, bp::no_init)
        .def("__init__", bp::make_constructor(&new_edge, bp::default_call_policies(), bp::args("id", "tail", "head")),
             doc::edge::init)
        .add_property("id", bp::make_getter(&Edge::id, bp::return_value_policy<bp::return_by_value>()),
                      &rename_edge, doc::edge::id)
        .def_readonly("idx", &Edge::idx, doc::edge::idx)
        .def("__repr__", &edge_repr, doc::edge::repr)
        .def("__str__", &Edge::to_string, doc::edge::str)
        .def("get_fv", &get_fv, doc::edge::get_fv)
        .def("get_tv", &get_tv, doc::edge::get_tv);

    // Overloads sharing a name are told apart by argument type, and Boost.Python tries the one
    // registered last first: add_edge tries identifiers before vertex objects, and get_vertex and
    // get_edge try an integer index before a string identifier. Graph is noncopyable, so Python
    // holds it through GraphPtr and never gets a copy.
    bp::class_<Graph, GraphPtr, boost::noncopyable>(
        "Graph", doc::graph::cls, bp::init<int, int>(bp::args("vertex_capacity", "edge_capacity"), doc::graph::init))
        .def("add_vertex", &add_vertex, bp::args("id"), doc::graph::add_vertex)
        .def_pickle(graph_pickle_suite())
        .def("add_edge", &add_edge_by_vertices, bp::args("id", "tail", "head"), doc::graph::add_edge)
        .def("add_edge", &add_edge_by_ids, bp::args("id", "tail", "head"))
        .add_property("edge_num", &Graph::get_edge_number, doc::graph::edge_num)
        .add_property("vertex_num", &Graph::get_vertex_number, doc::graph::vertex_num)
        .def("get_vertex", &vertex_by_id, bp::args("key"), doc::graph::get_vertex)
        .def("get_vertex", &vertex_by_index, bp::args("key"))
        .def("reverse", &Graph::make_reverse, doc::graph::reverse)
        .def("get_edge", &edge_by_id, bp::args("key"), doc::graph::get_edge)
        .def("get_edge", &edge_by_index, bp::args("key"))
        .def("__len__", &graph_len, doc::graph::len)
        .def("__iter__", &graph_iter, doc::graph::iter)
        .def("__contains__", &graph_contains, bp::args("id"), doc::graph::contains)
        .def("__repr__", &graph_repr, doc::graph::repr);
}
