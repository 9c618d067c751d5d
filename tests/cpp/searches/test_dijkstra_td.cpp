/*
 * Checks the search whose link times depend on the clock and whose turns may be forbidden, which
 * is why it keeps results for edges as well as vertices. A TdGraph supplies the graph, link
 * records and speed profiles; a run then leaves arrivals at vertices in vlabels, the times links
 * are entered in entries and the arrivals at their far ends in elabels. Small networks with times
 * worked out by hand come first. Random networks follow, checked against a queue-free relaxation,
 * against full runs when a horizon cuts the search, and against the hyperpath search.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "roadmesh/errors.h"
#include "roadmesh/searches/dijkstra.h"
#include "roadmesh/searches/dijkstra_td.h"
#include "roadmesh/searches/hyperpath_td.h"

using namespace roadmesh;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr int dep = 28800;  // 08:00

// Profiles held in memory: block k starts at row 96 k.
class MemoryProfiles : public ProfileSource {
public:
    std::vector<ProfileBlock> blocks;
    // The key is a row number, so row 96 is block 1, while row 97 or a row past the last block
    // throws. The result refers into blocks, so adding or removing blocks can leave it dangling.
    const ProfileBlock& block(unsigned long long h5key) const override {
        if (h5key % PROFILE_SLOTS != 0 || h5key / PROFILE_SLOTS >= blocks.size())
            throw ProfileStoreError("no block at row " + std::to_string(h5key));
        return blocks[h5key / PROFILE_SLOTS];
    }
    const ProfileBlock* loaded_block(unsigned long long) const override { return nullptr; }
    std::uint64_t version = 1;  // bumped whenever the blocks change
    std::uint64_t stamp() const override { return version; }
};

// The defaults take 10 s either way: 100 m at 10 m/s from the profile, or at 36 km/h, which is
// also 10 m/s, in free flow.
struct Link {
    std::string id, tail, head;
    float length = 100.0f;  // metres
    float speed = 10.0f;    // m/s in every slot, column 0
    float ffspeed = 36.0f;  // km/h
};

// Keeps three stores in step: edges in graph, records by link id in links, and one profile block
// per added link. Links should go in through add, which ties each record to its block.
struct TdGraph {
    Graph graph{0, 0};
    LinkTables links;
    MemoryProfiles profiles;

    explicit TdGraph(const std::vector<Link>& ls) {
        for (const Link& l : ls) {
            ProfileBlock b{};
            // Both columns of all slots get the same speed, so the travel time does not depend on
            // when the link is entered.
            for (auto& row : b) row = {l.speed, l.speed};
            add(l, b);
        }
    }
    TdGraph() = default;

    void add(const Link& l, const ProfileBlock& b) {
        LinkRecord& r = links[l.id];
        // Taken before the block is pushed, so the size is the new block's index: the third link
        // gets row 2 * 96 = 192.
        r.h5key = PROFILE_SLOTS * profiles.blocks.size();
        r.length = l.length;
        r.ffspeed = l.ffspeed;
        graph.add_edge(l.id, l.tail, l.head);
        profiles.blocks.push_back(b);
    }

    // Each entry names two link ids, as in "oa,ad": from the first link, the second may not be
    // entered. The table is built from the graph as it is now, so links must be added first.
    // Without entries no turn is forbidden.
    TurnTable turns(const TurnRestrictions& entries = {}) const { return TurnTable::from_entries(graph, entries); }
    float at(const Dijkstra_TD& d, const std::string& v) const { return d.vlabels[graph.vertex_at(v)]; }
    int edge(const std::string& id) const { return graph.edge_at(id); }
};

// o -> a -> d (the quick way, 20 s) and o -> b -> a -> d (40 s), with the
// turn oa -> ad forbidden: the way on from a depends on how a was entered.
TdGraph detour() {
    // Each link takes 10 s, so a is reached after 10 s directly or 20 s through b, and d after 20
    // s or 30 s.
    return TdGraph({{"oa", "o", "a"}, {"ad", "a", "d"}, {"ob", "o", "b"}, {"ba", "b", "a"}, {"dx", "d", "x"}});
}

}  // namespace

TEST(DijkstraTD, ConstantSpeedsGiveLengthOverSpeed) {
    // The times are 100 / 10 = 10 s for oa, 50 / 5 = 10 s for ab and 500 / 10 = 50 s for ob, so b
    // is reached first through a.
    TdGraph n({{"oa", "o", "a", 100.0f, 10.0f}, {"ab", "a", "b", 50.0f, 5.0f}, {"ob", "o", "b", 500.0f, 10.0f}});
    Dijkstra_TD d(&n.graph);
    d.search("o", dep, n.links, n.profiles, n.turns());
    EXPECT_EQ(n.at(d, "o"), dep);
    EXPECT_EQ(n.at(d, "a"), dep + 10.0f);
    EXPECT_EQ(n.at(d, "b"), dep + 20.0f);
    EXPECT_EQ(d.entries[n.edge("ab")], dep + 10.0f);
    EXPECT_EQ(d.elabels[n.edge("ob")], dep + 50.0f);  // entered, though no way to b through it is quickest
}

TEST(DijkstraTD, AForbiddenTurnIsNeverTakenAndTheEdgeIsEnteredFromTheNextBest) {
    TdGraph n = detour();
    Dijkstra_TD d(&n.graph);
    d.search("o", dep, n.links, n.profiles, n.turns({"oa,ad"}));
    EXPECT_EQ(n.at(d, "a"), dep + 10.0f);  // still reached first through oa
    // The label of a alone would give 10 s here. The entry time has to come from the best incoming
    // link whose turn is allowed, which is ba at 20 s.
    EXPECT_EQ(d.entries[n.edge("ad")], dep + 20.0f);  // but left only after ob, ba
    EXPECT_EQ(n.at(d, "d"), dep + 30.0f);
    EXPECT_EQ(n.at(d, "x"), dep + 40.0f);
    // Without the restriction the quick way stands.
    d.search("o", dep, n.links, n.profiles, n.turns());
    EXPECT_EQ(n.at(d, "d"), dep + 20.0f);
}

TEST(DijkstraTD, AVertexReachedOnlyThroughForbiddenTurnsIsUnreached) {
    TdGraph n = detour();
    Dijkstra_TD d(&n.graph);
    // Both links into a are barred from ad, so a is reached but ad is never entered, and nothing
    // beyond it is either.
    d.search("o", dep, n.links, n.profiles, n.turns({"oa,ad", "ba,ad"}));
    EXPECT_EQ(n.at(d, "d"), inf);
    EXPECT_EQ(n.at(d, "x"), inf);
    EXPECT_EQ(d.entries[n.edge("ad")], inf);
    EXPECT_EQ(d.elabels[n.edge("dx")], inf);
}

TEST(DijkstraTD, LinkTimesFollowTheClockTheLinkIsEnteredAt) {
    // One link at 1 m/s until 08:15, 100 m/s after: entered at 08:14:50 it
    // runs 10 m slowly, then 990 m in 9.9 s.
    TdGraph n;
    ProfileBlock slow_then_fast{};
    // A slot lasts 15 minutes, so slot 32 starts at 08:00 and slot 33 at 08:15, where the speed
    // jumps.
    for (int k = 0; k < PROFILE_SLOTS; ++k) slow_then_fast[k] = {k < 33 ? 1.0f : 100.0f, 1.0f};
    ProfileBlock quick{};
    for (auto& row : quick) row = {10.0f, 10.0f};
    n.add({"oa", "o", "a", 8900.0f, 10.0f, 36.0f}, quick);   // 890 s: enters ab at 08:14:50
    // This add stores the block it is given and ignores the speed of the Link, hence the 0 here.
    n.add({"ab", "a", "b", 1000.0f, 0.0f, 3.6f}, slow_then_fast);
    Dijkstra_TD d(&n.graph);
    d.search("o", dep, n.links, n.profiles, n.turns());
    EXPECT_EQ(d.entries[n.edge("ab")], dep + 890.0f);
    // Floats near 29,710 lie about 0.002 apart, so rounding alone can shift the arrival by nearly
    // 0.001.
    EXPECT_NEAR(n.at(d, "b") - (dep + 890.0f), 10.0f + 9.9f, 1e-3f);
}

TEST(DijkstraTD, FreeFlowTimesStartAtZeroAndMatchDijkstraWithoutTurns) {
    // In free flow oa takes 100 / 10 = 10 s, ab 90 / 15 = 6 s and ob 400 / 20 = 20 s. So b is
    // reached after 16 s through a, and after 20 s once that turn is forbidden. The profile speed
    // of 1 m/s would give far longer times if it were used.
    TdGraph n({{"oa", "o", "a", 100.0f, 1.0f, 36.0f}, {"ab", "a", "b", 90.0f, 1.0f, 54.0f},
               {"ob", "o", "b", 400.0f, 1.0f, 72.0f}, {"bo", "b", "o"}});
    Dijkstra_TD d(&n.graph);
    d.search_free_flow("o", n.links, n.turns());
    Dijkstra plain(&n.graph);
    plain.run("o", n.links);
    for (int v = 0; v < n.graph.vertex_count; ++v) EXPECT_FLOAT_EQ(d.vlabels[v], plain.get_vlabels()[v]) << v;
    EXPECT_EQ(n.at(d, "b"), 16.0f);
    d.search_free_flow("o", n.links, n.turns({"oa,ab"}));
    EXPECT_EQ(n.at(d, "b"), 20.0f);
}

TEST(DijkstraTD, RefusalsLeaveNothingReached) {
    TdGraph n = detour();
    Dijkstra_TD d(&n.graph);
    d.search("o", dep, n.links, n.profiles, n.turns());
    // The search before this one filled the labels, so finding them all infinite shows that the
    // refusal also cleared the old result.
    EXPECT_THROW(d.search("nowhere", dep, n.links, n.profiles, n.turns()), NotFound);
    for (float v : d.vlabels) EXPECT_EQ(v, inf);
    EXPECT_THROW(d.search("o", -1, n.links, n.profiles, n.turns()), InvalidInput);
    // The upper limit itself is already refused, not just values above it.
    EXPECT_THROW(d.search("o", static_cast<int>(max_departure), n.links, n.profiles, n.turns()), InvalidInput);
    LinkTables lacking;
    // Leaves out ba, which can be reached from o through b, so the search needs its record.
    for (const char* id : {"oa", "ad", "ob", "dx"}) lacking[id] = n.links.at(id);
    EXPECT_THROW(d.search("o", dep, lacking, n.profiles, n.turns()), NotFound);
    // dx was added last, so its key now points just past the remaining blocks and block() throws.
    n.profiles.blocks.pop_back();  // dx's block is gone
    // The stamp has to change with the blocks, or the source would still report the state of the
    // earlier run.
    ++n.profiles.version;
    EXPECT_THROW(d.search("o", dep, n.links, n.profiles, n.turns()), ProfileStoreError);
    for (float v : d.vlabels) EXPECT_EQ(v, inf);
}

TEST(DijkstraTD, ANegativeTimeIsRefusedNamingTheLinkAndAnInfiniteOneIsNotPassed) {
    // At 10 m/s the link ab would take -5 s. It leaves a, which is reached, so both kinds of
    // search come upon it.
    TdGraph n({{"oa", "o", "a"}, {"ab", "a", "b", -50.0f}, {"ac", "a", "c", std::numeric_limits<float>::infinity()}});
    Dijkstra_TD d(&n.graph);
    for (bool free_flow : {false, true}) {
        try {
            if (free_flow)
                d.search_free_flow("o", n.links, n.turns());
            else
                d.search("o", dep, n.links, n.profiles, n.turns());
            ADD_FAILURE() << "nothing thrown";
        } catch (const InvalidInput& e) {
            EXPECT_NE(std::string(e.what()).find("link ab has no non-negative travel time"), std::string::npos)
                << e.what();
        }
        for (float v : d.vlabels) EXPECT_EQ(v, inf);
    }
    // The same infinite link without the negative one: the search succeeds, and ac counts as never
    // entered, not as entered with an infinite arrival.
    TdGraph passable({{"oa", "o", "a"}, {"ac", "a", "c", std::numeric_limits<float>::infinity()}});
    Dijkstra_TD e(&passable.graph);
    e.search("o", dep, passable.links, passable.profiles, passable.turns());
    EXPECT_EQ(passable.at(e, "a"), dep + 10.0f);
    EXPECT_EQ(passable.at(e, "c"), inf);
    EXPECT_EQ(e.entries[passable.edge("ac")], inf);
}

namespace {

// A random strongly mixed network: vertices 0..n-1, m random links with
// speeds per slot at most the free-flow speed (so the hyperpath's free-flow
// bound never overestimates), and forbidden turns among adjacent links.
struct RandomScene {
    TdGraph net;
    TurnRestrictions restrictions;

    explicit RandomScene(unsigned seed, int n = 30, int m = 110, int turns = 40) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> vertex(0, n - 1);
        std::uniform_real_distribution<float> length(20.0f, 800.0f), ff(20.0f, 80.0f), share(0.3f, 1.0f);
        std::vector<std::pair<int, int>> ends;
        for (int k = 0; k < m; ++k) {
            // The first n links form a ring through all vertices, so without forbidden turns every
            // vertex can be reached from every other. The remaining links are random.
            int t = k < n ? k : vertex(rng), h = k < n ? (k + 1) % n : vertex(rng);
            // Turns a self-loop into a link to the next vertex.
            if (t == h) h = (h + 1) % n;
            ends.emplace_back(t, h);
            const float ffspeed = ff(rng);
            ProfileBlock b{};
            for (auto& row : b) row = {ffspeed / 3.6f * share(rng), ffspeed / 3.6f * share(rng)};
            if (k % 7 == 0) b[40][0] = 0.0f;  // no data: the free-flow speed
            net.add({"l" + std::to_string(k), "v" + std::to_string(t), "v" + std::to_string(h), length(rng), 0.0f,
                     ffspeed},
                    b);
        }
        std::uniform_int_distribution<int> link(0, m - 1);
        // Draws link pairs until enough of them meet head to tail. The set drops repeats, so its
        // size counts distinct turns, and the cap on tries ends the loop if too few such pairs
        // exist.
        for (int tries = 0; static_cast<int>(restrictions.size()) < turns && tries < 10000; ++tries) {
            const int a = link(rng), b = link(rng);
            if (ends[a].second == ends[b].first)
                restrictions.insert("l" + std::to_string(a) + ",l" + std::to_string(b));
        }
    }
};

// The earliest arrivals by edge relaxation repeated until nothing changes:
// no queue, no order, the same link times (first in, first out).
std::vector<float> reference_arrivals(const TdGraph& n, int origin, float departure, const TurnTable& turns) {
    const Graph& g = n.graph;
    const int m = g.edge_count;
    // Holds for each edge the earliest arrival at its head. Labels belong to edges because the
    // allowed turns depend on the link just used.
    std::vector<float> label(m, inf);
    auto time = [&](int a, float clock) {
        const LinkRecord& r = n.links.at(g.edge_name(a));
        return link_travel_time(n.profiles.block(r.h5key), 0, r.length, r.ffspeed, clock);
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (int b = 0; b < m; ++b) {
            const int tail = g.tails[b];
            float best = label[b];
            // Tries entering b at the given clock. best starts at the current label, so a label
            // can only fall.
            auto offer = [&](float clock) {
                const float arrival = clock + time(b, clock);
                if (arrival < best) best = arrival;
            };
            // At the origin no link has been used yet, so there is no turn to check.
            if (tail == origin) offer(departure);
            for (int a = 0; a < m; ++a)
                if (label[a] < inf && g.heads[a] == tail && !turns.forbidden(a, b))
                    offer(label[a]);
            if (best < label[b]) {
                // Written in place, so later edges in the same pass already see it. The pass that
                // changes nothing ends the loop.
                label[b] = best;
                changed = true;
            }
        }
    }
    std::vector<float> arrival(g.vertex_count, inf);
    // Set apart from the edges, as the origin is reached without any link. Link times are not
    // negative, so no way back to it can be earlier.
    arrival[origin] = departure;
    for (int a = 0; a < m; ++a) {
        const int head = g.heads[a];
        arrival[head] = std::min(arrival[head], label[a]);
    }
    return arrival;
}

}  // namespace

TEST(DijkstraTD, MatchesRepeatedRelaxationWithForbiddenTurns) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        RandomScene s(seed);
        const TurnTable turns = s.net.turns(s.restrictions);
        Dijkstra_TD d(&s.net.graph);
        for (int o = 0; o < s.net.graph.vertex_count; o += 3) {
            // The last origin, 27, departs at 25000 + 96417 = 121417, past the 86400 seconds of a
            // day, so clocks beyond midnight are covered too.
            const int departure = 25000 + 3571 * o;
            d.search(s.net.graph.vertex_name(o), departure, s.net.links, s.net.profiles, turns);
            const std::vector<float> expected = reference_arrivals(s.net, o, static_cast<float>(departure), turns);
            for (int v = 0; v < s.net.graph.vertex_count; ++v)
                ASSERT_EQ(d.vlabels[v], expected[v]) << "seed " << seed << " origin " << o << " vertex " << v;
        }
    }
}

// A horizon keeps every arrival up to it and every link entered by then;
// the next run, with or without one, starts clean.
TEST(DijkstraTD, AHorizonStopsTheSearchAndTheNextRunStartsClean) {
    RandomScene s(21);
    const TurnTable turns = s.net.turns(s.restrictions);
    // One object runs all the horizons in turn, so anything left over from the run before would
    // show up as a difference from full.
    Dijkstra_TD full(&s.net.graph), cut(&s.net.graph);
    full.search("v0", dep, s.net.links, s.net.profiles, turns);
    // Seconds after the departure, not clock times. With 0 only the origin stays reached, but the
    // links leaving it still count, as they are entered at the departure itself.
    for (double horizon : {0.0, 40.0, 150.0, 400.0}) {
        cut.search("v0", dep, s.net.links, s.net.profiles, turns, horizon);
        for (int v = 0; v < s.net.graph.vertex_count; ++v) {
            const bool within = full.vlabels[v] - dep <= horizon;
            EXPECT_EQ(cut.vlabels[v], within ? full.vlabels[v] : inf) << horizon << " vertex " << v;
        }
        for (int a = 0; a < s.net.graph.edge_count; ++a) {
            // What counts is when the link is entered. Its arrival may lie beyond the horizon and
            // must still equal that of the full run.
            const bool entered = full.entries[a] - dep <= horizon;
            EXPECT_EQ(cut.entries[a], entered ? full.entries[a] : inf) << horizon << " edge " << a;
            if (entered) EXPECT_EQ(cut.elabels[a], full.elabels[a]);
        }
    }
    cut.search("v0", dep, s.net.links, s.net.profiles, turns);
    EXPECT_EQ(cut.vlabels, full.vlabels);
    EXPECT_EQ(cut.elabels, full.elabels);
    EXPECT_EQ(cut.entries, full.entries);
    EXPECT_THROW(cut.search("v0", dep, s.net.links, s.net.profiles, turns, -1.0), InvalidInput);
    // A NaN compares false with everything, so a mere test for a negative horizon would let it
    // through.
    EXPECT_THROW(cut.search_free_flow("v0", s.net.links, turns, std::nan("")), InvalidInput);
    EXPECT_EQ(cut.vlabels, full.vlabels);  // refused before anything changed
}

// Without forbidden turns the hyperpath of spread 0 follows the same link
// times to the same arrival: the same sums of the same single-precision
// times, so equal bit for bit.
TEST(DijkstraTD, MatchesTheHyperpathOfSpreadZero) {
    for (unsigned seed = 11; seed <= 16; ++seed) {
        RandomScene s(seed);
        const TurnTable none = s.net.turns();
        Dijkstra_TD d(&s.net.graph);
        Hyperpath_TD hp(&s.net.graph);
        for (int o = 0; o < s.net.graph.vertex_count; o += 2) {
            // Departures run up to 20000 + 7919 * 28 = 241732, which is more than two days of
            // seconds.
            const int departure = 20000 + 7919 * o;
            const std::string origin = s.net.graph.vertex_name(o);
            d.search(origin, departure, s.net.links, s.net.profiles, none);
            for (int v = 0; v < s.net.graph.vertex_count; v += 3) {
                // Stays infinite when the hyperpath search throws NotAccessible, which is how it
                // reports a vertex that Dijkstra_TD leaves at infinity.
                float expected = inf;
                try {
                    expected = hp.search(origin, s.net.graph.vertex_name(v), departure, s.net.links, s.net.profiles,
                                         0.0f, none);
                } catch (const GraphException::NotAccessible&) {
                }
                ASSERT_EQ(d.vlabels[v], expected) << "seed " << seed << " origin " << o << " vertex " << v;
            }
        }
    }
}
