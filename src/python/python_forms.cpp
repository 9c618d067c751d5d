/*
 * Gives graph objects their Python text and container behaviour. The repr functions pass a percent
 * pattern and a tuple to Python's own string formatting, while length, iteration and membership
 * deal with vertices alone. Iteration needs the graph's shared pointer, because the vertices it
 * hands out must share ownership of the graph.
 */
#include "python_forms.h"

#include <boost/python.hpp>

#include "keep_alive.h"

namespace bp = boost::python;

namespace {

// %r quotes identifiers the way Python does, escapes included.
bp::object format(const char* pattern, const bp::tuple& values) { return bp::str(pattern) % values; }

// A missing end vertex becomes None, which %r can print, instead of a null pointer being followed.
bp::object id_or_none(const Vertex* v) { return v == nullptr ? bp::object() : bp::object(v->id); }

}  // namespace

bp::object vertex_repr(const Vertex& v) {
    return format("<Vertex %r idx=%d in=%d out=%d>", bp::make_tuple(v.id, v.idx, v.in_cnt, v.out_cnt));
}

bp::object edge_repr(const Edge& e) {
    return format("<Edge %r idx=%d %r->%r>",
                  bp::make_tuple(e.id, e.idx, id_or_none(e.from_vertex), id_or_none(e.to_vertex)));
}

bp::object graph_repr(const Graph& g) {
    return format("<Graph vertices=%d edges=%d>", bp::make_tuple(g.get_vertex_number(), g.get_edge_number()));
}

bp::object pair_repr(const std::pair<std::string, float>& p) {
    // Python floats are doubles, so the widened value shows its extra digits: 0.1f prints as
    // 0.10000000149011612.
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
bp::object graph_iter(const boost::shared_ptr<Graph>& g) {
    bp::list vertices;
    for (int i = 0; i < g->vertex_count; ++i) vertices.append(borrowed(g->vertex_table[i], g));
    return vertices.attr("__iter__")();
}

bool graph_contains(const Graph& g, const bp::object& id) {
    bp::extract<std::string> text(id);
    // An object that is not a str, bytes included, gives False rather than a conversion error.
    if (!PyUnicode_Check(id.ptr()) || !text.check()) return false;
    return g.vertex_index.find(std::string_view(text())) != nullptr;
}
