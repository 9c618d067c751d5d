#pragma once

#include <boost/python/object.hpp>

#include "graph.h"

// Adds one edge per row (edge id, tail id, head id; further items ignored),
// asking the length of the rows before every row.
void add_rows(Graph& g, const boost::python::object& rows);
