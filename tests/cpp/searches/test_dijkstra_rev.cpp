/*
 * Checks the search that relaxes edges against their direction, so a label is the cost from a
 * vertex to the start vertex. Hand-computed runs on one four-vertex graph cover labels, refusals,
 * reuse of an object, a graph that grows between runs and weights taken from link tables. Random
 * graphs are then compared with one forward search from each vertex.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "roadmesh/searches/dijkstra.h"
#include "roadmesh/searches/dijkstra_rev.h"

using namespace roadmesh;

namespace {

const float inf = std::numeric_limits<float>::infinity();

// a->b 2, b->c 3, a->c 10; d only leaves c.
std::unique_ptr<Graph> small_graph() {
    auto g = std::make_unique<Graph>(0, 0);
    g->add_edge("ab", "a", "b");
    g->add_edge("bc", "b", "c");
    g->add_edge("ac", "a", "c");
    g->add_edge("cd", "c", "d");
    return g;
}
// Indexed by edge in the order small_graph adds them: ab, bc, ac, cd.
const std::vector<float> small_weights{2, 3, 10, 7};

float label(const Dijkstra_rev& d, const Graph& g, const std::string& v) {
    return d.get_vlabels()[g.vertex_at(v)];
}

}  // namespace

TEST(DijkstraRev, LabelsAreDistancesToTheStartVertex) {
    auto g = small_graph();
    Dijkstra_rev d(g.get());
    d.run("c", small_weights.data(), {});
    EXPECT_EQ(label(d, *g, "c"), 0.0f);
    EXPECT_EQ(label(d, *g, "b"), 3.0f);
    // Through b, 2 + 3 = 5 beats the direct edge's 10.
    EXPECT_EQ(label(d, *g, "a"), 5.0f);
    EXPECT_EQ(label(d, *g, "d"), inf);  // d has no path to c
    // The predecessor is the next vertex on the way to the start, not the one before it.
    EXPECT_EQ(d.vpreds[g->vertex_at("a")], g->vertex_at("b"));
    EXPECT_EQ(d.vpreds[g->vertex_at("c")], -1);
}

TEST(DijkstraRev, TheIdentifierSetIsNotRead) {
    auto g = small_graph();
    Dijkstra_rev plain(g.get()), with_set(g.get());
    plain.run("c", small_weights.data(), {});
    with_set.run("c", small_weights.data(), std::set<std::string>{"a", "b", "c", "d", "zz"});
    for (int v = 0; v < g->vertex_count; ++v) EXPECT_EQ(plain.get_vlabels()[v], with_set.get_vlabels()[v]);
}

TEST(DijkstraRev, ErrorsAndReuse) {
    auto g = small_graph();
    Dijkstra_rev d(g.get());
    try {
        d.run("zz", small_weights.data(), {});
        FAIL() << "no throw";
    } catch (const UnknownVertex& e) {
        EXPECT_STREQ(e.what(), "ERROR: vertex not exist: zz");
    }
    std::vector<float> negative = small_weights;
    negative[1] = -1.0f;
    EXPECT_THROW(d.run("c", negative.data(), {}), InvalidInput);
    // Labels every vertex, with 7 at c, 10 at b and 12 at a, so the run from b has old labels to
    // clear at c and d.
    d.run("d", small_weights.data(), {});
    d.run("b", small_weights.data(), {});
    EXPECT_EQ(label(d, *g, "a"), 2.0f);
    EXPECT_EQ(label(d, *g, "c"), inf);
    EXPECT_EQ(label(d, *g, "d"), inf);
}

TEST(DijkstraRev, RunsFollowTheGraph) {
    auto g = small_graph();
    Dijkstra_rev d(g.get());
    d.run("c", small_weights.data(), {});
    // Adds both a vertex and a fifth edge after d was built, so the weights need a fifth entry. x
    // then gets 1 + 5 = 6.
    g->add_edge("xa", "x", "a");
    std::vector<float> grown(small_weights);
    grown.push_back(1);
    d.run("c", grown.data(), {});
    EXPECT_EQ(d.vertices_seen(), g->vertex_count);
    EXPECT_EQ(label(d, *g, "x"), 6.0f);
    EXPECT_EQ(label(d, *g, "a"), 5.0f);
}

TEST(DijkstraRev, FreeFlowTimesFromLinkTablesAndMissingLinks) {
    auto g = small_graph();
    LinkTables t;
    // 36 km/h is 10 m/s, so the lengths 20, 30 and 100 give 2, 3 and 10 seconds, the weights used
    // above.
    t["ab"] = {0, 20.0f, 36.0f, ""};
    t["bc"] = {0, 30.0f, 36.0f, ""};
    t["ac"] = {0, 100.0f, 36.0f, ""};
    Dijkstra_rev d(g.get());
    d.run("c", t);  // "cd" leaves c and is never relaxed backwards
    EXPECT_EQ(label(d, *g, "b"), 3.0f);
    EXPECT_EQ(label(d, *g, "a"), 5.0f);
    // From d the only edge to relax is cd, which has no record in t.
    EXPECT_THROW(d.run("d", t), NotFound);
}

// Reverse labels to t equal forward labels from every vertex to t.
TEST(DijkstraRev, AgreesWithForwardSearchesOnRandomGraphs) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        std::mt19937 rng(seed);
        const int n = 60, m = 240;
        Graph g(n, m);
        for (int v = 0; v < n; ++v) g.add_vertex("v" + std::to_string(v));
        std::uniform_int_distribution<int> vertex(0, n - 1);
        std::uniform_real_distribution<float> weight(0.0f, 10.0f);
        std::vector<float> w(m);
        for (int e = 0; e < m; ++e) {
            g.add_edge("e" + std::to_string(e), "v" + std::to_string(vertex(rng)), "v" + std::to_string(vertex(rng)));
            w[e] = weight(rng);
        }
        Dijkstra_rev rev(&g);
        rev.run("v0", w.data(), {});
        Dijkstra fwd(&g);
        for (int v = 0; v < n; ++v) {
            // Only the label of v0, at index 0 because it was added first, is read from each
            // forward run.
            fwd.run("v" + std::to_string(v), w.data());
            // Sums may be formed in another order, so allow float rounding.
            const float a = rev.get_vlabels()[v], b = fwd.get_vlabels()[0];
            // Infinity minus infinity is not a number, so unreachable vertices are compared
            // exactly instead of by a difference.
            if (b == inf)
                EXPECT_EQ(a, inf);
            else
                EXPECT_NEAR(a, b, 1e-4f * std::max(1.0f, b)) << "seed " << seed << " vertex " << v;
        }
    }
}
