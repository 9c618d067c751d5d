// The Python `Edges_vec`: a view of an edge list that lives inside a vertex,
// or a list of its own made from Python. Either way the object keeps alive
// whatever owns the list and the edges it hands out.
#pragma once

#include <boost/shared_ptr.hpp>
#include <vector>

#include "graph.h"

struct OwnedEdgeList {
    std::vector<Edge*> edges;
    std::vector<boost::shared_ptr<const void>> edge_owners;  // edges appended from Python
};

struct EdgeListRef {
    std::vector<Edge*>* edges;
    boost::shared_ptr<const void> owner;
    OwnedEdgeList* own = nullptr;  // set when the list is the Python object's own
    Vertex* vertex = nullptr;      // set when the list lives inside this vertex
    bool outgoing = false;         // the vertex's out-list rather than its in-list

    static EdgeListRef make_own();
    static EdgeListRef inside(Vertex& v, bool outgoing, boost::shared_ptr<const void> owner);
};

// A vertex's lists hold only edges of the vertex's own graph that leave it
// (out-list) or enter it (in-list): anything else is refused with
// ValueError, so a list never points at an edge it could outlive. Changing
// a list of a graph that a search is reading is refused with RuntimeError.
void check_list_change(const Vertex& v);
void check_list_member(const Vertex& v, bool outgoing, const Edge* e);

void export_edge_list();
