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

    static EdgeListRef make_own();
    static EdgeListRef inside(std::vector<Edge*>& edges, boost::shared_ptr<const void> owner);
};

void export_edge_list();
