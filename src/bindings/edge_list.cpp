#include "edge_list.h"

#include <boost/python.hpp>
#include <boost/python/slice.hpp>

#include "docstrings.h"
#include "graph_in_use.h"

namespace bp = boost::python;

EdgeListRef EdgeListRef::make_own() {
    EdgeListRef list;
    list.own = std::make_shared<std::vector<EdgePtr>>();
    return list;
}

EdgeListRef EdgeListRef::inside(const VertexPtr& v, bool outgoing) {
    EdgeListRef list;
    list.vertex = v;
    list.outgoing = outgoing;
    return list;
}

// A loose vertex has no edges: its lists are empty, and stay so.
std::vector<EdgePtr> EdgeListRef::items() const {
    if (own) return *own;
    std::vector<EdgePtr> out;
    if (!vertex->graph) return out;
    for (int e : vertex->graph->edge_list(vertex->idx, outgoing))
        out.push_back(std::make_shared<EdgeRef>(vertex->graph, e));
    return out;
}

void EdgeListRef::assign(const std::vector<EdgePtr>& edges) {
    if (own) {
        *own = edges;
        return;
    }
    if (!vertex->graph) return;
    std::vector<int> indices;
    indices.reserve(edges.size());
    for (const EdgePtr& e : edges) indices.push_back(e->idx);
    vertex->graph->set_edge_list(vertex->idx, outgoing, std::move(indices));
}

void check_list_change(const VertexRef& v) {
    if (v.graph) refuse_if_in_use(*v.graph);
}

void check_list_member(const VertexRef& v, bool outgoing, const EdgeRef* e) {
    const char* side = outgoing ? "out_edges" : "in_edges";
    std::string why;
    if (e == nullptr)
        why = "None is not an edge";
    else if (!v.graph)
        why = "the vertex belongs to no graph";
    else if (e->graph != v.graph)
        why = "edge " + e->id() + " is not an edge of the vertex's graph";
    else if ((outgoing ? v.graph->tails : v.graph->heads)[static_cast<std::size_t>(e->idx)] != v.idx)
        why = "edge " + e->id() + (outgoing ? " does not leave the vertex" : " does not enter the vertex");
    if (!why.empty()) throw std::invalid_argument(std::string(side) + " of vertex " + v.id() + ": " + why);
}

namespace {

// Before a list inside a vertex changes: the graph is not being read, and
// every edge to be added may stand in that list.
void check_change(const EdgeListRef& self, const std::vector<EdgePtr>& added) {
    if (!self.vertex) return;
    check_list_change(*self.vertex);
    for (const EdgePtr& e : added) check_list_member(*self.vertex, self.outgoing, e.get());
}

Py_ssize_t checked_index(Py_ssize_t n, Py_ssize_t i) {
    if (i < 0) i += n;
    if (i < 0 || i >= n) {
        PyErr_SetString(PyExc_IndexError, "Index out of range");
        bp::throw_error_already_set();
    }
    return i;
}

std::vector<Py_ssize_t> slice_positions(Py_ssize_t size, PyObject* slice) {
    Py_ssize_t start, stop, step;
    if (PySlice_Unpack(slice, &start, &stop, &step) < 0) bp::throw_error_already_set();
    const Py_ssize_t n = PySlice_AdjustIndices(size, &start, &stop, step);
    std::vector<Py_ssize_t> positions;
    for (Py_ssize_t k = 0, i = start; k < n; ++k, i += step) positions.push_back(i);
    return positions;
}

Py_ssize_t size_of(const std::vector<EdgePtr>& items) { return static_cast<Py_ssize_t>(items.size()); }

bp::object get_item(const EdgeListRef& self, PyObject* index) {
    const std::vector<EdgePtr> items = self.items();
    if (PySlice_Check(index)) {
        EdgeListRef copy = EdgeListRef::make_own();
        for (Py_ssize_t i : slice_positions(size_of(items), index)) copy.own->push_back(items[i]);
        return bp::object(copy);
    }
    return bp::object(items[checked_index(size_of(items), bp::extract<Py_ssize_t>(index))]);
}

void set_item(EdgeListRef& self, PyObject* index, const EdgePtr& edge) {
    if (PySlice_Check(index)) {
        PyErr_SetString(PyExc_TypeError, "slice assignment takes an Edges_vec");
        bp::throw_error_already_set();
    }
    std::vector<EdgePtr> items = self.items();
    const Py_ssize_t i = checked_index(size_of(items), bp::extract<Py_ssize_t>(index));
    check_change(self, {edge});
    items[i] = edge;
    self.assign(items);
}

void del_item(EdgeListRef& self, PyObject* index) {
    check_change(self, {});
    std::vector<EdgePtr> items = self.items();
    if (PySlice_Check(index)) {
        std::vector<bool> drop(items.size(), false);
        for (Py_ssize_t i : slice_positions(size_of(items), index)) drop[i] = true;
        std::vector<EdgePtr> kept;
        for (size_t i = 0; i < items.size(); ++i)
            if (!drop[i]) kept.push_back(items[i]);
        self.assign(kept);
        return;
    }
    const Py_ssize_t i = checked_index(size_of(items), bp::extract<Py_ssize_t>(index));
    items.erase(items.begin() + i);
    self.assign(items);
}

bool contains(const EdgeListRef& self, PyObject* item) {
    bp::extract<const EdgeRef&> edge(item);
    if (!edge.check()) return false;
    const EdgeRef& e = edge();
    for (const EdgePtr& x : self.items())
        if (x->same_as(e) || x.get() == &e) return true;
    return false;
}

size_t length(const EdgeListRef& self) { return self.items().size(); }

void append(EdgeListRef& self, const EdgePtr& edge) {
    check_change(self, {edge});
    std::vector<EdgePtr> items = self.items();
    items.push_back(edge);
    self.assign(items);
}

void extend(EdgeListRef& self, const bp::object& items) {
    // Convert everything first, so a bad item leaves the list unchanged.
    std::vector<EdgePtr> converted;
    bp::stl_input_iterator<bp::object> it(items), end;
    for (; it != end; ++it) converted.push_back(bp::extract<EdgePtr>(*it)());
    check_change(self, converted);
    std::vector<EdgePtr> all = self.items();
    all.insert(all.end(), converted.begin(), converted.end());
    self.assign(all);
}

bp::object iterate(const EdgeListRef& self) {
    bp::list items;
    for (const EdgePtr& e : self.items()) items.append(e);
    return items.attr("__iter__")();
}

}  // namespace

void export_edge_list() {
    bp::class_<EdgeListRef>("Edges_vec", doc::edges_vec::cls, bp::no_init)
        .def("__init__", bp::make_constructor(+[] { return std::make_shared<EdgeListRef>(EdgeListRef::make_own()); }),
             doc::edges_vec::init)
        .def("__len__", &length)
        .def("__getitem__", &get_item)
        .def("__setitem__", &set_item)
        .def("__delitem__", &del_item)
        .def("__contains__", &contains)
        .def("__iter__", &iterate)
        .def("append", &append, bp::args("edge"), doc::edges_vec::append)
        .def("extend", &extend, bp::args("edges"), doc::edges_vec::extend);
}
