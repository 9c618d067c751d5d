// A search may read a graph without the interpreter lock, or run Python code
// (inputs read through Python's protocols) in the middle of reading it. While
// any such search is running, every Python call that would change the graph
// is refused, so the search never sees tables that move under it. Several
// searches may read one graph at once. The count lives in the graph and is
// read and written only with the interpreter lock held.
#pragma once

#include <boost/python/errors.hpp>

#include "roadmesh/graph/graph.h"

using namespace roadmesh;

constexpr const char* graph_in_use_text =
    "the graph is being read by a search that has not ended; it cannot be changed until that search returns";

// Raises RuntimeError when a search is reading g. Every Python-side mutator
// of a graph calls it first.
inline void refuse_if_in_use(const Graph& g) {
    if (g.searches_reading > 0) {
        PyErr_SetString(PyExc_RuntimeError, graph_in_use_text);
        boost::python::throw_error_already_set();
    }
}

// Marks g as read by a running search for the life of the object. Construct
// and destroy it with the interpreter lock held: declared before a
// ReleaseGil, it ends after the lock has been taken back.
class GraphInUse {
public:
    explicit GraphInUse(Graph& g) : g_(g) { ++g_.searches_reading; }
    ~GraphInUse() { --g_.searches_reading; }
    GraphInUse(const GraphInUse&) = delete;
    GraphInUse& operator=(const GraphInUse&) = delete;

private:
    Graph& g_;
};
