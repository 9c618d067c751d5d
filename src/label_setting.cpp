#include "label_setting.h"

#include "free_flow.h"

void settle_with_weights(Adjacency& adj, int start, const LabelArrays& a, RadixHeap& heap, const float* weights) {
    adj.gather(weights);
    a.reset();
    heap.clear();
    const float* w = adj.weight.data();
    settle_all<false>(adj, start, a, heap, [w](int slot, float label) { return label + w[slot]; });
}

void settle_with_tables(const Adjacency& adj, const Graph& g, int start, const LabelArrays& a, RadixHeap& heap,
                        const LinkTables& tables) {
    a.reset();
    heap.clear();
    const int* edge = adj.edge.data();
    const std::vector<Edge*>& edges = g.edge_table;
    settle_all(adj, start, a, heap,
               [&](int slot, float label) { return free_flow_candidate(tables, edges[edge[slot]]->id, label); });
}
