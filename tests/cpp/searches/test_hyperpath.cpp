#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "roadmesh/searches/hyperpath.h"
#include "one_trip.h"
#include "roadmesh/graph/touched_indices.h"

using namespace roadmesh;

namespace {

struct Link {
    std::string id, tail, head;
    float wmin, wmax;
};

// A graph with its per-edge bounds and a zero heuristic.
struct Network {
    Graph graph{8, 8};
    std::vector<float> wmin, wmax, h;

    explicit Network(const std::vector<Link>& links) {
        for (const Link& l : links) {
            graph.add_edge(l.id, l.tail, l.head);
            wmin.push_back(l.wmin);
            wmax.push_back(l.wmax);
        }
        h.assign(graph.vertex_count, 0.0f);
    }
    int v(const std::string& id) const { return graph.vertex_at(id); }
    int e(const std::string& id) const { return graph.edge_at(id); }
    void run(Hyperpath& hp, const std::string& o, const std::string& d) const {
        hp.run(o, d, wmin.data(), wmax.data(), h.data());
    }
};

using Result = std::vector<Hyperpath::Pair>;

// d <- m <- o and a direct o -> d whose lower bound plus the destination's
// label equals the origin's label once o -> m is admitted.
Network two_routes() {
    return Network({{"b", "m", "d", 1.0f, 1.5f}, {"a2", "o", "m", 1.0f, 2.0f}, {"a1", "o", "d", 3.5f, 4.5f}});
}

TEST(Hyperpath, FirstLabelComesFromTheUpperBound) {
    Network n = two_routes();
    Hyperpath hp(&n.graph);
    n.run(hp, "o", "d");
    EXPECT_EQ(hp.vlabels[n.v("m")], 1.5f);  // 1.5 + 0, not 1 + 0
    EXPECT_EQ(hp.vfreqs[n.v("m")], 2.0f);   // 1 / 0.5
}

TEST(Hyperpath, EdgeMeetingTheTestWithEqualityIsAdmittedWithoutChangingTheLabel) {
    Network n = two_routes();
    Hyperpath hp(&n.graph);
    n.run(hp, "o", "d");
    EXPECT_EQ(hp.vlabels[n.v("o")], 3.5f);  // 2 + 1.5 from a2; a1 gives 3.5 + 0 as well
    EXPECT_EQ(hp.vfreqs[n.v("o")], 2.0f);   // f(a2) + f(a1)
    EXPECT_EQ(hp.eprobs[n.e("a1")], 0.5f);
}

TEST(Hyperpath, ResultComesInDescendingKeyOrderNotInAdmissionOrder) {
    Network n = two_routes();
    Hyperpath hp(&n.graph);
    n.run(hp, "o", "d");
    // Admitted b, a2, a1; keys 1, 2.5, 3.5.
    EXPECT_EQ(hp.get_hyperpath(), (Result{{"a1", 0.5f}, {"a2", 0.5f}, {"b", 0.5f}}));
}

TEST(Hyperpath, EqualBoundsGiveFrequencyTenBillion) {
    EXPECT_EQ(edge_frequency(2.0f, 2.0f), 10000000000.0f);
    EXPECT_EQ(edge_frequency(1.0f, 3.0f), 0.5f);
    EXPECT_TRUE(std::isnan(edge_frequency(NAN, 1.0f)));
    // Beside an edge with a spread, the exact edge takes almost everything.
    Network n({{"exact", "o", "d", 2.0f, 2.0f}, {"spread", "o", "d", 1.0f, 3.0f}});
    Hyperpath hp(&n.graph);
    n.run(hp, "o", "d");
    EXPECT_EQ(hp.vfreqs[n.v("o")], 10000000000.0f + 0.5f);
    EXPECT_GT(hp.eprobs[n.e("exact")], 0.999999f);
    EXPECT_LT(hp.eprobs[n.e("spread")], 1e-9f);
}

// o -> d (1), x -> d (5), z -> d (0.5), w -> z (1), y -> x (1), all exact.
Network stop_fixture() {
    return Network({{"od", "o", "d", 1, 1},
                    {"xd", "x", "d", 5, 5},
                    {"zd", "z", "d", 0.5f, 0.5f},
                    {"wz", "w", "z", 1, 1},
                    {"yx", "y", "x", 1, 1}});
}

TEST(Hyperpath, WithoutHeuristicTheSearchStopsAtTheFirstKeyAboveTheOriginLabel) {
    Network n = stop_fixture();
    Hyperpath hp(&n.graph);
    n.run(hp, "o", "d");
    // Removed: zd (0.5), od (1), wz (1.5) which exceeds o's label 1 and stops.
    EXPECT_EQ(hp.vlabels[n.v("w")], 1.5f);       // admitted before the stop
    EXPECT_EQ(hp.elabels[n.e("yx")], INFINITY);  // x never relaxed
    EXPECT_TRUE(hp.in_heap[n.e("xd")]);
    EXPECT_EQ(hp.get_hyperpath(), (Result{{"od", 1.0f}}));
}

TEST(Hyperpath, HeuristicEntersKeysAndTheStoppingRule) {
    Network n = stop_fixture();
    n.h[n.v("z")] = 10.0f;
    Hyperpath hp(&n.graph);
    n.run(hp, "o", "d");
    // Keys od 1, xd 5, zd 10.5: xd is removed second and stops the search.
    EXPECT_EQ(hp.elabels[n.e("zd")], 10.5f);
    EXPECT_TRUE(hp.in_heap[n.e("zd")]);
    EXPECT_EQ(hp.vlabels[n.v("x")], 5.0f);
    EXPECT_EQ(hp.elabels[n.e("wz")], INFINITY);
    EXPECT_EQ(hp.get_hyperpath(), (Result{{"od", 1.0f}}));
}

TEST(Hyperpath, OriginEqualToDestinationGivesAnEmptyResult) {
    Network n = stop_fixture();
    Hyperpath hp(&n.graph);
    n.run(hp, "d", "d");
    EXPECT_TRUE(hp.get_hyperpath().empty());
    // Stopped at the first removed edge.
    EXPECT_EQ(hp.heap->nItems(), 2);
}

TEST(Hyperpath, UnreachableOriginGivesAnEmptyResultAndNoError) {
    Network n = stop_fixture();
    Hyperpath hp(&n.graph);
    n.run(hp, "d", "o");
    EXPECT_TRUE(hp.get_hyperpath().empty());
    EXPECT_EQ(hp.vlabels[n.v("d")], INFINITY);
    for (float p : hp.eprobs) EXPECT_EQ(p, 0.0f);
}

TEST(Hyperpath, UnknownVertexThrowsItsIdentifierOriginFirst) {
    Network n = stop_fixture();
    Hyperpath hp(&n.graph);
    n.run(hp, "o", "d");
    const Result before = hp.get_hyperpath();
    for (auto [o, d, text] : {std::tuple<std::string, std::string, std::string>{"nowhere", "d", "nowhere"},
                              {"o", "nowhere", "nowhere"},
                              {"first", "second", "first"}}) {
        try {
            n.run(hp, o, d);
            ADD_FAILURE() << "no throw for " << o << " " << d;
        } catch (const UnknownVertex& e) {
            EXPECT_EQ(e.what(), "ERROR: vertex not exist: " + text);
        }
        EXPECT_EQ(hp.get_hyperpath(), before);
    }
}

// Random graphs with random bounds (some exact).
Network random_network(unsigned seed, int vertices, int edges) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> cost(0.5f, 10.0f), spread(0.0f, 5.0f);
    std::vector<Link> links;
    for (int k = 0; k < edges; ++k) {
        const int t = static_cast<int>(rng() % vertices), h = static_cast<int>(rng() % vertices);
        const float lo = cost(rng);
        const float hi = rng() % 4 == 0 ? lo : lo + spread(rng);
        links.push_back({"e" + std::to_string(k), "v" + std::to_string(t), "v" + std::to_string(h), lo, hi});
    }
    return Network(links);
}

