"""An origin-destination matrix of travel times on the road-like network of
about 100,000 links: roadmesh.batch.matrix (one search per origin on the
batch's threads, default: every core) beside scipy's
dijkstra(indices=origins) (one process, one thread) with its columns taken
at the destinations, on the same weights as given (float64 seconds), in the
same run. Prints median times, the ratio and the largest relative
difference between the two matrices (ours sums in float32).

The machine's load average is printed: other processes on the same cores
lower the threads' figure.

    PYTHONPATH=build/release/python .venv/bin/python bench/bench_matrix.py [--side 160] [--size 1000]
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
from roadmesh import batch  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--side", type=int, default=160)
    ap.add_argument("--size", type=int, default=1000, help="origins and destinations each")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--threads", type=int, default=None, help="batch threads (default: every core)")
    args = ap.parse_args()

    net = road_like(side=args.side)
    n, tails, heads, seconds = net["vertex_count"], net["tails"], net["heads"], net["seconds"]
    rng = np.random.default_rng(11)
    origins = rng.choice(n, args.size, replace=False)
    destinations = rng.choice(n, args.size, replace=False)
    print("network: %d vertices, %d links; %d x %d matrix; %d cores, load average %.1f %.1f %.1f; median of %d"
          % ((n, len(tails), args.size, args.size, os.cpu_count()) + os.getloadavg() + (args.repeat,)))

    g = roadmesh.make_graph(rows_of(net), n, len(tails))
    search = batch.DijkstraSearch(g, seconds)
    search.loaded()  # as by an earlier batch
    origin_ids = ["v%d" % v for v in origins]
    destination_ids = ["v%d" % v for v in destinations]

    def ours():
        times, errors = batch.matrix(search, origin_ids, destination_ids, threads=args.threads)
        assert not errors
        return times

    from scipy.sparse import csr_matrix
    from scipy.sparse.csgraph import dijkstra as sp_dijkstra

    csr = csr_matrix((seconds, (tails, heads)), shape=(n, n))

    def scipy_matrix():
        return sp_dijkstra(csr, directed=True, indices=origins)[:, destinations]

    # Turn about, so that a burst of other work on the machine falls on both.
    times = {"roadmesh": [], "scipy": []}
    for _ in range(args.repeat):
        times["roadmesh"].append(median_seconds(ours, 1))
        times["scipy"].append(median_seconds(scipy_matrix, 1))
    ours_t, scipy_t = (float(np.median(times[k])) for k in ("roadmesh", "scipy"))
    single_t = median_seconds(lambda: batch.matrix(search, origin_ids, destination_ids, threads=1), 1)

    got, ref = ours(), scipy_matrix()
    finite = np.isfinite(ref)
    assert np.array_equal(finite, np.isfinite(got))
    err = np.max(np.abs(got[finite] - ref[finite]) / np.maximum(ref[finite], 1.0)) if finite.any() else 0.0
    print("  max relative difference to scipy: %.2e" % err)
    print("\n%-40s %10s %12s" % ("matrix", "s", "scipy / it"))
    print("%-40s %10.2f %12.2f" % ("roadmesh batch.matrix, %s threads" % (args.threads or "all"), ours_t,
                                   scipy_t / ours_t))
    print("%-40s %10.2f %12.2f" % ("roadmesh batch.matrix, 1 thread", single_t, scipy_t / single_t))
    print("%-40s %10.2f %12.2f" % ("scipy dijkstra(indices=origins)", scipy_t, 1.0))
    pairs_by_origin(net, search, args)


class Ungrouped(batch.DijkstraSearch):
    """batch.run as it was before origins were grouped per chunk: one search
    per distinct origin of each piece."""

    grouped_by = None


def pairs_by_origin(net, search, args):
    """batch.run of 10,000 pairs from 100 origins in no order: grouped per
    chunk (about 100 searches), beside one search per origin of each piece."""
    rng = np.random.default_rng(12)
    n = net["vertex_count"]
    starts = rng.choice(n, 100, replace=False)
    queries = {"origin": ["v%d" % v for v in starts[rng.integers(0, 100, 10000)]],
               "destination": ["v%d" % v for v in rng.integers(0, n, 10000)]}
    ungrouped = Ungrouped(search.graph, search.weights)
    ungrouped.loaded()
    grouped_t = median_seconds(lambda: batch.run(search, queries, threads=args.threads, as_frame=False), args.repeat)
    ungrouped_t = median_seconds(lambda: batch.run(ungrouped, queries, threads=args.threads, as_frame=False),
                                 args.repeat)
    same = np.array_equal(batch.run(search, queries, as_frame=False).queries["label"],
                          batch.run(ungrouped, queries, as_frame=False).queries["label"])
    print("\nbatch.run, 10,000 pairs from 100 origins (%s threads; labels the same: %s)"
          % (args.threads or "all", same))
    print("%-40s %10.2f %12s" % ("grouped by origin per chunk", grouped_t, "%.2f x" % (ungrouped_t / grouped_t)))
    print("%-40s %10.2f %12s" % ("one search per origin of each piece", ungrouped_t, "1.00 x"))


if __name__ == "__main__":
    main()
