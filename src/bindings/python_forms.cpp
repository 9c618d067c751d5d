/*
 * Writes the repr texts of graph objects and result records, and answers len, iteration and `in`
 * for a graph. The texts pass through Python's own % formatting, so values become Python objects
 * first. A vertex or edge reference with no graph still has a repr: its index and degrees show as
 * 0, and an edge's ends come from the references it carries itself.
 */
#include "python_forms.h"

#include <string_view>

#include "roadmesh/searches/hyperpath_td.h"

namespace roadmesh::bindings {

namespace {

// %r quotes identifiers the way Python does, escapes included.
template <class... Values>
nb::str format(const char* pattern, Values&&... values) {
    return nb::steal<nb::str>(PyUnicode_Format(nb::str(pattern).ptr(), nb::make_tuple(values...).ptr()));
}

// An edge without a graph may lack an end; None then shows as None in the text.
nb::object id_or_none(nb::handle vertex) {
    if (vertex.is_none()) return nb::none();
    return nb::cast(nb::cast<const VertexRef&>(vertex).id());
}

}  // namespace

nb::str vertex_repr(const VertexRef& v) {
    const int in = v.graph ? v.graph->edges_added(v.idx, false) : 0;
    const int out = v.graph ? v.graph->edges_added(v.idx, true) : 0;
    return format("<Vertex %r idx=%d in=%d out=%d>", v.id(), v.graph ? v.idx : 0, in, out);
}

nb::str edge_repr(const EdgeRef& e) {
    if (!e.graph) return format("<Edge %r idx=%d %r->%r>", e.id(), 0, id_or_none(e.tail), id_or_none(e.head));
    const std::size_t k = static_cast<std::size_t>(e.idx);
    return format("<Edge %r idx=%d %r->%r>", e.id(), e.idx, e.graph->vertex_name(e.graph->tails[k]),
                  e.graph->vertex_name(e.graph->heads[k]));
}

nb::str graph_repr(const Graph& g) {
    return format("<Graph vertices=%d edges=%d>", g.get_vertex_number(), g.get_edge_number());
}

// %r shows the widened value in full, so 0.1f reads 0.10000000149011612; the %.6g of resedge_repr
// would show 0.1.
nb::str pair_repr(const std::pair<std::string, float>& p) {
    return format("Pair(%r, %r)", p.first, static_cast<double>(p.second));
}

nb::str resedge_repr(const ResEdge& r) {
    return format("<ResEdge %r p=%.6g od_flg=%d len=%.6g>", r.id, static_cast<double>(r.p), r.od_flg,
                  static_cast<double>(r.len));
}

std::size_t graph_len(const Graph& g) { return static_cast<std::size_t>(g.get_vertex_number()); }

// The vertices are handed out together, each keeping the graph alive, so
// that iteration sees the graph as it was when it began.
nb::object graph_iter(nb::pointer_and_handle<Graph> g) {
    nb::list vertices;
    const nb::object owner = nb::borrow(g.h);
    for (int i = 0; i < g.p->vertex_count; ++i) vertices.append(nb::cast(VertexRef(g.p, owner, i)));
    return nb::iter(vertices);
}

bool graph_contains(const Graph& g, nb::handle id) {
    if (!PyUnicode_Check(id.ptr())) return false;
    Py_ssize_t size;
    const char* text = PyUnicode_AsUTF8AndSize(id.ptr(), &size);
    // A str with a lone surrogate has no UTF-8 form. The error is cleared, since `in` answers
    // False here instead of raising.
    if (text == nullptr) {
        PyErr_Clear();
        return false;
    }
    // The size goes along, so an embedded null character does not cut the identifier short.
    return g.find_vertex(std::string_view(text, static_cast<std::size_t>(size))) >= 0;
}

}  // namespace roadmesh::bindings