TEST(Hyperpath, SecondRunOnOneObjectEqualsAFreshObject) {
    Network n = random_network(3, 40, 160);
    Hyperpath reused(&n.graph);
    n.run(reused, "v1", "v2");
    n.run(reused, "v3", "v4");
    Hyperpath fresh(&n.graph);
    n.run(fresh, "v3", "v4");
    EXPECT_EQ(reused.get_hyperpath(), fresh.get_hyperpath());
    EXPECT_EQ(reused.vlabels, fresh.vlabels);
    EXPECT_EQ(reused.vprobs, fresh.vprobs);
    EXPECT_EQ(reused.eprobs, fresh.eprobs);
}

// Probability is conserved: what leaves the origin is 1, what enters a
// vertex leaves it unless it is the destination, and the destination
// receives 1. Result edges all carry positive probability and come in
// descending order of their keys.
TEST(Hyperpath, RandomGraphsConserveProbabilityAlongTheResult) {
    int reached = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Network n = random_network(seed, 30, 120);
        Hyperpath hp(&n.graph);
        const std::string o = "v" + std::to_string(seed % 7), d = "v" + std::to_string(10 + seed % 11);
        if (n.graph.find_vertex(o) < 0 || n.graph.find_vertex(d) < 0) continue;
        n.run(hp, o, d);
        const Result result = hp.get_hyperpath();
        if (result.empty()) continue;
        reached += 1;
        std::vector<double> in(n.graph.vertex_count, 0.0), out(n.graph.vertex_count, 0.0);
        float last_key = INFINITY;
        for (const auto& [id, p] : result) {
            const int e = n.graph.edge_at(id);
            EXPECT_GT(p, 0.0f);
            out[n.graph.tails[e]] += p;
            in[n.graph.heads[e]] += p;
            const float key = hp.vlabels[n.graph.heads[e]] + n.wmin[e];
            EXPECT_LE(key, last_key);
            last_key = key;
        }
        for (int v = 0; v < n.graph.vertex_count; ++v) {
            if (v == n.v(d)) {
                EXPECT_NEAR(in[v], 1.0, 1e-4) << "seed " << seed;
            } else if (v == n.v(o)) {
                EXPECT_NEAR(out[v] - in[v], 1.0, 1e-4) << "seed " << seed;
            } else {
                EXPECT_NEAR(in[v], out[v], 1e-4) << "seed " << seed << " vertex " << v;
            }
        }
    }
    EXPECT_GT(reached, 10);
}

