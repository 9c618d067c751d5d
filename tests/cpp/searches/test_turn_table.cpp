/*
 * Checks a table of forbidden turns, each an ordered pair of edge indices, built from text
 * entries, from the lines of a file's text or from two index arrays. Text is matched against the
 * ids of two edges joined by a comma, and one entry may match several pairs. A table keeps the
 * size the graph had when it was built, and graph_turn_table hands the same one out again until
 * the graph or the entries change.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "roadmesh/errors.h"
#include "roadmesh/searches/turn_table.h"

using namespace roadmesh;

namespace {

using Turns = std::vector<std::pair<int, int>>;

// Edges 0 "a", 1 "b", 2 "a,b", 3 "c", 4 "b,c", 5 "" (empty), 6 "d\r",
// 7 "a" again (an identifier two edges share).
struct NamedEdges {
    Graph g{8, 8};
    NamedEdges() {
        const char* ids[] = {"a", "b", "a,b", "c", "b,c", "", "d\r", "a"};
        // The edges form a chain from v0 to v8, so b and c do not meet, yet "b,c" still forbids
        // the pair: matching goes by the ids, not by the geometry.
        for (int k = 0; k < 8; ++k) g.add_edge(ids[k], "v" + std::to_string(k), "v" + std::to_string(k + 1));
    }
};

struct EntriesCase {
    const char* name;
    TurnRestrictions entries;
    Turns forbidden;
};

class FromEntries : public ::testing::TestWithParam<EntriesCase> {};

// The three ways of giving the same entries must lead to the same sorted pairs.
TEST_P(FromEntries, ForbidsExactlyThePairsWhoseTextIsAnEntry) {
    const NamedEdges n;
    const Graph& g = n.g;
    EXPECT_EQ(TurnTable::from_entries(g, GetParam().entries).pairs(), GetParam().forbidden);
    // The same entries as the lines of a file's text.
    std::string text;
    for (const std::string& entry : GetParam().entries) text += entry + "\n";
    EXPECT_EQ(TurnTable::from_lines(g, text).pairs(), GetParam().forbidden);
    if (!text.empty()) text.pop_back();  // a last line without its line feed
    EXPECT_EQ(TurnTable::from_lines(g, text).pairs(), GetParam().forbidden);
}

// In "c,d\r" the carriage return belongs to the id of edge 6, so the entry matches, while "a,b\r"
// finds no edge. An empty line has no comma and matches nothing, even though edge 5 has an empty
// id; ",c" does match it.
INSTANTIATE_TEST_SUITE_P(
    FileSemantics, FromEntries,
    ::testing::Values(
        EntriesCase{"plain", {"b,c"}, {{1, 3}}},
        // "a,b,c" is a + "b,c" and "a,b" + c; "a" names edges 0 and 7.
        EntriesCase{"comma_in_identifiers", {"a,b,c"}, {{0, 4}, {2, 3}, {7, 4}}},
        EntriesCase{"shared_identifier", {"c,a"}, {{3, 0}, {3, 7}}},
        EntriesCase{"carriage_return_kept", {"a,b\r", "c,d\r"}, {{3, 6}}},
        EntriesCase{"space_kept", {"a,b ", " a,b"}, {}},
        EntriesCase{"empty_line", {""}, {}},
        EntriesCase{"empty_identifier", {",c", "c,"}, {{3, 5}, {5, 3}}},
        EntriesCase{"unknown_identifiers", {"x,y", "a,x", "no comma"}, {}},
        EntriesCase{"caption_line", {"from_link,to_link"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Five pairs go in, (3,1) and (0,4) twice each, and three come out. The direction counts: 0 to 4
// is forbidden, 4 to 0 is not.
TEST(TurnTable, FromPairsSortsAndDropsDuplicates) {
    const TurnTable t = TurnTable::from_pairs(5, {3, 0, 3, 0, 0}, {1, 4, 1, 2, 4});
    EXPECT_EQ(t.pairs(), (Turns{{0, 2}, {0, 4}, {3, 1}}));
    EXPECT_EQ(t.size(), 3u);
    EXPECT_TRUE(t.forbidden(0, 4));
    EXPECT_FALSE(t.forbidden(4, 0));
    EXPECT_FALSE(t.forbidden(1, 1));
}

struct BadPairs {
    const char* name;
    std::vector<int> from, to;
    const char* message;
};

class FromPairsRefuses : public ::testing::TestWithParam<BadPairs> {};

// The message gives the argument, the position in it and the permitted range; with 3 edges that is
// 0 to 2.
TEST_P(FromPairsRefuses, NamingTheArgument) {
    try {
        TurnTable::from_pairs(3, GetParam().from, GetParam().to);
        FAIL() << "accepted";
    } catch (const InvalidInput& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    OutOfRange, FromPairsRefuses,
    ::testing::Values(
        BadPairs{"from_past_the_end", {0, 3}, {1, 1}, "from_edges[1]: expected an edge index from 0 to 2, got 3"},
        BadPairs{"to_negative", {0}, {-1}, "to_edges[0]: expected an edge index from 0 to 2, got -1"},
        BadPairs{"lengths_differ", {0, 1}, {1}, "to_edges: expected as many edges as from_edges (2), got 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TurnTable, EdgesAddedAfterTheTableWasBuiltAreNotRestricted) {
    NamedEdges n;
    Graph& g = n.g;
    const TurnTable t = TurnTable::from_entries(g, {"b,c", "c,z"});
    // Becomes edge 8, one past the 8 rows of the table. Such an index, like a negative one, is
    // answered with false on either side and not read out of bounds.
    g.add_edge("z", "v8", "v9");
    EXPECT_EQ(t.rows(), 8);
    EXPECT_FALSE(t.forbidden(3, 8));
    EXPECT_FALSE(t.forbidden(8, 3));
    EXPECT_FALSE(t.forbidden(-1, 3));
    EXPECT_TRUE(t.forbidden(1, 3));
    // Built again for the grown graph, the new edge is matched.
    EXPECT_TRUE(TurnTable::from_entries(g, {"c,z"}).forbidden(3, 8));
}

TEST(TurnTable, ManySuccessorsAreFoundByBisection) {
    std::vector<int> from, to;
    for (int k = 0; k < 40; k += 2) {
        from.push_back(1);
        to.push_back(k);
    }
    const TurnTable t = TurnTable::from_pairs(41, from, to);
    // Row 1 holds the 20 even numbers from 0 to 38. The odd ones fall between entries, and 40 lies
    // past the last one although it is even.
    for (int k = 0; k <= 40; ++k) EXPECT_EQ(t.forbidden(1, k), k % 2 == 0 && k < 40) << k;
    EXPECT_FALSE(TurnTable().forbidden(0, 0));
}

TEST(TurnTable, KeptWithTheGraphUntilItOrTheEntriesChange) {
    NamedEdges n;
    Graph& g = n.g;
    const auto first = graph_turn_table(g, 7, "b,c\n");
    EXPECT_EQ(graph_turn_table(g, 7, "b,c\n"), first);
    EXPECT_NE(graph_turn_table(g, 8, "c,b"), first);
    g.add_edge("e", "v8", "v9");
    const auto grown = graph_turn_table(g, 8, "c,e");
    EXPECT_TRUE(grown->forbidden(3, 8));
    // Number and text stay as in the call before, so the changed id alone must lead to a new
    // table, in which "c,e" matches nothing.
    g.rename_edge(8, "f");
    EXPECT_FALSE(graph_turn_table(g, 8, "c,e")->forbidden(3, 8));
}

}  // namespace
