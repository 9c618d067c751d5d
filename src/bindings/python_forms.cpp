#include "python_forms.h"

#include <boost/python.hpp>


namespace bp = boost::python;

namespace {

// %r quotes identifiers the way Python does, escapes included.
bp::object format(const char* pattern, const bp::tuple& values) { return bp::str(pattern) % values; }

bp::object id_or_none(const VertexPtr& v) { return v ? bp::object(v->id()) : bp::object(); }

}  // namespace

bp::object vertex_repr(const VertexRef& v) {
    const int in = v.graph ? v.graph->edges_added(v.idx, false) : 0;
    const int out = v.graph ? v.graph->edges_added(v.idx, true) : 0;
    return format("<Vertex %r idx=%d in=%d out=%d>", bp::make_tuple(v.id(), v.graph ? v.idx : 0, in, out));
}

bp::object edge_repr(const EdgeRef& e) {
    if (!e.graph)
        return format("<Edge %r idx=%d %r->%r>", bp::make_tuple(e.id(), 0, id_or_none(e.tail), id_or_none(e.head)));
    const std::size_t k = static_cast<std::size_t>(e.idx);
    return format("<Edge %r idx=%d %r->%r>", bp::make_tuple(e.id(), e.idx, e.graph->vertex_name(e.graph->tails[k]),
                                                            e.graph->vertex_name(e.graph->heads[k])));
}

bp::object graph_repr(const Graph& g) {
    return format("<Graph vertices=%d edges=%d>", bp::make_tuple(g.get_vertex_number(), g.get_edge_number()));
}

bp::object pair_repr(const std::pair<std::string, float>& p) {
    return format("Pair(%r, %r)", bp::make_tuple(p.first, static_cast<double>(p.second)));
}

bp::object resedge_repr(const ResEdge& r) {
    return format("<ResEdge %r p=%.6g od_flg=%d len=%.6g>",
                  bp::make_tuple(r.id, static_cast<double>(r.p), r.od_flg, static_cast<double>(r.len)));
}

void document(const bp::object& owner, const char* name, const char* text) {
    bp::setattr(owner.attr(name), "__doc__", bp::str(text));
}

std::size_t graph_len(const Graph& g) { return static_cast<std::size_t>(g.get_vertex_number()); }

// The vertices are handed out together, each keeping the graph alive, so
// that iteration sees the graph as it was when it began.
bp::object graph_iter(const std::shared_ptr<Graph>& g) {
    bp::list vertices;
    for (int i = 0; i < g->vertex_count; ++i) vertices.append(std::make_shared<VertexRef>(g, i));
    return vertices.attr("__iter__")();
}

bool graph_contains(const Graph& g, const bp::object& id) {
    bp::extract<std::string> text(id);
    if (!PyUnicode_Check(id.ptr()) || !text.check()) return false;
    return g.find_vertex(std::string_view(text())) >= 0;
}