// An edge of no cost into a vertex ties, in the final order, with the edge
// that labelled the vertex; it must hand its probability on before that
// edge reads it, or everything beyond the vertex is left with nothing.
TEST(Hyperpath, AnEdgeOfNoCostPassesItsProbabilityOn) {
    using Expected = std::map<std::string, float>;
    struct Case {
        std::vector<Link> links;
        Expected expected;  // origin "o", destination "d"
    };
    const std::vector<Case> cases = {
        {{{"oi", "o", "i", 0.0f, 0.0f}, {"id", "i", "d", 10.0f, 10.0f}}, {{"oi", 1.0f}, {"id", 1.0f}}},
        {{{"oi", "o", "i", 0.0f, 0.0f},
          {"id", "i", "d", 10.0f, 10.0f},
          {"ox", "o", "x", 5.0f, 5.0f},
          {"xd", "x", "d", 5.0f, 5.0f}},
         {{"oi", 0.5f}, {"id", 0.5f}, {"ox", 0.5f}, {"xd", 0.5f}}},
        {{{"ob", "o", "b", 0.0f, 0.0f}, {"bc", "b", "c", 0.0f, 0.0f}, {"cd", "c", "d", 3.0f, 3.0f}},
         {{"ob", 1.0f}, {"bc", 1.0f}, {"cd", 1.0f}}},
    };
    for (const Case& c : cases) {
        Network n(c.links);
        Hyperpath hp(&n.graph);
        n.run(hp, "o", "d");
        Expected got;
        for (const auto& [id, p] : hp.get_hyperpath()) got[id] = p;
        EXPECT_EQ(got, c.expected);
    }
}

