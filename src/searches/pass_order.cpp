#include "roadmesh/searches/pass_order.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <queue>

namespace roadmesh {

namespace {

// The steps of each vertex (key[s] is step s's vertex), in step order.
struct ByVertex {
    std::vector<int> first;  // steps of vertex v: list[first[v]] .. list[first[v + 1] - 1]
    std::vector<int> list;

    ByVertex(const std::vector<int>& key, int vertices) : first(vertices + 1, 0), list(key.size()) {
        for (int v : key) ++first[v + 1];
        for (int v = 0; v < vertices; ++v) first[v + 1] += first[v];
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (int s = 0; s < static_cast<int>(key.size()); ++s) list[fill[key[s]]++] = s;
    }
};

}  // namespace

std::vector<int> arrange_pass(std::vector<PassStep>& steps) {
    // The steps' vertices numbered 0 .. m - 1: memory follows the steps, not
    // the graph.
    const int n = static_cast<int>(steps.size());
    std::vector<int> vertices;
    vertices.reserve(2 * n);
    for (const PassStep& s : steps) {
        vertices.push_back(s.from);
        vertices.push_back(s.to);
    }
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    auto number = [&vertices](int v) {
        return static_cast<int>(std::lower_bound(vertices.begin(), vertices.end(), v) - vertices.begin());
    };
    std::vector<int> from(n), to(n);
    for (int s = 0; s < n; ++s) {
        from[s] = number(steps[s].from);
        to[s] = number(steps[s].to);
    }
    const int m = static_cast<int>(vertices.size());
    // Steps not yet through the pass that add to each vertex.
    std::vector<int> pending(m, 0);
    for (int v : to) ++pending[v];

    std::vector<int> dropped;
    std::vector<int> left = pending;
    int usable = 0;
    while (usable < n && left[from[usable]] == 0) --left[to[usable++]];
    if (usable == n) return dropped;

    // The earliest step whose from-vertex is complete goes next: where the
    // key order is usable, that is the key order.
    const ByVertex readers(from, m), feeders(to, m);
    std::vector<int> cursor(feeders.first.begin(), feeders.first.end() - 1);
    std::vector<char> done(n, 0);
    int settled = 0;
    std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
    for (int s = 0; s < n; ++s)
        if (pending[from[s]] == 0) ready.push(s);
    auto settle = [&](int s) {
        done[s] = 1;
        ++settled;
        const int v = to[s];
        if (--pending[v] == 0)
            for (int r = readers.first[v]; r < readers.first[v + 1]; ++r) ready.push(readers.list[r]);
    };

    std::vector<PassStep> ordered;
    ordered.reserve(n);
    std::vector<int> seen_at(m, -1);
    std::vector<int> walk_vertices, walk_steps;
    int earliest = 0;
    while (settled < n) {
        if (!ready.empty()) {
            const int s = ready.top();
            ready.pop();
            if (done[s]) continue;
            ordered.push_back(steps[s]);
            settle(s);
            continue;
        }
        // Every step left waits for another step left, so walking back from
        // one of them, each time to a step that adds to the vertex the last
        // one reads, comes round to a vertex twice: a cycle.
        while (done[earliest]) ++earliest;
        walk_vertices.clear();
        walk_steps.clear();
        int v = from[earliest];
        while (seen_at[v] < 0) {
            seen_at[v] = static_cast<int>(walk_steps.size());
            walk_vertices.push_back(v);
            int& c = cursor[v];
            while (done[feeders.list[c]]) ++c;
            assert(c < feeders.first[v + 1]);
            walk_steps.push_back(feeders.list[c]);
            v = from[feeders.list[c]];
        }
        int last = walk_steps[seen_at[v]];
        for (int w = seen_at[v] + 1; w < static_cast<int>(walk_steps.size()); ++w)
            if (steps[walk_steps[w]].admitted > steps[last].admitted) last = walk_steps[w];
        for (int u : walk_vertices) seen_at[u] = -1;
        dropped.push_back(steps[last].edge);
        settle(last);
    }
    steps.swap(ordered);
    return dropped;
}

}  // namespace roadmesh
