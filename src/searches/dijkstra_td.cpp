#include "roadmesh/searches/dijkstra_td.h"

#include <algorithm>
#include <limits>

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
        heap_ = std::make_unique<FHeap>(lists_->edge_total);
        links_.reset();
        *profiles_ = EdgeProfiles();
    }
    heap_->clear();
    vlabels.assign(static_cast<std::size_t>(lists_->vertex_total()), infinity);
    const std::size_t edges = static_cast<std::size_t>(lists_->edge_total);
    elabels.assign(edges, infinity);
    entries.assign(edges, infinity);
    closed_.assign(edges, 0);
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

template <class Time>
void Dijkstra_TD::settle(int origin, float departure, const TurnTable& turns, Time time) {
    const Adjacency& adj = *lists_;
    const EdgeEnds::Ends* ends = ends_->of.data();
    float* elabel = elabels.data();
    float* entry = entries.data();
    char* closed = closed_.data();
    FHeap& heap = *heap_;
    // Offers the out-edges of v, entered at clock, except those the table
    // forbids after the edge just settled ([first, last)).
    auto relax_from = [&](int v, float clock, const int* first, const int* last) {
        for (int k = adj.first[v], end = adj.first[v + 1]; k < end; ++k) {
            const int b = adj.edge[k];
            if (closed[b] || (first != last && TurnTable::contains(first, last, b))) continue;
            const float arrival = clock + time(b, clock);
            if (!(arrival < elabel[b])) continue;
            if (elabel[b] == infinity)
                heap.insert(b, arrival);
            else
                heap.decreaseKey(b, arrival);
            elabel[b] = arrival;
            entry[b] = clock;
        }
    };
    vlabels[static_cast<std::size_t>(origin)] = departure;
    relax_from(origin, departure, nullptr, nullptr);
    while (heap.nItems() > 0) {
        const int a = heap.deleteMin();
        closed[a] = 1;
        const int j = ends[a].head;
        const float t = elabel[a];
        if (t < vlabels[static_cast<std::size_t>(j)]) vlabels[static_cast<std::size_t>(j)] = t;
        const int* first;
        const int* last;
        turns.successors(a, first, last);
        relax_from(j, t, first, last);
    }
}

}  // namespace roadmesh
