"""One-to-all Dijkstra on the shared road-like network (about one million
edges), side by side with scipy, igraph, NetworKit and networkx on the same
graph and weights. Prints median times and ratios to roadmesh.

roadmesh is timed twice: `run` from an origin that reaches the whole
network, and `run` from an isolated vertex, which is the fixed cost of a
run (reading the weights from Python, copying them into adjacency order,
clearing the labels). The search proper is the difference.

    PYTHONPATH=build/release/python .venv/bin/python bench/bench_dijkstra.py
"""

import argparse
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from timing import median_seconds  # noqa: E402
from road_like import road_like, rows_of  # noqa: E402

import use_build  # noqa: E402,F401  (before roadmesh)
import roadmesh  # noqa: E402


def igraph_peer(net, w, origin, args):
    import igraph

    tails, heads = net["tails"], net["heads"]
    ig = igraph.Graph(n=net["vertex_count"], edges=np.stack([tails, heads], 1).tolist(), directed=True)
    ig.es["weight"] = w.tolist()
    seconds = median_seconds(lambda: ig.distances(source=origin, weights="weight", mode="out"), args.repeat)
    return seconds, np.array(ig.distances(source=origin, weights="weight", mode="out")[0])


def networkit_peer(net, w, origin, args):
    import networkit as nk

    nk.setNumberOfThreads(1)
    nkg = nk.Graph(net["vertex_count"], weighted=True, directed=True)
    nkg.addEdges((w, (net["tails"].astype(np.uint64), net["heads"].astype(np.uint64))))

    def nk_run():
        s = nk.distance.Dijkstra(nkg, origin, storePaths=False)
        s.run()
        return s

    seconds = median_seconds(nk_run, args.repeat)
    labels = np.array(nk_run().getDistances())
    labels[labels > 1e300] = np.inf
    return seconds, labels


def networkx_peer(net, w, origin, args):
    import networkx as nx

    nxg = nx.DiGraph()
    nxg.add_weighted_edges_from(zip(net["tails"].tolist(), net["heads"].tolist(), w.tolist()))
    return median_seconds(lambda: nx.single_source_dijkstra_path_length(nxg, origin), args.networkx_repeat), None


# Libraries timed beside roadmesh when they are installed (requirements/bench.txt).
PEERS = (("igraph", igraph_peer), ("networkit", networkit_peer), ("networkx", networkx_peer))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--side", type=int, default=500)
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--networkx-repeat", type=int, default=1)
    args = ap.parse_args()

    net = road_like(side=args.side)
    n, tails, heads = net["vertex_count"], net["tails"], net["heads"]
    seconds64 = net["seconds"]
    seconds32 = seconds64.astype(np.float32)
    # Every search gets the float32 weights, so all compute on the same values.
    w = seconds32.astype(np.float64)
    origin = (args.side // 2) * args.side + args.side // 2
    print("network: %d vertices, %d edges; origin %d; median of %d runs" % (n, len(tails), origin, args.repeat))

    results = {}

    g = roadmesh.make_graph(rows_of(net), n, len(tails))
    g.add_vertex("isolated")
    d = roadmesh.Dijkstra(g)
    origin_id = "v%d" % origin
    ours = np.array([g.get_vertex("v%d" % v).idx for v in range(n)])
    search32 = median_seconds(lambda: d.run(origin_id, seconds32), args.repeat)
    fixed32 = median_seconds(lambda: d.run("isolated", seconds32), args.repeat)
    fixed64 = median_seconds(lambda: d.run("isolated", seconds64), args.repeat)
    weights_list = seconds32.astype(np.float64).tolist()
    fixed_list = median_seconds(lambda: d.run("isolated", weights_list), max(1, args.repeat // 2))
    d.run(origin_id, seconds32)
    ours_labels = np.array(d.get_vlabels())[ours]
    results["roadmesh"] = search32

    from scipy.sparse import csr_matrix
    from scipy.sparse.csgraph import dijkstra as sp_dijkstra

    csr = csr_matrix((w, (tails, heads)), shape=(n, n))
    results["scipy"] = median_seconds(lambda: sp_dijkstra(csr, directed=True, indices=origin), args.repeat)
    ref = sp_dijkstra(csr, directed=True, indices=origin)

    skipped = []
    labels_of = {"roadmesh": ours_labels}
    for name, peer in PEERS:
        try:
            results[name], labels = peer(net, w, origin, args)
        except ImportError as missing:
            skipped.append(f"{name} (no module {missing.name})")
            continue
        if labels is not None:
            labels_of[name] = labels

    for name, labels in labels_of.items():
        err = np.max(np.abs(labels - ref) / np.maximum(ref, 1.0))
        print("  %-10s max relative difference to scipy: %.2e" % (name, err))
    if skipped:
        print("  not installed, left out: " + ", ".join(skipped))

    print("\n%-30s %10s %10s" % ("search (time only the call)", "ms", "x roadmesh"))
    for name, t in results.items():
        print("%-30s %10.1f %10.2f" % (name, t * 1e3, t / search32))
    print("\nroadmesh fixed cost of a run (from an isolated vertex):")
    print("  float32 array %.1f ms, float64 array %.1f ms, list of float %.1f ms"
          % (fixed32 * 1e3, fixed64 * 1e3, fixed_list * 1e3))
    print("  search proper (float32 run minus fixed): %.1f ms" % ((search32 - fixed32) * 1e3))
    if "networkx" in results:
        print("  networkx ran %d time(s) on the full network" % args.networkx_repeat)


if __name__ == "__main__":
    main()
