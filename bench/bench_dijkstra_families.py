"""The one-to-all search itself against edsger (and scipy, for reference) on
several families of graphs, one origin each, weights already converted:

- road: the shared road-like network (bench/road_like.py, ~1M edges);
- grid: a square grid, two-way links between neighbours, each direction
  with its own uniformly random weight (~1M edges);
- berlin, anaheim: the real networks of the shared TNTP folder, free-flow
  times as weights (every node a plain vertex, zones too);
- region: a large road-like region (~5M edges).

Ours is the search itself: a run from the origin minus the same call from
an isolated vertex (argument conversion, the weights' gather into slot
order), as bench_figures.py and bench_dijkstra.py take it. edsger and scipy
are their whole one-to-all call. The machine is shared: every round times
each call once, in turn, so that a change in its load falls on all of them,
and the figure is the median over the rounds of each round's ratio. Each
timed call follows an untimed one of its own kind, so that ours pays for
clearing what a search like itself wrote (every label, after a full run).
A call that takes little time is timed over a batch of calls, the same
batch every round.

    PYTHONPATH=build/release/python .venv/bin/python bench/bench_dijkstra_families.py \
        [--families road,grid,berlin,anaheim,region] [--rounds 31]
"""

import argparse
import os
import sys
import time

# No search here uses BLAS; its idle threads would only spin beside them.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from edsger_peer import edsger_one_to_all  # noqa: E402
from road_like import road_like  # noqa: E402

import use_build  # noqa: E402,F401  (before roadmesh)
import roadmesh  # noqa: E402

TNTP = os.path.join(os.path.dirname(ROOT), "shared", "data", "tntp")
if not os.path.isdir(TNTP):
    TNTP = "/work/shared/data/tntp"

GOAL = 0.8  # ours / edsger, the search itself


