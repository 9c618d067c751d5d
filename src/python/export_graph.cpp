// Python classes of the graph model: Vertex, Edge, Graph (with pickling).
#include <boost/python.hpp>

#include "edge_list.h"
#include "exports.h"
#include "graph.h"
#include "graph_rows.h"
#include "keep_alive.h"

namespace bp = boost::python;

namespace {

using GraphPtr = boost::shared_ptr<Graph>;
using VertexPtr = boost::shared_ptr<Vertex>;
using EdgePtr = boost::shared_ptr<Edge>;

// An edge made from Python keeps the vertices it was given alive.
struct OwnedEdge {
    VertexPtr tail, head;
    void operator()(Edge* e) const { delete e; }
};

EdgePtr new_edge(const std::string& id, const VertexPtr& tail, const VertexPtr& head) {
    return EdgePtr(new Edge(id, tail.get(), head.get()), OwnedEdge{tail, head});
}

EdgeListRef in_edges(const VertexPtr& v) { return EdgeListRef::inside(v->in_edges, v); }
EdgeListRef out_edges(const VertexPtr& v) { return EdgeListRef::inside(v->out_edges, v); }
void set_in_edges(Vertex& v, const EdgeListRef& edges) { v.in_edges = *edges.edges; }
void set_out_edges(Vertex& v, const EdgeListRef& edges) { v.out_edges = *edges.edges; }

VertexPtr get_fv(const EdgePtr& e) { return borrowed(e->get_fv(), e); }
VertexPtr get_tv(const EdgePtr& e) { return borrowed(e->get_tv(), e); }

void add_edge_by_vertices(Graph& g, const std::string& id, const VertexPtr& tail, const VertexPtr& head) {
    g.add_edge(id, tail.get(), head.get());
}
void add_edge_by_ids(Graph& g, const std::string& id, const std::string& tail, const std::string& head) {
    g.add_edge(id, tail, head);
}

VertexPtr vertex_by_id(const GraphPtr& g, const std::string& id) { return borrowed(g->get_vertex(id), g); }
VertexPtr vertex_by_index(const GraphPtr& g, int index) { return borrowed(g->get_vertex(index), g); }
EdgePtr edge_by_id(const GraphPtr& g, const std::string& id) { return borrowed(g->get_edge(id), g); }
EdgePtr edge_by_index(const GraphPtr& g, int index) { return borrowed(g->get_edge(index), g); }

// The pickled form is the edge list: replaying it in index order gives every
// edge its index back, repeated identifiers included.
struct graph_pickle_suite : bp::pickle_suite {
    static bp::tuple getinitargs(const Graph& g) { return bp::make_tuple(g.get_vertex_number(), g.get_edge_number()); }
    static bp::list getstate(const Graph& g) {
        bp::list state;
        for (const Edge* e : g.edge_table) state.append(bp::make_tuple(e->id, e->from_vertex->id, e->to_vertex->id));
        return state;
    }
    static void setstate(Graph& g, bp::list state) { add_rows(g, state); }
};

}  // namespace

void export_graph() {
    export_edge_list();

    bp::class_<Vertex, VertexPtr>("Vertex", bp::init<std::string>())
        .add_property("id", bp::make_getter(&Vertex::id, bp::return_value_policy<bp::return_by_value>()),
                      bp::make_setter(&Vertex::id))
        .def_readonly("idx", &Vertex::idx)
        .def_readonly("in_cnt", &Vertex::in_cnt)
        .def_readonly("out_cnt", &Vertex::out_cnt)
        .add_property("in_edges", &in_edges, &set_in_edges)
        .add_property("out_edges", &out_edges, &set_out_edges)
        .def("__repr__", &Vertex::to_string);

    bp::class_<Edge, EdgePtr>("Edge", bp::no_init)
        .def("__init__", bp::make_constructor(&new_edge))
        .add_property("id", bp::make_getter(&Edge::id, bp::return_value_policy<bp::return_by_value>()),
                      bp::make_setter(&Edge::id))
        .def_readonly("idx", &Edge::idx)
        .def("__repr__", &Edge::to_string)
        .def("get_fv", &get_fv)
        .def("get_tv", &get_tv);

    bp::class_<Graph, GraphPtr, boost::noncopyable>("Graph", bp::init<int, int>())
        .def("add_vertex", &Graph::add_vertex)
        .def_pickle(graph_pickle_suite())
        .def("add_edge", &add_edge_by_vertices)
        .def("add_edge", &add_edge_by_ids)
        .add_property("edge_num", &Graph::get_edge_number)
        .add_property("vertex_num", &Graph::get_vertex_number)
        .def("get_vertex", &vertex_by_id)
        .def("get_vertex", &vertex_by_index)
        .def("reverse", &Graph::make_reverse)
        .def("get_edge", &edge_by_id)
        .def("get_edge", &edge_by_index);
}
