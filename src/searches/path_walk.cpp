/*
 * Draws random routes through a hyperpath and turns the edge names of a route into strings or a
 * sum of values. A walk starts at the origin and at each vertex picks one outgoing edge, with a
 * chance proportional to its probability, until it stands at the destination. All draws come from
 * one engine behind a mutex, which seeding takes too, so walks on several threads share a single
 * sequence of numbers. The string and sum functions look each edge name up in the graph again.
 */
#include "roadmesh/searches/path_walk.h"

#include <cmath>
#include <mutex>
#include <random>

#include "roadmesh/errors.h"
#include "roadmesh/graph/adjacency.h"
#include "roadmesh/graph/keyed_lookup.h"

namespace roadmesh {

namespace {

std::mutex& generator_lock() {
    static std::mutex lock;
    return lock;
}

// Callers hold generator_lock() while they use the engine: its first construction is thread-safe,
// drawing from it is not.
std::mt19937_64& generator() {
    static std::mt19937_64 engine([] {
        std::random_device source;
        return (static_cast<std::uint64_t>(source()) << 32) ^ source();
    }());
    return engine;
}

// Uniform in [0, 1) from the top 53 bits: the same numbers on every platform
// for a given seed, unlike std::uniform_real_distribution.
double draw_unit() {
    std::lock_guard<std::mutex> hold(generator_lock());
    // The shift leaves at most 2^53 - 1, which a double holds exactly, so the product stops at 1 -
    // 2^-53 and cannot round up to 1.
    return static_cast<double>(generator()() >> 11) * 0x1.0p-53;
}

// An index past the end of a shorter array reads as probability 0, so that edge or vertex counts
// as outside the hyperpath.
float at_or_zero(const std::vector<float>& values, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < values.size() ? values[index] : 0.0f;
}

}  // namespace

void seed_path_walks(std::uint64_t seed) {
    std::lock_guard<std::mutex> hold(generator_lock());
    generator().seed(seed);
}

// Equal origin and destination give an empty path, before any probability is looked at.
std::vector<std::string> draw_path(const Graph& graph, const std::vector<float>& eprobs,
                                   const std::vector<float>& vprobs, const std::string& origin,
                                   const std::string& destination, const char* not_set) {
    int c = graph.vertex_at(origin);
    const int d = graph.vertex_at(destination);
    // The vertices' current out-lists, in the graph's flat form.
    const std::shared_ptr<const Adjacency> lists = outgoing_lists(graph);
    std::vector<std::string> path;
    std::vector<int> candidates;
    while (c != d) {
        if (at_or_zero(vprobs, c) == 0.0f) throw NoResult(not_set);
        // A path without a repeated vertex has fewer steps than the graph
        // has vertices; a walk that goes on past that is going round a cycle
        // of the hyperpath (edges of cost 0 both ways), which it may never
        // leave.
        if (path.size() >= static_cast<std::size_t>(graph.vertex_count))
            throw Error("ERROR: hyperpath has a cycle: the walk from " + origin + " towards " +
                                     destination + " took " + std::to_string(path.size()) +
                                     " steps, more than the graph has vertices");
        candidates.clear();
        double total = 0.0;
        for (int k = lists->first[c], end = lists->first[c + 1]; k < end; ++k) {
            const int e = lists->edge[k];
            const float p = at_or_zero(eprobs, e);
            if (p > 0.0f) {
                candidates.push_back(e);
                total += p;
            }
        }
        // A NaN probability fails the test above and is skipped; an infinite one gets through and
        // is caught here by the total.
        if (candidates.empty() || !std::isfinite(total))
            throw Unreachable("ERROR: hyperpath has no way on from vertex " + graph.vertex_name(c) + " towards " + destination);
        // Scaling by the total means the probabilities need not sum to 1: with 0.5 and 0.25 a draw
        // of 0.8 gives target 0.6, past 0.5 but below 0.75, so the second edge is taken.
        const double target = draw_unit() * total;
        int chosen = candidates.back();  // where rounding leaves the sum short of target
        double running = 0.0;
        for (int e : candidates) {
            running += at_or_zero(eprobs, e);
            if (target < running) {
                chosen = e;
                break;
            }
        }
        path.push_back(graph.edge_name(chosen));
        c = graph.heads[static_cast<std::size_t>(chosen)];
    }
    return path;
}

std::vector<std::string> draw_run_path(const Graph& graph, const std::vector<float>& eprobs,
                                       const std::vector<float>& vprobs, const std::string& origin,
                                       const std::string& destination, const char* not_set,
                                       const std::optional<RunEnds>& last_run) {
    try {
        return draw_path(graph, eprobs, vprobs, origin, destination, not_set);
    } catch (const NoResult&) {
        // With no last run to name, the exception keeps the caller's not_set text.
        if (!last_run) throw;
        throw NoResult("ERROR: vertex " + origin + " has no probability in the hyperpath of the last run, " +
                                 "from " + last_run->origin + " to " + last_run->destination);
    }
}

// Each edge adds its tail and the last one also its head: edges a to b and b to c give a, b, c. An
// empty path leaves e at -1 and gives an empty string.
std::string path_vertex_string(const Graph& graph, const std::vector<std::string>& path, const std::string& separator) {
    std::string out;
    int e = -1;
    for (const std::string& id : path) {
        e = graph.edge_at(id);
        out += graph.vertex_id(graph.tails[e]);
        out += separator;
    }
    if (e >= 0) out += graph.vertex_id(graph.heads[e]);
    return out;
}

std::string path_edge_string(const Graph& graph, const std::vector<std::string>& path, const std::string& separator) {
    std::string out;
    for (std::size_t k = 0; k < path.size(); ++k) {
        if (k > 0) out += separator;
        out += graph.edge_id(graph.edge_at(path[k]));
    }
    return out;
}

// The values are read by edge index, so the array must reach every edge of the path.
float path_weights_sum(const Graph& graph, const std::vector<std::string>& path, const float* values) {
    float sum = 0.0f;
    for (const std::string& id : path) sum += values[graph.edge_at(id)];
    return sum;
}

}  // namespace roadmesh