// A trip ends at the destination, and a cycle of links of no cost takes no
// trip round: the edges that lead back are left out, whatever the order in
// which the search met them.
TEST(Hyperpath, LinksOfNoCostNeitherLeaveTheDestinationNorCarryACycle) {
    using Expected = std::map<std::string, float>;
    struct Case {
        const char* name;
        std::vector<Link> links;
        std::string origin, destination;
        Expected expected;
    };
    const std::vector<Case> cases = {
        {"leaving_the_destination",
         {{"ab", "A", "B", 10.0f, 10.0f}, {"bc", "B", "C", 0.0f, 0.0f}, {"cb", "C", "B", 0.0f, 0.0f}},
         "A",
         "B",
         {{"ab", 1.0f}}},
        {"cycle_between",
         {{"om", "o", "m", 1, 1}, {"mn", "m", "n", 0, 0}, {"nm", "n", "m", 0, 0}, {"md", "m", "d", 5, 5}},
         "o",
         "d",
         {{"om", 1.0f}, {"md", 1.0f}}},
        {"cycle_at_the_origin", {{"ox", "o", "x", 0, 0}, {"xo", "x", "o", 0, 0}, {"od", "o", "d", 3, 3}},
         "o",
         "d",
         {{"od", 1.0f}}},
        {"loop_at_the_origin", {{"oo", "o", "o", 0.0f, 2.0f}, {"od", "o", "d", 1, 1}}, "o", "d", {{"od", 1.0f}}},
    };
    for (const Case& c : cases) {
        Network n(c.links);
        Hyperpath hp(&n.graph);
        n.run(hp, c.origin, c.destination);
        Expected got;
        for (const auto& [id, p] : hp.get_hyperpath()) got[id] = p;
        EXPECT_EQ(got, c.expected) << c.name;
        expect_one_trip(n.graph, hp.eprobs, n.v(c.origin), n.v(c.destination), c.name);
    }
}

// Random graphs where many links cost nothing at least, many two-way, some
// loops, with and without a heuristic: every pair the search connects gets
// one trip from its origin to its destination.
TEST(Hyperpath, RandomGraphsWithLinksOfNoCostCarryOneTrip) {
    int reached = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        const int vertices = 10;
        std::vector<Link> links;
        for (int k = 0; links.size() < 36; ++k) {
            const int t = static_cast<int>(rng() % vertices), h = static_cast<int>(rng() % vertices);
            const float lo = rng() % 2 ? 0.0f : static_cast<float>(rng() % 10);
            const float hi = rng() % 3 ? lo : lo + static_cast<float>(rng() % 4);
            const std::string a = "v" + std::to_string(t), b = "v" + std::to_string(h);
            links.push_back({"e" + std::to_string(k), a, b, lo, hi});
            if (rng() % 2) links.push_back({"r" + std::to_string(k), b, a, lo, hi});
        }
        Network n(links);
        if (seed % 2 == 0)
            for (float& x : n.h) x = static_cast<float>(rng() % 4);
        for (int o = 0; o < n.graph.vertex_count; ++o) {
            for (int d = 0; d < n.graph.vertex_count; ++d) {
                if (o == d) continue;
                Hyperpath hp(&n.graph);
                n.run(hp, n.graph.vertex_name(o), n.graph.vertex_name(d));
                if (hp.get_hyperpath().empty()) continue;
                ++reached;
                expect_one_trip(n.graph, hp.eprobs, o, d,
                                "seed " + std::to_string(seed) + ", " + n.graph.vertex_name(o) + " to " +
                                    n.graph.vertex_name(d));
            }
        }
    }
    EXPECT_GT(reached, 1000);
}

