"""How the one-to-all search's time per vertex grows with the graph, ours
and edsger's side by side: road-like grids (bench/road_like.py) from one
whose search fits a core's own cache to one far past the shared cache.
Time per vertex that stays flat is n log n or better; the steps it takes
where the search's arrays outgrow a cache are the memory's, and a peer
that pays them too shows they are not this search's own. The same search
on the same graph with its vertices numbered in the order the search
settles them ("settle order") reads every array nearly in order: what it
costs there is the search's own work, without the waits for memory.

    PYTHONPATH=build/release/python .venv/bin/python bench/bench_dijkstra_scaling.py \
        [--sides 75,150,300,600,1200] [--budget 1.0]
"""

import argparse
import math
import os
import sys

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from bench_dijkstra_families import road_family  # noqa: E402
from edsger_peer import edsger_one_to_all  # noqa: E402
from timing import budget_times  # noqa: E402

import use_build  # noqa: E402,F401  (before roadmesh)
import roadmesh  # noqa: E402


def measure(side, budget):
    fam = road_family(side)
    n, tails, heads, w, origin = fam["n"], fam["tails"], fam["heads"], fam["w"], fam["origin"]
    graph = roadmesh._roadmesh.graph_of_ends([f"v{v}" for v in range(n)], [f"e{k}" for k in range(len(tails))],
                                             tails, heads)
    search = roadmesh.Dijkstra(graph)
    ours = float(np.median(budget_times(lambda: search.run(f"v{origin}", w), budget)))
    peer = edsger_one_to_all(tails, heads, w)
    theirs = float(np.median(budget_times(lambda: peer(origin), budget)))
    return n, len(tails), ours, theirs, settle_order_seconds(search, n, tails, heads, w, origin, budget)


def settle_order_seconds(search, n, tails, heads, w, origin, budget):
    """The search again on the graph whose vertex k is the k-th the first
    search settled (unreached ones last), its edges in the order of their
    new tails (each vertex's list in the order it had): the same
    identifiers, lists and weights, only the arrays' order differs."""
    order = np.argsort(search.get_vlabels(numpy=True), kind="stable")
    index_of = np.empty(n, dtype=np.int64)
    index_of[order] = np.arange(n)
    edges = np.argsort(index_of[tails], kind="stable")
    graph = roadmesh._roadmesh.graph_of_ends([f"v{v}" for v in order], [f"e{k}" for k in edges],
                                             index_of[tails][edges], index_of[heads][edges])
    settled = roadmesh.Dijkstra(graph)
    weights = np.ascontiguousarray(w[edges])
    return float(np.median(budget_times(lambda: settled.run(f"v{origin}", weights), budget)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sides", default="75,150,300,600,1200")
    parser.add_argument("--budget", type=float, default=1.0, help="seconds of runs per search and size")
    ns = parser.parse_args()
    print("%9s %10s | %9s %9s %9s | %13s %13s | %s" % (
        "vertices", "edges", "ours ms", "edsger ms", "settled ms", "ours ns/vert", "edsger ns/v",
        "k from the size before (ours, edsger, ours in settle order)"))
    before = None
    for side in [int(s) for s in ns.sides.split(",")]:
        n, m, ours, theirs, settled = measure(side, ns.budget)
        growth = ""
        if before is not None:
            scale = math.log(m / before[0])
            growth = "%.3f, %.3f, %.3f (m log m: %.3f)" % (
                math.log(ours / before[1]) / scale, math.log(theirs / before[2]) / scale,
                math.log(settled / before[3]) / scale,
                math.log(m * math.log(m) / (before[0] * math.log(before[0]))) / scale)
        print("%9d %10d | %9.3f %9.3f %9.3f | %13.1f %13.1f | %s" % (
            n, m, ours * 1e3, theirs * 1e3, settled * 1e3, ours / n * 1e9, theirs / n * 1e9, growth), flush=True)
        before = (m, ours, theirs, settled)


if __name__ == "__main__":
    main()
