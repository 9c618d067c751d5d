/*
 * Runs a time-dependent search and a Dijkstra search over a small network fed by NetworkLinks, and
 * checks arrival times that can be worked out by hand. Detour builds the graph, writes a matching
 * profile file and opens it; a test then changes the turns or the graph and searches again. Two
 * edges give 20 s and the way round over three gives 30 s, so the arrival time tells which route
 * was taken. RefusedLinks instead passes faulty arrays to the constructor and compares the whole
 * error message.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "profile_file.h"
#include "roadmesh/errors.h"
#include "roadmesh/network/network_links.h"
#include "roadmesh/searches/link_source_runs.h"

using namespace roadmesh;

namespace {

constexpr int dep = 28800;

// o -> a -> d is short, a -> b -> d longer; d -> x -> d lets the search
// stop before a penalised edge leaves the queue. 100 m at 10 m/s each.
struct Detour {
    std::shared_ptr<Graph> graph = std::make_shared<Graph>(8, 8);
    std::unique_ptr<ProfileFile> file;
    // Declared last so that it is destroyed first: the links are gone before ProfileFile deletes
    // the file they opened.
    std::unique_ptr<NetworkLinks> links;

    Detour() {
        // The position in this list is the edge index used in the turn pairs below: oa 0, ad 1, ab
        // 2, bd 3, dx 4, xd 5.
        const char* edges[][3] = {{"oa", "o", "a"}, {"ad", "a", "d"}, {"ab", "a", "b"},
                                  {"bd", "b", "d"}, {"dx", "d", "x"}, {"xd", "x", "d"}};
        std::vector<float> length, ffspeed;
        std::vector<std::uint64_t> h5key;
        std::vector<std::string> geojson;
        std::vector<double> values;
        for (std::size_t k = 0; k < 6; ++k) {
            graph->add_edge(edges[k][0], edges[k][1], edges[k][2]);
            length.push_back(100.0f);
            // 36 km/h is 10 m/s, the same speed as in the profile rows, so an edge takes 100 / 10
            // = 10 s by either.
            ffspeed.push_back(36.0f);
            // The key is the link's first profile row: link k owns rows 96k to 96k + 95, one per
            // slot, so ab (k = 2) starts at 192.
            h5key.push_back(96 * k);
            geojson.push_back(k == 0 ? "" : std::string("{\"link\": \"") + edges[k][0] + "\"}");
            for (int slot = 0; slot < 96; ++slot) values.insert(values.end(), {10.0, 10.0});
        }
        file = std::make_unique<ProfileFile>("speeds", values);
        links = std::make_unique<NetworkLinks>(graph, length, ffspeed, h5key, geojson);
        links->open_hdf(file->path(), "speeds");
    }

    float run(Hyperpath_TD& hp) { return run_hyperpath_td(hp, "o", "d", dep, *links, 0.0f); }
};

TEST(NetworkLinks, FeedsTheTimeDependentSearchAndDijkstra) {
    Detour n;
    Hyperpath_TD hp(n.graph.get());
    EXPECT_EQ(n.run(hp), dep + 20.0f);
    // The path is listed from the destination backwards: ad comes first, then oa, whose geojson
    // was given as empty.
    ASSERT_EQ(hp.get_hyperpath().size(), 2u);
    EXPECT_EQ(hp.get_hyperpath()[0].id, "ad");
    EXPECT_EQ(hp.get_hyperpath()[0].geojson, "{\"link\": \"ad\"}");
    EXPECT_EQ(hp.get_hyperpath()[1].geojson, "");
    EXPECT_EQ(n.links->link_tables().at("ab").h5key, 192u);

    Dijkstra d(n.graph.get());
    run_dijkstra(d, "o", *n.links);
    EXPECT_EQ(d.get_vlabels()[n.graph->vertex_at("d")], 20.0f);
}

TEST(NetworkLinks, OwnTurnsFromPairsOrFileAreEqualAndReplaceEachOther) {
    Detour n;
    n.links->set_turn_restrictions({0}, {1});  // oa then ad
    {
        Hyperpath_TD hp(n.graph.get());
        EXPECT_EQ(n.run(hp), dep + 30.0f);
    }
    const std::string path = ::testing::TempDir() + "network_turns_" + std::to_string(::getpid()) + ".csv";
    // The first line names two real links, yet only (0, 1) is expected, so it must be taken as a
    // header. The rest covers a CR LF ending, a blank line, a repeated pair that must count once,
    // and a last line without a newline.
    std::ofstream(path, std::ios::binary) << "ad,dx\r\noa,ad\n\noa,ad";
    n.links->read_turn_restrictions(path);
    std::remove(path.c_str());
    EXPECT_EQ(n.links->turn_table().pairs(), (std::vector<std::pair<int, int>>{{0, 1}}));
    {
        Hyperpath_TD hp(n.graph.get());
        EXPECT_EQ(n.run(hp), dep + 30.0f);
    }
    // Setting replaces the whole table, so two empty lists lift the restriction read from the file
    // and the 20 s route is open again.
    n.links->set_turn_restrictions({}, {});
    Hyperpath_TD hp(n.graph.get());
    EXPECT_EQ(n.run(hp), dep + 20.0f);
}

TEST(NetworkLinks, AFileThatCannotBeReadChangesNothing) {
    Detour n;
    n.links->set_turn_restrictions({0}, {1});
    EXPECT_THROW(n.links->read_turn_restrictions("/nonexistent/turns.csv"), Error);
    // Edge indices run from 0 to 5, so 6 is the first one out of range.
    EXPECT_THROW(n.links->set_turn_restrictions({0}, {6}), InvalidInput);
    EXPECT_TRUE(n.links->turn_table().forbidden(0, 1));
}

TEST(NetworkLinks, AnotherGraphGetsTheTurnsByLinkIdentifier) {
    Detour n;
    n.links->set_turn_restrictions({0}, {1});
    Graph other(4, 4);
    other.add_edge("ad", "a", "d");
    // Added in the opposite order, so oa is 1 and ad is 0 here: the pair (0, 1) has to become (1,
    // 0).
    other.add_edge("oa", "o", "a");
    const auto turns = n.links->turn_table_for(other);
    EXPECT_TRUE(turns->forbidden(1, 0));
    EXPECT_EQ(turns->size(), 1u);
}

TEST(NetworkLinks, AnEdgeAddedLaterIsReportedAsNotInTheNetwork) {
    Detour n;
    // The links share this graph but were built from six edges, so the search meets an edge at o
    // that has no link data.
    n.graph->add_edge("late", "o", "d");
    Hyperpath_TD hp(n.graph.get());
    try {
        n.run(hp);
        FAIL() << "searched";
    } catch (const NotFound& e) {
        EXPECT_NE(std::string(e.what()).find("link late is not in the links of this NetworkLinks"), std::string::npos)
            << e.what();
    }
}

// One constructor call for a graph of two edges, with one argument at fault, and the exact message
// it must give.
struct BadLinks {
    const char* name;
    std::vector<float> length, ffspeed;
    std::vector<std::uint64_t> h5key;
    std::vector<std::string> geojson;
    const char* message;
};

class RefusedLinks : public ::testing::TestWithParam<BadLinks> {};

TEST_P(RefusedLinks, NamingTheArgument) {
    auto g = std::make_shared<Graph>(2, 2);
    g->add_edge("ab", "a", "b");
    g->add_edge("ba", "b", "a");
    const BadLinks& p = GetParam();
    try {
        NetworkLinks links(g, p.length, p.ffspeed, p.h5key, p.geojson);
        FAIL() << "accepted";
    } catch (const InvalidInput& e) {
        EXPECT_EQ(std::string(e.what()), p.message);
    }
}

const float nan = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Arrays, RefusedLinks,
    ::testing::Values(
        BadLinks{"short_length", {1}, {1, 1}, {0, 96}, {"", ""},
                 "length: expected one value per edge of the graph (2), got 1"},
        BadLinks{"long_geojson", {1, 1}, {1, 1}, {0, 96}, {"", "", ""},
                 "geojson: expected one value per edge of the graph (2), got 3"},
        BadLinks{"negative_length", {1, -1}, {1, 1}, {0, 96}, {"", ""},
                 "length[1]: expected metres, 0 or more, got -1.000000"},
        BadLinks{"nan_speed", {1, 1}, {nan, 1}, {0, 96}, {"", ""}, "ffspeed[0]: expected km/h, 0 or more, got nan"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
