/*
 * Gives Python a list interface over a vector of raw edge pointers, which is either a vertex's in-
 * or out-list or a list made from Python. Changes to a vertex's list pass through check_change
 * before anything is written, so a refused change leaves the list as it was. A list made from
 * Python skips those checks and instead stores shared pointers to its edges. Reads hand out edges
 * together with the list's owner.
 */
#include "edge_list.h"

#include <boost/python.hpp>
#include <boost/python/slice.hpp>

#include "docstrings.h"
#include "graph_in_use.h"
#include "keep_alive.h"

namespace bp = boost::python;

// owner and own point to the same OwnedEdgeList, so edges and own stay valid as long as some copy
// of the reference holds owner. Copies share one list.
EdgeListRef EdgeListRef::make_own() {
    auto owned = boost::make_shared<OwnedEdgeList>();
    return EdgeListRef{&owned->edges, owned, owned.get()};
}

// The reference holds plain pointers into v, so owner must keep v alive. own stays null, which
// makes remember_owner do nothing for such a list.
EdgeListRef EdgeListRef::inside(Vertex& v, bool outgoing, boost::shared_ptr<const void> owner) {
    return EdgeListRef{outgoing ? &v.out_edges : &v.in_edges, std::move(owner), nullptr, &v, outgoing};
}

void check_list_change(const Vertex& v) {
    if (v.graph != nullptr) refuse_if_in_use(*v.graph);
}

// The order of the tests matters: e is known to be non-null before its id is read, and the graph
// to exist before it is asked about the edge.
void check_list_member(const Vertex& v, bool outgoing, const Edge* e) {
    const char* side = outgoing ? "out_edges" : "in_edges";
    std::string why;
    if (e == nullptr)
        why = "None is not an edge";
    else if (v.graph == nullptr)
        why = "the vertex belongs to no graph";
    else if (!v.graph->owns(e))
        why = "edge " + e->id + " is not an edge of the vertex's graph";
    else if ((outgoing ? e->from_vertex : e->to_vertex) != &v)
        why = "edge " + e->id + (outgoing ? " does not leave the vertex" : " does not enter the vertex");
    if (!why.empty()) throw std::invalid_argument(std::string(side) + " of vertex " + v.id + ": " + why);
}

