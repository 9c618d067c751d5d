// A search may read a graph without the interpreter lock, or run Python code
// (inputs read through Python's protocols) in the middle of reading it. While
// any such search is running, every Python call that would change the graph
// is refused, so the search never sees tables that move under it. Several
// searches may read one graph at once. The counts are the binding's own, by
// graph, and are read and written only with the interpreter lock held.
#pragma once

#include "roadmesh/graph/graph.h"

namespace roadmesh::bindings {

constexpr const char* graph_in_use_text =
    "the graph is being read by a search that has not ended; it cannot be changed until that search returns";

// How many searches are reading g now.
int searches_reading(const Graph& g);

// Raises RuntimeError when a search is reading g. Every Python-side mutator
// of a graph calls it first.
void refuse_if_in_use(const Graph& g);

// Marks g as read by a running search for the life of the object. Construct
// and destroy it with the interpreter lock held: declared before a
// ReleaseGil, it ends after the lock has been taken back.
class GraphInUse {
public:
    explicit GraphInUse(const Graph& g);
    ~GraphInUse();
    GraphInUse(const GraphInUse&) = delete;
    GraphInUse& operator=(const GraphInUse&) = delete;

private:
    const Graph& g_;
};

}  // namespace roadmesh::bindings
