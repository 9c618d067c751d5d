// One-to-all time-dependent shortest paths: the earliest arrival at every
// vertex for a departure from one origin, each link taking its column-0
// (fastest) time from its speed profile at the clock time it is entered,
// the same link times as a time-dependent hyperpath of spread 0.
//
// The search labels edges, not vertices: an edge's label is the earliest
// arrival at its head through it, and it is relaxed only from edges it may
// follow (TurnTable), so a forbidden turn is never taken. A vertex's arrival
// is the least label of its entering edges (the departure at the origin).
// Link times never let a later entry leave earlier (the slot walk is first
// in, first out), so settling edges in order of their labels is exact, and
// the first allowed link settled into a vertex gives each link leaving it
// its entry, as a vertex's first label does in the hyperpath.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "roadmesh/graph/adjacency.h"
#include "roadmesh/graph/graph.h"
#include "roadmesh/graph/link_tables.h"
#include "roadmesh/graph/touched_indices.h"
#include "roadmesh/heaps/radixheap.h"
#include "roadmesh/profiles/profile_source.h"
#include "roadmesh/searches/algorithm.h"
#include "roadmesh/searches/edge_links.h"
#include "roadmesh/searches/edge_profiles.h"
#include "roadmesh/searches/followed_lists.h"
#include "roadmesh/searches/turn_table.h"

namespace roadmesh {

// Aligned to a cache line, as the other searches are: objects run on two
// threads never write to one line.
class alignas(64) Dijkstra_TD : public Algorithm {
public:
    Graph* graph;  // not owned, never modified
    // By vertex index: arrival, seconds on the departure clock; +infinity
    // where the last run did not arrive.
    std::vector<float> vlabels;
    // By edge index: the earliest arrival at the head through the edge, and
    // the clock time it was entered at for that arrival; +infinity for both
    // where the last run never entered the edge.
    std::vector<float> elabels;
    std::vector<float> entries;

    explicit Dijkstra_TD(Graph* g);
    Dijkstra_TD(const Dijkstra_TD&) = delete;
    Dijkstra_TD& operator=(const Dijkstra_TD&) = delete;
    ~Dijkstra_TD();

    // Refuses (InvalidInput) a departure as check_td_arguments does, before
    // anything is read; an unknown origin, or a graph edge the link tables
    // lack, throws NotFound naming it; a profile that cannot be read
    // ProfileStoreError naming the link; a link time below 0 or NaN (a
    // negative length or speed) InvalidInput naming the link, while an
    // infinite one leaves the link unpassed. Every run starts from a clean
    // object; one that throws leaves it clean (nothing reached).
    //
    // horizon: seconds after the departure past which the search stops;
    // arrivals up to then are exact and every link entered by then has its
    // entry (and its arrival, even past the horizon), the rest are +infinity.
    // A horizon below 0 or NaN is refused (InvalidInput) before anything is
    // read.
    void search(const std::string& origin, int departure, const LinkTables& links, const ProfileSource& profiles,
                const TurnTable& turns, double horizon = std::numeric_limits<double>::infinity());
    // The same with each link's free-flow time, length / (ffspeed / 3.6),
    // whenever it is entered, from a departure at clock 0.
    void search_free_flow(const std::string& origin, const LinkTables& links, const TurnTable& turns,
                          double horizon = std::numeric_limits<double>::infinity());

    // Refuses (InvalidInput) a horizon below 0 or NaN.
    static void check_horizon(double horizon);

    // Vertex and edge counts of the graph the last run searched.
    int vertices_seen() const { return static_cast<int>(vlabels.size()); }
    int edges_seen() const { return static_cast<int>(elabels.size()); }

    // Edges whose profile block this object has found in the store.
    std::size_t cached_profiles() const { return profiles_->found; }

private:
    FollowedLists lists_;
    std::shared_ptr<const EdgeEnds> ends_;
    std::shared_ptr<const EdgeLinks> links_;  // the graph's, for the last tables searched
    std::unique_ptr<EdgeProfiles> profiles_;
    std::unique_ptr<RadixHeap> heap_;  // over edge indices
    // What the last run wrote: a label leaves +infinity once per run.
    FirstWriteIndices touched_vertices_, touched_edges_;

    int start(const std::string& origin, const LinkTables& links);
    void clear();
    template <class Time>
    void settle(int origin, float departure, double until, const TurnTable& turns, Time time);
};

}  // namespace roadmesh