namespace {

using EdgePtr = boost::shared_ptr<Edge>;

// Owners are only added here: an edge replaced or deleted later stays alive until the list itself
// goes.
void remember_owner(EdgeListRef& self, const EdgePtr& edge) {
    if (self.own != nullptr && edge) self.own->edge_owners.push_back(edge);
}

// Before a list inside a vertex changes: the graph is not being read, and
// every edge to be added may stand in that list.
void check_change(const EdgeListRef& self, const std::vector<EdgePtr>& added) {
    // A list made from Python belongs to no vertex, so it may mix edges of several graphs.
    if (self.vertex == nullptr) return;
    check_list_change(*self.vertex);
    for (const EdgePtr& e : added) check_list_member(*self.vertex, self.outgoing, e.get());
}

Py_ssize_t checked_index(const EdgeListRef& self, Py_ssize_t i) {
    const auto n = static_cast<Py_ssize_t>(self.edges->size());
    // Negative indices count from the end: with 5 edges, -1 becomes 4, while -6 becomes -1 and is
    // refused.
    if (i < 0) i += n;
    if (i < 0 || i >= n) {
        PyErr_SetString(PyExc_IndexError, "Index out of range");
        bp::throw_error_already_set();
    }
    return i;
}

// Positions come in slice order, which may run downwards: [::-2] on 5 edges gives 4, 2, 0.
std::vector<Py_ssize_t> slice_positions(const EdgeListRef& self, PyObject* slice) {
    Py_ssize_t start, stop, step;
    if (PySlice_Unpack(slice, &start, &stop, &step) < 0) bp::throw_error_already_set();
    const Py_ssize_t n = PySlice_AdjustIndices(static_cast<Py_ssize_t>(self.edges->size()), &start, &stop, step);
    std::vector<Py_ssize_t> positions;
    for (Py_ssize_t k = 0, i = start; k < n; ++k, i += step) positions.push_back(i);
    return positions;
}

bp::object get_item(const EdgeListRef& self, PyObject* index) {
    if (PySlice_Check(index)) {
        EdgeListRef copy = EdgeListRef::make_own();
        for (Py_ssize_t i : slice_positions(self, index)) copy.edges->push_back((*self.edges)[i]);
        // The copy's edges belong to whatever owned the source list.
        copy.own->edge_owners.push_back(self.owner);
        return bp::object(copy);
    }
    const Py_ssize_t i = checked_index(self, bp::extract<Py_ssize_t>(index));
    return bp::object(borrowed((*self.edges)[i], self.owner));
}

void set_item(EdgeListRef& self, PyObject* index, const EdgePtr& edge) {
    if (PySlice_Check(index)) {
        PyErr_SetString(PyExc_TypeError, "slice assignment takes an Edges_vec");
        bp::throw_error_already_set();
    }
    const Py_ssize_t i = checked_index(self, bp::extract<Py_ssize_t>(index));
    // Index and edge are both checked before the slot is written.
    check_change(self, {edge});
    (*self.edges)[i] = edge.get();
    remember_owner(self, edge);
}

void del_item(EdgeListRef& self, PyObject* index) {
    // Nothing is added, so only the test for a graph in use applies.
    check_change(self, {});
    if (PySlice_Check(index)) {
        auto positions = slice_positions(self, index);
        std::vector<bool> drop(self.edges->size(), false);
        // Marking first keeps every position valid whatever the step's sign: [::2] on 5 edges
        // marks 0, 2 and 4, and edges 1 and 3 are kept in order.
        for (Py_ssize_t i : positions) drop[i] = true;
        std::vector<Edge*> kept;
        for (size_t i = 0; i < self.edges->size(); ++i)
            if (!drop[i]) kept.push_back((*self.edges)[i]);
        self.edges->swap(kept);
        return;
    }
    const Py_ssize_t i = checked_index(self, bp::extract<Py_ssize_t>(index));
    self.edges->erase(self.edges->begin() + i);
}

// Compares by identity, so another edge with the same identifier does not count; an object that is
// no Edge gives False instead of an error.
bool contains(const EdgeListRef& self, PyObject* item) {
    bp::extract<const Edge&> edge(item);
    if (!edge.check()) return false;
    const Edge* e = &edge();
    for (const Edge* x : *self.edges)
        if (x == e) return true;
    return false;
}

size_t length(const EdgeListRef& self) { return self.edges->size(); }

void append(EdgeListRef& self, const EdgePtr& edge) {
    check_change(self, {edge});
    self.edges->push_back(edge.get());
    remember_owner(self, edge);
}

void extend(EdgeListRef& self, const bp::object& items) {
    // Convert everything first, so a bad item leaves the list unchanged.
    std::vector<EdgePtr> converted;
    bp::stl_input_iterator<bp::object> it(items), end;
    for (; it != end; ++it) converted.push_back(bp::extract<EdgePtr>(*it)());
    // Checked after the items are read, since reading them can run Python code that changes the
    // graph, and before the first one is added.
    check_change(self, converted);
    for (const EdgePtr& e : converted) {
        self.edges->push_back(e.get());
        remember_owner(self, e);
    }
}

// Iterates over a snapshot, so changing the list inside a Python loop does not disturb that loop.
bp::object iterate(const EdgeListRef& self) {
    bp::list items;
    for (Edge* e : *self.edges) items.append(borrowed(e, self.owner));
    return items.attr("__iter__")();
}

}  // namespace

void export_edge_list() {
    bp::class_<EdgeListRef>("Edges_vec", doc::edges_vec::cls, bp::no_init)
        .def("__init__", bp::make_constructor(+[] { return boost::make_shared<EdgeListRef>(EdgeListRef::make_own()); }),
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
