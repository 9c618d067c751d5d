// Python classes of the graph model: Vertex, Edge, Graph (with pickling).
#include <boost/python.hpp>

#include "docstrings.h"
#include "edge_list.h"
#include "exports.h"
#include "roadmesh/graph/graph.h"
#include "graph_in_use.h"
#include "graph_rows.h"
#include "graph_refs.h"
#include "python_forms.h"

using namespace roadmesh;

namespace bp = boost::python;

namespace {

using GraphPtr = std::shared_ptr<Graph>;

EdgePtr new_edge(const std::string& id, const VertexPtr& tail, const VertexPtr& head) {
    auto e = std::make_shared<EdgeRef>();
    e->loose_id = id;
    e->tail = tail;
    e->head = head;
    return e;
}

EdgeListRef in_edges(const VertexPtr& v) { return EdgeListRef::inside(v, false); }
EdgeListRef out_edges(const VertexPtr& v) { return EdgeListRef::inside(v, true); }

void set_edges(const VertexPtr& v, bool outgoing, const EdgeListRef& edges) {
    check_list_change(*v);
    const std::vector<EdgePtr> items = edges.items();
    for (const EdgePtr& e : items) check_list_member(*v, outgoing, e.get());
    EdgeListRef::inside(v, outgoing).assign(items);
}
void set_in_edges(const VertexPtr& v, const EdgeListRef& edges) { set_edges(v, false, edges); }
void set_out_edges(const VertexPtr& v, const EdgeListRef& edges) { set_edges(v, true, edges); }

// A vertex or edge of a graph is renamed through the graph, so that the
// lookups follow; a loose one just takes the new identifier.
void rename_vertex(VertexRef& v, const std::string& id) {
    if (!v.graph) {
        v.loose_id = id;
        return;
    }
    refuse_if_in_use(*v.graph);
    v.graph->rename_vertex(v.idx, id);
}
void rename_edge(EdgeRef& e, const std::string& id) {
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

VertexPtr get_fv(const EdgeRef& e) {
    if (!e.graph) return e.tail;
    return std::make_shared<VertexRef>(e.graph, e.graph->tails[static_cast<std::size_t>(e.idx)]);
}
VertexPtr get_tv(const EdgeRef& e) {
    if (!e.graph) return e.head;
    return std::make_shared<VertexRef>(e.graph, e.graph->heads[static_cast<std::size_t>(e.idx)]);
}

void add_vertex(Graph& g, const std::string& id) {
    refuse_if_in_use(g);
    g.add_vertex(id);
}
// Both ends must be vertices of this graph; None or any other vertex is
// refused before anything changes.
void add_edge_by_vertices(const GraphPtr& g, const std::string& id, const VertexPtr& tail, const VertexPtr& head) {
    refuse_if_in_use(*g);
    const auto ours = [&](const VertexPtr& v) { return v && v->graph == g && g->has_vertex(v->idx); };
    if (!ours(tail) || !ours(head))
        throw std::invalid_argument("add_edge: both end vertices must be vertices of this graph");
    g->add_edge(id, tail->idx, head->idx);
}
void add_edge_by_ids(Graph& g, const std::string& id, const std::string& tail, const std::string& head) {
    refuse_if_in_use(g);
    g.add_edge(id, tail, head);
}

VertexPtr vertex_by_id(const GraphPtr& g, const std::string& id) {
    return std::make_shared<VertexRef>(g, g->vertex_at(id));
}
VertexPtr vertex_by_index(const GraphPtr& g, int index) {
    return std::make_shared<VertexRef>(g, g->checked_vertex(index));
}
EdgePtr edge_by_id(const GraphPtr& g, const std::string& id) { return std::make_shared<EdgeRef>(g, g->edge_at(id)); }
EdgePtr edge_by_index(const GraphPtr& g, int index) {
    return std::make_shared<EdgeRef>(g, g->checked_edge(index));
}

// The pickled state is the pair (vertex identifiers in index order, edge
// list): adding the vertices in order and then replaying the edges in index
// order gives every vertex and edge its index back, vertices without edges
// and repeated edge identifiers included. The earlier state, the edge list
// alone, still loads.
struct graph_pickle_suite : bp::pickle_suite {
    static bp::tuple getinitargs(const Graph& g) { return bp::make_tuple(g.get_vertex_number(), g.get_edge_number()); }
    static bp::tuple getstate(const Graph& g) {
        bp::list vertices, edges;
        for (int v = 0; v < g.vertex_count; ++v) vertices.append(g.vertex_name(v));
        for (int e = 0; e < g.edge_count; ++e)
            edges.append(bp::make_tuple(g.edge_name(e), g.vertex_name(g.tails[static_cast<std::size_t>(e)]),
                                        g.vertex_name(g.heads[static_cast<std::size_t>(e)])));
        return bp::make_tuple(vertices, edges);
    }
    static void setstate(Graph& g, const bp::object& state) {
        refuse_if_in_use(g);
        add_state(g, state);
    }
};

}  // namespace

void export_graph() {
    export_edge_list();

    bp::class_<VertexRef, VertexPtr>("Vertex", doc::vertex::cls,
                                     bp::init<std::string>(bp::args("id"), doc::vertex::init))
        .add_property("id", &vertex_id, &rename_vertex, doc::vertex::id)
        .add_property("idx", &vertex_idx, doc::vertex::idx)
        .add_property("in_cnt", &in_count, doc::vertex::in_cnt)
        .add_property("out_cnt", &out_count, doc::vertex::out_cnt)
        .add_property("in_edges", &in_edges, &set_in_edges, doc::vertex::in_edges)
        .add_property("out_edges", &out_edges, &set_out_edges, doc::vertex::out_edges)
        .def("__repr__", &vertex_repr, doc::vertex::repr)
        .def("__str__", &vertex_id, doc::vertex::str);

    bp::class_<EdgeRef, EdgePtr>("Edge", doc::edge::cls, bp::no_init)
        .def("__init__", bp::make_constructor(&new_edge, bp::default_call_policies(), bp::args("id", "tail", "head")),
             doc::edge::init)
        .add_property("id", &edge_id, &rename_edge, doc::edge::id)
        .add_property("idx", &edge_idx, doc::edge::idx)
        .def("__repr__", &edge_repr, doc::edge::repr)
        .def("__str__", &edge_id, doc::edge::str)
        .def("get_fv", &get_fv, doc::edge::get_fv)
        .def("get_tv", &get_tv, doc::edge::get_tv);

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
