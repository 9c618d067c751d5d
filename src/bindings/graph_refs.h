// Python's Vertex and Edge: a view (graph, index) of a vertex or an edge of a
// graph, which keeps the Python graph object alive and reads the graph afresh
// at every use, or a loose one made from Python, which has only its
// identifier (and an edge its two end vertices).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "binding_support.h"
#include "roadmesh/graph/graph.h"

namespace roadmesh::bindings {

struct VertexRef {
    Graph* graph = nullptr;  // null for a loose vertex
    nb::object owner;        // the Python graph object of graph
    int idx = 0;
    std::string loose_id;

    VertexRef() = default;
    explicit VertexRef(std::string id) : loose_id(std::move(id)) {}
    VertexRef(Graph* g, nb::object o, int index) : graph(g), owner(std::move(o)), idx(index) {}

    std::string id() const { return graph ? graph->vertex_name(idx) : loose_id; }
};

struct EdgeRef {
    Graph* graph = nullptr;  // null for a loose edge
    nb::object owner;        // the Python graph object of graph
    int idx = 0;
    std::string loose_id;
    nb::object tail, head;  // of a loose edge: Python Vertex objects or None

    EdgeRef() = default;
    EdgeRef(Graph* g, nb::object o, int index) : graph(g), owner(std::move(o)), idx(index) {}

    std::string id() const { return graph ? graph->edge_name(idx) : loose_id; }
    // The same edge of the same graph; a loose edge is only itself.
    bool same_as(const EdgeRef& other) const {
        return graph ? graph == other.graph && idx == other.idx : this == &other;
    }
};

}  // namespace roadmesh::bindings
