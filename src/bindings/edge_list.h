// The Python `Edges_vec`: a view of the edge list of a vertex, or a list of
// its own made from Python. A view reads and writes the graph's list at
// every use; either way the object keeps alive whatever it refers to.
#pragma once

#include <memory>
#include <vector>

#include "graph_refs.h"

struct EdgeListRef {
    std::shared_ptr<std::vector<EdgePtr>> own;  // set for a list of its own
    VertexPtr vertex;                             // set for a view of a vertex's list
    bool outgoing = false;                        // the vertex's out-list rather than its in-list

    static EdgeListRef make_own();
    static EdgeListRef inside(const VertexPtr& v, bool outgoing);

    std::vector<EdgePtr> items() const;
    void assign(const std::vector<EdgePtr>& edges);
};

// A vertex's lists hold only edges of the vertex's own graph that leave it
// (out-list) or enter it (in-list): anything else is refused with
// ValueError. Changing a list of a graph that a search is reading is refused
// with RuntimeError.
void check_list_change(const VertexRef& v);
void check_list_member(const VertexRef& v, bool outgoing, const EdgeRef* e);

void export_edge_list();
