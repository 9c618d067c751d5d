#include "roadmesh/searches/hyperpath_td.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "roadmesh/cache_hint.h"
#include "roadmesh/errors.h"
#include "roadmesh/heaps/fibheap.h"
#include "roadmesh/searches/free_flow.h"
#include "roadmesh/graph/keyed_lookup.h"
#include "roadmesh/profiles/link_time.h"
#include "roadmesh/graph/merge_sort.h"
#include "roadmesh/searches/pass_order.h"
#include "roadmesh/searches/path_walk.h"

namespace roadmesh {

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// The weight of an edge among the attractive edges entering its head: the
// reciprocal of its time spread, and a large constant for an edge without.
float td_frequency(float tmin, float tmax) {
    if (tmax == tmin) return static_cast<float>(9999999999999.0);
    const float spread = tmax - tmin;
    return static_cast<float>(1.0 / static_cast<double>(spread));
}

}  // namespace

InvalidInput departure_refusal(const std::string& given) {
    return InvalidInput("departure: expected seconds after midnight, 0 or more and less than " +
                                 std::to_string(max_departure) + " (7 days), got " + given);
}

void check_td_arguments(long long departure, float spread) {
    if (departure < 0 || departure >= max_departure) throw departure_refusal(std::to_string(departure));
    if (!(spread >= 0.0f) || std::isinf(spread))
        throw InvalidInput("spread: expected a finite factor of 0 or more, got " + std::to_string(spread));
}

Hyperpath_TD::Hyperpath_TD(Graph* g)
    : HyperpathState(&outgoing_lists), graph(g), profiles_(std::make_unique<EdgeProfiles>()) {
    if (g == nullptr) throw GraphException::GraphNotSet();
    reset();
}

Hyperpath_TD::~Hyperpath_TD() = default;

// Sized from the graph as it is now: a graph that changed since the object
// was made is searched as it is, and whole rather than past the ends of the
// arrays. The arrays
// are made once per size; later searches put back only what the last one
// wrote, and empty the queue of what a search that stopped early left.
void Hyperpath_TD::reset() {
    res_edges.clear();
    last_run.reset();
    if (start_run(*graph, first_value(time_min, 0.0f), first_value(time_max, 0.0f))) {
        links_.reset();
        *profiles_ = EdgeProfiles();
    }
}

float Hyperpath_TD::search(const std::string& origin, const std::string& destination, int departure,
                           const LinkTables& links, const ProfileSource& profiles, float spread,
                           const TurnTable& turns) {
    check_td_arguments(departure, spread);
    try {
        reset();
        const int o = graph->vertex_at(origin);
        const int d = graph->vertex_at(destination);
        links_ = edge_links(*graph, links);
        profiles_->keep_or_clear(profiles, *links_);
        const float arrival = searched(o, d, departure, spread, turns, origin, destination);
        last_run = RunEnds{origin, destination};
        return arrival;
    } catch (...) {
        reset();
        throw;
    }
}

