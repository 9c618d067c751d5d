// Graphs from Python rows of (edge id, tail id, head id).
#include "graph_rows.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/ndarray.h>

#include "docstrings.h"
#include "exports.h"
#include "roadmesh/errors.h"
#include "roadmesh/graph/graph.h"

namespace roadmesh::bindings {

namespace {

// A row that is an exact tuple or list of at least three exact str items is
// read directly; no Python code can run, so this is what subscription and
// conversion would give. Anything else goes the protocol way, which also
// raises the right Python error. The views point into the str objects,
// which the rows keep alive while the row is used.
bool read_plain_row(PyObject* row, std::string_view out[3], int first) {
    const bool tuple = PyTuple_CheckExact(row);
    if (!tuple && !PyList_CheckExact(row)) return false;
    if ((tuple ? PyTuple_Size(row) : PyList_Size(row)) < 3) return false;
    for (int k = first; k < 3; ++k) {
        PyObject* item = tuple ? PyTuple_GetItem(row, k) : PyList_GetItem(row, k);
        if (!PyUnicode_CheckExact(item)) return false;
        Py_ssize_t size;
        const char* text = PyUnicode_AsUTF8AndSize(item, &size);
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

// An identifier read the protocol way: a str, else a TypeError that says
// where it stands.
std::string identifier(nb::handle item, Py_ssize_t row, int k) {
    if (!PyUnicode_Check(item.ptr()))
        throw nb::type_error(("item " + std::to_string(k) + " of row " + std::to_string(row) + " must be str, not " +
                              nb::cast<std::string>(item.type().attr("__name__")))
                                 .c_str());
    return nb::cast<std::string>(item);
}

void read_row(nb::handle rows, Py_ssize_t i, Row& row, int first) {
    // The size is checked again: a row read the protocol way may have run
    // code that shrank the list.
    PyObject* r = rows.ptr();
    if (PyList_CheckExact(r) && i < PyList_Size(r) && read_plain_row(PyList_GetItem(r, i), row.item, first)) return;
    if (PyTuple_CheckExact(r) && read_plain_row(PyTuple_GetItem(r, i), row.item, first)) return;
    nb::object items = rows[i];
    for (int k = first; k < 3; ++k) {
        row.storage[k] = identifier(items[k], i, k);
        row.item[k] = row.storage[k];
    }
}

Py_ssize_t length_of(nb::handle rows) {
    const Py_ssize_t n = PyObject_Length(rows.ptr());
    if (n < 0) throw nb::python_error();
    return n;
}

std::shared_ptr<Graph> make_graph(nb::handle rows, Int vertex_capacity, Int edge_capacity) {
    auto g = std::make_shared<Graph>(vertex_capacity, edge_capacity);
    add_rows(*g, rows);
    return g;
}

nb::list summarize(nb::handle rows) {
    const Py_ssize_t n = length_of(rows);
    IdTable vertices;
    Row row;
    for (Py_ssize_t i = 0; i < n; ++i) {
        read_row(rows, i, row, 1);
        vertices.insert(row.item[1]);
        vertices.insert(row.item[2]);
    }
    nb::list counts;
    counts.append(vertices.size());
    counts.append(n);
    return counts;
}

// The items of a list of str as views into them; the list keeps them alive.
std::vector<std::string_view> text_views(nb::handle list, const char* name) {
    if (!PyList_CheckExact(list.ptr())) throw nb::type_error((std::string(name) + " must be a list of str").c_str());
    const Py_ssize_t n = PyList_Size(list.ptr());
    std::vector<std::string_view> out;
    out.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PyList_GetItem(list.ptr(), i);
        if (!PyUnicode_Check(item))
            throw nb::type_error((std::string(name) + ": item " + std::to_string(i) + " must be str").c_str());
        Py_ssize_t size;
        const char* text = PyUnicode_AsUTF8AndSize(item, &size);
        if (text == nullptr) throw nb::python_error();
        out.emplace_back(text, static_cast<std::size_t>(size));
    }
    return out;
}

std::vector<int> index_values(nb::handle values, std::size_t n, const char* name) {
    const nb::object typed = nb::module_::import_("numpy").attr("asarray")(values).attr("astype")("int32");
    const auto view = nb::cast<nb::ndarray<const std::int32_t, nb::ndim<1>, nb::device::cpu>>(typed);
    if (view.shape(0) != n)
        throw InvalidInput(std::string(name) + ": expected one index per edge id (" + std::to_string(n) + "), got " +
                           std::to_string(view.shape(0)));
    std::vector<int> out(n);
    for (std::size_t k = 0; k < n; ++k) out[k] = view(k);
    return out;
}

// Adds identifiers to a map in batches: the slots each lookup will read are
// fetched for the whole batch first, step by step (IdMap::prefetch), so that
// on a table past the caches their misses overlap. add(i, hash of ids[i])
// adds one, false to stop.
template <class Add>
void in_batches(const std::vector<std::string_view>& ids, const IdMap& map, const IdArena& arena, Add add) {
    constexpr std::size_t batch = 64;
    std::size_t hashes[batch];
    for (std::size_t first = 0; first < ids.size(); first += batch) {
        const std::size_t n = std::min(batch, ids.size() - first);
        for (std::size_t k = 0; k < n; ++k) hashes[k] = IdMap::hash_of(ids[first + k]);
        for (int step = 0; step < 3; ++step)
            for (std::size_t k = 0; k < n; ++k) map.prefetch(hashes[k], arena, step);
        for (std::size_t k = 0; k < n; ++k)
            if (!add(first + k, hashes[k])) return;
    }
}

std::size_t arena_bytes(const std::vector<std::string_view>& ids) {
    std::size_t bytes = 0;
    for (std::string_view id : ids) bytes += IdArena::bytes_for(id);
    return bytes;
}

nb::object graph_of_ends(nb::handle vertex_ids, nb::handle edge_ids, nb::handle tails, nb::handle heads) {
    const std::vector<std::string_view> vertices = text_views(vertex_ids, "vertex_ids");
    const std::vector<std::string_view> edges = text_views(edge_ids, "edge_ids");
    const std::vector<int> from = index_values(tails, edges.size(), "tails");
    const std::vector<int> to = index_values(heads, edges.size(), "heads");
    // The counts and the identifiers' characters are known: every table is
    // reserved to fit them, rather than doubling its way past them.
    auto g = std::make_shared<Graph>(0, 0);
    g->reserve(static_cast<int>(vertices.size()), static_cast<int>(edges.size()), arena_bytes(vertices),
               arena_bytes(edges));
    bool repeated = false;
    in_batches(vertices, g->vertex_index, g->vertex_ids, [&](std::size_t i, std::size_t h) {
        repeated = g->add_vertex(vertices[i], h) != static_cast<int>(i);  // stops the batches
        return !repeated;
    });
    if (repeated) return nb::none();
    in_batches(edges, g->edge_index, g->edge_ids, [&](std::size_t e, std::size_t h) {
        g->add_edge(edges[e], h, from[e], to[e]);
        return true;
    });
    return nb::cast(g);
}

}  // namespace

void add_rows(Graph& g, nb::handle rows) {
    Row row;
    for (Py_ssize_t i = 0; i < length_of(rows); ++i) {
        read_row(rows, i, row, 0);
        g.add_edge(row.item[0], row.item[1], row.item[2]);
    }
}

void export_graph_rows(nb::module_& m) {
    def(m, doc::rows::make_graph, &make_graph);
    def(m, doc::rows::summarize, &summarize);
    def(m, doc::rows::graph_of_ends, &graph_of_ends);
}

namespace {

using EdgeRow = std::array<std::string, 3>;

std::vector<EdgeRow> copy_rows(nb::handle rows) {
    std::vector<EdgeRow> out;
    Row row;
    for (Py_ssize_t i = 0; i < length_of(rows); ++i) {
        read_row(rows, i, row, 0);
        out.push_back({std::string(row.item[0]), std::string(row.item[1]), std::string(row.item[2])});
    }
    return out;
}

}  // namespace

void add_state(Graph& g, nb::handle state) {
    std::vector<std::string> vertices;
    std::vector<EdgeRow> edges;
    if (PyList_Check(state.ptr())) {
        edges = copy_rows(state);
    } else if (PyTuple_Check(state.ptr()) && PyTuple_Size(state.ptr()) == 2) {
        const nb::object ids = state[0];
        for (Py_ssize_t i = 0; i < length_of(ids); ++i) {
            nb::object id = ids[i];
            if (!PyUnicode_Check(id.ptr()))
                throw nb::type_error(("graph state: vertex " + std::to_string(i) + " must be str, not " +
                                      nb::cast<std::string>(id.type().attr("__name__")))
                                         .c_str());
            vertices.push_back(nb::cast<std::string>(id));
        }
        edges = copy_rows(state[1]);
        IdTable named;
        for (const std::string& v : vertices)
            if (!named.insert(v).second)
                throw InvalidInput("graph state: vertex " + v + " is listed twice");
        for (const EdgeRow& e : edges)
            for (int k = 1; k < 3; ++k)
                if (named.find(e[k]) < 0 && g.find_vertex(e[k]) < 0)
                    throw InvalidInput("graph state: edge " + e[0] + " names vertex " + e[k] +
                                                ", which the vertex list does not hold");
    } else {
        throw nb::type_error(
            "graph state must be a list of (edge id, tail id, head id) rows or a pair (vertex ids, rows)");
    }
    for (const std::string& v : vertices) g.add_vertex(v);
    for (const EdgeRow& e : edges) g.add_edge(e[0], e[1], e[2]);
}

}  // namespace roadmesh::bindings
