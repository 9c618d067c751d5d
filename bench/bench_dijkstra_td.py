"""One-to-all time-dependent search (Dijkstra_TD) on the road-like network
of about 100,000 links held in a NetworkLinks, with a profile file of random
speeds and forbidden turns at 2 % of the vertices, to every vertex and to a
horizon of 5 minutes (what an isochrone of 5 minutes searches); beside it, in the same
run and on the same graph: the time-dependent hyperpath of spread 0 to one
destination at the 95th percentile of the free-flow time (what one
arrival cost before), Dijkstra_TD on free-flow times, and the plain
Dijkstra on free-flow times (vertex labels, no turns), with scipy's
Dijkstra on the same weights when scipy is installed.

Run: .venv/bin/python bench/bench_dijkstra_td.py [--side 160] [--repeat 5]
"""

import argparse
import os
import sys
import tempfile

import h5py
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE]
from bench_hyperpath_td import random_profile  # noqa: E402
from road_like import road_like, rows_of  # noqa: E402
from timing import median_seconds  # noqa: E402

import use_build  # noqa: E402,F401  (before roadmesh)
import roadmesh  # noqa: E402

DEPARTURE = 8 * 3600


def forbidden_turns(net, rng, share=0.02):
    """(from edges, to edges): at a share of the vertices, one turn from an
    entering link onto a leaving one."""
    tails, heads = net["tails"], net["heads"]
    entering = {}
    for e, h in enumerate(heads.tolist()):
        entering.setdefault(h, []).append(e)
    pairs = []
    for e, t in enumerate(tails.tolist()):
        if t in entering and rng.random() < share:
            pairs.append((int(rng.choice(entering[t])), e))
    return np.array([a for a, _ in pairs], dtype=np.int32), np.array([b for _, b in pairs], dtype=np.int32)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--side", type=int, default=160)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    rng = np.random.default_rng(11)
    net = road_like(side=args.side)
    m = len(net["tails"])
    graph = roadmesh.make_graph(rows_of(net), net["vertex_count"], m)
    with tempfile.TemporaryDirectory() as folder:
        profile = os.path.join(folder, "speeds.h5")
        with h5py.File(profile, "w") as f:
            f.create_dataset("speeds", data=random_profile(net, rng))
        links = roadmesh.NetworkLinks(graph, net["length_m"].astype(np.float32), net["speed_kmh"].astype(np.float32),
                                      np.arange(m, dtype=np.uint64) * 96, [""] * m)
        links.open_hdf(profile, "speeds")
        links.set_turn_restrictions(*forbidden_turns(net, rng))
        origin = "v%d" % (net["vertex_count"] // 2 + args.side // 2)
        plain = roadmesh.Dijkstra(graph)
        plain.run(origin, links)
        free = plain.get_vlabels(numpy=True)
        destination = graph.get_vertex(int(np.argsort(free)[int(0.95 * np.isfinite(free).sum())])).id
        search, hyperpath = roadmesh.Dijkstra_TD(graph), roadmesh.Hyperpath_TD(graph)
        search.run(origin, DEPARTURE, links)  # profiles read once, as every later run finds them
        figures = {
            "Dijkstra_TD, one to all": median_seconds(lambda: search.run(origin, DEPARTURE, links), args.repeat),
            "Dijkstra_TD, horizon 300 s": median_seconds(lambda: search.run(origin, DEPARTURE, links, 300.0),
                                                        args.repeat),
            "Hyperpath_TD spread 0, one pair": median_seconds(
                lambda: hyperpath.run(origin, destination, DEPARTURE, links, 0.0), args.repeat),
            "Dijkstra_TD free flow, one to all": median_seconds(lambda: search.run_free_flow(origin, links),
                                                                args.repeat),
            "Dijkstra free flow, one to all": median_seconds(lambda: plain.run(origin, links), args.repeat),
        }
        try:
            from scipy.sparse import csr_matrix
            from scipy.sparse.csgraph import dijkstra

            n = net["vertex_count"]
            matrix = csr_matrix((net["seconds"], (net["tails"], net["heads"])), shape=(n, n))
            start = graph.get_vertex(origin).idx
            figures["scipy dijkstra free flow, one to all"] = median_seconds(
                lambda: dijkstra(matrix, indices=start), args.repeat)
        except ImportError:
            pass
    base = figures["Dijkstra free flow, one to all"]
    print(f"road-like network: {m} links, {net['vertex_count']} vertices, "
          f"{len(links.turn_restrictions()[0])} forbidden turns; median of {args.repeat}")
    for name, seconds in figures.items():
        print(f"  {name:40s} {seconds * 1e3:8.2f} ms  {seconds / base:5.2f} x Dijkstra")


if __name__ == "__main__":
    main()
