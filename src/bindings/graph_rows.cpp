// Graphs from Python rows of (edge id, tail id, head id).
#include "graph_rows.h"

#include <array>
#include <boost/python.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "docstrings.h"
#include "exports.h"
#include "roadmesh/graph/graph.h"

using namespace roadmesh;

namespace bp = boost::python;

namespace {

// A row that is an exact tuple or list of at least three exact str items is
// read directly; no Python code can run, so this is what subscription and
// conversion would give. Anything else goes the protocol way, which also
// raises the right Python error. The views point into the str objects,
// which the rows keep alive while the row is used.
bool read_plain_row(PyObject* row, std::string_view out[3], int first) {
    PyObject** items;
    Py_ssize_t n;
    if (PyTuple_CheckExact(row)) {
        items = &PyTuple_GET_ITEM(row, 0);
        n = PyTuple_GET_SIZE(row);
    } else if (PyList_CheckExact(row)) {
        items = &PyList_GET_ITEM(row, 0);
        n = PyList_GET_SIZE(row);
    } else {
        return false;
    }
    if (n < 3) return false;
    for (int k = first; k < 3; ++k) {
        if (!PyUnicode_CheckExact(items[k])) return false;
        Py_ssize_t size;
        const char* text = PyUnicode_AsUTF8AndSize(items[k], &size);
        if (text == nullptr) {
            PyErr_Clear();
            return false;
        }
        out[k] = std::string_view(text, static_cast<size_t>(size));
    }
    return true;
}

// One row's items as views; storage holds what the protocol way converted.
struct Row {
    std::string_view item[3];
    std::string storage[3];
};

void read_row(const bp::object& rows, Py_ssize_t i, Row& row, int first) {
    // The size is checked again: a row read the protocol way may have run
    // code that shrank the list.
    PyObject* r = rows.ptr();
    if (PyList_CheckExact(r) && i < PyList_GET_SIZE(r) && read_plain_row(PyList_GET_ITEM(r, i), row.item, first))
        return;
    if (PyTuple_CheckExact(r) && read_plain_row(PyTuple_GET_ITEM(r, i), row.item, first)) return;
    for (int k = first; k < 3; ++k) {
        row.storage[k] = bp::extract<std::string>(rows[i][k]);
        row.item[k] = row.storage[k];
    }
}

Py_ssize_t length_of(const bp::object& rows) {
    const Py_ssize_t n = PyObject_Length(rows.ptr());
    if (n < 0) bp::throw_error_already_set();
    return n;
}

std::shared_ptr<Graph> make_graph(const bp::object& rows, int vertex_capacity, int edge_capacity) {
    auto g = std::make_shared<Graph>(vertex_capacity, edge_capacity);
    add_rows(*g, rows);
    return g;
}

bp::list summarize(const bp::object& rows) {
    const Py_ssize_t n = length_of(rows);
    IdTable vertices;
    Row row;
    for (Py_ssize_t i = 0; i < n; ++i) {
        read_row(rows, i, row, 1);
        vertices.insert(row.item[1]);
        vertices.insert(row.item[2]);
    }
    bp::list counts;
    counts.append(vertices.size());
    counts.append(n);
    return counts;
}

}  // namespace

void add_rows(Graph& g, const bp::object& rows) {
    Row row;
    for (Py_ssize_t i = 0; i < length_of(rows); ++i) {
        read_row(rows, i, row, 0);
        g.add_edge(row.item[0], row.item[1], row.item[2]);
    }
}

void export_graph_rows() {
    bp::def("make_graph", &make_graph, bp::args("rows", "vertex_capacity", "edge_capacity"), doc::rows::make_graph);
    bp::def("summarize", &summarize, bp::args("rows"), doc::rows::summarize);
}

namespace {

using EdgeRow = std::array<std::string, 3>;

std::vector<EdgeRow> copy_rows(const bp::object& rows) {
    std::vector<EdgeRow> out;
    Row row;
    for (Py_ssize_t i = 0; i < length_of(rows); ++i) {
        read_row(rows, i, row, 0);
        out.push_back({std::string(row.item[0]), std::string(row.item[1]), std::string(row.item[2])});
    }
    return out;
}

}  // namespace

void add_state(Graph& g, const bp::object& state) {
    std::vector<std::string> vertices;
    std::vector<EdgeRow> edges;
    if (PyList_Check(state.ptr())) {
        edges = copy_rows(state);
    } else if (PyTuple_Check(state.ptr()) && PyTuple_GET_SIZE(state.ptr()) == 2) {
        const bp::object ids = state[0];
        for (Py_ssize_t i = 0; i < length_of(ids); ++i) vertices.push_back(bp::extract<std::string>(ids[i]));
        edges = copy_rows(state[1]);
        IdTable named;
        for (const std::string& v : vertices)
            if (!named.insert(v).second)
                throw std::invalid_argument("graph state: vertex " + v + " is listed twice");
        for (const EdgeRow& e : edges)
            for (int k = 1; k < 3; ++k)
                if (named.find(e[k]) < 0 && g.find_vertex(e[k]) < 0)
                    throw std::invalid_argument("graph state: edge " + e[0] + " names vertex " + e[k] +
                                                ", which the vertex list does not hold");
    } else {
        PyErr_SetString(PyExc_TypeError,
                        "graph state must be a list of (edge id, tail id, head id) rows or a pair (vertex ids, rows)");
        bp::throw_error_already_set();
    }
    for (const std::string& v : vertices) g.add_vertex(v);
    for (const EdgeRow& e : edges) g.add_edge(e[0], e[1], e[2]);
}
