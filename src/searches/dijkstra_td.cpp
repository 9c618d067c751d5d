#include "roadmesh/searches/dijkstra_td.h"

#include <limits>
#include <string>

#include "roadmesh/errors.h"
#include "roadmesh/searches/hyperpath_td.h"

namespace roadmesh {

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

}  // namespace

Dijkstra_TD::Dijkstra_TD(Graph* g) : graph(g), lists_(&outgoing_lists), profiles_(std::make_unique<EdgeProfiles>()) {
    if (g == nullptr) throw GraphException::GraphNotSet();
}

Dijkstra_TD::~Dijkstra_TD() = default;

// A one-to-all search reaches most of the graph, so every array is filled
// afresh rather than put back entry by entry. Sized from the graph as it is
// now.
void Dijkstra_TD::clear() {
    if (lists_.follow(*graph) || !heap_ || ends_ == nullptr) {
        ends_ = edge_ends(*graph);
        heap_ = std::make_unique<RadixHeap>(lists_->edge_total);
        links_.reset();
        *profiles_ = EdgeProfiles();
    }
    heap_->clear();
    vlabels.assign(static_cast<std::size_t>(lists_->vertex_total()), infinity);
    const std::size_t edges = static_cast<std::size_t>(lists_->edge_total);
    elabels.assign(edges, infinity);
    entries.assign(edges, infinity);
}

int Dijkstra_TD::start(const std::string& origin, const LinkTables& links) {
    clear();
    const int o = graph->vertex_at(origin);
    links_ = edge_links(*graph, links);
    return o;
}

void Dijkstra_TD::search(const std::string& origin, int departure, const LinkTables& links,
                         const ProfileSource& profiles, const TurnTable& turns) {
    check_td_arguments(departure, 0.0f);
    try {
        const int o = start(origin, links);
        profiles_->keep_or_clear(profiles, *links_);
        settle(o, static_cast<float>(departure), turns,
               [&](int a, float clock) { return profiles_->fastest(a, clock, *graph); });
    } catch (...) {
        clear();
        throw;
    }
}

void Dijkstra_TD::search_free_flow(const std::string& origin, const LinkTables& links, const TurnTable& turns) {
    try {
        const int o = start(origin, links);
        const float* seconds = links_->free_flow.data();
        settle(o, 0.0f, turns, [seconds](int a, float) { return seconds[a]; });
    } catch (...) {
        clear();
        throw;
    }
}

// Links are settled in order of their labels, so the first settled link
// into a vertex that may turn onto a leaving link gives that link its
// earliest entry: a later entry never leaves earlier (first in, first out),
// and each link is labelled once, with no decrease of a key. The keys never
// fall below the last minimum (times are not negative), as the radix heap
// needs.
template <class Time>
void Dijkstra_TD::settle(int origin, float departure, const TurnTable& turns, Time time) {
    const Adjacency& adj = *lists_;
    const EdgeEnds::Ends* ends = ends_->of.data();
    float* elabel = elabels.data();
    float* entry = entries.data();
    RadixHeap& heap = *heap_;
    // Labels the unlabelled out-edges of v, entered at clock, except those
    // the table forbids after the edge just settled ([first, last)).
    auto label_from = [&](int v, float clock, const int* first, const int* last) {
        for (int k = adj.first[v], end = adj.first[v + 1]; k < end; ++k) {
            const int b = adj.edge[k];
            if (elabel[b] != infinity || (first != last && TurnTable::contains(first, last, b))) continue;
            const float seconds = time(b, clock);
            // A time below 0 would hand the queue a key below its last
            // minimum, and NaN would make the labels nonsense: refused, naming
            // the link. An infinite one: the link cannot be passed.
            if (!(seconds >= 0.0f))
                throw InvalidInput("link " + graph->edge_name(b) + " has no non-negative travel time entered at " +
                                   std::to_string(clock) + " s (got " + std::to_string(seconds) + " s)");
            const float arrival = clock + seconds;
            if (arrival == infinity) continue;
            elabel[b] = arrival;
            entry[b] = clock;
            heap.push(b, arrival);
        }
    };
    vlabels[static_cast<std::size_t>(origin)] = departure;
    label_from(origin, departure, nullptr, nullptr);
    while (heap.nItems() > 0) {
        const int a = heap.pop();
        const int j = ends[a].head;
        const float t = elabel[a];
        if (t < vlabels[static_cast<std::size_t>(j)]) vlabels[static_cast<std::size_t>(j)] = t;
        const int* first;
        const int* last;
        turns.successors(a, first, last);
        label_from(j, t, first, last);
    }
}

}  // namespace roadmesh
