"""Building a directed graph of about one million edges from Python rows
(edge id, tail id, head id): roadmesh (summarize + make_graph) against
networkx DiGraph.add_edges_from and igraph Graph.TupleList, same rows, edge
ids kept by every library. Each library runs in a fresh process so that its
peak memory is its own; memory is the growth of the resident set over the
rows alone, per edge.

    .venv/bin/python bench/bench_graph_build.py [--side 500]
"""

import argparse
import json
import os
import resource
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "build", "release", "python"))


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def build(library, rows):
    if library == "roadmesh":
        import roadmesh

        n_vertices, n_edges = roadmesh.summarize(rows)
        return roadmesh.make_graph(rows, n_vertices, n_edges)
    if library == "networkx":
        import networkx

        g = networkx.DiGraph()
        g.add_edges_from((t, h, {"id": e}) for e, t, h in rows)
        return g
    if library == "igraph":
        import igraph

        return igraph.Graph.TupleList(((t, h, e) for e, t, h in rows), directed=True, edge_attrs=["id"])
    raise ValueError(library)


def measure(library, side):
    import gc

    from road_like import road_like, rows_of

    rows = rows_of(road_like(side))
    __import__("roadmesh" if library == "roadmesh" else library)
    gc.collect()
    before = rss_bytes()
    start = time.perf_counter()
    graph = build(library, rows)
    seconds = time.perf_counter() - start
    after = rss_bytes()
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    del graph
    return {"edges": len(rows), "seconds": seconds, "kept": after - before, "peak": peak - before}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--side", type=int, default=500)
    parser.add_argument("--one", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.one:
        print(json.dumps(measure(args.one, args.side)))
        return
    results = {}
    for library in ["roadmesh", "igraph", "networkx"]:
        out = subprocess.run([sys.executable, __file__, "--side", str(args.side), "--one", library],
                             capture_output=True, text=True)
        if out.returncode != 0:
            print("%-9s failed: %s" % (library, out.stderr.strip().splitlines()[-1:]))
            continue
        results[library] = json.loads(out.stdout)
    base = results.get("roadmesh")
    print("%-9s %9s %8s %12s %12s %9s" % ("library", "edges", "seconds", "kept B/edge", "peak B/edge", "time x"))
    for library, r in results.items():
        ratio = r["seconds"] / base["seconds"] if base else float("nan")
        print("%-9s %9d %8.3f %12.0f %12.0f %9.2f" % (
            library, r["edges"], r["seconds"], r["kept"] / r["edges"], r["peak"] / r["edges"], ratio))


if __name__ == "__main__":
    main()
