#include "roadmesh/searches/hyperpath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "roadmesh/errors.h"
#include "roadmesh/heaps/fibheap.h"
#include "roadmesh/searches/path_walk.h"

namespace roadmesh {

namespace {

// Whether any value is at fault, four at a time and without branches; the
// pass that names the fault runs only then. An ordered comparison is false
// for NaN, so each test below is written to be true for the good values.
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int __attribute__((vector_size(16)));

bool any_fault(const float* weights_min, const float* weights_max, std::size_t edges, const float* h,
               std::size_t vertices) {
    const Floats4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
    const Ints4 magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    const Ints4 infinite = {0x7f800000, 0x7f800000, 0x7f800000, 0x7f800000};
    Ints4 fault = {0, 0, 0, 0};
    std::size_t a = 0;
    for (; a + 4 <= edges; a += 4) {
        Floats4 lo, hi;
        std::memcpy(&lo, weights_min + a, sizeof lo);
        std::memcpy(&hi, weights_max + a, sizeof hi);
        Ints4 lo_bits, hi_bits;
        std::memcpy(&lo_bits, &lo, sizeof lo);
        std::memcpy(&hi_bits, &hi, sizeof hi);
        fault |= ~(lo >= zero) | ~(hi >= lo) | (((hi_bits & magnitude) == infinite) & ((lo_bits & magnitude) != infinite));
    }
    bool any = fault[0] | fault[1] | fault[2] | fault[3];
    for (; a < edges; ++a) {
        const float lo = weights_min[a], hi = weights_max[a];
        any |= !(lo >= 0.0f) | !(hi >= lo) | ((std::fabs(hi) == HUGE_VALF) & (std::fabs(lo) != HUGE_VALF));
    }
    Ints4 nan = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 4 <= vertices; i += 4) {
        Floats4 x;
        std::memcpy(&x, h + i, sizeof x);
        nan |= x != x;
    }
    any |= nan[0] | nan[1] | nan[2] | nan[3];
    for (; i < vertices; ++i) any |= h[i] != h[i];
    return any;
}

}  // namespace

void check_hyperpath_inputs(const float* weights_min, const float* weights_max, std::size_t edges, const float* h,
                            std::size_t vertices) {
    if (!any_fault(weights_min, weights_max, edges, h, vertices)) return;
    for (std::size_t a = 0; a < edges; ++a) {
        const float lo = weights_min[a], hi = weights_max[a];
        const char* fault = nullptr;
        if (std::isnan(lo))
            fault = "weights_min is NaN";
        else if (lo < 0.0f)
            fault = "weights_min is negative";
        else if (std::isnan(hi))
            fault = "weights_max is NaN";
        else if (hi < lo)
            fault = "weights_max is below weights_min";
        else if (std::isinf(hi) && !std::isinf(lo))
            fault = "weights_max is infinite while weights_min is finite";
        if (fault != nullptr)
            throw InvalidInput(std::string(fault) + " at edge index " + std::to_string(a) + " (" +
                                        std::to_string(lo) + ", " + std::to_string(hi) + ")");
    }
    for (std::size_t i = 0; i < vertices; ++i)
        if (std::isnan(h[i])) throw InvalidInput("h is NaN at vertex index " + std::to_string(i));
}

Hyperpath::Hyperpath(Graph* g) : graph(g) { reset(); }

int Hyperpath::vertex_of(const std::string& id) const {
    const int found = graph->find_vertex(id);
    if (found < 0) throw UnknownVertex("ERROR: vertex not exist: " + id);
    return found;
}

// Sized from the graph as it is now, so a graph that changed since the
// object was made is searched as it is, and whole rather than past the ends
// of the arrays. The
// arrays are made once per size; later runs put back only what the last run
// wrote, and empty the queue of what a run that stopped early left in it.
void Hyperpath::reset() {
    const float inf = std::numeric_limits<float>::infinity();
    if (in_lists.follow(*graph)) {
        ends = edge_ends(*graph);
        heap.reset();
        heap.reset(new FHeap(graph->edge_count));
    }
    touched_vertices.reset(static_cast<std::size_t>(graph->vertex_count), first_value(vlabels, inf),
                           first_value(vfreqs, 0.0f), first_value(vprobs, 0.0f));
    touched_edges.reset(static_cast<std::size_t>(graph->edge_count), first_value(elabels, inf),
                        first_value(eprobs, 0.0f), first_value(in_heap, char{0}), first_value(closed, char{0}));
    heap->clear();
}

void Hyperpath::forget_result() {
    hyperpath.clear();
    last_run.reset();
    std::fill(vprobs.begin(), vprobs.end(), 0.0f);
    std::fill(eprobs.begin(), eprobs.end(), 0.0f);
}

void Hyperpath::run(std::string _oid, std::string _did, const float* weights_min, const float* weights_max,
                    const float* h) {
    vertex_of(_oid);
    vertex_of(_did);
    check_hyperpath_inputs(weights_min, weights_max, static_cast<std::size_t>(graph->edge_count), h,
                           static_cast<std::size_t>(graph->vertex_count));
    FloatInputs in{weights_min, weights_max, h};
    search(_oid, _did, in);
}

std::vector<std::string> Hyperpath::get_path_rec(std::string _oid, std::string _did) const {
    return draw_run_path(*graph, eprobs, vprobs, _oid, _did, not_set_text, last_run);
}

std::string Hyperpath::get_path_rec_vstring(const std::vector<std::string>& path, std::string separator) const {
    return path_vertex_string(*graph, path, separator);
}

std::string Hyperpath::get_path_rec_estring(const std::vector<std::string>& path, std::string separator) const {
    return path_edge_string(*graph, path, separator);
}

float Hyperpath::get_path_weights_sum(const std::vector<std::string>& path, const float* weights) const {
    return path_weights_sum(*graph, path, weights);
}

}  // namespace roadmesh
