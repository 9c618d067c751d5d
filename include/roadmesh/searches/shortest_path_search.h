// State shared by the forward and the reverse Dijkstra: the graph, the
// label arrays by vertex index, the queue, and the graph's flat edge lists
// (out-lists forwards, in-lists backwards), borrowed afresh by the first run
// after the graph changed.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "roadmesh/graph/adjacency.h"
#include "roadmesh/searches/algorithm.h"
#include "roadmesh/searches/followed_lists.h"
#include "roadmesh/graph/graph.h"
#include "roadmesh/searches/label_setting.h"
#include "roadmesh/graph/link_tables.h"
#include "roadmesh/graph/touched_indices.h"
#include "roadmesh/heaps/radixheap.h"

namespace roadmesh {

// Aligned to a cache line, so the members one thread writes during a run
// never share a line with another object's.
class alignas(64) ShortestPathSearch : public Algorithm {
public:
    // vertices_seen() values, by vertex index; owned by the object.
    const float* get_vlabels() const { return vlabels.data(); }

    // A search from a start index taken earlier with start_vertex (see
    // label_setting.h), with one weight per edge index; reads no graph
    // table, only the borrowed lists.
    void run_from_index(int start, const float* weights);

    // The graph as the lists last borrowed saw it; follow_graph() brings
    // them up to date.
    int weights_needed() const { return adjacency->edge_total; }
    int vertices_seen() const { return adjacency->vertex_total(); }

    // Borrows the graph's lists again if it changed since they were taken,
    // so the next run searches the graph as it is now. Vertices added since
    // get fresh labels; the last run's labels and path stay readable. True
    // when other lists were taken.
    bool follow_graph();

    Graph* graph;  // not owned; must outlive the object
    std::vector<float> vlabels;
    std::vector<int> vpreds;
    // Sized on the first run that reads the link tables one link at a time,
    // the only one that needs them; empty until then.
    std::vector<char> in_heap;
    std::vector<char> closed;
    std::unique_ptr<RadixHeap> heap;
    // Index of the start vertex of the last run that ended well; -1 before
    // any. A failed run leaves it, and the labels, as they were.
    int origin_index = -1;

protected:
    // lists_of: the graph's lists this search walks (outgoing_lists or
    // incoming_lists).
    ShortestPathSearch(Graph* g, FollowedLists::ListsOf lists_of);

    // Every run starts from a clean state, so one object serves query after query.
    void settle_from(int start, const float* weights);
    void settle_from(int start, const LinkTables& tables);

    FollowedLists adjacency;

    // A run from start in steps (start_in_steps, label_setting.h), for a
    // caller that needs the final labels of some vertices only. The weights
    // are checked and gathered as for a whole run, except that a nonzero
    // weights_stamp equal to the last begin_from's, on the same lists,
    // names the same weights, which are then taken as gathered already.
    void begin_from(int start, const float* weights, std::uint64_t weights_stamp);
    // The label of v once it is final (+infinity for a vertex the start is
    // not reached from), settling what it takes to know.
    float final_label(int v) {
        const float label = vlabels[static_cast<std::size_t>(v)];
        return label <= settled_below ? label : settle_to(v);
    }

private:
    // Labels up to this are final in a run taken in steps: the last label
    // it settled, +infinity once its queue is empty.
    float settled_below = std::numeric_limits<float>::infinity();
    std::uint64_t gathered_stamp = 0;  // weights_stamp of the weights in slot_weights; 0: none known
    float settle_to(int v);

    std::vector<SlotCost<float>> slot_weights;  // the last run's weights in slot order
    FirstWriteIndices touched;  // the vertices the last run labelled
    // Free-flow seconds in slot order, taken from `seconds_source` once per
    // stamp of its tables; `seconds_clean` when every one is a non-negative
    // number, so the search needs no lookup.
    std::vector<SlotCost<double>> slot_seconds;
    const LinkTables* seconds_source = nullptr;
    std::uint64_t seconds_stamp = 0;
    bool seconds_clean = false;

    LabelArrays arrays();
    void size_for(int vertices);
    void list_labelled();
    void take_seconds(const LinkTables& tables);
};

}  // namespace roadmesh
