#pragma once

#include <boost/python/object.hpp>

#include "roadmesh/graph/graph.h"

using namespace roadmesh;

// Adds one edge per row (edge id, tail id, head id; further items ignored),
// asking the length of the rows before every row.
void add_rows(Graph& g, const boost::python::object& rows);

// Adds a pickled graph state to g: either the edge list alone (rows as
// above) or the pair (vertex identifiers in index order, edge list). The
// whole state is read and checked before the graph changes, so a bad state
// raises and leaves g as it was.
void add_state(Graph& g, const boost::python::object& state);
