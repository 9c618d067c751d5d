// The order of a hyperpath's probability pass over its attractive edges.
//
// Each edge reads the probability of one vertex ("from": the tail in the
// static search, the head in the time-dependent one) and adds its share to
// another ("to"). It may read only once every edge adding to its from-vertex
// has been through the pass. The searches' descending keys mostly give that
// order, but not always: a link of no cost ties with the edge that labelled
// its vertex, a cycle of such links would hand probability round and round,
// and in the time-dependent search a label that falls after its edges left
// the queue can put an edge ahead of one that feeds its vertex. So the pass
// keeps the key order wherever it can, moves an edge only as far as its
// from-vertex needs, and leaves out of each cycle its last admitted edge.
//
// That edge never gave its from-vertex its first label: the edge of the
// cycle that adds to that vertex was admitted only once the vertex had a
// label, so after the edge that gave it. The vertex the search started from
// is on no cycle, since no attractive edge reads it (none leaves the static
// search's destination or enters the time-dependent search's origin), and
// the edges that gave labels lead to it vertex by vertex. So every vertex
// keeps a way on, and all probability reaches the end of the pass.
#pragma once

#include <algorithm>
#include <vector>

namespace roadmesh {

struct PassStep {
    int edge;
    int from;      // vertex whose probability the edge reads
    int to;        // vertex the edge adds to
    int admitted;  // rank in the order the search admitted edges
};

// Reorders steps (given in key order) for the pass and returns the edges
// left out, which it removes from steps. Steps that already come in a usable
// order stay as they are.
std::vector<int> arrange_pass(std::vector<PassStep>& steps);

// After edges were left out, the frequency sum of each from-vertex that lost
// one is summed again over the edges it keeps, in admission order as the
// search summed it. from(edge) and frequency(edge) are the search's own.
template <class From, class Frequency>
void resum_frequencies(const std::vector<int>& admission_order, std::vector<int> dropped, From from,
                       Frequency frequency, std::vector<float>& vfreqs) {
    std::sort(dropped.begin(), dropped.end());
    std::vector<int> losers;
    for (int e : dropped) losers.push_back(from(e));
    std::sort(losers.begin(), losers.end());
    for (int v : losers) vfreqs[v] = 0.0f;
    for (int e : admission_order) {
        const int v = from(e);
        if (!std::binary_search(losers.begin(), losers.end(), v)) continue;
        if (!std::binary_search(dropped.begin(), dropped.end(), e)) vfreqs[v] = frequency(e) + vfreqs[v];
    }
}

}  // namespace roadmesh
