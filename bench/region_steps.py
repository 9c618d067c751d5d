"""The steps of bench_region.py, each run in a child process of its own:

    python bench/region_steps.py STEP '{"argument": ...}'

prints one JSON line: what the step measured (seconds of the step itself,
counts) and the process's RSS before the step began (after the imports),
so that the parent can tell the step's memory from the interpreter's."""

from __future__ import annotations

import json
import os
import resource
import subprocess
import sys
import time

# No step uses BLAS; its idle threads would only spin beside the searches.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(os.path.dirname(HERE), "tools")]

import use_build  # noqa: E402,F401
from edsger_peer import edsger_one_to_all  # noqa: E402
from timing import budget_times  # noqa: E402

import roadmesh  # noqa: E402
from roadmesh import batch  # noqa: E402

LINK_TABLE, NODE_TABLE = "bench_links", "bench_nodes"
COPY_LINKS, COPY_NODES = "bench_copy_links", "bench_copy_nodes"
EIGHT_AM = 8 * 3600


def timed(call):
    start = time.perf_counter()
    out = call()
    return time.perf_counter() - start, out


def timed_twice(call):
    """(first seconds, second seconds, the second's result): the first run
    in a fresh process also pays what a process pays once (loading the
    modules the step imports lazily, their first use), which the second
    does not; the growth from one size to another compares second runs.
    The first result is gone before the second run starts."""
    import gc

    first, out = timed(call)
    del out  # not alive beside the second run's
    gc.collect()
    again, out = timed(call)
    return first, again, out


def rss_parts():
    """This process's RSS now, split into its own (anonymous) memory and
    the pages of files it maps: a profile file the store maps counts as
    file pages, which the kernel may drop and other processes share."""
    parts = {}
    with open("/proc/self/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("RssAnon", "RssFile"):
                parts[key] = int(value.split()[0]) * 1024
    return {"rss_anon_end": parts.get("RssAnon", 0), "rss_file_end": parts.get("RssFile", 0)}


def current_rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def generate(a):
    from region_extract import write_region

    if os.path.exists(a["extract"]):
        os.remove(a["extract"])
    seconds, written = timed(lambda: write_region(a["extract"], a["links"], a["towns"], a["seed"]))
    return {"seconds": seconds, "bytes": os.path.getsize(a["extract"]), **written}


def import_folder(a):
    from roadmesh.osm import import_extract

    seconds, again, result = timed_twice(
        lambda: import_extract(a["extract"], out=a["folder"], replace=True, progress=False))
    counts = result.network.counts
    return {"seconds": seconds, "again_seconds": again, "links": counts.links, "nodes": counts.nodes, "turn_pairs": len(result.turn_pairs),
            "folder_bytes": sum(e.stat().st_size for e in os.scandir(a["folder"]))}


def import_postgis(a):
    from roadmesh.osm import import_extract

    seconds, again, result = timed_twice(lambda: import_extract(a["extract"], table=LINK_TABLE, nodes_table=NODE_TABLE,
                                                               replace=True, progress=False))
    return {"seconds": seconds, "again_seconds": again, "links": result.network.counts.links, "nodes": result.network.counts.nodes}


def psql(script):
    subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c", script], check=True,
                   stdout=subprocess.DEVNULL)


def copy_baseline(a):
    """The import's rows, written to CSV files (untimed), then loaded into
    tables of the same definition with COPY (the primary key in place, as
    the import has it), and given the same GiST indexes and statistics."""
    links_csv, nodes_csv = (os.path.join(a["work"], name) for name in ("links.csv", "nodes.csv"))
    for table, path in ((LINK_TABLE, links_csv), (NODE_TABLE, nodes_csv)):
        psql(f"\\copy {table} TO '{path}' (FORMAT csv)")
    for table in (COPY_LINKS, COPY_NODES):
        psql(f"DROP TABLE IF EXISTS {table}")
    tables = ((COPY_LINKS, LINK_TABLE, "linkcode", links_csv), (COPY_NODES, NODE_TABLE, "nodecode", nodes_csv))
    copy = "".join(f"CREATE TABLE {new} (LIKE {old} INCLUDING DEFAULTS INCLUDING CONSTRAINTS);"
                   f" ALTER TABLE {new} ADD PRIMARY KEY ({key});" for new, old, key, _ in tables)
    copy_seconds, _ = timed(lambda: (psql(copy), [psql(f"\\copy {new} FROM '{path}' (FORMAT csv)")
                                                  for new, _, _, path in tables]))
    index_seconds, _ = timed(lambda: [psql(f"CREATE INDEX ON {new} USING gist (geom); ANALYZE {new}")
                                      for new, _, _, _ in tables])
    csv_bytes = sum(os.path.getsize(path) for *_, path in tables)
    for table in (COPY_LINKS, COPY_NODES):
        psql(f"DROP TABLE {table}")
    for *_, path in tables:
        os.remove(path)
    return {"seconds": copy_seconds + index_seconds, "copy_seconds": copy_seconds, "index_seconds": index_seconds,
            "csv_bytes": csv_bytes}


