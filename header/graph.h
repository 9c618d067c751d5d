// Directed road graph: vertices and edges carry a caller's string identifier
// and a dense index assigned in insertion order; searches keep their labels in
// plain arrays indexed by that index.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <algorithm>
#include <deque>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "id_index.h"
#include "keyed_lookup.h"

class Edge;
class Graph;

class Vertex {
public:
    std::string id;
    int idx = 0;
    Graph* graph = nullptr;  // the graph that holds the vertex; null for a loose vertex
    std::vector<Edge*> in_edges;   // not owned
    std::vector<Edge*> out_edges;  // not owned
    int in_cnt = 0;
    int out_cnt = 0;

    // The edge lists take room for four entries at their first edge.
    explicit Vertex(const std::string& id_) : id(id_) {}
    std::string to_string() const { return id; }
};

class Edge {
public:
    std::string id;
    int idx = 0;
    Vertex* from_vertex;  // tail, not owned
    Vertex* to_vertex;    // head, not owned

    Edge(std::string id_, Vertex* tail, Vertex* head) : id(std::move(id_)), from_vertex(tail), to_vertex(head) {}
    std::string to_string() const { return id; }
    Vertex* get_fv() const { return from_vertex; }
    Vertex* get_tv() const { return to_vertex; }
};

namespace GraphException {

class NotAccessible : public std::exception {
public:
    const char* what() const noexcept override { return "GRAPH_ERROR: OD pair not accessible"; }
};

class GraphNotSet : public std::exception {
public:
    const char* what() const noexcept override { return "GRAPH_ERROR: Graph not yet set"; }
};

}  // namespace GraphException

class Graph {
public:
    // The capacities are hints: the tables grow past them, and no more than
    // reserve_bound entries are reserved up front, so a large hint for an
    // empty graph costs nothing. Vertices and edges live in deques, which
    // never move what they hold, so pointers to them stay valid for the life
    // of the graph.
    static constexpr int reserve_bound = 1 << 16;
    std::vector<Vertex*> vertex_table;
    std::vector<Edge*> edge_table;
    IdIndex vertex_index;  // vertex id to idx
    IdIndex edge_index;    // edge id to idx of the newest edge with that id
    int edge_count = 0;
    int vertex_count = 0;
    // Searches now reading the graph without the interpreter lock; the
    // Python side refuses every change while it is above zero. Touched only
    // with that lock held.
    int searches_reading = 0;

    Graph(int vertex_capacity, int edge_capacity) {
        if (vertex_capacity < 0)
            throw std::invalid_argument("vertex_capacity must not be negative, got " + std::to_string(vertex_capacity));
        if (edge_capacity < 0)
            throw std::invalid_argument("edge_capacity must not be negative, got " + std::to_string(edge_capacity));
        const int vertices = std::min(vertex_capacity, reserve_bound);
        const int edges = std::min(edge_capacity, reserve_bound);
        vertex_table.reserve(vertices);
        edge_table.reserve(edges);
        vertex_index.reserve(vertices);
        edge_index.reserve(edges);
    }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    ~Graph() = default;

    void add_vertex(const std::string& id) { find_or_add_vertex(id); }

    // Adds an edge between two vertices of this graph; a repeated identifier
    // makes a second edge, and the index map then names the newer one.
    void add_edge(const std::string& id, Vertex* tail, Vertex* head) {
        if (!owns(tail) || !owns(head))
            throw std::invalid_argument("add_edge: both end vertices must be vertices of this graph");
        link_edge(id, tail, head);
    }

    // A new tail vertex is numbered before a new head vertex.
    void add_edge(std::string_view id, std::string_view tail_id, std::string_view head_id) {
        Vertex* tail = find_or_add_vertex(tail_id);
        Vertex* head = find_or_add_vertex(head_id);
        link_edge(id, tail, head);
    }

    unsigned long long get_vertex_number() const {
        return static_cast<unsigned long long>(static_cast<long long>(vertex_count));
    }
    unsigned long long get_edge_number() const {
        return static_cast<unsigned long long>(static_cast<long long>(edge_count));
    }

    Vertex* get_vertex(const std::string& id) const { return vertex_table[keyed_at(vertex_index, id)]; }
    Vertex* get_vertex(int index) const {
        if (index < 0 || index >= vertex_count) throw std::out_of_range("vertex index out of range");
        return vertex_table[index];
    }
    Edge* get_edge(std::string id) const { return edge_table[keyed_at(edge_index, id)]; }
    Edge* get_edge(int index) const {
        if (index < 0 || index >= edge_count) throw std::out_of_range("edge index out of range");
        return edge_table[index];
    }