float Hyperpath_TD::searched(int o, int d, int departure, float spread, const TurnTable& turns,
                             const std::string& origin, const std::string& destination) {
    const ProfileSource& profiles = *profiles_->source;
    const std::vector<const LinkRecord*>& record = links_->record;

    // Lower bound of the free-flow time from a vertex to the destination.
    if (!bounds_) bounds_ = std::make_unique<FreeFlowBounds>(graph);
    bounds_->aim(*links_, d);
    FreeFlowBounds& h = *bounds_;

    std::vector<EdgeProfiles::Edge>& edge = profiles_->edge;
    auto link_time = [&](int a, int column, float clock) { return profiles_->link_time(a, column, clock, *graph); };
    auto min_time = [&](int a, float clock) { return profiles_->fastest(a, clock, *graph); };

    touched_vertices.touch(o);
    touched_vertices.touch(d);
    vlabels[o] = static_cast<float>(departure);
    vprobs[d] = 1.0f;
    std::vector<int> attractive;
    int c = o;
    // The edges that may not follow the edge last taken from the queue; none
    // before the first, so the scan from the origin is never penalised.
    const int* forbidden_first = nullptr;
    const int* forbidden_last = nullptr;
    for (;;) {
        const float t = vlabels[c];
        const int scan_first = lists->first[c], scan_end = lists->first[c + 1];
        // The scan's reads are scattered: the edges' records, then the
        // profile rows their times will read, are all asked for before the
        // first link time waits on memory.
        for (int k = scan_first; k < scan_end; ++k) prefetch_line(&edge[lists->edge[k]]);
        const int row = entry_slot(time_of_day(t));
        for (int k = scan_first; k < scan_end; ++k) {
            const EdgeProfiles::Edge& e = edge[lists->edge[k]];
            if (e.entered == t) continue;
            if (const ProfileBlock* b = e.block != nullptr ? e.block : profiles.loaded_block(e.h5key))
                prefetch_line(&(*b)[row]);
        }
        for (int k = scan_first; k < scan_end; ++k) {
            const int a = lists->edge[k];
            const int j = lists->other[k];
            // A key matters only to an edge that may still be queued; and an
            // edge whose head cannot reach the destination gets an infinite
            // key whatever its time, so it never enters the queue.
            if (closed[a]) continue;
            const float bound = h[j];  // settles the reverse search as far as j
            if (bound == infinity) continue;
            float key = (t + min_time(a, t)) + bound;
            if (forbidden_first != forbidden_last && TurnTable::contains(forbidden_first, forbidden_last, a))
                key += turn_penalty;
            if (key < elabels[a]) {
                if (elabels[a] == infinity) touched_edges.add_untouched(a);
                elabels[a] = key;
                if (in_heap[a]) {
                    heap->decreaseKey(a, key);
                } else {
                    heap->insert(a, key);
                    in_heap[a] = 1;
                }
            }
        }
        if (heap->nItems() == 0) break;

        // What the taken edge reads is fetched while the queue consolidates.
        const int next = heap->top();
        prefetch_line(&ends->of[next]);
        prefetch_line(&edge[next]);
        const int a = heap->deleteMin();
        in_heap[a] = 0;
        closed[a] = 1;
        turns.successors(a, forbidden_first, forbidden_last);
        const int i = ends->of[a].tail;
        const int j = ends->of[a].head;
        const float ti = vlabels[i];
        const float cmin = min_time(a, ti);
        float cmax = cmin;
        if (!(spread == 0.0f)) {
            // A column-1 time below the column-0 time would make the spread
            // negative: that link's maximum is its minimum.
            float slow = link_time(a, 1, ti);
            if (slow < cmin) slow = cmin;
            cmax = (slow - cmin) * spread + cmin;
        }
        time_min[a] = cmin;
        time_max[a] = cmax;

        // A trip starts at the origin: no edge entering it is attractive.
        if (j != o && vlabels[j] >= cmin + vlabels[i]) {
            touched_vertices.touch(j);
            const float f = td_frequency(cmin, cmax);
            if (vfreqs[j] == 0.0f && vlabels[j] == infinity) {
                // The first attractive edge sets the label from its maximum time.
                vlabels[j] = cmax + vlabels[i];
            } else {
                const float p = f / (vfreqs[j] + f);
                vlabels[j] = (vlabels[i] + cmin) * p + (1.0f - p) * vlabels[j];
            }
            vfreqs[j] = f + vfreqs[j];
            attractive.push_back(a);
        }
        if (cmin + vlabels[i] > vlabels[d]) break;
        c = j;
    }

    if (vlabels[d] == infinity) throw GraphException::NotAccessible();

    // Destination side first: descending minimum time plus tail label. Among
    // equal keys the later admitted edge comes first: an edge of no time
    // leaving a vertex ties with the edge that labelled the vertex, and must
    // pass its probability back before that edge reads it. The pass moves an
    // edge further only where its head is not yet complete (pass_order.h).
    using Keyed = std::pair<float, int>;  // key, admission rank
    std::vector<Keyed> ordered;
    ordered.reserve(attractive.size());
    for (int r = static_cast<int>(attractive.size()) - 1; r >= 0; --r)
        ordered.emplace_back(time_min[attractive[r]] + vlabels[ends->of[attractive[r]].tail], r);
    merge_sort(ordered, [](const Keyed& x, const Keyed& y) { return x.first > y.first; });
    std::vector<PassStep> steps;
    steps.reserve(ordered.size());
    for (const Keyed& k : ordered) {
        const int b = attractive[k.second];
        steps.push_back(PassStep{b, ends->of[b].head, ends->of[b].tail, k.second});
    }
    const std::vector<int> dropped = arrange_pass(steps);
    if (!dropped.empty())
        resum_frequencies(
            attractive, dropped, [&](int b) { return ends->of[b].head; },
            [&](int b) { return td_frequency(time_min[b], time_max[b]); }, vfreqs);

    for (const PassStep& s : steps) {
        const int b = s.edge;
        const int i = s.to;
        const int j = s.from;
        eprobs[b] = (td_frequency(time_min[b], time_max[b]) / vfreqs[j]) * vprobs[j];
        touched_vertices.touch(i);
        vprobs[i] = eprobs[b] + vprobs[i];
    }

    for (const Keyed& k : ordered) {
        const int b = attractive[k.second];
        if (!(static_cast<double>(eprobs[b]) > 1e-8)) continue;
        ResEdge r;
        r.id = graph->edge_name(b);
        r.p = eprobs[b];
        r.geojson = record[b]->geojson;
        r.fid = graph->vertex_name(ends->of[b].tail);
        r.tid = graph->vertex_name(ends->of[b].head);
        r.od_flg = r.fid == origin ? 1 : r.tid == destination ? 2 : 0;
        r.len = record[b]->length;
        res_edges.push_back(std::move(r));
    }
    return vlabels[d];
}

std::vector<std::string> Hyperpath_TD::get_path_rec(const std::string& _oid, const std::string& _did) const {
    return draw_run_path(*graph, eprobs, vprobs, _oid, _did, not_set_text, last_run);
}

std::string Hyperpath_TD::get_path_rec_vstring(const std::vector<std::string>& path,
                                               const std::string& separator) const {
    return path_vertex_string(*graph, path, separator);
}

float Hyperpath_TD::get_path_weights_sum(const std::vector<std::string>& path, const float* weights) const {
    return path_weights_sum(*graph, path, weights);
}

std::size_t Hyperpath_TD::cached_profiles() const { return profiles_->found; }

}  // namespace roadmesh
