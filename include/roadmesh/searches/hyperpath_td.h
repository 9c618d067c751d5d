// Time-dependent hyperpath of one origin-destination pair for a departure
// time: link times come from per-link speed profiles at the clock time a
// link is entered, each link has a minimum time (profile column 0) and a
// maximum (widened towards column 1 by a spread factor), and the result is
// the set of attractive links with the probability that a trip uses each,
// plus the expected arrival time.
//
// The search runs forwards from the origin over out-edges, its queue holds
// edges keyed by arrival plus a free-flow lower bound to the destination
// (a reverse Dijkstra), and forbidden turns push an edge's key back by 1e8 s.
// Labels, frequencies and probabilities are single precision and every sum
// is formed in the order written in hyperpath_td.cpp, so results are
// reproducible bit for bit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "roadmesh/graph/adjacency.h"
#include "roadmesh/searches/algorithm.h"
#include "roadmesh/searches/edge_links.h"
#include "roadmesh/searches/edge_profiles.h"
#include "roadmesh/searches/free_flow_bounds.h"
#include "roadmesh/graph/graph.h"
#include "roadmesh/graph/link_tables.h"
#include "roadmesh/searches/hyperpath_state.h"
#include "roadmesh/searches/path_walk.h"
#include "roadmesh/searches/turn_table.h"
#include "roadmesh/profiles/profile_source.h"

namespace roadmesh {

// One link of a time-dependent hyperpath, with what a caller needs to draw
// or report it. Two records are equal when their link identifiers are.
struct ResEdge {
    std::string id;
    float p = 0.0f;  // probability that the trip uses the link
    std::string geojson;
    std::string con;   // never filled by the library
    std::string turn;  // never filled by the library
    // 1: the link leaves the origin; else 2: it enters the destination; else 0.
    int od_flg = 0;
    float len = 0.0f;  // metres
    std::string fid;   // tail vertex
    std::string tid;   // head vertex

    bool operator==(const ResEdge& other) const { return id == other.id; }
};

// Departures are seconds after midnight, below this. Labels are single
// precision on the departure clock: below 2^20 s their spacing is at most
// 1/16 s, so a trip's time keeps its whole seconds, while past 2^24 s
// (194 days, or any Unix time) the spacing passes 1 s and arrival minus
// departure comes out wrong, even negative. A week leaves room for
// departures past midnight on the days after.
constexpr long long max_departure = 7 * 86400;

// The refusal of a departure out of range, shown as given (any integer).
InvalidInput departure_refusal(const std::string& given);

// Refuses (InvalidInput) a departure that is negative or not below
// max_departure, and a spread factor that is negative or not finite.
void check_td_arguments(long long departure, float spread);

// Aligned to a cache line, as Hyperpath is: objects run on two threads
// never write to one line.
class alignas(64) Hyperpath_TD : public Algorithm, public HyperpathState {
public:
    static constexpr const char* not_set_text = hyperpath_not_set_text;
    static constexpr float turn_penalty = 100000000.0f;

    // vlabels: expected arrival time, seconds on the departure clock;
    // elabels: smallest queue key so far (HyperpathState).
    Graph* graph;  // not owned, never modified
    std::vector<ResEdge> res_edges;
    std::vector<float> time_min;
    std::vector<float> time_max;

    explicit Hyperpath_TD(Graph* g);
    Hyperpath_TD(const Hyperpath_TD&) = delete;
    Hyperpath_TD& operator=(const Hyperpath_TD&) = delete;
    ~Hyperpath_TD();

    // Lines of the file, byte for byte without their line feed (a carriage
    // return stays); an empty line is the empty entry. A path that cannot be
    // opened, or that is not a regular file (a directory, a FIFO, a device),
    // throws Error("Unable to open turn restrictions file '<path>': <why>")
    // without waiting on it.
    static TurnRestrictions get_turn_restrictions(const std::string& path);

    // The search proper. Refuses (InvalidInput) what check_td_arguments
    // refuses, before anything is read. An unknown origin (checked first) or
    // destination, or a graph edge the link tables lack, throws NotFound
    // naming it; a profile that cannot be read
    // throws ProfileStoreError naming the link; an unreachable destination
    // GraphException::NotAccessible (an Unreachable). A turn the table
    // forbids pushes the entered edge's key back by turn_penalty. Every search starts from a clean
    // object; one that throws leaves it clean.
    // Returns the expected arrival time at the destination.
    float search(const std::string& origin, const std::string& destination, int departure, const LinkTables& links,
                 const ProfileSource& profiles, float spread, const TurnTable& turns);

    std::vector<ResEdge> get_hyperpath() const { return res_edges; }
    // A random path through the hyperpath (draw_run_path): NoResult with
    // not_set_text before any search has succeeded and after one that threw.
    std::vector<std::string> get_path_rec(const std::string& _oid, const std::string& _did) const;
    std::string get_path_rec_vstring(const std::vector<std::string>& path, const std::string& separator) const;
    float get_path_weights_sum(const std::vector<std::string>& path, const float* weights) const;

    // Edges whose profile block this object has found in the store.
    std::size_t cached_profiles() const;

private:
    std::shared_ptr<const EdgeLinks> links_;  // the graph's, for the last tables searched
    std::unique_ptr<EdgeProfiles> profiles_;  // per-edge link attributes and profile blocks
    std::unique_ptr<FreeFlowBounds> bounds_;  // made by the first search

    void reset();
    float searched(int o, int d, int departure, float spread, const TurnTable& turns,
                   const std::string& origin, const std::string& destination);
};

}  // namespace roadmesh