TEST(Hyperpath, GraphWithoutEdgesSearchesNothing) {
    Graph g(1, 0);
    g.add_vertex("only");
    Hyperpath hp(&g);
    const float h = 0.0f;  // one per vertex; no edge, so no bounds
    hp.run("only", "only", nullptr, nullptr, &h);
    EXPECT_TRUE(hp.get_hyperpath().empty());
}

struct BadInputCase {
    float wmin, wmax, h;
    const char* message;
};

class HyperpathRefuses : public ::testing::TestWithParam<BadInputCase> {};

// Bad values sit on edge index 2 (a1) and vertex index 1; a refused run
// leaves the previous result in place.
TEST_P(HyperpathRefuses, InputsThatGiveNoSoundHyperpathBeforeAnythingChanges) {
    Network n = two_routes();
    Hyperpath hp(&n.graph);
    n.run(hp, "o", "d");
    const Result before = hp.get_hyperpath();
    const BadInputCase c = GetParam();
    n.wmin[2] = c.wmin;
    n.wmax[2] = c.wmax;
    n.h[1] = c.h;
    try {
        n.run(hp, "o", "d");
        FAIL() << "no throw";
    } catch (const InvalidInput& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
    EXPECT_EQ(hp.get_hyperpath(), before);
    EXPECT_EQ(hp.get_path_rec("o", "d").empty(), false);
}

const float nan_value = std::nanf("");
const float inf_value = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Bounds, HyperpathRefuses,
    ::testing::Values(BadInputCase{2.0f, -1.0f, 0.0f, "weights_max is below weights_min at edge index 2"},
                      BadInputCase{-1.0f, 2.0f, 0.0f, "weights_min is negative at edge index 2"},
                      BadInputCase{nan_value, 2.0f, 0.0f, "weights_min is NaN at edge index 2"},
                      BadInputCase{1.0f, nan_value, 0.0f, "weights_max is NaN at edge index 2"},
                      BadInputCase{inf_value, -inf_value, 0.0f, "weights_max is below weights_min at edge index 2"},
                      BadInputCase{1.0f, inf_value, 0.0f, "weights_max is infinite while weights_min is finite"},
                      BadInputCase{1.0f, 2.0f, nan_value, "h is NaN at vertex index 1"}));

TEST(Hyperpath, GraphGrownAfterConstructionIsSearchedWhole) {
    Network n({{"a", "o", "m", 1, 1}});
    Hyperpath hp(&n.graph);
    n.graph.add_edge("b", "m", "d");
    n.wmin.push_back(1);
    n.wmax.push_back(1);
    n.h.push_back(0);
    n.run(hp, "o", "d");
    EXPECT_EQ(hp.get_hyperpath(), (Result{{"a", 1.0f}, {"b", 1.0f}}));
}

TEST(Hyperpath, PathOperationsReadTheResult) {
    Network n = two_routes();
    Hyperpath hp(&n.graph);
    n.run(hp, "o", "d");
    const std::vector<std::string> path{"a2", "b"};
    EXPECT_EQ(hp.get_path_rec_vstring(path, "->"), "o->m->d");
    EXPECT_EQ(hp.get_path_rec_estring(path, ","), "a2,b");
    EXPECT_EQ(hp.get_path_weights_sum(path, n.wmax.data()), 3.5f);
    for (int k = 0; k < 20; ++k) {
        const std::vector<std::string> drawn = hp.get_path_rec("o", "d");
        EXPECT_TRUE(drawn == std::vector<std::string>{"a1"} || drawn == path);
    }
}

