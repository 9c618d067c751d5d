/*
 * Runs the time-dependent hyperpath search on small graphs built in memory, whose link speeds are
 * written to a profile file on disk. A test fills a TdNetwork, makes a Hyperpath_TD on its graph
 * and calls run, which builds the turn table and starts the search; the search object then holds
 * the records, probabilities and labels that the checks read. Those results belong to the latest
 * run and are dropped when the next one starts or fails, while the open profile store outlives
 * single runs. Expected arrivals follow from length divided by speed: a default link takes 100 m /
 * 10 m/s = 10 s.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "roadmesh/profile_store/profile_store.h"
#include "roadmesh/searches/hyperpath.h"
#include "roadmesh/searches/hyperpath_td.h"
#include "one_trip.h"
#include "profile_file.h"

using namespace roadmesh;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
// Labels are floats, which hold whole numbers exactly up to 2^24 = 16777216, so sums such as dep +
// 20 can be compared with EXPECT_EQ. The time of day does not alter a travel time here, since a
// link has the same speeds in all 96 slots.
constexpr int dep = 28800;  // 08:00

// Tests fill this by position, so the order of the fields matters. Fields left out at the end keep
// their defaults, which give a link of 10 s in both columns.
struct TdLink {
    std::string id, tail, head;
    float length = 100.0f;   // metres
    float speed0 = 10.0f;    // m/s in every slot, column 0
    float speed1 = 10.0f;    // column 1
    // 36 km/h is 10 m/s, the same speed as the default of speed0.
    float ffspeed = 36.0f;   // km/h
};

// A graph, its link tables and a profile file with one block per link.
struct TdNetwork {
    // The two sizes are no ceiling: the random networks below add 40 links or more to such a
    // graph.
    Graph graph{8, 8};
    LinkTables links;
    // Filled in the constructor body, once the values are gathered. It is declared before the
    // store, so the store is destroyed first and the file object outlasts its reader. One test
    // also needs the path again to reopen the store.
    std::unique_ptr<ProfileFile> file;
    ProfileStore store;

    // Link k owns rows 96 * k to 96 * k + 95 of the dataset. A row is one slot with two values,
    // column 0 and then column 1, which is why the file is written with 2 columns.
    explicit TdNetwork(const std::vector<TdLink>& ls, ProfileFile::Layout layout = {}) {
        std::vector<double> values;
        for (std::size_t k = 0; k < ls.size(); ++k) {
            const TdLink& l = ls[k];
            graph.add_edge(l.id, l.tail, l.head);
            LinkRecord& r = links[l.id];
            // Counted in rows, not in values: the third link starts at row 192, which is value 384
            // of the flat vector.
            r.h5key = 96 * k;
            r.length = l.length;
            r.ffspeed = l.ffspeed;
            r.geojson = "{\"link\": \"" + l.id + "\"}";
            for (int slot = 0; slot < 96; ++slot) {
                values.push_back(l.speed0);
                values.push_back(l.speed1);
            }
        }
        file = std::make_unique<ProfileFile>("speeds", values, 2, H5T_NATIVE_FLOAT, layout);
        store.open(file->path(), "speeds");
    }

    // Returns the arrival at d in seconds, departure included. The turn table is built afresh for
    // each call, because a table covers just the edges the graph had when it was built and some
    // tests add edges after construction.
    float run(Hyperpath_TD& hp, const std::string& o, const std::string& d, int departure = dep, float spread = 0.0f,
              const TurnRestrictions& restrictions = {}) {
        return hp.search(o, d, departure, links, store, spread, TurnTable::from_entries(graph, restrictions));
    }
};

// Records with the same id would collapse into the last one, so the size of the map counts
// different links.
std::map<std::string, ResEdge> by_id(const std::vector<ResEdge>& records) {
    std::map<std::string, ResEdge> out;
    for (const ResEdge& r : records) out[r.id] = r;
    return out;
}

// o -> a -> d and o -> b -> d, the same times on both.
TdNetwork diamond() { return TdNetwork({{"oa", "o", "a"}, {"ob", "o", "b"}, {"ad", "a", "d"}, {"bd", "b", "d"}}); }

// Both routes take 10 + 10 = 20 s and tie at spread 0, so each of the four links carries half of
// the trip.
TEST(HyperpathTD, WithoutSpreadEqualRoutesShareTheProbabilityEqually) {
    TdNetwork n = diamond();
    Hyperpath_TD hp(&n.graph);
    EXPECT_EQ(n.run(hp, "o", "d"), dep + 20.0f);
    const auto records = hp.get_hyperpath();
    ASSERT_EQ(records.size(), 4u);
    // Destination side first.
    EXPECT_EQ(records[0].tid, "d");
    EXPECT_EQ(records[1].tid, "d");
    for (const ResEdge& r : records) {
        EXPECT_EQ(r.p, 0.5f) << r.id;
        EXPECT_EQ(r.len, 100.0f);
        EXPECT_EQ(r.geojson, "{\"link\": \"" + r.id + "\"}");
        EXPECT_EQ(r.con, "");
        EXPECT_EQ(r.turn, "");
        // Link ids in this network are the tail's letter followed by the head's, so the ends can
        // be cut out of the id.
        EXPECT_EQ(r.fid, r.id.substr(0, 1));
        EXPECT_EQ(r.tid, r.id.substr(1, 1));
        EXPECT_EQ(r.od_flg, r.fid == "o" ? 1 : 2);
    }
    // The two halves that leave o add up to the whole trip again.
    EXPECT_EQ(hp.vprobs[n.graph.vertex_at("o")], 1.0f);
}

TEST(HyperpathTD, FirstLabelComesFromTheMaximumTime) {
    // Column 1 at 5 m/s doubles the time; spread 0.5 goes half way.
    TdNetwork n({{"od", "o", "d", 100.0f, 10.0f, 5.0f}});
    Hyperpath_TD hp(&n.graph);
    // The link takes 10 s in column 0 and 20 s in column 1, so the maximum is 10 + 0.5 * (20 - 10)
    // = 15 s. The label takes this value, not the minimum of 10 s.
    EXPECT_EQ(n.run(hp, "o", "d", dep, 0.5f), dep + 15.0f);
    EXPECT_EQ(hp.time_min[0], 10.0f);
    EXPECT_EQ(hp.time_max[0], 15.0f);
}

// Column 1 at 20 m/s would take 5 s, less than the 10 s of column 0. The maximum does not fall
// below the minimum, so even a full spread leaves the time at 10 s.
TEST(HyperpathTD, AFasterColumnOneGivesNoSpread) {
    TdNetwork n({{"od", "o", "d", 100.0f, 10.0f, 20.0f}});
    Hyperpath_TD hp(&n.graph);
    EXPECT_EQ(n.run(hp, "o", "d", dep, 1.0f), dep + 10.0f);
    EXPECT_EQ(hp.time_max[0], hp.time_min[0]);
    EXPECT_EQ(hp.get_hyperpath().at(0).p, 1.0f);
}

TEST(HyperpathTD, ALinkLeavingTheOriginAndEnteringTheDestinationIsFlaggedOne) {
    // Column 1 at half speed: o -> d takes 8 to 16 s, o -> a -> d 8 to 16 s.
    TdNetwork n({{"od", "o", "d", 80.0f, 10.0f, 5.0f}, {"oa", "o", "a", 40.0f, 10.0f, 5.0f},
                 {"ad", "a", "d", 40.0f, 10.0f, 5.0f}});
    Hyperpath_TD hp(&n.graph);
    n.run(hp, "o", "d", dep, 1.0f);
    const auto records = by_id(hp.get_hyperpath());
    ASSERT_EQ(records.count("ad"), 1u);
    EXPECT_EQ(records.at("ad").od_flg, 2);
    EXPECT_EQ(records.at("oa").od_flg, 1);
    ASSERT_EQ(records.count("od"), 1u);
    // This link meets both conditions; leaving the origin takes precedence over entering the
    // destination.
    EXPECT_EQ(records.at("od").od_flg, 1);
}

// The label is 86400 + 28800 + 20 = 115220. Whatever the profile lookup does with the time of day,
// the arrival stays on the caller's time scale.
TEST(HyperpathTD, DepartureAfterADayIsNotReducedInTheLabels) {
    TdNetwork n = diamond();
    Hyperpath_TD hp(&n.graph);
    EXPECT_EQ(n.run(hp, "o", "d", 86400 + dep), 86400 + dep + 20.0f);
}

TEST(HyperpathTD, OriginEqualToDestinationReturnsTheDeparture) {
    TdNetwork n = diamond();
    Hyperpath_TD hp(&n.graph);
    EXPECT_EQ(n.run(hp, "a", "a"), static_cast<float>(dep));
    EXPECT_TRUE(hp.get_hyperpath().empty());
}

TEST(HyperpathTD, UnreachableDestinationIsNotAccessibleAndLeavesNoResult) {
    // d reaches x, but nothing reaches d; y has no out-edge at all.
    TdNetwork n({{"oa", "o", "a"}, {"dx", "d", "x"}, {"yo", "y", "o"}});
    Hyperpath_TD hp(&n.graph);
    EXPECT_THROW(n.run(hp, "o", "d"), GraphException::NotAccessible);
    EXPECT_TRUE(hp.get_hyperpath().empty());
    // No link leaves x, and the one link into o comes from y, so this pair fails at both ends. It
    // also runs on an object whose previous search has failed.
    EXPECT_THROW(n.run(hp, "x", "o"), GraphException::NotAccessible);
    try {
        n.run(hp, "o", "d");
    } catch (const GraphException::NotAccessible& e) {
        EXPECT_STREQ(e.what(), "GRAPH_ERROR: OD pair not accessible");
    }
}

// o -> a -> d is short; a -> b -> d longer; d -> x -> d lets the search stop
// before a penalised edge leaves the queue.
TdNetwork with_detour(ProfileFile::Layout layout = {}) {
    // o -> a -> d takes 20 s and o -> a -> b -> d takes 30 s, so the arrival alone tells which
    // route was used.
    return TdNetwork({{"oa", "o", "a"}, {"ad", "a", "d"}, {"ab", "a", "b"}, {"bd", "b", "d"}, {"dx", "d", "x"},
                      {"xd", "x", "d"}},
                     layout);
}

struct TurnCase {
    const char* name;
    TurnRestrictions restrictions;
    bool penalised;
};

class TurnPenalty : public ::testing::TestWithParam<TurnCase> {};

// The restriction concerns the turn from oa into ad, not the link ad itself. Where an entry
// matches it, the route over b wins with 30 s and ad has no record; where none matches, the 20 s
// route carries everything and ab is absent.
TEST_P(TurnPenalty, PushesTheTurnBehindEveryOtherEdge) {
    TdNetwork n = with_detour();
    Hyperpath_TD hp(&n.graph);
    const float arrival = n.run(hp, "o", "d", dep, 0.0f, GetParam().restrictions);
    const auto records = by_id(hp.get_hyperpath());
    if (GetParam().penalised) {
        EXPECT_EQ(arrival, dep + 30.0f);
        EXPECT_EQ(records.count("ad"), 0u);
        EXPECT_EQ(records.at("ab").p, 1.0f);
        EXPECT_EQ(records.at("bd").p, 1.0f);
    } else {
        EXPECT_EQ(arrival, dep + 20.0f);
        EXPECT_EQ(records.at("ad").p, 1.0f);
        EXPECT_EQ(records.count("ab"), 0u);
    }
}

// An entry has to equal the two ids joined by a comma, byte for byte and in travel order, so a
// trailing space, a carriage return or swapped ids leave the turn free. The case names end up in
// the test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Restrictions, TurnPenalty,
    ::testing::Values(TurnCase{"none", {}, false}, TurnCase{"listed", {"oa,ad"}, true},
                      TurnCase{"among_others", {"", "x,y", "oa,ad", "ad,dx"}, true},
                      TurnCase{"carriage_return_kept", {"oa,ad\r"}, false},
                      TurnCase{"trailing_space_kept", {"oa,ad "}, false},
                      // The first scan, from the origin, has no predecessor.
                      TurnCase{"empty_entry_only", {""}, false}, TurnCase{"other_direction", {"ad,oa"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

class RestrictionsFile : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time from sharing one file.
    std::string path = ::testing::TempDir() + "turns_" + std::to_string(::getpid()) + ".csv";
    // Binary mode keeps line ends as given on platforms that translate them. The temporary stream
    // is closed at the end of the statement, so the bytes are on file before the reader opens it,
    // and a second call replaces the earlier content.
    void write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    void TearDown() override { std::remove(path.c_str()); }
};

// Lines are cut at the line feed alone: the carriage return and the trailing space stay, a blank
// line becomes an empty entry, and a last line without a line feed counts. The file has c,d twice,
// while the expected value lists it once.
TEST_F(RestrictionsFile, KeepsEveryLineByteForByte) {
    write("a,b\r\n\nc,d \nc,d\nc,d\nlast");
    EXPECT_EQ(Hyperpath_TD::get_turn_restrictions(path), (TurnRestrictions{"a,b\r", "", "c,d ", "c,d", "last"}));
    write("");
    EXPECT_TRUE(Hyperpath_TD::get_turn_restrictions(path).empty());
}

// Returns the message of the error; the fallback text makes a call that does not throw show up as
// a plain mismatch in the comparison.
std::string restrictions_error(const std::string& path) {
    try {
        Hyperpath_TD::get_turn_restrictions(path);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

TEST_F(RestrictionsFile, MissingFileOrNoRegularFileIsARuntimeErrorNamingThePath) {
    EXPECT_EQ(restrictions_error(path + ".missing"),
              "Unable to open turn restrictions file '" + path + ".missing': No such file or directory");
    // A directory is not an empty list of restrictions.
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(restrictions_error(path), "Unable to open turn restrictions file '" + path +
                                            "': a directory, expected a regular file");
    // Removed here because the test made a directory where the fixture expects a file.
    ASSERT_EQ(::rmdir(path.c_str()), 0);
}

// A store that reads its file by pages (a chunked dataset) reads each once
// while it stays open; one that maps its file reads none. Both give the
// same hyperpath.
TEST(HyperpathTD, ReadsTheProfilesOnceWhileTheStoreStaysOpen) {
    TdNetwork mapped = with_detour();
    Hyperpath_TD reference(&mapped.graph);
    // Both columns hold 10 m/s, so the full spread widens nothing, and the forbidden turn sends
    // the trip over b. The arrival becomes the yardstick for the paged store below.
    const float arrival = mapped.run(reference, "o", "d", dep, 1.0f, {"oa,ad"});
    EXPECT_TRUE(mapped.store.mapped());
    EXPECT_EQ(mapped.store.reads(), 0u);

    TdNetwork n = with_detour(ProfileFile::Layout{true, 0});
    Hyperpath_TD hp(&n.graph);
    EXPECT_EQ(n.run(hp, "o", "d", dep, 1.0f, {"oa,ad"}), arrival);
    EXPECT_EQ(by_id(hp.get_hyperpath()).size(), by_id(reference.get_hyperpath()).size());
    EXPECT_FALSE(n.store.mapped());
    EXPECT_EQ(n.store.reads(), 1u);  // one page holds every block
    EXPECT_GT(hp.cached_profiles(), 0u);
    // The network has six links, so this allows at most one kept profile for each.
    EXPECT_LE(hp.cached_profiles(), 6u);
    // A second object on the same graph and store must not cause another read, so the page cannot
    // be private to the first object.
    Hyperpath_TD other(&n.graph);
    n.run(hp, "o", "d", dep, 1.0f, {"oa,ad"});
    n.run(other, "o", "d", dep, 1.0f, {"oa,ad"});
    EXPECT_EQ(n.store.reads(), 1u);
    // Opening the store again may bring other data.
    n.store.open(n.file->path(), "speeds");
    n.run(hp, "o", "d", dep, 1.0f, {"oa,ad"});
    // The counter runs on across open, from 1 to 2: the page was dropped and read once more.
    EXPECT_EQ(n.store.reads(), 2u);
}

TEST(HyperpathTD, EveryRunStartsCleanAndAFailedRunLeavesACleanObject) {
    TdNetwork n = diamond();
    Hyperpath_TD hp(&n.graph);
    const float arrival = n.run(hp, "o", "d");
    const auto records = hp.get_hyperpath();
    // A repeated run gives the same answer, so probabilities and labels are reset and not added to
    // the previous ones.
    EXPECT_EQ(n.run(hp, "o", "d"), arrival);
    EXPECT_EQ(hp.get_hyperpath().size(), records.size());

    // This failure follows a good run on purpose: nothing of the earlier result may survive it.
    // Probabilities return to 0, labels to infinity, and a walk reports that there is no result
    // instead of drawing the old path.
    EXPECT_THROW(n.run(hp, "o", "nowhere"), NotFound);
    EXPECT_TRUE(hp.get_hyperpath().empty());
    for (float p : hp.vprobs) EXPECT_EQ(p, 0.0f);
    for (float l : hp.vlabels) EXPECT_EQ(l, inf);
    EXPECT_THROW(hp.get_path_rec("o", "d"), NoResult);
}

TEST(HyperpathTD, WalkBeforeAnySearchSaysWhatTheStaticClassSays) {
    TdNetwork n = diamond();
    Hyperpath_TD hp(&n.graph);
    try {
        hp.get_path_rec("o", "d");
        ADD_FAILURE();
    } catch (const NoResult& e) {
        EXPECT_STREQ(e.what(), Hyperpath::not_set_text);
    }
}

struct Refusal {
    const char* name;
    int departure;
    float spread;
};

class RefusedArguments : public ::testing::TestWithParam<Refusal> {};

// Each case spoils one argument of a trip that the same network otherwise serves, so the refusal
// can be traced to that argument.
TEST_P(RefusedArguments, BeforeAnythingIsRead) {
    TdNetwork n = diamond();
    Hyperpath_TD hp(&n.graph);
    EXPECT_THROW(n.run(hp, "o", "d", GetParam().departure, GetParam().spread), InvalidInput);
    EXPECT_EQ(n.store.reads(), 0u);
}

// Exactly one week, 604800 s, is already refused. At a departure near 1.77e9 neighbouring floats
// are 128 apart, so adding a 10 s link would leave the label unchanged. NaN needs its own case
// because it compares false with every bound, so a plain test for a negative spread would let it
// through.
INSTANTIATE_TEST_SUITE_P(Arguments, RefusedArguments,
                         ::testing::Values(Refusal{"negative_departure", -1, 0.0f},
                                           // Past a week the labels lose whole seconds.
                                           Refusal{"departure_of_a_week", 7 * 86400, 0.0f},
                                           Refusal{"unix_time_departure", 1765872000, 0.0f},
                                           Refusal{"negative_spread", dep, -0.5f},
                                           Refusal{"nan_spread", dep, std::numeric_limits<float>::quiet_NaN()},
                                           Refusal{"infinite_spread", dep, inf}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HyperpathTD, MissingLinksAndUnreadableProfilesNameTheLink) {
    TdNetwork n = diamond();
    // The trip ends at d and has no use for this link, yet the search still fails: an edge of the
    // graph needs a record even when it lies off the route.
    n.graph.add_edge("dz", "d", "z");  // not in the link tables
    Hyperpath_TD hp(&n.graph);
    EXPECT_THROW(n.run(hp, "o", "d"), NotFound);

    TdNetwork m = diamond();
    // Four links of 96 rows make 384 rows, so row 1000 does not exist.
    m.links["ad"].h5key = 1000;  // past the end of the dataset
    Hyperpath_TD hq(&m.graph);
    try {
        m.run(hq, "o", "d");
        FAIL() << "no error";
    } catch (const ProfileStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("link ad"), std::string::npos) << e.what();
    }
    m.store.close();
    EXPECT_THROW(m.run(hq, "o", "d"), ProfileStoreError);
}

TEST(HyperpathTD, SeesEdgesAddedAfterItWasMade) {
    TdNetwork n({{"oa", "o", "a"}, {"ad", "a", "d"}});
    Hyperpath_TD hp(&n.graph);
    n.graph.add_edge("od", "o", "d");
    LinkRecord& r = n.links["od"];
    // Copies the whole record of oa into the new one, h5key included, because the profile file has
    // no block for od. With 50 m at 10 m/s the new link takes 5 s and beats the 20 s route.
    r = n.links.at("oa");
    r.length = 50.0f;
    EXPECT_EQ(n.run(hp, "o", "d"), dep + 5.0f);
}

// The link arrays and the free-flow bounds are kept with the graph and
// shared by every search object on it: each object must still see what the
// tables and its own destination say now.
TEST(HyperpathTD, ObjectsOnOneGraphSeeTheTablesAndDestinationsOfNow) {
    TdNetwork n = diamond();
    Hyperpath_TD first(&n.graph), second(&n.graph);
    EXPECT_EQ(by_id((n.run(first, "o", "d"), first.get_hyperpath())).size(), 4u);
    // A search to another destination comes between two runs of the first object. Bounds computed
    // towards a would be wrong for d, so the next run has to work with its own.
    EXPECT_EQ(n.run(second, "o", "a"), dep + 10.0f);
    EXPECT_EQ(n.run(first, "o", "d"), dep + 20.0f);
    EXPECT_EQ(first.get_hyperpath().size(), 4u);

    // Changed after both objects have searched with the old length. The route over b still takes
    // 20 s, so the arrival stays the same and the records have to show that ad is gone.
    n.links["ad"].length = inf;  // blocked for every search
    EXPECT_EQ(n.run(second, "o", "d"), dep + 20.0f);
    const auto records = by_id(second.get_hyperpath());
    EXPECT_EQ(records.size(), 2u);
    EXPECT_EQ(records.count("ad"), 0u);
    n.run(first, "o", "d");
    EXPECT_EQ(by_id(first.get_hyperpath()).count("ad"), 0u);
}

TEST(HyperpathTD, WalksFollowTheHyperpath) {
    TdNetwork n = with_detour();
    Hyperpath_TD hp(&n.graph);
    // The forbidden turn leaves one route with probability 1 on each link, so the random walk has
    // no choice and its result can be compared exactly.
    n.run(hp, "o", "d", dep, 0.0f, {"oa,ad"});
    const auto path = hp.get_path_rec("o", "d");
    EXPECT_EQ(path, (std::vector<std::string>{"oa", "ab", "bd"}));
    EXPECT_EQ(hp.get_path_rec_vstring(path, "|"), "o|a|b|d");
    const std::vector<float> ones(n.graph.edge_count, 1.0f);
    EXPECT_EQ(hp.get_path_weights_sum(path, ones.data()), 3.0f);
    EXPECT_TRUE(hp.get_path_rec("d", "d").empty());
}

}  // namespace

namespace {

// A link of no length ties with the link that labelled its tail; the origin's
// link must still get the probability passed back through it.
TEST(HyperpathTD, ALinkOfNoLengthPassesItsProbabilityBack) {
    TdNetwork n({{"oa", "o", "a", 700.0f}, {"ab", "a", "b", 0.0f}, {"bd", "b", "d", 300.0f}});
    Hyperpath_TD hp(&n.graph);
    // 70 + 0 + 30 s. Vertices a and b share the label dep + 70, so the labels alone do not tell
    // that ab has to hand its probability to a before oa reads it.
    EXPECT_EQ(n.run(hp, "o", "d"), dep + 100.0f);
    const auto records = by_id(hp.get_hyperpath());
    ASSERT_EQ(records.size(), 3u);
    for (const auto& r : records) EXPECT_EQ(r.second.p, 1.0f) << r.first;
}

}  // namespace

namespace {

// A trip starts at the origin, and a cycle of links of no length takes no
// trip round, wherever it lies.
TEST(HyperpathTD, LinksOfNoLengthNeitherEnterTheOriginNorCarryACycle) {
    struct Case {
        const char* name;
        std::vector<TdLink> extra;  // beside o -> a -> d, 100 m each
    };
    const std::vector<Case> cases = {
        {"cycle_at_the_destination", {{"dx", "d", "x", 0.0f}, {"xd", "x", "d", 0.0f}}},
        {"cycle_at_the_origin", {{"oy", "o", "y", 0.0f}, {"yo", "y", "o", 0.0f}}},
        {"cycle_between", {{"ab", "a", "b", 0.0f}, {"ba", "b", "a", 0.0f}}},
        {"loop", {{"aa", "a", "a", 0.0f}}},
        {"all_of_them",
         {{"dx", "d", "x", 0.0f}, {"xd", "x", "d", 0.0f}, {"oy", "o", "y", 0.0f}, {"yo", "y", "o", 0.0f},
          {"ab", "a", "b", 0.0f}, {"ba", "b", "a", 0.0f}, {"aa", "a", "a", 0.0f}}},
    };
    for (const Case& c : cases) {
        std::vector<TdLink> links{{"oa", "o", "a"}, {"ad", "a", "d"}};
        links.insert(links.end(), c.extra.begin(), c.extra.end());
        // Both columns are equal, so the arrival is dep + 20 for either spread. A new network for
        // each value keeps state from passing between them.
        for (float spread : {0.0f, 1.0f}) {
            TdNetwork n(links);
            Hyperpath_TD hp(&n.graph);
            EXPECT_EQ(n.run(hp, "o", "d", dep, spread), dep + 20.0f) << c.name;
            std::map<std::string, float> got;
            for (const ResEdge& r : hp.get_hyperpath()) got[r.id] = r.p;
            // Comparing the whole map also catches a record too many, such as a link of no length
            // that carries a share of the trip.
            EXPECT_EQ(got, (std::map<std::string, float>{{"oa", 1.0f}, {"ad", 1.0f}})) << c.name;
            expect_one_trip(n.graph, hp.eprobs, n.graph.vertex_at("o"), n.graph.vertex_at("d"), c.name);
        }
    }
}

// Random networks where a third of the links have no length, many of them
// two-way, with spread and without: every pair gets one trip from its origin
// to its destination, and its records carry it.
TEST(HyperpathTD, RandomNetworksWithLinksOfNoLengthCarryOneTrip) {
    int reached = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> length(20.0f, 400.0f), speed(2.0f, 20.0f);
        std::vector<TdLink> links;
        // Two links may be added in one round, so a network ends with 40 or 41. The counter k
        // names them, which keeps the ids unique.
        for (int k = 0; links.size() < 40; ++k) {
            // Both ends may be the same vertex, which gives a loop. Parallel links can occur too.
            const std::string a = "v" + std::to_string(rng() % 10), b = "v" + std::to_string(rng() % 10);
            const float l = rng() % 3 == 0 ? 0.0f : length(rng);
            const float s0 = speed(rng);
            // Half the speed in column 1 doubles the time, so a spread above 0 widens each link
            // that has a length.
            links.push_back({"e" + std::to_string(k), a, b, l, s0, s0 * 0.5f});
            if (rng() % 2) links.push_back({"r" + std::to_string(k), b, a, l, s0, s0 * 0.5f});
        }
        TdNetwork n(links);
        for (int o = 0; o < n.graph.vertex_count; ++o) {
            for (int d = 0; d < n.graph.vertex_count; ++d) {
                if (o == d) continue;
                // Cycles through 0, 0.5 and 1 over the pairs: o = 1 and d = 4 give 5 % 3 = 2,
                // hence 1.0.
                const float spread = static_cast<float>((o + d) % 3) * 0.5f;
                Hyperpath_TD hp(&n.graph);
                try {
                    n.run(hp, n.graph.vertex_name(o), n.graph.vertex_name(d), dep, spread);
                } catch (const GraphException::NotAccessible&) {
                    // Random networks may leave pairs unconnected; these are skipped, while
                    // another kind of exception still fails the test.
                    continue;
                }
                ++reached;
                const std::string what =
                    "seed " + std::to_string(seed) + ", " + n.graph.vertex_name(o) + " to " + n.graph.vertex_name(d);
                expect_one_trip(n.graph, hp.eprobs, o, d, what);
                double records_out = 0.0;
                for (const ResEdge& r : hp.get_hyperpath())
                    if (r.od_flg == 1) records_out += r.p;
                // Flag 1 marks the links that leave the origin, and together they must carry one
                // whole trip. The tolerance allows for rounding in the float shares.
                EXPECT_NEAR(records_out, 1.0, 1e-4) << what;
            }
        }
    }
    // At most 12 * 10 * 9 = 1080 pairs exist. The lower limit keeps the test from passing with
    // nearly all of them skipped.
    EXPECT_GT(reached, 500);
}

}  // namespace
