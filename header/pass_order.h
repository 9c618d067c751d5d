// The order of a hyperpath's probability pass over its attractive edges.
//
// Each edge reads the probability of one vertex ("from": the tail in the
// static search, the head in the time-dependent one) and adds its share to
// another ("to"). It may read only when every edge adding to its from-vertex
// has been through the pass. The searches' descending keys give that order
// whenever every edge costs something; links of no cost tie their keys, and
// a cycle of them would hand probability round and round. So the pass keeps
// the key order wherever it allows that, moves an edge only as far as its
// from-vertex needs, and leaves out of a cycle its last admitted edge.
//
// That edge is never the first attractive edge at its from-vertex: the edge
// of the cycle into that vertex was admitted after the vertex had its label,
// so after its first edge. First edges chain back to where the probability
// is seeded and on to where it ends, and every vertex keeps its own: what
// reaches a vertex always leaves it, and probability is conserved.
#pragma once

#include <algorithm>
#include <vector>

struct PassStep {
    int edge;
    int from;      // vertex whose probability the edge reads
    int to;        // vertex the edge adds to
    int admitted;  // rank in the order the search admitted edges
};

class PassOrder {
public:
    // Reorders steps (given in key order) for the pass and returns the edges
    // left out, which it removes from steps. Steps that already come in a
    // usable order stay as they are.
    std::vector<int> arrange(std::vector<PassStep>& steps);

private:
    // Vertex -> its number among the vertices of the steps; -1 between calls.
    std::vector<int> local_;
    std::vector<int> vertices_;  // the vertices numbered in this call

    int number(int v);
    void forget_numbers();
    bool in_order(const std::vector<PassStep>& steps);
};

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
        if (std::binary_search(losers.begin(), losers.end(), v) && !std::binary_search(dropped.begin(), dropped.end(), e))
            vfreqs[v] = frequency(e) + vfreqs[v];
    }
}
