// Reading a hyperpath result: random paths drawn through it and paths
// written as strings. Works on the graph and the per-edge and per-vertex
// probabilities of a finished search, so every hyperpath search shares it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "roadmesh/errors.h"
#include "roadmesh/graph/graph.h"

namespace roadmesh {

// The walks draw from the library's own generator, seeded once from a random
// source; reseeding makes later walks reproducible.
void seed_path_walks(std::uint64_t seed);

// What a walk says when no search has set the hyperpath, for either
// hyperpath class: Python has always shown the static class's text for both.
constexpr const char* hyperpath_not_set_text =
    "ERROR: hyperpath not set, please conduct Hyperpath::run(string _oid, string _did, float* weights_min, "
    "float* weights_max, const float* h) first";

// A path from origin to destination, one edge identifier per step: at every
// vertex a single draw against the cumulative shares of its outgoing edges
// with positive probability. Throws NotFound for an identifier not in the
// graph (origin first); NoResult(not_set) when the walk stands on a vertex
// of probability 0, which is the case when no search has run; Unreachable
// when a vertex other than the destination has probability but no outgoing
// edge with probability (the search found no way on from it), instead of
// waiting there for ever; Error when the walk takes more steps than the graph
// has vertices (the hyperpath has a cycle).
std::vector<std::string> draw_path(const Graph& graph, const std::vector<float>& eprobs,
                                   const std::vector<float>& vprobs, const std::string& origin,
                                   const std::string& destination, const char* not_set);

// The origin and destination a hyperpath search was run for.
struct RunEnds {
    std::string origin, destination;
};

// draw_path for an object whose standing search, if any, is `last_run`:
// NoResult(not_set) when there is none (no search yet, or the last one
// threw). After a search that succeeded the hyperpath is set, so a walk
// standing on a vertex of probability 0 is off it: NoResult naming origin
// and the run's ends.
std::vector<std::string> draw_run_path(const Graph& graph, const std::vector<float>& eprobs,
                                       const std::vector<float>& vprobs, const std::string& origin,
                                       const std::string& destination, const char* not_set,
                                       const std::optional<RunEnds>& last_run);

// tail(e1) sep tail(e2) sep ... tail(eN) sep head(eN); "" for no edges. The
// path is not checked for continuity.
std::string path_vertex_string(const Graph& graph, const std::vector<std::string>& path, const std::string& separator);

// e1 sep e2 ... sep eN, every identifier looked up in the graph.
std::string path_edge_string(const Graph& graph, const std::vector<std::string>& path, const std::string& separator);

// Sum in single precision, in path order, of values[edge index].
float path_weights_sum(const Graph& graph, const std::vector<std::string>& path, const float* values);

}  // namespace roadmesh
