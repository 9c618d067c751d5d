/*
 * Gives Python list operations on edges, whether the list holds them itself or belongs to a vertex
 * of a graph. Reading goes through items(), which builds a fresh vector at each call. A change
 * takes such a vector, edits it and hands the whole of it to assign(), which stores the objects or
 * turns them into edge indices for the graph. assign() checks nothing, so the operations here that
 * change a list call check_change first.
 */
#include "edge_list.h"

#include <string>

#include "docstrings.h"
#include "graph_in_use.h"
#include "roadmesh/errors.h"

namespace roadmesh::bindings {

// The reference taken to the Python Vertex is also what makes is_view() true; own stays empty in a
// view.
EdgeListRef EdgeListRef::inside(nb::handle vertex, bool outgoing) {
    EdgeListRef list;
    list.vertex = nb::borrow(vertex);
    list.outgoing = outgoing;
    return list;
}

// A loose vertex has no edges: its lists are empty, and stay so.
std::vector<nb::object> EdgeListRef::items() const {
    if (!is_view()) return own;
    const VertexRef& v = nb::cast<const VertexRef&>(vertex);
    std::vector<nb::object> out;
    if (!v.graph) return out;
    // Each read makes new Edge objects, so two reads of one list give different Python objects for
    // the same edge. Code that compares edges cannot rely on object identity, hence same_as in
    // contains.
    for (int e : v.graph->edge_list(v.idx, outgoing)) out.push_back(nb::cast(EdgeRef(v.graph, v.owner, e)));
    return out;
}

// Replaces the whole list. For a view the edges must already have passed check_list_member:
// edge_of(e) is dereferenced without a null test, and only idx is kept, so an edge of another
// graph would be taken for the one with that index here.
void EdgeListRef::assign(const std::vector<nb::object>& edges) {
    if (!is_view()) {
        own = edges;
        return;
    }
    const VertexRef& v = nb::cast<const VertexRef&>(vertex);
    // A loose vertex gets this far only with nothing to store, as when it is extended by an empty
    // iterable.
    if (!v.graph) return;
    std::vector<int> indices;
    indices.reserve(edges.size());
    for (const nb::object& e : edges) indices.push_back(edge_of(e)->idx);
    v.graph->set_edge_list(v.idx, outgoing, std::move(indices));
}

// The pointer leads into the Python object and is good only while that object lives.
const EdgeRef* edge_of(nb::handle obj) {
    EdgeRef* e = nullptr;
    return nb::try_cast<EdgeRef*>(obj, e) ? e : nullptr;
}

void check_list_change(const VertexRef& v) {
    if (v.graph) refuse_if_in_use(*v.graph);
}

void check_list_member(const VertexRef& v, bool outgoing, const EdgeRef* e) {
    const char* side = outgoing ? "out_edges" : "in_edges";
    std::string why;
    // The order of the tests matters: e is dereferenced only once it is known not to be null, and
    // e->idx is looked up in tails or heads only once the edge is known to be of this graph. A
    // loose edge has a null graph and fails the third test.
    if (e == nullptr)
        why = "None is not an edge";
    else if (!v.graph)
        why = "the vertex belongs to no graph";
    else if (e->graph != v.graph)
        why = "edge " + e->id() + " is not an edge of the vertex's graph";
    else if ((outgoing ? v.graph->tails : v.graph->heads)[static_cast<std::size_t>(e->idx)] != v.idx)
        why = "edge " + e->id() + (outgoing ? " does not leave the vertex" : " does not enter the vertex");
    if (!why.empty()) throw InvalidInput(std::string(side) + " of vertex " + v.id() + ": " + why);
}

namespace {

// Before a list inside a vertex changes: the graph is not being read, and
// every edge to be added may stand in that list.
void check_change(const EdgeListRef& self, const std::vector<nb::object>& added) {
    if (!self.is_view()) return;
    const VertexRef& v = nb::cast<const VertexRef&>(self.vertex);
    // Runs even when added is empty, so deletions too are refused while the graph is in use.
    check_list_change(v);
    for (const nb::object& e : added) check_list_member(v, self.outgoing, edge_of(e));
}

// Negative indices count from the end: with n = 3, -1 becomes 2, while -4 becomes -1 and is
// refused, as is 3.
Py_ssize_t checked_index(Py_ssize_t n, nb::handle index) {
    if (!PyLong_Check(index.ptr()))
        raise_python(PyExc_TypeError, "Edges_vec indices must be integers or slices, not " +
                                   nb::cast<std::string>(index.type().attr("__name__")));
    Py_ssize_t i = PyLong_AsSsize_t(index.ptr());
    // -1 is also a valid index, so only a pending Python error tells a failed conversion, such as
    // an integer too large for Py_ssize_t.
    if (i == -1 && PyErr_Occurred()) throw nb::python_error();
    if (i < 0) i += n;
    if (i < 0 || i >= n) raise_python(PyExc_IndexError, "Index out of range");
    return i;
}

// Positions come in the order of the slice, with its bounds clipped to the list: for size 5,
// [::-2] gives 4, 2, 0 and [1:100:2] gives 1, 3. A step of zero raises Python's ValueError.
std::vector<Py_ssize_t> slice_positions(Py_ssize_t size, nb::handle slice) {
    Py_ssize_t start, stop, step;
    if (PySlice_Unpack(slice.ptr(), &start, &stop, &step) < 0) throw nb::python_error();
    const Py_ssize_t n = PySlice_AdjustIndices(size, &start, &stop, step);
    std::vector<Py_ssize_t> positions;
    for (Py_ssize_t k = 0, i = start; k < n; ++k, i += step) positions.push_back(i);
    return positions;
}

Py_ssize_t size_of(const std::vector<nb::object>& items) { return static_cast<Py_ssize_t>(items.size()); }

// An item given to a list: an Edge, or None (which only a list of its own
// takes).
nb::object edge_item(nb::handle item, const char* what) {
    if (!item.is_none() && edge_of(item) == nullptr)
        raise_python(PyExc_TypeError,
              std::string(what) + " takes Edge objects, not " + nb::cast<std::string>(item.type().attr("__name__")));
    return nb::borrow(item);
}

// The result has no vertex, so it is a list of its own even when cut from a view; changing it
// leaves the graph alone.
EdgeListRef get_slice(const EdgeListRef& self, nb::slice index) {
    const std::vector<nb::object> items = self.items();
    EdgeListRef copy;
    for (Py_ssize_t i : slice_positions(size_of(items), index)) copy.own.push_back(items[i]);
    return copy;
}

nb::object get_item(const EdgeListRef& self, nb::handle index) {
    const std::vector<nb::object> items = self.items();
    return items[checked_index(size_of(items), index)];
}

// Index, item type and membership are all checked before assign, so a refused assignment changes
// nothing.
void set_item(EdgeListRef& self, nb::handle index, nb::handle edge) {
    if (PySlice_Check(index.ptr())) raise_python(PyExc_TypeError, "slice assignment takes an Edges_vec");
    std::vector<nb::object> items = self.items();
    const Py_ssize_t i = checked_index(size_of(items), index);
    nb::object item = edge_item(edge, "Edges_vec item assignment");
    check_change(self, {item});
    items[i] = item;
    self.assign(items);
}

void del_item(EdgeListRef& self, nb::handle index) {
    check_change(self, {});
    std::vector<nb::object> items = self.items();
    if (PySlice_Check(index.ptr())) {
        // Positions are marked first because erasing one by one would shift the later ones, and a
        // negative step lists them backwards. Deleting [::2] from 5 items marks 0, 2 and 4 and
        // keeps 1 and 3.
        std::vector<bool> drop(items.size(), false);
        for (Py_ssize_t i : slice_positions(size_of(items), index)) drop[i] = true;
        std::vector<nb::object> kept;
        for (size_t i = 0; i < items.size(); ++i)
            if (!drop[i]) kept.push_back(items[i]);
        self.assign(kept);
        return;
    }
    items.erase(items.begin() + checked_index(size_of(items), index));
    self.assign(items);
}

// None gives false even when a list of its own holds a None, since edge_of is null for it.
bool contains(const EdgeListRef& self, nb::handle item) {
    const EdgeRef* e = edge_of(item);
    if (e == nullptr) return false;
    for (const nb::object& x : self.items()) {
        const EdgeRef* other = edge_of(x);
        if (other != nullptr && (other->same_as(*e) || other == e)) return true;
    }
    return false;
}

void append(EdgeListRef& self, nb::pointer_and_handle<EdgeRef> edge) {
    // Keeps the Python object itself, so a list of its own later returns the very object appended;
    // a view keeps only the edge's index.
    nb::object item = nb::borrow(edge.h);
    check_change(self, {item});
    std::vector<nb::object> items = self.items();
    items.push_back(item);
    self.assign(items);
}

void extend(EdgeListRef& self, nb::handle edges) {
    // Convert everything first, so a bad item leaves the list unchanged.
    std::vector<nb::object> added;
    // Through __iter__ itself, as the earlier framework read it.
    for (nb::handle item : edges.attr("__iter__")()) added.push_back(edge_item(item, "Edges_vec.extend"));
    check_change(self, added);
    // Read only after edges has been run through, because that iteration can run Python code that
    // changes this list.
    std::vector<nb::object> all = self.items();
    all.insert(all.end(), added.begin(), added.end());
    self.assign(all);
}

// Iterates over a snapshot, so changes made to the list during a loop do not affect that loop.
nb::object iterate(const EdgeListRef& self) {
    nb::list items;
    for (const nb::object& e : self.items()) items.append(e);
    return nb::iter(items);
}

}  // namespace

void export_edge_list(nb::module_& m) {
    nb::class_<EdgeListRef> cls = define_class<EdgeListRef>(m, "Edges_vec", doc::edges_vec::cls);
    def(cls, doc::edges_vec::init, [](EdgeListRef* self) { new (self) EdgeListRef(); });
    cls.def("__len__", [](const EdgeListRef& self) { return self.items().size(); },
            nb::sig("def __len__(self) -> int"));
    // Overloads are tried in order: a slice is taken here, and anything else falls to get_item,
    // where checked_index refuses what is not an integer.
    cls.def("__getitem__", &get_slice, nb::sig("def __getitem__(self, index: slice, /) -> Edges_vec"));
    cls.def("__getitem__", &get_item, nb::arg("index").none(), nb::sig("def __getitem__(self, index: typing.SupportsIndex, /) -> Edge"));
    cls.def("__setitem__", &set_item, nb::arg("index").none(), nb::arg("edge").none(), nb::sig("def __setitem__(self, index: typing.SupportsIndex, edge: Edge, /) -> None"));
    cls.def("__delitem__", &del_item, nb::arg("index").none(), nb::sig("def __delitem__(self, index: typing.SupportsIndex | slice, /) -> None"));
    cls.def("__contains__", &contains, nb::arg("item").none(), nb::sig("def __contains__(self, item: object, /) -> bool"));
    cls.def("__iter__", &iterate, nb::sig("def __iter__(self) -> typing.Iterator[Edge]"));
    def(cls, doc::edges_vec::append, &append);
    def(cls, doc::edges_vec::extend, &extend);
}

}  // namespace roadmesh::bindings
