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

// Sized from the graph as it is now; only what the last run wrote is put
// back, so a run that stops at a short horizon costs what it reached.
void Dijkstra_TD::clear() {
    if (lists_.follow(*graph) || !heap_ || ends_ == nullptr) {
        ends_ = edge_ends(*graph);
        heap_ = std::make_unique<RadixHeap>(lists_->edge_total);
        links_.reset();
        *profiles_ = EdgeProfiles();
    }
    heap_->clear();
    touched_vertices_.reset(static_cast<std::size_t>(lists_->vertex_total()), first_value(vlabels, infinity));
    touched_edges_.reset(static_cast<std::size_t>(lists_->edge_total), first_value(elabels, infinity),
                         first_value(entries, infinity));
}

void Dijkstra_TD::check_horizon(double horizon) {
    if (!(horizon >= 0.0))
        throw InvalidInput("horizon: expected seconds after the departure, 0 or more, got " + std::to_string(horizon));
}

int Dijkstra_TD::start(const std::string& origin, const LinkTables& links) {
    clear();
    const int o = graph->vertex_at(origin);
    links_ = edge_links(*graph, links);
    return o;
}

void Dijkstra_TD::search(const std::string& origin, int departure, const LinkTables& links,
                         const ProfileSource& profiles, const TurnTable& turns, double horizon) {
    check_td_arguments(departure, 0.0f);
    check_horizon(horizon);
    try {
        const int o = start(origin, links);
        profiles_->keep_or_clear(profiles, *links_);
        const float clock = static_cast<float>(departure);
        settle(o, clock, static_cast<double>(departure) + horizon, turns,
               [&](int a, float at) { return profiles_->fastest(a, at, *graph); });
    } catch (...) {
        clear();
        throw;
    }
}

void Dijkstra_TD::search_free_flow(const std::string& origin, const LinkTables& links, const TurnTable& turns,
                                   double horizon) {
    check_horizon(horizon);
    try {
        const int o = start(origin, links);
        const float* seconds = links_->free_flow.data();
        settle(o, 0.0f, horizon, turns, [seconds](int a, float) { return seconds[a]; });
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
void Dijkstra_TD::settle(int origin, float departure, double until, const TurnTable& turns, Time time) {
    const Adjacency& adj = *lists_;
    const EdgeEnds::Ends* ends = ends_->of.data();
    float* elabel = elabels.data();
    float* entry = entries.data();
    RadixHeap& heap = *heap_;
    FirstWriteIndices::Tail touched_edges = touched_edges_.tail();
    FirstWriteIndices::Tail touched_vertices = touched_vertices_.tail();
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
            touched_edges.add(b);
            heap.push(b, arrival);
        }
    };
    // Every label written is listed before anything else can throw.
    auto arrive = [&](int v, float t) {
        float& label = vlabels[static_cast<std::size_t>(v)];
        if (label == infinity) touched_vertices.add(v);
        if (t < label) label = t;
    };
    try {
        arrive(origin, departure);
        label_from(origin, departure, nullptr, nullptr);
        while (heap.nItems() > 0) {
            const int a = heap.pop();
            const float t = elabel[a];
            // In double precision, as the caller measures its horizon.
            if (static_cast<double>(t) > until) break;
            const int j = ends[a].head;
            arrive(j, t);
            const int* first;
            const int* last;
            turns.successors(a, first, last);
            label_from(j, t, first, last);
        }
    } catch (...) {
        touched_edges_.took(touched_edges);
        touched_vertices_.took(touched_vertices);
        throw;
    }
    touched_edges_.took(touched_edges);
    touched_vertices_.took(touched_vertices);
}

}  // namespace roadmesh
