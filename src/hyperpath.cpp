/*
 * Prepares and checks a hyperpath search over a graph, and reads paths back from its result. run()
 * checks the vertex identifiers and the input arrays, then hands them to search(). reset() sizes
 * the per-vertex and per-edge arrays to the graph and provides an empty heap. The path getters
 * pass the graph and the stored probabilities on to the path helpers.
 */
#include "hyperpath.h"

#include <cmath>

#include "fibheap.h"
#include "path_walk.h"

// Throws at the first bad edge, naming its index and both weights. NaN is tested before the
// comparisons, which it would pass unnoticed. Two infinite weights are accepted, but 5 with
// infinity is not. For h only NaN is refused, so negative and infinite values pass.
void check_hyperpath_inputs(const float* weights_min, const float* weights_max, std::size_t edges, const float* h,
                            std::size_t vertices) {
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
            throw std::invalid_argument(std::string(fault) + " at edge index " + std::to_string(a) + " (" +
                                        std::to_string(lo) + ", " + std::to_string(hi) + ")");
    }
    for (std::size_t i = 0; i < vertices; ++i)
        if (std::isnan(h[i])) throw std::invalid_argument("h is NaN at vertex index " + std::to_string(i));
}

// reset() reads the graph at once, so g must not be null.
Hyperpath::Hyperpath(Graph* g) : graph(g) { reset(); }

// The exception is a plain std::string, which a handler for std::exception does not catch.
int Hyperpath::vertex_of(const std::string& id) const {
    auto found = graph->vertex_index.find(id);
    if (found == graph->vertex_index.end()) throw std::string("ERROR: vertex not exist: ") + id;
    return found->second;
}

// Sized from the graph as it is now, so a graph that grew since the object
// was made is searched whole rather than past the ends of the arrays.
void Hyperpath::reset() {
    // The incoming lists and the edge ends depend on the graph alone, so they are kept between
    // searches while both counts stay the same.
    if (in_lists.vertex_total() != graph->vertex_count || in_lists.edge_total != graph->edge_count) {
        in_lists = Adjacency::incoming(*graph);
        edge_tail.resize(static_cast<std::size_t>(graph->edge_count));
        edge_head.resize(static_cast<std::size_t>(graph->edge_count));
        for (int a = 0; a < graph->edge_count; ++a) {
            edge_tail[a] = graph->edge_table[a]->from_vertex->idx;
            edge_head[a] = graph->edge_table[a]->to_vertex->idx;
        }
    }
    const std::size_t nv = static_cast<std::size_t>(graph->vertex_count);
    const std::size_t ne = static_cast<std::size_t>(graph->edge_count);
    const float inf = std::numeric_limits<float>::infinity();
    // Infinity marks a label not yet reached; frequencies and probabilities start from zero.
    vlabels.assign(nv, inf);
    vfreqs.assign(nv, 0.0f);
    vprobs.assign(nv, 0.0f);
    elabels.assign(ne, inf);
    eprobs.assign(ne, 0.0f);
    in_heap.assign(ne, 0);
    closed.assign(ne, 0);
    // A search that stopped early leaves items queued.
    if (!heap || heap->nItems() != 0 || heap_capacity != graph->edge_count) {
        // The old heap is freed before the new one is allocated, so the two never take memory
        // together.
        heap.reset();
        heap.reset(new FHeap(graph->edge_count));
        heap_capacity = graph->edge_count;
    }
}

// Labels, frequencies and the heap are left as they are; reset() renews those.
void Hyperpath::forget_result() {
    hyperpath.clear();
    std::fill(vprobs.begin(), vprobs.end(), 0.0f);
    std::fill(eprobs.begin(), eprobs.end(), 0.0f);
}

// The arrays come without lengths: the weights need edge_count values each and h needs
// vertex_count. All checks come before search(), so a refused call leaves the previous result in
// place.
void Hyperpath::run(std::string _oid, std::string _did, const float* weights_min, const float* weights_max,
                    const float* h) {
    vertex_of(_oid);
    vertex_of(_did);
    check_hyperpath_inputs(weights_min, weights_max, static_cast<std::size_t>(graph->edge_count), h,
                           static_cast<std::size_t>(graph->vertex_count));
    FloatInputs in{weights_min, weights_max, h};
    search(_oid, _did, in);
}

// Works from the probabilities as they stand, which are all zero after construction or
// forget_result().
std::vector<std::string> Hyperpath::get_path_rec(std::string _oid, std::string _did) const {
    return draw_path(*graph, eprobs, vprobs, _oid, _did, not_set_text);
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
