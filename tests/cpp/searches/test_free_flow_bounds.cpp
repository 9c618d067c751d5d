/*
 * Checks that a search advanced on demand gives, bit for bit, the labels of a complete reverse
 * Dijkstra run. Each random case builds a graph with one weight per edge, wraps the weights in an
 * EdgeLinks, aims the bounds at a destination and compares what indexing returns with
 * whole_search. A bounds object must be aimed before it is read, and it is reused across
 * destinations, weights and refused calls to show that nothing stale survives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "roadmesh/errors.h"
#include "roadmesh/searches/dijkstra_rev.h"
#include "roadmesh/searches/free_flow_bounds.h"

using namespace roadmesh;

namespace {

const float inf = std::numeric_limits<float>::infinity();

// n vertices, m random edges with integer-valued weights (many ties, some
// zero), and a few vertices no edge enters or leaves.
std::unique_ptr<Graph> random_graph(int n, int m, unsigned seed, std::vector<float>& weights) {
    std::mt19937 rng(seed);
    auto g = std::make_unique<Graph>(n, m);
    for (int v = 0; v < n; ++v) g->add_vertex("v" + std::to_string(v));
    // Both ends of the range are inclusive, so the last three vertices get no edges: with n = 300
    // these are 297 to 299.
    std::uniform_int_distribution<int> vertex(0, n - 4), weight(0, 5);
    weights.clear();
    for (int e = 0; e < m; ++e) {
        g->add_edge("e" + std::to_string(e), vertex(rng), vertex(rng));
        // Weights are pushed in the order edges are added, so position e belongs to edge e.
        // Multiples of 0.7f are inexact, which makes sums sensitive to rounding.
        weights.push_back(static_cast<float>(weight(rng)) * 0.7f);
    }
    return g;
}

std::shared_ptr<EdgeLinks> links_with(const std::vector<float>& free_flow) {
    auto links = std::make_shared<EdgeLinks>();
    links->free_flow = free_flow;
    return links;
}

// The labels of a whole reverse search to the destination.
std::vector<float> whole_search(Graph& g, const std::vector<float>& weights, int destination) {
    Dijkstra_rev d(&g);
    d.run(g.vertex_name(destination), weights.data(), {});
    // The labels are copied out because d is destroyed on return.
    return std::vector<float>(d.get_vlabels(), d.get_vlabels() + g.vertex_count);
}

// Stricter than ==, which would accept 0.0f against -0.0f; equal infinities still pass.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(FreeFlowBounds, EveryValueReadInAnyOrderIsTheWholeSearchsLabel) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::vector<float> w;
        auto g = random_graph(300, 900, seed, w);
        auto links = links_with(w);
        FreeFlowBounds bounds(g.get());
        std::mt19937 rng(seed * 7);
        // 299 has no edges, so every other vertex must read as infinity.
        for (int destination : {0, 17, 299}) {
            const std::vector<float> expected = whole_search(*g, w, destination);
            bounds.aim(*links, destination);
            std::vector<int> order(300);
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), rng);
            for (int v : order)
                ASSERT_TRUE(same_bits(bounds[v], expected[v])) << "seed " << seed << " vertex " << v;
        }
    }
}

TEST(FreeFlowBounds, NearVerticesAreSettledWithoutTheRest) {
    // A path 0 <- 1 <- 2 <- ... <- 999: the bound of vertex 3 needs four
    // vertices settled, and reading it leaves the far end unlabelled.
    auto g = std::make_unique<Graph>(1000, 999);
    for (int v = 0; v < 1000; ++v) g->add_vertex("v" + std::to_string(v));
    for (int v = 1; v < 1000; ++v) g->add_edge("e" + std::to_string(v), v, v - 1);
    auto links = links_with(std::vector<float>(999, 1.0f));
    FreeFlowBounds bounds(g.get());
    bounds.aim(*links, 0);
    EXPECT_EQ(bounds[3], 3.0f);
    // Looks at the stored label directly, since indexing with 999 would drive the search on to
    // that vertex.
    EXPECT_EQ(bounds.get_vlabels()[999], inf);
    EXPECT_EQ(bounds[999], 999.0f);
}

TEST(FreeFlowBounds, AimedAgainItGoesOnOrStartsOverAsTheLinksSay) {
    std::vector<float> w;
    auto g = random_graph(200, 700, 99, w);
    auto links = links_with(w);
    FreeFlowBounds bounds(g.get());
    bounds.aim(*links, 5);
    const float near = bounds[6];
    bounds.aim(*links, 5);  // the same search goes on
    EXPECT_TRUE(same_bits(bounds[6], near));
    const std::vector<float> to5 = whole_search(*g, w, 5);
    // Reads every vertex after the repeated aim, so labels settled before and after it must fit
    // together.
    for (int v = 0; v < 200; ++v) ASSERT_TRUE(same_bits(bounds[v], to5[v]));

    // Other times (new links) start over, though the destination is the same.
    std::vector<float> doubled(w);
    for (float& x : doubled) x *= 2.0f;
    auto slower = links_with(doubled);
    bounds.aim(*slower, 5);
    const std::vector<float> slow5 = whole_search(*g, doubled, 5);
    for (int v = 0; v < 200; ++v) ASSERT_TRUE(same_bits(bounds[v], slow5[v]));

    // A graph that grew is searched as it is now.
    g->add_edge("shortcut", "v199", "v5");
    w.push_back(0.0f);
    auto grown = links_with(w);
    bounds.aim(*grown, 5);
    EXPECT_EQ(bounds[g->vertex_at("v199")], 0.0f);
}

TEST(FreeFlowBounds, RefusesWhatAWholeSearchRefuses) {
    std::vector<float> w;
    auto g = random_graph(50, 120, 3, w);
    w[40] = -1.0f;
    auto bad = links_with(w);
    FreeFlowBounds bounds(g.get());
    EXPECT_THROW(bounds.aim(*bad, 0), InvalidInput);
    w[40] = 1.0f;
    auto good = links_with(w);
    // Valid indices are 0 to 49, so 50 is the first one out of range.
    EXPECT_THROW(bounds.aim(*good, 50), NotFound);
    // The same object must work normally after two refused aims.
    bounds.aim(*good, 0);
    const std::vector<float> expected = whole_search(*g, w, 0);
    for (int v = 0; v < 50; ++v) ASSERT_TRUE(same_bits(bounds[v], expected[v]));
}
