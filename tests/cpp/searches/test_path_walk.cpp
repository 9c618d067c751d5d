/*
 * Draws random walks through graphs with hand-written probabilities and checks how often edges are
 * chosen, how failures are reported, and how a finished path is turned into text or a sum.
 * Probabilities sit in plain vectors indexed by edge and by vertex in the order the graph first
 * met them, so the order of the add_edge calls fixes their meaning. A walk starts at the origin
 * and picks an outgoing edge by its share until it reaches the destination. The random state is
 * shared by all walks, not held by a graph, so tests that need a fixed sequence call
 * seed_path_walks first.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "roadmesh/searches/path_walk.h"

using namespace roadmesh;

namespace {

// The caller supplies the text of the error for a missing result; tests compare it with what was
// thrown.
const char* const not_set = "not set";

// o fans out to d over edges whose probabilities the tests choose.
struct Fan {
    Graph graph{4, 8};
    std::vector<float> eprobs, vprobs;

    explicit Fan(const std::vector<float>& shares) {
        // Parallel edges from o to d: edge k gets index k, so the list of shares serves directly
        // as the probability vector, and a walk is one edge long.
        for (std::size_t k = 0; k < shares.size(); ++k) graph.add_edge("e" + std::to_string(k), "o", "d");
        eprobs = shares;
        vprobs = {1.0f, 1.0f};
    }
    std::string walk() const {
        const std::vector<std::string> p = draw_path(graph, eprobs, vprobs, "o", "d", not_set);
        EXPECT_EQ(p.size(), 1u);
        // The expectation above does not stop the function, so an empty path must not be indexed.
        return p.empty() ? "" : p[0];
    }
};

struct ShareCase {
    std::vector<float> shares;
};

class FirstStep : public ::testing::TestWithParam<ShareCase> {};

// Chi-square of the first-step counts against the shares; 40 is far in the
// tail for these few degrees of freedom, while the per-edge draw that
// favours earlier edges (2/3 : 1/3 for two equal shares) exceeds it by far.
TEST_P(FirstStep, FrequenciesMatchTheShares) {
    Fan fan(GetParam().shares);
    seed_path_walks(20240601);
    const int draws = 20000;
    std::map<std::string, int> counts;
    for (int k = 0; k < draws; ++k) counts[fan.walk()] += 1;
    // Shares need not add up to 1. Three times 0.3 gives 0.9, and each edge is then expected 20000
    // * 0.3 / 0.9 = 6667 times.
    double total = 0.0;
    for (float p : fan.eprobs) total += p;
    double chi2 = 0.0;
    for (std::size_t k = 0; k < fan.eprobs.size(); ++k) {
        const std::string id = "e" + std::to_string(k);
        const double expected = draws * fan.eprobs[k] / total;
        // An edge without a share must never be drawn. It also has to be skipped because the
        // division below would be by 0.
        if (expected == 0.0) {
            EXPECT_EQ(counts[id], 0) << id;
            continue;
        }
        // For two equal shares, a 2/3 : 1/3 draw would give 13333 and 6667 counts against 10000
        // each, a sum of about 2222.
        chi2 += (counts[id] - expected) * (counts[id] - expected) / expected;
    }
    EXPECT_LT(chi2, 40.0);
}

INSTANTIATE_TEST_SUITE_P(Shares, FirstStep,
                         ::testing::Values(ShareCase{{0.5f, 0.5f}}, ShareCase{{0.25f, 0.75f}},
                                           ShareCase{{0.1f, 0.0f, 0.2f, 0.3f, 0.4f}}, ShareCase{{0.0f, 1.0f}},
                                           ShareCase{{0.3f, 0.3f, 0.3f}}));

// The same seed must give the same 64 draws, while the next 64 without reseeding must differ, so a
// walk may not restart the generator. Both edges have to turn up in the first sequence.
TEST(PathWalk, SeedingReproducesWalksAndConsecutiveWalksDiffer) {
    Fan fan({0.5f, 0.5f});
    auto sequence = [&] {
        std::string s;
        for (int k = 0; k < 64; ++k) s += fan.walk() == "e0" ? '0' : '1';
        return s;
    };
    seed_path_walks(7);
    const std::string first = sequence();
    const std::string second = sequence();
    seed_path_walks(7);
    EXPECT_EQ(sequence(), first);
    EXPECT_NE(first, second);
    EXPECT_NE(first.find('0'), std::string::npos);
    EXPECT_NE(first.find('1'), std::string::npos);
}

TEST(PathWalk, WalkFollowsHeadsToTheDestination) {
    Graph g(4, 4);
    g.add_edge("a", "o", "m");
    g.add_edge("b", "m", "d");
    g.add_edge("c", "m", "x");
    // Vertices are numbered o, m, d, x. Edge c has probability 0, so m leaves one choice and ten
    // walks must agree.
    const std::vector<float> eprobs{1.0f, 1.0f, 0.0f}, vprobs{1.0f, 1.0f, 1.0f, 0.0f};
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(draw_path(g, eprobs, vprobs, "o", "d", not_set), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(draw_path(g, eprobs, vprobs, "m", "m", not_set).empty());
}

TEST(PathWalk, FailuresAreReportedNotLoopedOn) {
    Graph g(4, 4);
    g.add_edge("a", "o", "m");
    g.add_edge("b", "m", "d");
    const std::vector<float> none(2, 0.0f), no_vertex(3, 0.0f);
    // No search: every probability is 0.
    try {
        draw_path(g, none, no_vertex, "o", "d", not_set);
        ADD_FAILURE();
    } catch (const NoResult& e) {
        EXPECT_STREQ(e.what(), not_set);
    }
    // m has probability but nothing leaves it with probability.
    const std::vector<float> eprobs{1.0f, 0.0f}, vprobs{1.0f, 1.0f, 0.0f};
    // The walk gets from o to m and is stuck there; the message names the vertex where it stopped.
    try {
        draw_path(g, eprobs, vprobs, "o", "d", not_set);
        ADD_FAILURE();
    } catch (const Unreachable& e) {
        EXPECT_STREQ(e.what(), "ERROR: hyperpath has no way on from vertex m towards d");
    }
    // The unknown name is tried as origin, as destination, and as origin with a known destination,
    // and the message must quote it each time.
    for (auto [o, d] : {std::pair<std::string, std::string>{"zz", "d"}, {"o", "zz"}, {"zz", "o"}}) {
        try {
            draw_path(g, eprobs, vprobs, o, d, not_set);
            ADD_FAILURE();
        } catch (const NotFound& e) {
            EXPECT_EQ(std::string(e.what()), "unordered_map::at: key not found: 'zz'");
        }
    }
}

struct StringCase {
    std::vector<std::string> path;
    std::string separator, vertices, edges;
};

class PathStrings : public ::testing::TestWithParam<StringCase> {};

// A vertex string takes the tail of each edge and then the head of the last one, so a and b give
// o, m, d. In the broken path a, c the head m is not written, since only the last head is. An
// empty path gives empty text with no separator.
TEST_P(PathStrings, WriteTailsThenTheLastHeadAndEdgesBetweenSeparators) {
    Graph g(4, 4);
    g.add_edge("a", "o", "m");
    g.add_edge("b", "m", "d");
    g.add_edge("c", "x", "y");
    const StringCase& c = GetParam();
    EXPECT_EQ(path_vertex_string(g, c.path, c.separator), c.vertices);
    EXPECT_EQ(path_edge_string(g, c.path, c.separator), c.edges);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathStrings,
                         ::testing::Values(StringCase{{}, ",", "", ""}, StringCase{{"a"}, ",", "o,m", "a"},
                                           StringCase{{"a", "b"}, "", "omd", "ab"},
                                           StringCase{{"a", "b"}, " -> ", "o -> m -> d", "a -> b"},
                                           // Not checked for continuity.
                                           StringCase{{"a", "c"}, "|", "o|x|y", "a|c"}));

TEST(PathWalk, UnknownEdgeInAPathThrows) {
    Graph g(2, 1);
    g.add_edge("a", "o", "m");
    const float values[] = {2.5f};
    // The unknown edge comes first in one path and after a known one in the other, so a valid
    // start does not hide it.
    for (const std::vector<std::string>& path : {std::vector<std::string>{"zz"}, {"a", "zz"}}) {
        EXPECT_THROW(path_vertex_string(g, path, ","), NotFound);
        EXPECT_THROW(path_edge_string(g, path, ","), NotFound);
        EXPECT_THROW(path_weights_sum(g, path, values), NotFound);
    }
}

TEST(PathWalk, WeightsSumAddsInPathOrder) {
    Graph g(3, 2);
    g.add_edge("a", "o", "m");
    g.add_edge("b", "m", "d");
    const float values[] = {1e8f, 1.0f};
    EXPECT_EQ(path_weights_sum(g, {}, values), 0.0f);
    // Float addition depends on the order of the terms, so the expected sums are grouped as the
    // path is. Edge b counts each time it occurs.
    EXPECT_EQ(path_weights_sum(g, {"a", "b", "b"}, values), (1e8f + 1.0f) + 1.0f);
    EXPECT_EQ(path_weights_sum(g, {"b", "b", "a"}, values), 2.0f + 1e8f);
}

}  // namespace

TEST(PathWalk, WalkRoundACycleEndsWithAnErrorInsteadOfForEver) {
    // a <-> b at probability 1 both ways: the walk never reaches d.
    Graph g(3, 3);
    g.add_edge("ab", "a", "b");
    g.add_edge("ba", "b", "a");
    g.add_edge("bd", "b", "d");
    // With probability 0 on bd, the walk can only go back and forth. It has to stop by itself, or
    // the test would hang instead of failing.
    const std::vector<float> eprobs{1.0f, 1.0f, 0.0f}, vprobs{1.0f, 1.0f, 0.0f};
    try {
        draw_path(g, eprobs, vprobs, "a", "d", not_set);
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("hyperpath has a cycle"), std::string::npos) << e.what();
    }
}
