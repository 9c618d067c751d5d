/*
 * Checks Graph from the outside: building by ids, lookup by id, index or pair of ends, renaming,
 * reversal and the errors thrown for bad input. Each test builds its own graphs, so no state
 * passes between them and their order does not matter. Most then read the counts, indices and edge
 * lists directly, so a change to numbering or list order shows up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "graph.h"

namespace {

std::string out_ids(const Vertex* v) {
    std::string s;
    for (const Edge* e : v->out_edges) s += e->id + ",";
    return s;
}

}  // namespace

// Zero capacities do not limit the graph. Edge e0 creates A as 0 and B as 1, e1 adds only C as 2,
// and e2 adds no vertex.
TEST(Graph, IndicesFollowInsertionOrderTailBeforeHead) {
    Graph g(0, 0);
    g.add_edge("e0", "A", "B");
    g.add_edge("e1", "B", "C");
    g.add_edge("e2", "A", "C");
    ASSERT_EQ(g.vertex_count, 3);
    ASSERT_EQ(g.edge_count, 3);
    EXPECT_EQ(g.get_vertex("A")->idx, 0);
    EXPECT_EQ(g.get_vertex("B")->idx, 1);
    EXPECT_EQ(g.get_vertex("C")->idx, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.get_edge(i)->idx, i);
    EXPECT_EQ(out_ids(g.get_vertex("A")), "e0,e2,");
}

TEST(Graph, RepeatedVertexIsIgnored) {
    Graph g(2, 0);
    g.add_vertex("A");
    g.add_vertex("A");
    EXPECT_EQ(g.vertex_count, 1);
    EXPECT_EQ(g.vertex_index.size(), 1u);
}

TEST(Graph, RepeatedEdgeIdentifierMakesASecondEdgeAndTheMapNamesTheNewer) {
    Graph g(2, 2);
    g.add_edge("e", "A", "B");
    g.add_edge("e", "A", "B");
    EXPECT_EQ(g.edge_count, 2);
    EXPECT_EQ(g.get_edge("e")->idx, 1);
    // Both parallel edges count towards the degrees, although the id map can name only one of
    // them.
    EXPECT_EQ(g.get_vertex("A")->out_cnt, 2);
    EXPECT_EQ(g.get_vertex("B")->in_cnt, 2);
    // Parallel edges: the lookup by ends finds the first of A's out-list.
    EXPECT_EQ(g.get_edge(g.get_vertex("A"), g.get_vertex("B"))->idx, 1);  // both are named "e"
    // Direction matters, and a missing pair of ends gives a null pointer where an unknown id
    // throws.
    EXPECT_EQ(g.get_edge(g.get_vertex("B"), g.get_vertex("A")), nullptr);
}

TEST(Graph, ParallelEdgesWithOwnIdsFindTheFirst) {
    Graph g(2, 2);
    g.add_edge("p", "A", "B");
    g.add_edge("q", "A", "B");
    EXPECT_EQ(g.get_edge(g.get_vertex("A"), g.get_vertex("B"))->id, "p");
}

TEST(Graph, LoopEdgeIsInBothListsOfItsVertex) {
    Graph g(1, 1);
    g.add_edge("loop", "A", "A");
    const Vertex* a = g.get_vertex("A");
    EXPECT_EQ(g.vertex_count, 1);
    EXPECT_EQ(a->in_cnt, 1);
    EXPECT_EQ(a->out_cnt, 1);
    // Comparing pointers shows that both lists hold the same edge object, not two copies.
    EXPECT_EQ(a->in_edges[0], a->out_edges[0]);
}

TEST(Graph, TablesGrowPastTheirCapacitiesAndPointersStayValid) {
    Graph g(1, 1);
    g.add_edge("e0", "v0", "v1");
    // Taken while the graph has one edge, so the later comparison fails if growth moves the vertex
    // objects.
    const Vertex* first = g.get_vertex("v0");
    // Edge i joins vi to the new vertex v(i+1), so 999 rounds bring 2 vertices to 1001 and 1 edge
    // to 1000.
    for (int i = 1; i < 1000; ++i)
        g.add_edge("e" + std::to_string(i), "v" + std::to_string(i), "v" + std::to_string(i + 1));
    EXPECT_EQ(g.vertex_count, 1001);
    EXPECT_EQ(g.edge_count, 1000);
    EXPECT_EQ(g.get_vertex("v0"), first);
    EXPECT_EQ(g.get_edge(999)->to_vertex->id, "v1000");
}

TEST(Graph, BadIndicesAndUnknownIdsThrowOutOfRange) {
    Graph g(2, 1);
    g.add_edge("e", "A", "B");
    EXPECT_THROW(g.get_vertex(-1), std::out_of_range);
    // With A and B at 0 and 1, index 2 is the first one past the end.
    EXPECT_THROW(g.get_vertex(2), std::out_of_range);
    EXPECT_THROW(g.get_edge(1), std::out_of_range);
    EXPECT_THROW(g.get_edge(-5), std::out_of_range);
    try {
        g.get_vertex(std::string("Z"));
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "unordered_map::at: key not found: 'Z'");
    }
}

TEST(Graph, AddEdgeByForeignOrNullVertexIsRejectedAndLeavesGraphUnchanged) {
    Graph g(2, 1), other(2, 1);
    g.add_vertex("A");
    other.add_vertex("A");
    // Shares its id with g's own vertex, so matching by id alone would wrongly accept it.
    Vertex loose("A");
    EXPECT_THROW(g.add_edge("e", g.get_vertex("A"), nullptr), std::invalid_argument);
    EXPECT_THROW(g.add_edge("e", other.get_vertex("A"), g.get_vertex("A")), std::invalid_argument);
    EXPECT_THROW(g.add_edge("e", &loose, g.get_vertex("A")), std::invalid_argument);
    EXPECT_EQ(g.edge_count, 0);
    EXPECT_EQ(g.get_vertex("A")->out_cnt, 0);
    // The id "e" still works after three refused calls.
    g.add_edge("e", g.get_vertex("A"), g.get_vertex("A"));
    EXPECT_EQ(g.edge_count, 1);
}

TEST(Graph, NegativeCapacityIsRefusedByName) {
    EXPECT_THROW(Graph(-1, 0), std::invalid_argument);
    try {
        Graph(0, -1);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "edge_capacity must not be negative, got -1");
    }
}

TEST(Graph, HugeCapacitiesReserveOnlyUpToTheBound) {
    // Asks for about a billion slots each; the request must be capped, yet adding must still work.
    Graph g(1 << 30, 1 << 30);
    EXPECT_LE(g.vertex_table.capacity(), static_cast<std::size_t>(Graph::reserve_bound));
    EXPECT_LE(g.edge_table.capacity(), static_cast<std::size_t>(Graph::reserve_bound));
    g.add_edge("e", "A", "B");
    EXPECT_EQ(g.edge_count, 1);
}

TEST(Graph, RenamedVertexIsFoundUnderItsNewIdentifierOnly) {
    Graph g(3, 2);
    g.add_edge("ab", "A", "B");
    Vertex* a = g.get_vertex("A");
    g.rename_vertex(a, "A2");
    EXPECT_EQ(g.get_vertex("A2"), a);
    EXPECT_EQ(g.vertex_index.count("A"), 0u);
    // Only X is new here, giving A2, B and X. Had the index missed the rename, a fourth vertex
    // would appear.
    g.add_edge("xa", "X", "A2");
    EXPECT_EQ(g.vertex_count, 3);
    EXPECT_THROW(g.rename_vertex(a, "B"), std::invalid_argument);
    EXPECT_EQ(a->id, "A2");
    Vertex loose("L");
    EXPECT_THROW(g.rename_vertex(&loose, "M"), std::invalid_argument);
}

TEST(Graph, RenamedEdgeHandsItsOldIdentifierToTheNewestTwin) {
    Graph g(3, 3);
    g.add_edge("e", "A", "B");
    g.add_edge("e", "B", "C");
    g.add_edge("f", "A", "C");
    // Edges 0 and 1 are both "e" and the map names 1. Renaming 1 must hand "e" back to edge 0, and
    // renaming that one too must remove the entry.
    g.rename_edge(g.get_edge(1), "g");
    EXPECT_EQ(g.get_edge("g")->idx, 1);
    EXPECT_EQ(g.get_edge("e")->idx, 0);
    g.rename_edge(g.get_edge(0), "h");
    EXPECT_EQ(g.edge_index.count("e"), 0u);
    EXPECT_THROW(g.rename_edge(g.get_edge(0), "f"), std::invalid_argument);
    EXPECT_EQ(g.get_edge(0)->id, "h");
}

TEST(Graph, ReverseKeepsEdgeIndicesAndRenumbersVerticesHeadFirst) {
    Graph g(4, 2);
    g.add_edge("ab", "A", "B");
    g.add_edge("bc", "B", "C");
    g.add_vertex("lonely");
    // Edges are re-added in index order with ends swapped: ab becomes B to A, numbering B 0 and A
    // 1, then bc adds C as 2. The vertex "lonely" has no edge, so the reverse holds 3 vertices,
    // not 4.
    auto r = g.make_reverse();
    EXPECT_EQ(r->vertex_count, 3);
    EXPECT_EQ(r->get_edge(0)->id, "ab");
    EXPECT_EQ(r->get_edge(0)->from_vertex->id, "B");
    EXPECT_EQ(r->get_edge(1)->from_vertex->id, "C");
    EXPECT_EQ(r->get_vertex("B")->idx, 0);
    EXPECT_EQ(r->get_vertex("A")->idx, 1);
    EXPECT_EQ(r->get_vertex("C")->idx, 2);
    EXPECT_EQ(g.get_edge(0)->from_vertex->id, "A");  // source unchanged
    EXPECT_EQ(Graph(0, 0).make_reverse()->vertex_count, 0);
}

TEST(Graph, ExceptionTexts) {
    EXPECT_STREQ(GraphException::NotAccessible().what(), "GRAPH_ERROR: OD pair not accessible");
    EXPECT_STREQ(GraphException::GraphNotSet().what(), "GRAPH_ERROR: Graph not yet set");
}
