#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "roadmesh/graph/adjacency.h"
#include "roadmesh/searches/hyperpath_state.h"

using namespace roadmesh;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

// The state as a search uses it: writes through the touched lists, one
// per-edge array of its own.
class Search : public HyperpathState {
public:
    Search() : HyperpathState(&outgoing_lists) {}
    std::vector<float> own;  // per edge, written with the edge's label

    bool start(const Graph& g) { return start_run(g, first_value(own, -1.0f)); }
    void write(int vertices, int edges) {
        for (int v = 0; v < vertices; ++v) {
            touched_vertices.touch(v);
            vlabels[v] = 1.0f;
            vfreqs[v] = 2.0f;
            vprobs[v] = 0.5f;
        }
        for (int e = 0; e < edges; ++e) {
            touched_edges.add_untouched(e);
            elabels[e] = 3.0f;
            eprobs[e] = 0.25f;
            in_heap[e] = 1;
            closed[e] = 1;
            own[e] = 7.0f;
            heap->insert(e, 3.0f);
        }
    }
    const EdgeEnds& edge_ends_now() const { return *ends; }
};

void expect_fresh(const Search& s, const Graph& g, const std::string& when) {
    const std::size_t nv = static_cast<std::size_t>(g.vertex_count), ne = static_cast<std::size_t>(g.edge_count);
    EXPECT_EQ(s.vlabels, std::vector<float>(nv, inf)) << when;
    EXPECT_EQ(s.vfreqs, std::vector<float>(nv, 0.0f)) << when;
    EXPECT_EQ(s.vprobs, std::vector<float>(nv, 0.0f)) << when;
    EXPECT_EQ(s.elabels, std::vector<float>(ne, inf)) << when;
    EXPECT_EQ(s.eprobs, std::vector<float>(ne, 0.0f)) << when;
    EXPECT_EQ(s.in_heap, std::vector<char>(ne, 0)) << when;
    EXPECT_EQ(s.closed, std::vector<char>(ne, 0)) << when;
    EXPECT_EQ(s.own, std::vector<float>(ne, -1.0f)) << when;
    EXPECT_EQ(s.heap->nItems(), 0) << when;
    EXPECT_EQ(s.edge_ends_now().of.size(), ne) << when;
}

void add_chain(Graph& g, int links) {
    for (int k = 0; k < links; ++k) g.add_edge("e" + std::to_string(k), "v" + std::to_string(k), "v" + std::to_string(k + 1));
}

}  // namespace

// Runs that wrote a few entries and runs that wrote all of them, on a graph
// that stays and on one that grew: the next run starts from fresh arrays,
// sized for the graph as it is, with its own per-edge array put back too.
TEST(HyperpathState, EveryRunStartsFromFreshArraysSizedForTheGraphNow) {
    Graph g(0, 0);
    add_chain(g, 40);
    Search s;
    EXPECT_TRUE(s.start(g));
    expect_fresh(s, g, "new");
    s.write(2, 2);
    EXPECT_FALSE(s.start(g));
    expect_fresh(s, g, "after a small run");
    s.write(g.vertex_count, g.edge_count);
    EXPECT_FALSE(s.start(g));
    expect_fresh(s, g, "after a run that wrote everything");
    s.write(3, 3);
    g.add_edge("late", "v40", "v0");
    EXPECT_TRUE(s.start(g));
    expect_fresh(s, g, "after the graph grew");
}
