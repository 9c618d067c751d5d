// The Python `Edges_vec`: a view of the edge list of a vertex, or a list of
// its own made from Python. A view reads and writes the graph's list at
// every use; either way the object keeps alive whatever it refers to.
#pragma once

#include <vector>

#include "graph_refs.h"

namespace roadmesh::bindings {

struct EdgeListRef {
    std::vector<nb::object> own;  // a list of its own: Python Edge objects
    nb::object vertex;            // a view: the Python Vertex whose list it is
    bool outgoing = false;        // the vertex's out-list rather than its in-list

    static EdgeListRef inside(nb::handle vertex, bool outgoing);
    bool is_view() const { return vertex.is_valid(); }

    std::vector<nb::object> items() const;
    void assign(const std::vector<nb::object>& edges);
};

// A vertex's lists hold only edges of the vertex's own graph that leave it
// (out-list) or enter it (in-list): anything else is refused with
// ValueError. Changing a list of a graph that a search is reading is refused
// with RuntimeError.
void check_list_change(const VertexRef& v);
void check_list_member(const VertexRef& v, bool outgoing, const EdgeRef* e);

// The Edge of a Python object, or null for None and anything else.
const EdgeRef* edge_of(nb::handle obj);

void export_edge_list(nb::module_& m);

}  // namespace roadmesh::bindings