def open_folder(a):
    seconds, again, network = timed_twice(lambda: roadmesh.Network.open(a["folder"]))
    return {"seconds": seconds, "again_seconds": again, "edges": network.graph.edge_num, "vertices": network.graph.vertex_num}


def make_graph_dijkstra(a):
    """make_graph from the link table and one Dijkstra on the free-flow
    times the helper read; memory per edge is the peak above the start."""
    helper = roadmesh.Drmhelper()
    build, graph = timed(lambda: helper.make_graph(LINK_TABLE, a["nodes"], a["links"]))
    search = roadmesh.Dijkstra(graph)
    origin = graph.get_vertex(graph.vertex_num // 2).id
    run, _ = timed(lambda: search.run(origin, helper))
    return {"seconds": build + run, "make_graph_seconds": build, "dijkstra_seconds": run,
            "edges": graph.edge_num, "vertices": graph.vertex_num}


def _held_rss():
    """RSS once freed memory is handed back, so what is measured is what
    the objects alive hold, not what their making passed through."""
    import ctypes
    import gc

    gc.collect()
    ctypes.CDLL("libc.so.6").malloc_trim(0)
    return current_rss()


def graph_dijkstra(a):
    """The graph alone (its vertices, edges, identifiers and flat lists)
    and one Dijkstra on it, built from the folder's link ends: the memory
    they hold, per edge, without the link attribute tables a Drmhelper or a
    Network keeps beside them. The identifier lists are the caller's input
    and are freed before the baseline, as bench_figures does."""
    import pyarrow.parquet as pq

    links = pq.read_table(os.path.join(a["folder"], "links.parquet"),
                          columns=["linkcode", "fvertex", "tvertex", "basic_length", "ffspeed"])
    vertex_ids = pq.read_table(os.path.join(a["folder"], "nodes.parquet"), columns=["vertex_id"])
    weights = (links["basic_length"].to_numpy() / (links["ffspeed"].to_numpy() / 3.6)).astype(np.float32)
    tails, heads = links["fvertex"].to_numpy(), links["tvertex"].to_numpy()
    ids, codes = vertex_ids["vertex_id"].to_pylist(), links["linkcode"].to_pylist()
    del links, vertex_ids
    build, graph = timed(lambda: roadmesh._roadmesh.graph_of_ends(ids, codes, tails, heads))
    del ids, codes, tails, heads
    search = roadmesh.Dijkstra(graph)
    run, _ = timed(lambda: search.run(graph.get_vertex(graph.vertex_num // 2).id, weights))
    edges, vertices = graph.edge_num, graph.vertex_num
    held = _held_rss()
    del search, graph
    base = _held_rss()
    return {"seconds": build + run, "build_seconds": build, "dijkstra_seconds": run, "edges": edges,
            "vertices": vertices, "held_bytes": held - base}


def _corner(network):
    """The vertex nearest to the south-west corner of the extract."""
    xy = network.vertex_coordinates()
    (origin,), _ = network.nearest_vertices([xy[:, 0].min()], [xy[:, 1].min()])
    return str(origin)


def _inner_pair(network):
    """Vertices near the points at a fifth and four fifths of the
    vertices' spread in longitude and latitude: inside the streets of the
    town, or of two towns of a region that lie apart, not on its ring."""
    xy = network.vertex_coordinates()
    lons, lats = np.quantile(xy[:, 0], [0.2, 0.8]), np.quantile(xy[:, 1], [0.2, 0.8])
    (origin, destination), _ = network.nearest_vertices(lons, lats)
    return str(origin), str(destination)


def dijkstra(a):
    """One-to-all from the south-west corner, ours and edsger's (the fastest
    peer) on the same graph and weights, each the median of its runs (a
    second's worth, 5 at least): the peer's growth from the city to the
    region shows what the caches cost any search of this kind."""
    network = roadmesh.Network.open(a["folder"])
    search = roadmesh.Dijkstra(network.graph)
    origin = _corner(network)
    times = budget_times(lambda: search.run(origin, network), most=201)
    labels = search.get_vlabels(numpy=True)
    out = {"seconds": float(np.median(times)), "runs": times, "edges": network.graph.edge_num,
           "reached": int(np.isfinite(labels).sum()), "vertices": network.graph.vertex_num}
    out["edsger_seconds"] = _edsger_seconds(network, network.graph.get_vertex(origin).idx)
    return out


def _edsger_seconds(network, origin):
    ends = network.link_table
    weights = network.length.astype(np.float64) / (network.ffspeed.astype(np.float64) / 3.6)
    try:
        peer = edsger_one_to_all(ends.fvertex, ends.tvertex, weights)
    except ImportError:
        return None
    return float(np.median(budget_times(lambda: peer(origin), most=201)))


def hyperpath_td(a):
    """Time-dependent hyperpaths leaving at 08:00: the median of 50 trips of
    the batch's kind (trip_queries), the number that compares one size with
    another, and one trip across the extract, whose length grows with it:
    its first run (profiles read from the file) and the best of two more."""
    network = roadmesh.Network.open(a["folder"])
    search = roadmesh.Hyperpath_TD(network.graph)
    trips = trip_queries(a["folder"], 50, a["seed"], a.get("trip_m", 3_000.0))
    each = [timed(lambda: search.run(o, d, EIGHT_AM, network, 1.0))[0]
            for o, d in zip(trips["origin"], trips["destination"])]
    origin, destination = _inner_pair(network)
    first, arrival = timed(lambda: search.run(origin, destination, EIGHT_AM, network, 1.0))
    again = min(timed(lambda: search.run(origin, destination, EIGHT_AM, network, 1.0))[0] for _ in range(2))
    return {"seconds": float(np.median(each)), "trips": len(each), "across_seconds": first,
            "across_warm_seconds": again, "travel_seconds": arrival - EIGHT_AM,
            "attractive_links": len(search.get_hyperpath()), "edges": network.graph.edge_num, **rss_parts()}


def trip_queries(folder, count, seed, trip_m):
    """Trips of the kind a day's traffic holds: a random origin, a
    destination near a point about trip_m away in a random direction, a
    departure between 06:00 and 20:00. Only the folder's vertices are read:
    the batch opens the network itself, and a second copy here would
    double the step's memory."""
    from roadmesh.network.folder import NODES_FILE, read_nodes

    vertices = read_nodes(os.path.join(folder, NODES_FILE))
    ids, xy = vertices.vertex_id, vertices.coordinates
    rng = np.random.default_rng(seed)
    origins = rng.integers(0, len(xy), count)
    angle = rng.uniform(0, 2 * np.pi, count)
    metres = rng.exponential(trip_m, count)
    lat = xy[origins, 1] + metres * np.sin(angle) / 111_320
    lon = xy[origins, 0] + metres * np.cos(angle) / (111_320 * np.cos(np.radians(xy[origins, 1])))
    destinations, _ = roadmesh.NearestIndex(xy[:, 0].copy(), xy[:, 1].copy()).query(lon, lat)
    return {"origin": [str(v) for v in ids[origins]], "destination": [str(v) for v in ids[destinations]],
            "departure": rng.integers(6 * 3600, 20 * 3600, count).tolist(), "spread": [1.0] * count}


def batch_td(a):
    queries = trip_queries(a["folder"], a["queries"], a["seed"], a["trip_m"])
    search = batch.HyperpathTDSearch(network=a["folder"])
    load_seconds, _ = timed(search.loaded)       # the folder opened once, as a batch before would have
    seconds, result = timed(lambda: batch.run(search, queries, threads=a["threads"], as_frame=False))
    errors = [e for e in result.queries["error"] if isinstance(e, str)]
    return {"seconds": seconds, "load_seconds": load_seconds, "queries": a["queries"], "threads": a["threads"],
            "failed": len(errors),
            "first_error": errors[0] if errors else None, "result_links": len(result.links["link"]),
            "edges": search.loaded().graph.edge_num, **rss_parts()}


def matrix(a):
    """Free-flow travel times from `size` origins to `size` destinations:
    batch.matrix where the build has it, else one Dijkstra per origin
    reading the destinations' labels."""
    network = roadmesh.Network.open(a["folder"])
    rng = np.random.default_rng(a["seed"])
    ids = network.vertex_ids
    origins = [str(v) for v in ids[rng.integers(0, len(ids), a["size"])]]
    destinations = [str(v) for v in ids[rng.integers(0, len(ids), a["size"])]]
    weights = (network.length / (network.ffspeed / np.float32(3.6))).astype(np.float32)
    if hasattr(batch, "matrix"):
        search = batch.DijkstraSearch(network.graph, weights)
        seconds, (times, errors) = timed(lambda: batch.matrix(search, origins, destinations, threads=a["threads"]))
        how = "batch.matrix, %d threads" % a["threads"]
    else:
        graph = network.graph
        columns = np.array([graph.get_vertex(v).idx for v in destinations])

        def loop():
            search = roadmesh.Dijkstra(graph)
            out = np.empty((len(origins), len(columns)))
            for k, origin in enumerate(origins):
                search.run(origin, weights)
                out[k] = search.get_vlabels(numpy=True)[columns]
            return out, []

        seconds, (times, errors) = timed(loop)
        how = "no batch.matrix in this build: %d one-to-all Dijkstra runs, 1 thread" % len(origins)
    return {"seconds": seconds, "how": how, "pairs": int(times.size), "finite": int(np.isfinite(times).sum()),
            "failed": len(errors), "edges": network.graph.edge_num}


STEPS = {f.__name__: f for f in (generate, import_folder, import_postgis, copy_baseline, open_folder,
                                   make_graph_dijkstra, graph_dijkstra, dijkstra, hyperpath_td, batch_td, matrix)}


def main():
    step, arguments = sys.argv[1], json.loads(sys.argv[2])
    baseline = current_rss()
    out = STEPS[step](arguments)
    out["baseline_rss"] = baseline
    out["self_peak_rss"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    print(json.dumps(out))


if __name__ == "__main__":
    main()