    // The first edge of tail's out-list whose identifier also names an edge
    // entering head; null when none does.
    Edge* get_edge(Vertex* tail, Vertex* head) const {
        for (Edge* p : tail->out_edges)
            for (Edge* q : head->in_edges)
                if (p->id == q->id) return edge_table[keyed_at(edge_index, p->id)];
        return nullptr;
    }

    // Edge i of the result is edge i reversed; vertices are numbered anew in
    // the order head, tail of edge 0, head, tail of edge 1, ...
    boost::shared_ptr<Graph> make_reverse() const {
        auto reversed = boost::make_shared<Graph>(vertex_count, edge_count);
        for (const Edge* e : edge_table) reversed->add_edge(e->id, e->to_vertex->id, e->from_vertex->id);
        return reversed;
    }

    bool owns(const Vertex* v) const {
        return v != nullptr && v->idx >= 0 && v->idx < vertex_count && vertex_table[v->idx] == v;
    }
    bool owns(const Edge* e) const {
        return e != nullptr && e->idx >= 0 && e->idx < edge_count && edge_table[e->idx] == e;
    }

    // Gives a vertex of this graph a new identifier, which the lookups then
    // find instead of the old one. An identifier that already names another
    // vertex is refused with std::invalid_argument, before anything changes.
    void rename_vertex(Vertex* v, const std::string& id) {
        if (!owns(v)) throw std::invalid_argument("rename: vertex " + (v ? v->id : "None") + " is not in this graph");
        if (id == v->id) return;
        if (vertex_index.count(id) != 0)
            throw std::invalid_argument("rename: vertex identifier " + id + " is already in use");
        vertex_index.try_emplace(id, v->idx);
        vertex_index.erase(v->id);
        v->id = id;
    }

    // The same for an edge. Another edge that shares the old identifier
    // becomes the one the lookup finds under it (the newest such edge).
    void rename_edge(Edge* e, const std::string& id) {
        if (!owns(e)) throw std::invalid_argument("rename: edge " + (e ? e->id : "None") + " is not in this graph");
        if (id == e->id) return;
        if (edge_index.count(id) != 0)
            throw std::invalid_argument("rename: edge identifier " + id + " is already in use");
        edge_index.try_emplace(id, e->idx);
        const std::string old = e->id;
        e->id = id;
        int newest = -1;
        for (int k = edge_count - 1; k >= 0 && newest < 0; --k)
            if (edge_table[k]->id == old) newest = k;
        if (newest >= 0)
            edge_index.find(old)->second = newest;
        else
            edge_index.erase(old);
    }

private:
    std::deque<Vertex> vertex_store;
    std::deque<Edge> edge_store;

    template <class T>
    static void room_for_one_more(std::vector<T>& v) {
        if (v.size() == v.capacity()) v.reserve(v.empty() ? 4 : 2 * v.size());
    }

    Vertex* find_or_add_vertex(std::string_view id) {
        if (const auto* found = vertex_index.find(id)) return vertex_table[found->second];
        room_for_one_more(vertex_table);
        vertex_store.emplace_back(std::string(id));
        try {
            vertex_index.try_emplace(id, vertex_count);
        } catch (...) {
            vertex_store.pop_back();
            throw;
        }
        Vertex* v = &vertex_store.back();
        v->graph = this;
        v->idx = vertex_count++;
        vertex_table.push_back(v);
        return v;
    }

    void link_edge(std::string_view id, Vertex* tail, Vertex* head) {
        // Reserve every slot first so that a failed allocation leaves the
        // graph as it was.
        room_for_one_more(edge_table);
        room_for_one_more(tail->out_edges);
        room_for_one_more(head->in_edges);
        edge_store.emplace_back(std::string(id), tail, head);
        try {
            edge_index[id] = edge_count;
        } catch (...) {
            edge_store.pop_back();
            throw;
        }
        Edge* e = &edge_store.back();
        e->idx = edge_count;
        edge_table.push_back(e);
        tail->out_edges.push_back(e);
        tail->out_cnt++;
        head->in_edges.push_back(e);
        head->in_cnt++;
        edge_count++;
    }
};
