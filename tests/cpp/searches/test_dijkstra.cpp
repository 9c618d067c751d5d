#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <queue>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "roadmesh/searches/dijkstra.h"

using namespace roadmesh;

namespace {

const float inf = std::numeric_limits<float>::infinity();

struct Row {
    const char* id;
    const char* tail;
    const char* head;
};

std::unique_ptr<Graph> graph_of(const std::vector<Row>& rows) {
    auto g = std::make_unique<Graph>(0, 0);
    for (const Row& r : rows) g->add_edge(r.id, r.tail, r.head);
    return g;
}

float label(const Dijkstra& d, const Graph& g, const std::string& v) { return d.get_vlabels()[g.vertex_at(v)]; }

// a->b 2, b->c 3, a->c 10, c->d 1; e only reaches a.
std::unique_ptr<Graph> small_graph() {
    return graph_of({{"ab", "a", "b"}, {"bc", "b", "c"}, {"ac", "a", "c"}, {"cd", "c", "d"}, {"ea", "e", "a"}});
}
const std::vector<float> small_weights{2, 3, 10, 1, 4};

std::string message_of_string_throw(const std::function<void()>& call) {
    try {
        call();
    } catch (const UnknownVertex& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

}  // namespace

TEST(Dijkstra, LabelsPredecessorsAndPaths) {
    auto g = small_graph();
    Dijkstra d(g.get());
    d.run("a", small_weights.data());
    EXPECT_EQ(label(d, *g, "a"), 0.0f);
    EXPECT_EQ(label(d, *g, "b"), 2.0f);
    EXPECT_EQ(label(d, *g, "c"), 5.0f);
    EXPECT_EQ(label(d, *g, "d"), 6.0f);
    EXPECT_EQ(label(d, *g, "e"), inf);
    EXPECT_EQ(d.vpreds[g->vertex_at("a")], -1);
    EXPECT_EQ(d.vpreds[g->vertex_at("e")], -1);
    EXPECT_EQ(d.get_path("a", "d"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(d.get_path("a", "a"), (std::vector<std::string>{"a"}));
}

TEST(Dijkstra, PathErrorsNameDestinationThenOrigin) {
    auto g = small_graph();
    Dijkstra d(g.get());
    d.run("a", small_weights.data());
    try {
        d.get_path("a", "e");
        FAIL() << "no throw";
    } catch (const Unreachable& e) {
        EXPECT_STREQ(e.what(), "ERROR: e unaccessible from a");
    }
    // A path that exists but starts at the search's origin, not the one asked.
    try {
        d.get_path("b", "d");
        FAIL() << "no throw";
    } catch (const NoResult& e) {
        EXPECT_STREQ(e.what(), "ERROR: the search ran from a, not from b; run it from b first");
    }
    try {
        d.get_path("a", "nowhere");
        FAIL() << "no throw";
    } catch (const NotFound& e) {
        EXPECT_STREQ(e.what(), "unordered_map::at: key not found: 'nowhere'");
    }
}

TEST(Dijkstra, PathBeforeAnyRunSaysSo) {
    auto g = small_graph();
    Dijkstra d(g.get());
    try {
        d.get_path("a", "b");
        FAIL() << "no throw";
    } catch (const NoResult& e) {
        EXPECT_STREQ(e.what(), "ERROR: the search has not run; call run first");
    }
}

TEST(Dijkstra, UnknownOriginThrowsTheStringAndChangesNothing) {
    auto g = small_graph();
    Dijkstra d(g.get());
    d.run("a", small_weights.data());
    EXPECT_EQ(message_of_string_throw([&] { d.run("zz", small_weights.data()); }), "ERROR: vertex not exist: zz");
    EXPECT_EQ(label(d, *g, "c"), 5.0f);
}

TEST(Dijkstra, NegativeWeightIsRefusedBeforeTheRun) {
    auto g = small_graph();
    Dijkstra d(g.get());
    d.run("a", small_weights.data());
    std::vector<float> w = small_weights;
    w[4] = -0.5f;  // on an edge the search from a never uses: refused all the same
    EXPECT_THROW(d.run("a", w.data()), InvalidInput);
    EXPECT_EQ(label(d, *g, "d"), 6.0f);
}

TEST(Dijkstra, EqualPathsKeepThePredecessorFoundFirst) {
    // d is reached through b (settled at 1) with 3, then through c (settled
    // at 2) with 3 again: the label and the predecessor stay.
    auto g = graph_of({{"ab", "a", "b"}, {"ac", "a", "c"}, {"bd", "b", "d"}, {"cd", "c", "d"}});
    Dijkstra d(g.get());
    const std::vector<float> w{1, 2, 2, 1};
    d.run("a", w.data());
    EXPECT_EQ(d.get_path("a", "d"), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(label(d, *g, "d"), 3.0f);
}

TEST(Dijkstra, ZeroWeightsAndSumsInPathOrder) {
    auto g = graph_of({{"ab", "a", "b"}, {"bc", "b", "c"}, {"cd", "c", "d"}});
    Dijkstra d(g.get());
    const std::vector<float> w{0.0f, 0.1f, 0.2f};
    d.run("a", w.data());
    EXPECT_EQ(label(d, *g, "b"), 0.0f);
    EXPECT_EQ(label(d, *g, "c"), 0.1f);
    EXPECT_EQ(label(d, *g, "d"), (0.0f + 0.1f) + 0.2f);
}

TEST(Dijkstra, OneObjectServesQueryAfterQuery) {
    auto g = small_graph();
    Dijkstra d(g.get());
    Dijkstra fresh_b(g.get());
    d.run("a", small_weights.data());
    d.run("b", small_weights.data());
    fresh_b.run("b", small_weights.data());
    for (const char* v : {"a", "b", "c", "d", "e"}) EXPECT_EQ(label(d, *g, v), label(fresh_b, *g, v)) << v;
    EXPECT_THROW(d.get_path("a", "c"), NoResult);
    EXPECT_EQ(d.get_path("b", "d"), (std::vector<std::string>{"b", "c", "d"}));
    // Again from e, with other weights: nothing of the earlier runs remains.
    const std::vector<float> w{1, 1, 1, 1, 0.5f};
    d.run("e", w.data());
    EXPECT_EQ(label(d, *g, "d"), 2.5f);
    EXPECT_EQ(d.get_path("e", "d"), (std::vector<std::string>{"e", "a", "c", "d"}));
}

// Runs that label most of the graph are undone by sweeping the arrays,
// runs that label a few vertices by listing them; the link-table search
// also sets flags. Whatever came before, including a failed run, a run must
// give what a fresh object gives. The graph: a two-way ring b0..b19 and a
// path s0 -> s1 -> s2 -> t whose last link is missing from the tables.
struct RunStep {
    const char* origin;
    bool tables;
};

struct ReuseCase {
    const char* name;
    std::vector<RunStep> steps;
};

void PrintTo(const ReuseCase& c, std::ostream* os) { *os << c.name; }

class DijkstraReuse : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(DijkstraReuse, EveryRunGivesWhatAFreshObjectGives) {
    std::vector<Row> rows;
    std::vector<std::string> ids, tails, heads;
    for (int i = 0; i < 20; ++i) {
        const std::string here = "b" + std::to_string(i), next = "b" + std::to_string((i + 1) % 20);
        ids.insert(ids.end(), {here + "f", here + "r"});
        tails.insert(tails.end(), {here, next});
        heads.insert(heads.end(), {next, here});
    }
    ids.insert(ids.end(), {"s01", "s12", "s2t"});
    tails.insert(tails.end(), {"s0", "s1", "s2"});
    heads.insert(heads.end(), {"s1", "s2", "t"});
    auto g = std::make_unique<Graph>(0, 0);
    for (size_t e = 0; e < ids.size(); ++e) g->add_edge(ids[e], tails[e], heads[e]);
    std::vector<float> weights;
    LinkTables tables;
    for (size_t e = 0; e < ids.size(); ++e) {
        weights.push_back(1.0f + static_cast<float>(e % 3));
        if (ids[e] != "s2t") tables[ids[e]] = {0, 10.0f * static_cast<float>(e % 3 + 1), 36.0f, ""};
    }
    Dijkstra reused(g.get());
    std::vector<float> labels(reused.vlabels);
    std::vector<int> preds(reused.vpreds);
    for (const RunStep& step : GetParam().steps) {
        Dijkstra fresh(g.get());
        bool failed = false;
        try {
            if (step.tables)
                fresh.run(step.origin, tables);
            else
                fresh.run(step.origin, weights.data());
            labels = fresh.vlabels;
            preds = fresh.vpreds;
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed)
            EXPECT_ANY_THROW(step.tables ? reused.run(step.origin, tables) : reused.run(step.origin, weights.data()))
                << step.origin;
        else if (step.tables)
            reused.run(step.origin, tables);
        else
            reused.run(step.origin, weights.data());
        EXPECT_EQ(reused.vlabels, labels) << step.origin;
        EXPECT_EQ(reused.vpreds, preds) << step.origin;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, DijkstraReuse,
    ::testing::Values(ReuseCase{"WideThenNarrow", {{"b0", false}, {"s1", false}, {"s2", false}, {"b7", false}}},
                      ReuseCase{"NarrowThenWide", {{"s2", false}, {"b3", false}, {"s1", false}}},
                      ReuseCase{"TablesWideThenWeightsNarrow", {{"b0", true}, {"s1", false}, {"b5", true}}},
                      ReuseCase{"FailedTablesRunsBetween",
                                {{"b4", false}, {"s1", true}, {"s2", false}, {"s0", true}, {"b9", true}}},
                      ReuseCase{"TablesNarrowThenWide", {{"t", true}, {"b2", true}, {"b2", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dijkstra, RunsFollowTheGraphAndVerticesAddedSinceTheLastRunAreRefused) {
    auto g = small_graph();
    Dijkstra d(g.get());
    d.run("a", small_weights.data());
    g->add_edge("xy", "x", "y");
    EXPECT_THROW(d.get_path("a", "y"), NoResult);  // no label from the last run
    EXPECT_THROW(d.run_from_index(g->vertex_at("x"), small_weights.data()), NotFound);
    std::vector<float> grown(small_weights);
    grown.push_back(7);
    d.run("x", grown.data());
    EXPECT_EQ(d.vertices_seen(), g->vertex_count);
    EXPECT_EQ(label(d, *g, "y"), 7.0f);
    EXPECT_EQ(label(d, *g, "a"), inf);
    EXPECT_EQ(d.get_path("x", "y"), (std::vector<std::string>{"x", "y"}));
}

// Free-flow times are kept in the lists' slot order: a list replaced
// without a change in the number of slots must not reuse the old order.
TEST(Dijkstra, TablesRunsFollowReplacedLists) {
    auto g = graph_of({{"ab", "a", "b"}, {"ac", "a", "c"}, {"bc", "b", "c"}});
    LinkTables t;
    t["ab"] = {0, 100.0f, 36.0f, ""};
    t["ac"] = {0, 500.0f, 36.0f, ""};
    t["bc"] = {0, 100.0f, 36.0f, ""};
    Dijkstra d(g.get());
    d.run("a", t);
    EXPECT_EQ(label(d, *g, "c"), 20.0f);
    g->set_edge_list(g->vertex_at("a"), true, {g->find_edge("ac"), g->find_edge("ac")});
    d.run("a", t);
    EXPECT_EQ(label(d, *g, "b"), inf);
    EXPECT_EQ(label(d, *g, "c"), 50.0f);
}

TEST(Dijkstra, FreeFlowTimesFromLinkTables) {
    auto g = graph_of({{"ab", "a", "b"}, {"bc", "b", "c"}});
    LinkTables t;
    t["ab"] = {0, 100.0f, 50.0f, ""};
    t["bc"] = {0, 250.5f, 30.0f, ""};
    Dijkstra d(g.get());
    d.run("a", t);
    const float ab = static_cast<float>(0.0 + 100.0 / (50.0 / 3.6));
    EXPECT_EQ(label(d, *g, "b"), ab);
    EXPECT_EQ(label(d, *g, "c"), static_cast<float>(static_cast<double>(ab) + 250.5 / (30.0 / 3.6)));
}

TEST(Dijkstra, MissingLinkFailsOnlyWhenItsEdgeIsRelaxed) {
    auto g = graph_of({{"ab", "a", "b"}, {"ba", "b", "a"}, {"cb", "c", "b"}});
    LinkTables t;
    t["ab"] = {0, 100.0f, 36.0f, ""};
    t["cb"] = {0, 1.0f, 36.0f, ""};
    Dijkstra d(g.get());
    d.run("a", t);  // "ba" leads back to the settled origin and is never looked up
    EXPECT_EQ(label(d, *g, "b"), 10.0f);
    try {
        d.run("b", t);
        FAIL() << "no throw";
    } catch (const NotFound& e) {
        EXPECT_STREQ(e.what(), "unordered_map::at: key not found: 'ba'");
    }
    // The failed run changed nothing: the labels are still those from a.
    EXPECT_EQ(label(d, *g, "b"), 10.0f);
    EXPECT_EQ(d.get_path("a", "b"), (std::vector<std::string>{"a", "b"}));
    // A negative length is refused the same way, naming the link.
    t["ba"] = {0, -5.0f, 36.0f, ""};
    EXPECT_THROW(d.run("b", t), InvalidInput);
    EXPECT_EQ(label(d, *g, "b"), 10.0f);
}

struct PathStringCase {
    std::vector<std::string> path;
    std::string separator;
    std::string expected;
};

class PathString : public ::testing::TestWithParam<PathStringCase> {};

TEST_P(PathString, JoinsWithTheSeparatorBetweenElementsOnly) {
    EXPECT_EQ(Dijkstra::get_path_string(GetParam().path, GetParam().separator), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathString,
                         ::testing::Values(PathStringCase{{"a", "b", "c"}, "-", "a-b-c"},
                                           PathStringCase{{"a"}, "-", "a"}, PathStringCase{{}, "-", ""},
                                           PathStringCase{{"x", "y"}, ", ", "x, y"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The labels of a plain binary-heap Dijkstra from v0 must be the search's,
// bit for bit, and each predecessor must reach its vertex by an edge whose
// weight, added to its label, gives the vertex's label.
void expect_agrees_with_a_binary_heap_reference(Graph& g, const std::vector<float>& w,
                                                const std::string& context) {
    const int n = g.vertex_count;
    std::vector<float> ref(n, inf);
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    ref[0] = 0.0f;
    q.push({0.0f, 0});
    while (!q.empty()) {
        auto [k, u] = q.top();
        q.pop();
        if (k > ref[u]) continue;
        for (int e : g.edge_list(u, true)) {
            const float c = k + w[e];
            if (c < ref[g.heads[e]]) {
                ref[g.heads[e]] = c;
                q.push({c, g.heads[e]});
            }
        }
    }
    Dijkstra d(&g);
    d.run("v0", w.data());
    for (int v = 0; v < n; ++v) {
        ASSERT_EQ(d.get_vlabels()[v], ref[v]) << context << " vertex " << v;
        const int p = d.vpreds[v];
        if (v == 0 || ref[v] == inf) {
            ASSERT_EQ(p, -1);
            continue;
        }
        bool found = false;
        for (int e : g.edge_list(p, true)) found |= g.heads[e] == v && d.get_vlabels()[p] + w[e] == ref[v];
        ASSERT_TRUE(found) << context << " vertex " << v;
    }
}

// Differential test against a plain binary-heap Dijkstra on seeded random
// graphs with fractional weights, parallel edges and self-loops.
TEST(Dijkstra, AgreesWithABinaryHeapReferenceOnRandomGraphs) {
    for (unsigned seed = 1; seed <= 15; ++seed) {
        std::mt19937 rng(seed);
        const int n = 200, m = 900;
        Graph g(n, m);
        for (int v = 0; v < n; ++v) g.add_vertex("v" + std::to_string(v));
        std::vector<float> w(m);
        std::uniform_int_distribution<int> vertex(0, n - 1);
        std::uniform_real_distribution<float> weight(0.0f, seed % 3 == 0 ? 0.01f : 100.0f);
        for (int e = 0; e < m; ++e) {
            g.add_edge("e" + std::to_string(e), "v" + std::to_string(vertex(rng)), "v" + std::to_string(vertex(rng)));
            w[e] = (e % 17 == 0) ? 0.0f : weight(rng);
        }
        expect_agrees_with_a_binary_heap_reference(g, w, "seed " + std::to_string(seed));
    }
}

// Graphs too large for a core's cache, where the search fetches the next
// vertex's list ahead: a two-way grid with whole-number weights (ties at
// every step) or fractional ones, its last vertex reached by one edge and
// leaving by none, so the vertex fetched ahead may have an empty list at
// the very end of the slots.
TEST(Dijkstra, AgreesWithABinaryHeapReferenceOnLargeGrids) {
    const int side = 150;
    for (const bool whole : {true, false}) {
        Graph g(side * side + 1, 4 * side * side);
        for (int v = 0; v <= side * side; ++v) g.add_vertex("v" + std::to_string(v));
        std::mt19937 rng(whole ? 3 : 4);
        std::vector<float> w;
        const auto link = [&](int t, int h) {
            g.add_edge("e" + std::to_string(w.size()), "v" + std::to_string(t), "v" + std::to_string(h));
            w.push_back(whole ? static_cast<float>(rng() % 4) : std::uniform_real_distribution<float>(0.0f, 9.0f)(rng));
        };
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const int v = r * side + c;
                if (c + 1 < side) link(v, v + 1), link(v + 1, v);
                if (r + 1 < side) link(v, v + side), link(v + side, v);
            }
        link(side * side - 1, side * side);
        expect_agrees_with_a_binary_heap_reference(g, w, whole ? "whole numbers" : "fractional");
    }
}
