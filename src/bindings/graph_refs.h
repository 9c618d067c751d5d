// Python's Vertex and Edge: a view (graph, index) of a vertex or an edge of a
// graph, which keeps the graph alive and reads it afresh at every use, or a
// loose one made from Python, which has only its identifier (and an edge its
// two end vertices).
#pragma once

#include <memory>
#include <string>

#include "roadmesh/graph/graph.h"

using namespace roadmesh;

struct VertexRef {
    std::shared_ptr<Graph> graph;  // null for a loose vertex
    int idx = 0;
    std::string loose_id;

    VertexRef() = default;
    explicit VertexRef(std::string id) : loose_id(std::move(id)) {}
    VertexRef(std::shared_ptr<Graph> g, int index) : graph(std::move(g)), idx(index) {}

    std::string id() const { return graph ? graph->vertex_name(idx) : loose_id; }
};
using VertexPtr = std::shared_ptr<VertexRef>;

struct EdgeRef {
    std::shared_ptr<Graph> graph;  // null for a loose edge
    int idx = 0;
    std::string loose_id;
    VertexPtr tail, head;  // of a loose edge; either may be null

    EdgeRef() = default;
    EdgeRef(std::shared_ptr<Graph> g, int index) : graph(std::move(g)), idx(index) {}

    std::string id() const { return graph ? graph->edge_name(idx) : loose_id; }
    // The same edge of the same graph; a loose edge is only itself.
    bool same_as(const EdgeRef& other) const {
        return graph ? graph == other.graph && idx == other.idx : this == &other;
    }
};
using EdgePtr = std::shared_ptr<EdgeRef>;
