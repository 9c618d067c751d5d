/*
 * Checks how a directed graph with string identifiers numbers its vertices and edges, and which
 * identifier finds which index as the graph changes. Adding an edge by names first finds or adds
 * its tail and head, then gives the edge the next index and appends it to the out-list of its tail
 * and the in-list of its head. Later changes such as renames, replaced lists and refused calls
 * must leave the identifier maps, the edge lists and the stored characters in agreement. Each test
 * builds its own graphs, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "roadmesh/graph/adjacency.h"
#include "roadmesh/graph/graph.h"

using namespace roadmesh;

namespace {

// Joins the names of the edges leaving v in list order, with a comma after each, so that one
// string comparison checks both which edges are there and their order.
std::string out_ids(const Graph& g, int v) {
    std::string s;
    for (int e : g.edge_list(v, true)) s += g.edge_name(e) + ",";
    return s;
}

}  // namespace

TEST(Graph, IndicesFollowInsertionOrderTailBeforeHead) {
    Graph g(0, 0);
    // A becomes 0 and B becomes 1, since the tail is added before the head. The next edge finds B
    // and adds C as 2, and the third adds no vertex.
    g.add_edge("e0", "A", "B");
    g.add_edge("e1", "B", "C");
    g.add_edge("e2", "A", "C");
    ASSERT_EQ(g.vertex_count, 3);
    ASSERT_EQ(g.edge_count, 3);
    EXPECT_EQ(g.vertex_at("A"), 0);
    EXPECT_EQ(g.vertex_at("B"), 1);
    EXPECT_EQ(g.vertex_at("C"), 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.edge_at("e" + std::to_string(i)), i);
    EXPECT_EQ(out_ids(g, g.vertex_at("A")), "e0,e2,");
}

TEST(Graph, RepeatedVertexIsIgnored) {
    // The capacities only set room aside: the graph starts with no vertices, so A gets index 0 and
    // the count ends at 1, not 2.
    Graph g(2, 0);
    EXPECT_EQ(g.add_vertex("A"), 0);
    EXPECT_EQ(g.add_vertex("A"), 0);
    EXPECT_EQ(g.vertex_count, 1);
    EXPECT_EQ(g.vertex_index.size(), 1u);
}

TEST(Graph, RepeatedEdgeIdentifierMakesASecondEdgeAndTheMapNamesTheNewer) {
    Graph g(2, 2);
    g.add_edge("e", "A", "B");
    // The identifier is not checked for uniqueness here. Edge 1 joins the lists beside edge 0 and
    // takes over the map entry for "e".
    g.add_edge("e", "A", "B");
    EXPECT_EQ(g.edge_count, 2);
    EXPECT_EQ(g.edge_at("e"), 1);
    EXPECT_EQ(g.edges_added(g.vertex_at("A"), true), 2);
    EXPECT_EQ(g.edges_added(g.vertex_at("B"), false), 2);
    // Parallel edges: the lookup by ends finds the first of A's out-list.
    EXPECT_EQ(g.edge_between(g.vertex_at("A"), g.vertex_at("B")), 1);  // both are named "e"
    // The lookup follows direction: edges from A to B do not answer for B to A, and -1 stands for
    // no edge.
    EXPECT_EQ(g.edge_between(g.vertex_at("B"), g.vertex_at("A")), -1);
}

TEST(Graph, ParallelEdgesWithOwnIdsFindTheFirst) {
    Graph g(2, 2);
    g.add_edge("p", "A", "B");
    g.add_edge("q", "A", "B");
    // Both edges run from A to B, and edge 0 comes first in A's out-list, so its name "p" is
    // expected and not "q".
    EXPECT_EQ(g.edge_name(g.edge_between(g.vertex_at("A"), g.vertex_at("B"))), "p");
}

TEST(Graph, LoopEdgeIsInBothListsOfItsVertex) {
    Graph g(1, 1);
    g.add_edge("loop", "A", "A");
    const int a = g.vertex_at("A");
    EXPECT_EQ(g.vertex_count, 1);
    EXPECT_EQ(g.edges_added(a, false), 1);
    EXPECT_EQ(g.edges_added(a, true), 1);
    // The single edge 0 stands once in the in-list and once in the out-list, so both lists are
    // {0}.
    EXPECT_EQ(g.edge_list(a, false), g.edge_list(a, true));
}

TEST(Graph, TablesGrowPastTheirCapacitiesAndIdentifiersStayReadable) {
    Graph g(1, 1);
    g.add_edge("e0", "v0", "v1");
    // Edge i runs from v(i) to v(i+1), so each one adds a single new vertex: 1000 edges make 1001
    // vertices from capacities of 1.
    for (int i = 1; i < 1000; ++i)
        g.add_edge("e" + std::to_string(i), "v" + std::to_string(i), "v" + std::to_string(i + 1));
    EXPECT_EQ(g.vertex_count, 1001);
    EXPECT_EQ(g.edge_count, 1000);
    EXPECT_EQ(g.vertex_at("v0"), 0);
    EXPECT_EQ(g.vertex_name(g.heads[999]), "v1000");
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(g.edge_name(i), "e" + std::to_string(i));
}

// add_edge_if_new must build exactly what add_edge builds for new
// identifiers, through growth of every table, and refuse a known one
// without adding its end vertices.
TEST(Graph, AddEdgeIfNewBuildsWhatAddEdgeBuildsAndRefusesAKnownIdentifier) {
    Graph plain(1, 1), checked(1, 1);
    for (int i = 0; i < 3000; ++i) {
        // 7919 and 3000 share no factor, so the products modulo 3000 visit every number below 3000
        // once, in scattered order: i = 1 gives e1919 and i = 2 gives e838. Every identifier is
        // therefore new at its first call.
        const std::string id = "e" + std::to_string(i * 7919 % 3000);
        // Tails range over v0 to v96 and heads over v50 to v138. The overlap makes the same vertex
        // serve as both, and most calls meet ends that are already known.
        const std::string tail = "v" + std::to_string(i % 97), head = "v" + std::to_string(i % 89 + 50);
        const int added = checked.add_edge_if_new(Graph::EdgeKeys(id, tail, head));
        ASSERT_EQ(added, plain.add_edge(id, tail, head));
        // The identifier was added just above, so this call must be refused before its ends are
        // looked at. Otherwise the two new names would show up in the vertex count and lookup
        // below.
        ASSERT_EQ(checked.add_edge_if_new(Graph::EdgeKeys(id, "new tail", "new head")), -1);
    }
    ASSERT_EQ(checked.edge_count, plain.edge_count);
    ASSERT_EQ(checked.vertex_count, plain.vertex_count);
    EXPECT_EQ(checked.find_vertex("new tail"), -1);
    for (int e = 0; e < plain.edge_count; ++e) {
        ASSERT_EQ(checked.edge_id(e), plain.edge_id(e));
        ASSERT_EQ(checked.find_edge(plain.edge_id(e)), e);
        ASSERT_EQ(checked.tails[e], plain.tails[e]);
        ASSERT_EQ(checked.heads[e], plain.heads[e]);
    }
    for (int v = 0; v < plain.vertex_count; ++v) ASSERT_EQ(checked.vertex_id(v), plain.vertex_id(v));
}

TEST(Graph, EdgeAddedIfNewJoinsReplacedLists) {
    Graph g(2, 2);
    g.add_edge("ab", "A", "B");
    // The replaced list names edge 0 twice, which adding edges would not produce, so the later
    // check shows that a new edge is appended to the list as it stands and the list is not
    // rebuilt.
    g.set_edge_list(0, true, {0, 0});
    g.set_edge_list(1, false, {0});
    const std::uint64_t version = g.version;
    EXPECT_EQ(g.add_edge_if_new(Graph::EdgeKeys("ab", "A", "B")), -1);
    // A refused edge must not count as a change, while the accepted one below must give a
    // different version.
    EXPECT_EQ(g.version, version);
    EXPECT_EQ(g.add_edge_if_new(Graph::EdgeKeys("ab2", "A", "B")), 1);
    EXPECT_NE(g.version, version);
    EXPECT_EQ(g.edge_list(0, true), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(g.edge_list(1, false), (std::vector<int>{0, 1}));
}

TEST(Graph, CacheHintsForAnyKeyChangeNothing) {
    Graph empty(0, 0), g(0, 0);
    g.add_edge("e", "A", "B");
    // The empty graph has had nothing added to its tables, so the hints must cope with that as
    // well as with keys that are absent.
    for (const Graph* graph : {&empty, &g})
        for (const char* key : {"e", "A", "absent", ""})
            for (int step = 0; step < 3; ++step) graph->prefetch(Graph::EdgeKeys(key, key, key), step);
    EXPECT_EQ(g.find_edge("e"), 0);
    EXPECT_EQ(empty.edge_count, 0);
}

TEST(Graph, BadIndicesAndUnknownIdsThrowOutOfRange) {
    Graph g(2, 1);
    g.add_edge("e", "A", "B");
    EXPECT_THROW(g.checked_vertex(-1), NotFound);
    // Valid indices run from 0 to the count less one: with two vertices 2 is the first bad one,
    // and with one edge 1 is.
    EXPECT_THROW(g.checked_vertex(2), NotFound);
    EXPECT_THROW(g.checked_edge(1), NotFound);
    EXPECT_THROW(g.checked_edge(-5), NotFound);
    try {
        g.vertex_at(std::string("Z"));
        // Reached only if the lookup did not throw. FAIL ends the test there, so a missing
        // exception cannot pass unnoticed.
        FAIL();
    } catch (const NotFound& e) {
        EXPECT_STREQ(e.what(), "unordered_map::at: key not found: 'Z'");
    }
}

TEST(Graph, AddEdgeBetweenIndicesNotInTheGraphIsRejectedAndLeavesGraphUnchanged) {
    Graph g(2, 1);
    g.add_vertex("A");
    // Vertex 0 is the only one, so this call has a bad head and the next a bad tail. Index 1 lies
    // within the reserved capacity of 2 but is still no vertex.
    EXPECT_THROW(g.add_edge("e", 0, -1), InvalidInput);
    EXPECT_THROW(g.add_edge("e", 1, 0), InvalidInput);
    EXPECT_EQ(g.edge_count, 0);
    EXPECT_EQ(g.edges_added(0, true), 0);
    EXPECT_EQ(g.find_edge("e"), -1);
    // The same identifier is accepted once both ends exist, here as a loop on vertex 0.
    g.add_edge("e", 0, 0);
    EXPECT_EQ(g.edge_count, 1);
}

TEST(Graph, NegativeCapacityIsRefusedByName) {
    EXPECT_THROW(Graph(-1, 0), InvalidInput);
    try {
        Graph(0, -1);
        FAIL();
    } catch (const InvalidInput& e) {
        EXPECT_STREQ(e.what(), "edge_capacity must not be negative, got -1");
    }
}

TEST(Graph, HugeCapacitiesReserveOnlyUpToTheBound) {
    // 1 << 30 is over a thousand million entries. A capacity is a hint, so the request is cut to
    // the bound, and the graph still takes edges afterwards.
    Graph g(1 << 30, 1 << 30);
    EXPECT_LE(g.tails.capacity(), static_cast<std::size_t>(Graph::reserve_bound));
    EXPECT_LE(g.heads.capacity(), static_cast<std::size_t>(Graph::reserve_bound));
    g.add_edge("e", "A", "B");
    EXPECT_EQ(g.edge_count, 1);
}

TEST(Graph, RenamedVertexIsFoundUnderItsNewIdentifierOnly) {
    Graph g(3, 2);
    g.add_edge("ab", "A", "B");
    const int a = g.vertex_at("A");
    g.rename_vertex(a, "A2");
    EXPECT_EQ(g.vertex_at("A2"), a);
    EXPECT_EQ(g.find_vertex("A"), -1);
    // A2 is found as the existing vertex 0, so only X is new and the count is 3. A stale map entry
    // would have made a fourth vertex.
    g.add_edge("xa", "X", "A2");
    EXPECT_EQ(g.vertex_count, 3);
    // B belongs to another vertex, so the rename is refused and the vertex keeps the name A2.
    EXPECT_THROW(g.rename_vertex(a, "B"), InvalidInput);
    EXPECT_EQ(g.vertex_name(a), "A2");
    EXPECT_THROW(g.rename_vertex(7, "M"), NotFound);
}

TEST(Graph, RenamedEdgeHandsItsOldIdentifierToTheNewestTwin) {
    Graph g(3, 3);
    g.add_edge("e", "A", "B");
    g.add_edge("e", "B", "C");
    g.add_edge("f", "A", "C");
    // Edges 0 and 1 are both "e" and the map names 1. Once edge 1 is "g", the entry for "e" must
    // fall back to edge 0 and not vanish.
    g.rename_edge(1, "g");
    EXPECT_EQ(g.edge_at("g"), 1);
    EXPECT_EQ(g.edge_at("e"), 0);
    // No edge is left with the name "e", so this time the entry goes away.
    g.rename_edge(0, "h");
    EXPECT_EQ(g.find_edge("e"), -1);
    EXPECT_THROW(g.rename_edge(0, "f"), InvalidInput);
    EXPECT_EQ(g.edge_name(0), "h");
}

// The maps compare keys with the identifiers the arena holds: renames, a
// key removed from the middle of a probe run and growth keep every key
// reachable under its current identifier only.
TEST(Graph, ManyRenamesKeepEveryIdentifierFound) {
    Graph g(0, 0);
    for (int i = 0; i < 300; ++i) g.add_edge("e" + std::to_string(i), "v" + std::to_string(i), "v" + std::to_string(i + 1));
    for (int i = 0; i < 300; i += 3) g.rename_edge(i, "r" + std::to_string(i));
    // The bound includes 300 because 300 chained edges have 301 vertices, v0 to v300.
    for (int i = 0; i <= 300; i += 2) g.rename_vertex(i, "w" + std::to_string(i));
    for (int i = 0; i < 300; ++i) {
        const std::string now = (i % 3 == 0 ? "r" : "e") + std::to_string(i);
        ASSERT_EQ(g.edge_at(now), i);
        if (i % 3 == 0) ASSERT_EQ(g.find_edge("e" + std::to_string(i)), -1);
    }
    for (int i = 0; i <= 300; ++i) {
        const std::string now = (i % 2 == 0 ? "w" : "v") + std::to_string(i);
        ASSERT_EQ(g.vertex_at(now), i);
        if (i % 2 == 0) ASSERT_EQ(g.find_vertex("v" + std::to_string(i)), -1);
    }
    // A rename replaces a key and adds none, so the sizes still equal the vertex and edge counts.
    EXPECT_EQ(g.vertex_index.size(), 301u);
    EXPECT_EQ(g.edge_index.size(), 300u);
}

TEST(Graph, ReplacedListsAreTheOnesTheFlatFormsHoldAndNewEdgesJoinThem) {
    Graph g(3, 3);
    g.add_edge("ab", "A", "B");
    g.add_edge("ac", "A", "C");
    const auto before = outgoing_lists(g);
    g.set_edge_list(0, true, {1, 1});
    EXPECT_EQ(g.edge_list(0, true), (std::vector<int>{1, 1}));
    const auto after = outgoing_lists(g);
    EXPECT_NE(before, after);
    EXPECT_EQ(before->edge, (std::vector<int>{0, 1}));  // a search that borrowed it keeps it
    EXPECT_EQ(after->edge, (std::vector<int>{1, 1}));
    // The new edge gets index 2 and is appended to the replaced list, giving {1, 1, 2}.
    g.add_edge("ab2", "A", "B");
    EXPECT_EQ(g.edge_list(0, true), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(outgoing_lists(g), outgoing_lists(g));  // built once per change
}

TEST(Graph, IdentifierOfEveryLengthUpToTheLimit) {
    Graph g(0, 0);
    const std::string empty, long_id(100000, 'x');
    g.add_edge(long_id, empty, long_id);
    EXPECT_EQ(g.edge_name(0), long_id);
    // An empty identifier is a name like any other: as the tail it is added first and gets index
    // 0. The long one serves as both edge and vertex identifier without a clash.
    EXPECT_EQ(g.vertex_at(empty), 0);
    EXPECT_EQ(g.vertex_at(long_id), 1);
}

TEST(Graph, ReverseKeepsEdgeIndicesAndRenumbersVerticesHeadFirst) {
    Graph g(4, 2);
    g.add_edge("ab", "A", "B");
    g.add_edge("bc", "B", "C");
    g.add_vertex("lonely");
    auto r = g.make_reverse();
    // The source has four vertices, but "lonely" has no edge and so does not reach the reverse.
    EXPECT_EQ(r->vertex_count, 3);
    EXPECT_EQ(r->edge_name(0), "ab");
    EXPECT_EQ(r->vertex_name(r->tails[0]), "B");
    EXPECT_EQ(r->vertex_name(r->tails[1]), "C");
    // The reversed "ab" runs from B to A and adds B first, then A. The reversed "bc" runs from C
    // to B and adds only C, hence 0, 1 and 2.
    EXPECT_EQ(r->vertex_at("B"), 0);
    EXPECT_EQ(r->vertex_at("A"), 1);
    EXPECT_EQ(r->vertex_at("C"), 2);
    EXPECT_EQ(g.vertex_name(g.tails[0]), "A");  // source unchanged
    EXPECT_EQ(Graph(0, 0).make_reverse()->vertex_count, 0);
}

TEST(Graph, ExceptionTextsAndKinds) {
    EXPECT_STREQ(GraphException::NotAccessible().what(), "GRAPH_ERROR: OD pair not accessible");
    EXPECT_STREQ(GraphException::GraphNotSet().what(), "GRAPH_ERROR: Graph not yet set");
    // Caught as their kind, and so translated as every other failure of it.
    EXPECT_THROW(throw GraphException::NotAccessible(), Unreachable);
    EXPECT_THROW(throw GraphException::GraphNotSet(), Error);
}

// Lengths are stored in front of the characters, seven bits a byte: the
// lengths where that takes one, two and three bytes read back whole.
TEST(Graph, IdentifierLengthsAcrossTheirEncodingSteps) {
    Graph g(0, 0);
    // One byte holds lengths up to 127 and two up to 16383, so the list has both sides of each
    // step.
    const std::size_t lengths[] = {0, 1, 127, 128, 129, 16383, 16384, 70000};
    // The letter changes with the length: 127 gives x, 128 gives y and 129 gives z. Neighbouring
    // identifiers thus differ in their characters too.
    for (std::size_t n : lengths) g.add_vertex(std::string(n, static_cast<char>('a' + n % 26)));
    int v = 0;
    for (std::size_t n : lengths) {
        const std::string id(n, static_cast<char>('a' + n % 26));
        ASSERT_EQ(g.vertex_name(v), id);
        ASSERT_EQ(g.vertex_at(id), v);
        ++v;
    }
    // An identifier read from the graph itself may be given back to it.
    g.rename_vertex(1, std::string(g.vertex_id(7)) + "!");
    // Vertex 1 already has this identifier, so nothing is added and the count stays at the eight
    // lengths.
    g.add_vertex(g.vertex_id(1));
    EXPECT_EQ(g.vertex_count, 8);
}

// A builder that knows its counts and its identifiers' characters gets
// tables that fit them: filling them moves no arena and grows no map.
TEST(Graph, ReservedForKnownIdentifiersFillsWithoutGrowing) {
    std::vector<std::string> vertices, edges;
    // The padding takes some identifiers past 127 characters, so the byte sums include length
    // prefixes of one and of two bytes.
    for (int i = 0; i < 300; ++i) vertices.push_back("vertex " + std::to_string(i) + std::string(i % 150, 'v'));
    for (int i = 0; i < 1000; ++i) edges.push_back("e" + std::to_string(i));
    std::size_t vertex_bytes = 0, edge_bytes = 0;
    for (const std::string& v : vertices) vertex_bytes += IdArena::bytes_for(v);
    for (const std::string& e : edges) edge_bytes += IdArena::bytes_for(e);
    Graph g(0, 0);
    g.reserve(300, 1000, vertex_bytes, edge_bytes);
    const std::size_t vertex_slots = g.vertex_index.slot_count(), edge_slots = g.edge_index.slot_count();
    EXPECT_EQ(vertex_slots, 600u);
    EXPECT_EQ(edge_slots, 2000u);
    // Vertex 0 must exist before the edge below, which names its ends by index.
    g.add_vertex(vertices[0]);
    g.add_edge(edges[0], 0, 0);
    // The address of the first identifier's characters shows whether the arena moved: it must be
    // unchanged after the filling.
    const char* vertex_chars = g.vertex_id(0).data();
    const char* edge_chars = g.edge_id(0).data();
    for (int i = 1; i < 300; ++i) g.add_vertex(vertices[static_cast<std::size_t>(i)]);
    // Both ends are taken modulo 300, so they stay within the vertices added by the loop above.
    for (int i = 1; i < 1000; ++i) g.add_edge(edges[static_cast<std::size_t>(i)], i % 300, (7 * i) % 300);
    EXPECT_EQ(g.vertex_id(0).data(), vertex_chars);
    EXPECT_EQ(g.edge_id(0).data(), edge_chars);
    EXPECT_EQ(g.vertex_index.slot_count(), vertex_slots);
    EXPECT_EQ(g.edge_index.slot_count(), edge_slots);
    EXPECT_EQ(g.vertex_ids.bytes(), vertex_bytes);
    EXPECT_EQ(g.edge_ids.bytes(), edge_bytes);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(g.find_edge(edges[static_cast<std::size_t>(i)]), i);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(g.find_vertex(vertices[static_cast<std::size_t>(i)]), i);
    // Going past the reservation must still work: the tail is found, the head becomes vertex 300
    // and the edge gets index 1000.
    g.add_edge("one more", "vertex 0", "new vertex");
    EXPECT_EQ(g.find_edge("one more"), 1000);
    EXPECT_EQ(g.find_vertex("new vertex"), 300);
}
