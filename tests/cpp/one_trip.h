// Whether a hyperpath's edge probabilities carry exactly one trip from the
// origin to the destination: all of it leaves the origin and none enters it,
// all of it enters the destination and none leaves it, every other vertex
// passes on what it receives, and every edge with probability lies on a
// route from the origin to the destination over such edges.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "roadmesh/graph/graph.h"

using namespace roadmesh;

inline void expect_one_trip(const Graph& g, const std::vector<float>& eprobs, int o, int d, const std::string& what) {
    const int n = g.vertex_count;
    std::vector<double> in(n, 0.0), out(n, 0.0);
    for (int e = 0; e < g.edge_count; ++e) {
        out[g.tails[e]] += eprobs[e];
        in[g.heads[e]] += eprobs[e];
    }
    EXPECT_NEAR(out[o], 1.0, 1e-4) << what << ": outflow of the origin";
    EXPECT_EQ(in[o], 0.0) << what << ": inflow of the origin";
    EXPECT_NEAR(in[d], 1.0, 1e-4) << what << ": inflow of the destination";
    EXPECT_EQ(out[d], 0.0) << what << ": outflow of the destination";
    for (int v = 0; v < n; ++v) {
        if (v == o || v == d) continue;
        EXPECT_NEAR(in[v], out[v], 1e-4) << what << ": vertex " << g.vertex_name(v);
    }

    // Vertices reached from the origin, and reaching the destination, over
    // edges with probability.
    auto reach = [&](int start, bool forwards) {
        std::vector<char> seen(n, 0);
        std::vector<int> stack{start};
        seen[start] = 1;
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            for (int e = 0; e < g.edge_count; ++e) {
                if (!(eprobs[e] > 0.0f)) continue;
                const int from = forwards ? g.tails[e] : g.heads[e];
                const int to = forwards ? g.heads[e] : g.tails[e];
                if (from == v && !seen[to]) {
                    seen[to] = 1;
                    stack.push_back(to);
                }
            }
        }
        return seen;
    };
    const std::vector<char> from_origin = reach(o, true), to_destination = reach(d, false);
    for (int e = 0; e < g.edge_count; ++e) {
        if (eprobs[e] > 0.0f) {
            EXPECT_TRUE(from_origin[g.tails[e]] && to_destination[g.heads[e]])
                << what << ": edge " << g.edge_name(e) << " lies on no route from the origin to the destination";
        }
    }
}
