// What both hyperpath searches keep between runs: labels, frequencies and
// probabilities by vertex and by edge index, the queue and its flags, the
// graph's flat lists and edge ends as last borrowed, and the lists of what
// the last run wrote, so that the next run puts back only those.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "roadmesh/graph/adjacency.h"
#include "roadmesh/graph/graph.h"
#include "roadmesh/graph/touched_indices.h"
#include "roadmesh/heaps/fibheap.h"
#include "roadmesh/searches/followed_lists.h"
#include "roadmesh/searches/path_walk.h"

namespace roadmesh {

class HyperpathState {
public:
    std::vector<float> vlabels;
    std::vector<float> vfreqs;
    std::vector<float> vprobs;
    std::vector<float> elabels;
    std::vector<float> eprobs;
    std::vector<char> in_heap;
    std::vector<char> closed;
    std::unique_ptr<FHeap> heap;  // over edge indices

protected:
    // lists_of: the graph's lists the search walks (incoming_lists or
    // outgoing_lists).
    explicit HyperpathState(FollowedLists::ListsOf lists_of) : lists(lists_of) {}

    FollowedLists lists;
    std::shared_ptr<const EdgeEnds> ends;
    // Vertices and edges the last run wrote; an edge is listed when its label
    // leaves +infinity.
    TouchedIndices touched_vertices;
    FirstWriteIndices touched_edges;
    std::optional<RunEnds> last_run;  // of the last run, while it stands

    // Readies the state for a run on g as it is now: the lists and edge
    // ends borrowed again and the queue made anew when g changed since
    // (true then), the arrays sized for g's counts (made anew when those
    // changed) and the last run's writes put back, the queue emptied.
    // more_edge_arrays: per-edge arrays of the search's own that it writes
    // only for edges whose label left +infinity.
    template <class... T>
    bool start_run(const Graph& g, FirstValue<T>... more_edge_arrays) {
        const bool changed = lists.follow(g);
        if (changed || !heap) {
            ends = edge_ends(g);
            heap.reset();
            heap.reset(new FHeap(g.edge_count));
        }
        const float infinity = std::numeric_limits<float>::infinity();
        touched_vertices.reset(static_cast<std::size_t>(g.vertex_count), first_value(vlabels, infinity),
                               first_value(vfreqs, 0.0f), first_value(vprobs, 0.0f));
        touched_edges.reset(static_cast<std::size_t>(g.edge_count), first_value(elabels, infinity),
                            first_value(eprobs, 0.0f), first_value(in_heap, char{0}), first_value(closed, char{0}),
                            more_edge_arrays...);
        heap->clear();
        return changed;
    }
};

}  // namespace roadmesh
