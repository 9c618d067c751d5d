// The Python-side forms of the graph model and the result records: repr
// texts that say what an object is (str() stays the bare identifier), and
// the container protocols of a graph (len, iteration, `in`).
#pragma once

#include <boost/python/object.hpp>
#include <memory>
#include <string>
#include <utility>

#include "roadmesh/graph/graph.h"
#include "graph_refs.h"
#include "roadmesh/searches/hyperpath_td.h"

using namespace roadmesh;

boost::python::object vertex_repr(const VertexRef& v);
boost::python::object edge_repr(const EdgeRef& e);
boost::python::object graph_repr(const Graph& g);
boost::python::object pair_repr(const std::pair<std::string, float>& p);
boost::python::object resedge_repr(const ResEdge& r);

// Documents a callable that a framework suite defined (the vector
// classes' append and extend).
void document(const boost::python::object& owner, const char* name, const char* text);

std::size_t graph_len(const Graph& g);
boost::python::object graph_iter(const std::shared_ptr<Graph>& g);
bool graph_contains(const Graph& g, const boost::python::object& id);
