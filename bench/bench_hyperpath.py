"""Static hyperpath on the shared road-like network (about one million links)
against this library's own one-to-all Dijkstra on the same graph, in one run.

weights_min are travel times in seconds, weights_max 1.5 times those. The
hyperpath runs with every h zero, with h the lower-bound travel time from
each vertex to the destination (a one-to-all search on the reversed
network), and with h the lower-bound time from the origin to each vertex.
The search grows backwards from the destination and h is added for an
edge's tail, so it is the last of these that steers it towards the origin.
Times are the best of several runs; the ratios are hyperpath time over
Dijkstra time.

Run: .venv/bin/python bench/bench_hyperpath.py
"""

import os
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from road_like import road_like, rows_of  # noqa: E402

import use_build  # noqa: E402,F401  (before roadmesh)
import roadmesh  # noqa: E402

REPEATS = 5


def best_of(fn, repeats=REPEATS):
    best = float("inf")
    for _ in range(repeats):
        t = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t)
    return best


def vertex_order(g, count):
    """Graph vertex index of network vertex k, for every k."""
    order = np.empty(count, dtype=np.int64)
    for k in range(count):
        order[k] = g.get_vertex("v%d" % k).idx
    return order


def lower_bound(net, vertex, g_index, towards):
    """Shortest travel time from every vertex to `vertex` (towards=True) or
    from `vertex` to every vertex, by graph vertex index."""
    try:
        from scipy.sparse import csr_matrix
        from scipy.sparse.csgraph import dijkstra
    except ImportError:
        return None
    n = net["vertex_count"]
    ends = (net["heads"], net["tails"]) if towards else (net["tails"], net["heads"])
    matrix = csr_matrix((net["seconds"], ends), shape=(n, n))
    dist = dijkstra(matrix, directed=True, indices=vertex)
    h = np.empty(n, dtype=np.float64)
    h[g_index] = dist
    # Unconnected vertices: any finite value will do.
    h[~np.isfinite(h)] = 0.0
    return h


def main():
    net = road_like()
    n, m = net["vertex_count"], len(net["tails"])
    g = roadmesh.make_graph(rows_of(net), n, m)
    side = int(round(n ** 0.5))
    origin_k = (side // 4) * side + side // 4
    dest_k = (3 * side // 4) * side + 3 * side // 4
    origin, dest = "v%d" % origin_k, "v%d" % dest_k
    print("network: %d vertices, %d links; origin %s, destination %s" % (n, m, origin, dest))

    wmin = np.asarray(net["seconds"], dtype=np.float64)
    wmax = 1.5 * wmin
    g_index = vertex_order(g, n)
    zero_h = np.zeros(n, dtype=np.float64)
    to_dest_h = lower_bound(net, dest_k, g_index, towards=True)
    from_origin_h = lower_bound(net, origin_k, g_index, towards=False)

    hp = roadmesh.Hyperpath(g)
    timings = {}

    def hyperpath(h):
        hp.run(origin, dest, wmin, wmax, h)

    sizes = {}
    cases = [("h = 0", zero_h), ("h = time to destination", to_dest_h), ("h = time from origin", from_origin_h)]
    for name, h in cases:
        if h is None:
            print("scipy not installed: no %s" % name)
            continue
        timings["hyperpath, " + name] = best_of(lambda: hyperpath(h))
        sizes[name] = len(hp.get_hyperpath())

    d = roadmesh.Dijkstra(g)

    def one_to_all():
        d.run(origin, wmin)
        d.get_vlabels()

    dijkstra_time = best_of(one_to_all)

    scipy_time = None
    try:
        from scipy.sparse import csr_matrix
        from scipy.sparse.csgraph import dijkstra as scipy_dijkstra
        matrix = csr_matrix((wmin, (net["tails"], net["heads"])), shape=(n, n))
        scipy_time = best_of(lambda: scipy_dijkstra(matrix, directed=True, indices=origin_k))
    except ImportError:
        pass

    print()
    print("%-42s %10s %12s" % ("search", "best [ms]", "vs Dijkstra"))
    for name, t in timings.items():
        ratio = "%.2f" % (t / dijkstra_time) if dijkstra_time else "-"
        print("%-42s %10.1f %12s" % (name, 1000 * t, ratio))
    if dijkstra_time:
        print("%-42s %10.1f %12s" % ("Dijkstra one-to-all", 1000 * dijkstra_time, "1.00"))
    if scipy_time:
        # For scale only: another library's one-to-all search on the same graph.
        ratio = "%.2f" % (scipy_time / dijkstra_time) if dijkstra_time else "-"
        print("%-42s %10.1f %12s" % ("scipy.sparse.csgraph.dijkstra one-to-all", 1000 * scipy_time, ratio))
    print()
    for name, size in sizes.items():
        print("links in the hyperpath with %s: %d" % (name, size))


if __name__ == "__main__":
    main()
