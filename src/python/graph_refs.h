// Python's Vertex and Edge: a view (graph, index) of a vertex or an edge of a
// graph, which keeps the graph alive and reads it afresh at every use, or a
// loose one made from Python, which has only its identifier (and an edge its
// two end vertices).
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "graph.h"

struct VertexRef {
    boost::shared_ptr<Graph> graph;  // null for a loose vertex
    int idx = 0;
    std::string loose_id;

    VertexRef() = default;
    explicit VertexRef(std::string id) : loose_id(std::move(id)) {}
    VertexRef(boost::shared_ptr<Graph> g, int index) : graph(std::move(g)), idx(index) {}

    std::string id() const { return graph ? graph->vertex_name(idx) : loose_id; }
};
using VertexPtr = boost::shared_ptr<VertexRef>;

struct EdgeRef {
    boost::shared_ptr<Graph> graph;  // null for a loose edge
    int idx = 0;
    std::string loose_id;
    VertexPtr tail, head;  // of a loose edge; either may be null

    EdgeRef() = default;
    EdgeRef(boost::shared_ptr<Graph> g, int index) : graph(std::move(g)), idx(index) {}

    std::string id() const { return graph ? graph->edge_name(idx) : loose_id; }
    // The same edge of the same graph; a loose edge is only itself.
    bool same_as(const EdgeRef& other) const {
        return graph ? graph == other.graph && idx == other.idx : this == &other;
    }
};
using EdgePtr = boost::shared_ptr<EdgeRef>;