def grid_uniform(side=500, seed=11, low=1.0, high=100.0):
    """A side x side grid, both directions of every neighbour pair, each
    directed edge with its own weight drawn uniformly from [low, high)."""
    rng = np.random.default_rng(seed)
    idx = np.arange(side * side).reshape(side, side)
    pairs = np.concatenate([
        np.stack([idx[:-1, :].ravel(), idx[1:, :].ravel()], 1),
        np.stack([idx[:, :-1].ravel(), idx[:, 1:].ravel()], 1),
    ])
    tails = np.concatenate([pairs[:, 0], pairs[:, 1]])
    heads = np.concatenate([pairs[:, 1], pairs[:, 0]])
    w = rng.uniform(low, high, len(tails)).astype(np.float32)
    return {"n": side * side, "tails": tails, "heads": heads, "w": w, "origin": (side // 2) * side + side // 2}


def road_family(side):
    net = road_like(side=side)
    return {"n": net["vertex_count"], "tails": net["tails"], "heads": net["heads"],
            "w": net["seconds"].astype(np.float32), "origin": (side // 2) * side + side // 2}


def tntp_family(file_name):
    """A TNTP net file: nodes numbered from 1 become vertices 0.., links
    edges in file order, free-flow times the weights; the origin is the
    vertex that reaches the most others, of the first few."""
    tails, heads, times = [], [], []
    with open(os.path.join(TNTP, file_name)) as f:
        for line in f:
            if "<END OF METADATA>" in line:
                break
        for line in f:
            fields = line.split()
            if not fields or fields[0] == "~":
                continue
            tails.append(int(fields[0]) - 1)
            heads.append(int(fields[1]) - 1)
            times.append(float(fields[4]))
    tails, heads = np.array(tails), np.array(heads)
    n = int(max(tails.max(), heads.max())) + 1
    w = np.array(times).astype(np.float32)
    from scipy.sparse.csgraph import dijkstra as sp_dijkstra
    csr = scipy_matrix(n, tails, heads, w.astype(np.float64))
    reach = [(int(np.isfinite(sp_dijkstra(csr, indices=o)).sum()), -o) for o in range(0, n, max(1, n // 20))]
    origin = -max(reach)[1]
    return {"n": n, "tails": tails, "heads": heads, "w": w, "origin": origin}


FAMILIES = {
    "road": lambda a: road_family(a.side),
    "grid": lambda a: grid_uniform(a.grid_side),
    "berlin": lambda a: tntp_family("berlin-center_net.tntp"),
    "anaheim": lambda a: tntp_family("Anaheim_net.tntp"),
    "region": lambda a: road_family(a.region_side),
}


def scipy_matrix(n, tails, heads, w64):
    """scipy's sparse matrix of the edges: of parallel edges the lightest,
    since building the matrix would add them up."""
    from scipy.sparse import csr_matrix
    order = np.lexsort((w64, heads, tails))
    t, h = tails[order], heads[order]
    first = np.ones(len(t), dtype=bool)
    first[1:] = (t[1:] != t[:-1]) | (h[1:] != h[:-1])
    keep = order[first]
    return csr_matrix((w64[keep], (tails[keep], heads[keep])), shape=(n, n))


def batch_seconds(call, batch):
    t0 = time.perf_counter()
    for _ in range(batch):
        call()
    return (time.perf_counter() - t0) / batch


def measure(name, fam, rounds, min_sample_s):
    from scipy.sparse.csgraph import dijkstra as sp_dijkstra

    n, tails, heads, w, origin = fam["n"], fam["tails"], fam["heads"], fam["w"], fam["origin"]
    m = len(tails)
    t0 = time.perf_counter()
    g = roadmesh.make_graph(
        [("e%d" % k, "v%d" % t, "v%d" % h) for k, (t, h) in enumerate(zip(tails.tolist(), heads.tolist()))],
        n + 1, m)
    for v in np.setdiff1d(np.arange(n), np.concatenate([tails, heads])).tolist():
        g.add_vertex("v%d" % v)  # a node no link names is a vertex all the same
    g.add_vertex("isolated")
    d = roadmesh.Dijkstra(g)
    w64 = w.astype(np.float64)  # the peers compute on the same values
    csr = scipy_matrix(n, tails, heads, w64)
    ed = edsger_one_to_all(tails, heads, w64)
    built_s = time.perf_counter() - t0
    o = "v%d" % origin
    calls = {"full": lambda: d.run(o, w), "isolated": lambda: d.run("isolated", w),
             "edsger": lambda: ed(origin),
             "scipy": lambda: sp_dijkstra(csr, directed=True, indices=origin)}

    # Labels: ours by our vertex index, mapped back to the family's.
    d.run(o, w)
    ours = np.array(d.get_vlabels(numpy=True))[[g.get_vertex("v%d" % v).idx for v in range(n)]]
    ref = sp_dijkstra(csr, directed=True, indices=origin)
    eds = ed(origin)
    reached = np.isfinite(ref)
    same_reach = bool(np.array_equal(np.isfinite(ours), reached) and np.array_equal(np.isfinite(eds), reached))
    err = float(np.max(np.abs(ours[reached] - ref[reached]) / np.maximum(ref[reached], 1.0)))

    # A batch per call long enough to time: at least min_sample_s.
    batches = {}
    for k, call in calls.items():
        call()
        one = batch_seconds(call, 1)
        batches[k] = max(1, int(min_sample_s / max(one, 1e-7)))
    times = {k: [] for k in calls}
    for r in range(rounds):
        keys = list(calls) if r % 2 == 0 else list(reversed(calls))
        for k in keys:
            calls[k]()  # untimed: the timed one follows a call of its kind
            times[k].append(batch_seconds(calls[k], batches[k]))
    t = {k: np.array(v) for k, v in times.items()}
    itself = t["full"] - t["isolated"]
    ratio_ed = float(np.median(itself / t["edsger"]))
    ratio_sp = float(np.median(itself / t["scipy"]))
    # The spread of the per-round ratios: their quartiles.
    q1, q3 = np.percentile(itself / t["edsger"], [25, 75])
    print("%-8s %8d %9d %8.0f s | %9.3f %9.3f %9.3f %9.3f | %6.3f [%5.3f-%5.3f] %6.3f | %s %s %.1e"
          % (name, n, m, built_s, np.median(itself) * 1e3, np.median(t["isolated"]) * 1e3,
             np.median(t["edsger"]) * 1e3, np.median(t["scipy"]) * 1e3, ratio_ed, q1, q3, ratio_sp,
             "met" if ratio_ed <= GOAL else "NOT met", "reach ok" if same_reach else "REACH DIFFERS", err),
          flush=True)
    return ratio_ed


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--families", default=",".join(FAMILIES))
    ap.add_argument("--rounds", type=int, default=31)
    ap.add_argument("--side", type=int, default=500, help="road-like grid side (~1M edges)")
    ap.add_argument("--grid-side", type=int, default=500, help="random-weight grid side (~1M edges)")
    ap.add_argument("--region-side", type=int, default=1120, help="large region grid side (~4.9M edges)")
    ap.add_argument("--min-sample-ms", type=float, default=20.0, help="shortest timed batch of one call")
    args = ap.parse_args()
    print("search itself = run from the origin - run from an isolated vertex; median of %d paired rounds"
          % args.rounds)
    print("%-8s %8s %9s %10s | %9s %9s %9s %9s | %-22s %6s | goal <= %.1f x edsger, labels vs scipy"
          % ("family", "vertices", "edges", "build", "ours ms", "fixed ms", "edsger ms", "scipy ms",
             "x edsger [quartiles]", "x scipy", GOAL))
    for name in args.families.split(","):
        measure(name, FAMILIES[name](args), args.rounds, args.min_sample_ms / 1e3)


if __name__ == "__main__":
    main()
