#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "roadmesh/searches/pass_order.h"

using namespace roadmesh;

namespace {

// Steps named by edge: {edge, from, to, admitted}.
struct OrderCase {
    const char* name;
    std::vector<PassStep> steps;  // key order
    std::vector<int> order;       // edges in pass order
    std::vector<int> dropped;
};

class PassOrderCases : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PassOrderCases, EveryEdgeReadsACompleteVertex) {
    std::vector<PassStep> steps = GetParam().steps;
    EXPECT_EQ(arrange_pass(steps), GetParam().dropped);
    std::vector<int> edges;
    for (const PassStep& s : steps) edges.push_back(s.edge);
    EXPECT_EQ(edges, GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PassOrderCases,
    ::testing::Values(
        OrderCase{"none", {}, {}, {}},
        // 0 -> 1 -> 2 and 0 -> 2, in a usable order: kept as it is.
        OrderCase{"usable_order_is_kept", {{10, 0, 1, 0}, {11, 0, 2, 2}, {12, 1, 2, 1}}, {10, 11, 12}, {}},
        // Edge 12 would read vertex 1 before edge 10 adds to it: it waits
        // for that, and no longer; edge 11 stays behind it.
        OrderCase{"an_edge_waits_for_its_vertex", {{12, 1, 2, 2}, {10, 0, 1, 1}, {11, 0, 3, 0}}, {10, 12, 11}, {}},
        // 1 -> 2 -> 1 fed from 0, leaving by 2 -> 3: the cycle's last
        // admitted edge (2 -> 1) is left out.
        OrderCase{"cycle_loses_its_last_admitted_edge",
                  {{20, 0, 1, 0}, {21, 1, 2, 1}, {22, 2, 1, 3}, {23, 2, 3, 2}},
                  {20, 21, 23},
                  {22}},
        OrderCase{"loop", {{30, 0, 0, 1}, {31, 0, 1, 0}}, {31}, {30}},
        // Two cycles on one walk back: 1 <-> 2 and 2 <-> 3.
        OrderCase{"cycles_one_after_another",
                  {{40, 0, 1, 0}, {41, 1, 2, 1}, {42, 2, 1, 4}, {43, 2, 3, 2}, {44, 3, 2, 5}, {45, 3, 4, 3}},
                  {40, 41, 43, 45},
                  {42, 44}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
