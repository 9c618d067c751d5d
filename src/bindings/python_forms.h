// The Python-side forms of the graph model and the result records: repr
// texts that say what an object is (str() stays the bare identifier), and
// the container protocols of a graph (len, iteration, `in`).
#pragma once

#include <string>
#include <utility>

#include "graph_refs.h"

namespace roadmesh {
struct ResEdge;  // roadmesh/searches/hyperpath_td.h
}

namespace roadmesh::bindings {

nb::str vertex_repr(const VertexRef& v);
nb::str edge_repr(const EdgeRef& e);
nb::str graph_repr(const Graph& g);
nb::str pair_repr(const std::pair<std::string, float>& p);
nb::str resedge_repr(const ResEdge& r);

std::size_t graph_len(const Graph& g);
nb::object graph_iter(nb::pointer_and_handle<Graph> g);
bool graph_contains(const Graph& g, nb::handle id);

}  // namespace roadmesh::bindings
