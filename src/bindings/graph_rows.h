#pragma once

#include "binding_support.h"
#include "roadmesh/graph/graph.h"

namespace roadmesh::bindings {

// Adds one edge per row (edge id, tail id, head id; further items ignored),
// asking the length of the rows before every row.
void add_rows(Graph& g, nb::handle rows);

// Adds a pickled graph state to g: either the edge list alone (rows as
// above) or the pair (vertex identifiers in index order, edge list). The
// whole state is read and checked before the graph changes, so a bad state
// raises and leaves g as it was.
void add_state(Graph& g, nb::handle state);

}  // namespace roadmesh::bindings