TEST(Hyperpath, WalkBeforeAnySearchFailsWithTheNotSetText) {
    Network n = two_routes();
    Hyperpath hp(&n.graph);
    try {
        hp.get_path_rec("o", "d");
        ADD_FAILURE();
    } catch (const NoResult& e) {
        EXPECT_STREQ(e.what(),
                     "ERROR: hyperpath not set, please conduct Hyperpath::run(string _oid, string _did, float* "
                     "weights_min, float* weights_max, const float* h) first");
    }
}

}  // namespace

// The check reads several values at a time and a remainder one by one: a
// fault is found, and named, at every place of a length that has both.
TEST_P(HyperpathRefuses, CheckFindsTheFaultAtEveryIndex) {
    const BadInputCase c = GetParam();
    for (std::size_t at = 0; at < 11; ++at) {
        std::vector<float> wmin(11, 1.0f), wmax(11, 2.0f), h(11, 0.0f);
        wmin[3] = wmax[3] = inf_value;  // sound: no finite path uses the edge
        wmin[5] = wmax[5] = -0.0f;
        const bool on_vertex = c.h != 0.0f || std::isnan(c.h);
        if (on_vertex) {
            h[at] = c.h;
        } else {
            wmin[at] = c.wmin;
            wmax[at] = c.wmax;
        }
        try {
            check_hyperpath_inputs(wmin.data(), wmax.data(), 11, h.data(), 11);
            FAIL() << "no throw at " << at;
        } catch (const InvalidInput& e) {
            const std::string index = (on_vertex ? "vertex index " : "edge index ") + std::to_string(at);
            EXPECT_NE(std::string(e.what()).find(index), std::string::npos) << e.what();
        }
    }
}

TEST(Hyperpath, CheckPassesSoundInputsOfEveryLength) {
    for (std::size_t n = 0; n < 11; ++n) {
        std::vector<float> wmin(n, 0.0f), wmax(n, 0.0f), h(n, 5.0f);
        for (std::size_t k = 0; k < n; ++k) {
            if (k % 3 == 1) wmin[k] = wmax[k] = inf_value;
            if (k % 3 == 2) wmax[k] = 7.5f;
        }
        EXPECT_NO_THROW(check_hyperpath_inputs(wmin.data(), wmax.data(), n, h.data(), n)) << n;
    }
}

// Runs that write few indices and runs that write many, in turn: whether the
// reset puts back the listed indices or sweeps everything, the values and
// the list start the next run as fresh ones. The marked list is told of
// every write; the unmarked one only of each index's first.
template <bool Marked>
void check_resets_leave_fresh_state() {
    const int n = 400;
    BasicTouchedIndices<Marked> touched;
    touched.size_for(n);
    std::vector<int> values(n, 0);
    std::mt19937 rng(3);
    for (int run = 0; run < 40; ++run) {
        const int writes = run % 2 ? 5 : 300;  // below and above an eighth of n
        std::vector<int> written;
        for (int k = 0; k < writes; ++k) {
            const int i = static_cast<int>(rng() % n);
            const bool first = values[i] == 0;
            if (first) written.push_back(i);
            values[i] = run + 1;
            if constexpr (Marked) {
                touched.touch(i);
            } else if (first) {
                touched.add_untouched(i);
            }
        }
        // marks holds 7 where the run wrote nothing: a scattered reset leaves
        // those, a sweep writes them too.
        std::vector<int> marks(n, 7);
        for (int i : written) marks[i] = 0;
        touched.reset(first_value(values, 0), first_value(marks, 0));
        EXPECT_EQ(values, std::vector<int>(n, 0)) << run;
        const bool swept = written.size() > n / 8;
        EXPECT_EQ(std::count(marks.begin(), marks.end(), 7), swept ? 0 : n - static_cast<int>(written.size())) << run;
    }
}

TEST(TouchedIndices, ScatteredAndSweepingResetsLeaveFreshState) {
    check_resets_leave_fresh_state<true>();
    check_resets_leave_fresh_state<false>();
}
