"""Queries per second of roadmesh.batch on the road-like network of about
100,000 links: a plain loop of single searches, the batch on 1 and 2
threads, and the batch on a Dask LocalCluster of two worker processes with
one thread each. Dijkstra (one destination per origin, so one search per
query), the static hyperpath (h = 0) and, unless --no-td, the
time-dependent hyperpath over the same network loaded into a private
PostGIS server with a synthetic profile file.

The cluster figure includes sending the search to the workers and each
worker building its graph; the line after it counts only the queries after
the first chunk arrived. The machine's load average is printed: other
processes on the same cores lower every figure, the thread speed-up most.

    .venv/bin/python bench/bench_batch.py [--no-td] [--side 160]
"""

import argparse
import logging
import math
import os
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILT = os.path.join(ROOT, "build", "release", "python")
sys.path[:0] = [HERE, BUILT, os.path.join(ROOT, "tools")]
from road_like import road_like, rows_of  # noqa: E402

import roadmesh  # noqa: E402
from roadmesh import batch  # noqa: E402


def timed(call):
    t = time.perf_counter()
    out = call()
    return time.perf_counter() - t, out


def check(result, count):
    errors = [e for e in result.queries["error"] if isinstance(e, str)]
    if len(result.queries["query"]) != count or errors:
        raise SystemExit("batch gave %d rows, %d errors (%s)" % (len(result.queries["query"]), len(errors),
                                                                 errors[:1]))


def measure(name, loop, search, queries, client, repeat):
    """Best of `repeat` runs on this process (the search loaded beforehand,
    as by an earlier batch), the loop and both thread counts taking turns so
    that a burst of other work on the machine falls on all of them alike;
    then one cluster run, loading included."""
    count = len(queries)
    load_time, _ = timed(search.loaded)
    for threads in (1, 2):
        check(batch.run(search, queries, threads=threads), count)
    calls = [("loop of single searches", loop),
             ("batch, 1 thread", lambda: batch.run(search, queries, threads=1)),
             ("batch, 2 threads", lambda: batch.run(search, queries, threads=2))]
    times = [math.inf] * len(calls)
    for _ in range(repeat):
        for k, (_, call) in enumerate(calls):
            times[k] = min(times[k], timed(call)[0])
    rows = [(label, t) for (label, _), t in zip(calls, times)]
    after_first = None
    if client is not None:
        # Chunk by chunk, to tell the start (sending the search, each worker
        # building its graph) from the queries after it.
        start = time.perf_counter()
        first = None
        done = 0
        for chunk in batch.stream(search, queries, client=client, chunk_size=max(1, count // 16)):
            done += len(chunk.queries["query"])
            if first is None:
                first, first_rows = time.perf_counter(), done
        t = time.perf_counter() - start
        if done != count:
            raise SystemExit("cluster gave %d rows of %d" % (done, count))
        rows.append(("batch, LocalCluster 2 workers x 1 thread", t))
        after_first = ((count - first_rows) / (start + t - first), first - start)
    print("\n%s: %d queries (loading the search: %.2f s)" % (name, count, load_time))
    for label, t in rows:
        print("  %-42s %9.1f queries/s  (%.2f s)" % (label, count / t, t))
    if after_first:
        print("  %-42s %9.1f queries/s  (first chunk after %.2f s)" % (("  the same, after its first chunk",) + after_first))
    speedup = rows[1][1] / rows[2][1]
    print("  thread speed-up, 2 threads over 1: %.2fx" % speedup)
    return speedup


def lon_lat(xy):
    """Metres on a plane to degrees near 139.7 E, 35.6 N."""
    lat0 = 35.6
    lon = 139.7 + xy[:, 0] / (111320.0 * math.cos(math.radians(lat0)))
    lat = lat0 + xy[:, 1] / 110540.0
    return np.round(lon, 7), np.round(lat, 7)


def td_network(net, pg, folder, rng):
    """The road-like network as a link table and a profile file; returns the
    table name, the profile path and the vertex identifiers by network
    vertex number."""
    import h5py
    import sample_network as sn

    lon, lat = lon_lat(net["xy"])
    tails, heads = net["tails"], net["heads"]
    links = [{"linkcode": "e%d" % k, "h5key": 96 * k, "basic_length": float(net["length_m"][k]),
              "ffspeed": float(net["speed_kmh"][k]), "geom": [(lon[t], lat[t]), (lon[h], lat[h])],
              "meshcode": "0", "fnodecode": "v%d" % t, "tnodecode": "v%d" % h, "count": 0}
             for k, (t, h) in enumerate(zip(tails.tolist(), heads.tolist()))]
    sn.load_links(pg.env, "bench_links", links)
    free_ms = np.repeat(net["speed_kmh"] / 3.6, 96).astype(np.float32)
    s0 = free_ms * rng.uniform(0.5, 1.0, free_ms.shape).astype(np.float32)
    s1 = s0 * rng.uniform(0.5, 1.0, s0.shape).astype(np.float32)
    profile = os.path.join(folder, "bench_profiles.h5")
    with h5py.File(profile, "w") as f:
        f.create_dataset("speeds", data=np.stack([s0, s1], 1))
    return "bench_links", profile


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--side", type=int, default=160)
    ap.add_argument("--no-td", action="store_true")
    ap.add_argument("--no-cluster", action="store_true")
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()

    net = road_like(side=args.side)
    n, m = net["vertex_count"], len(net["tails"])
    g = roadmesh.make_graph(rows_of(net), n, m)
    rng = np.random.default_rng(11)
    print("network: %d vertices, %d links; %d cores; load average %.1f %.1f %.1f"
          % ((n, m, os.cpu_count()) + os.getloadavg()))

    client = cluster = None
    if not args.no_cluster:
        import dask
        import distributed

        # The workers import the in-place build.
        with dask.config.set({"distributed.nanny.pre-spawn-environ.PYTHONPATH": BUILT}):
            cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                               dashboard_address=None, silence_logs=logging.ERROR)
        client = distributed.Client(cluster)

    speedups = {}
    try:
        w = net["seconds"]
        count = 600
        queries = [("v%d" % o, "v%d" % d) for o, d in zip(rng.permutation(n)[:count], rng.integers(0, n, count))]

        def dijkstra_loop():
            d = roadmesh.Dijkstra(g)
            for o, dest in queries:
                d.run(o, w)
                d.get_vlabels()[g.get_vertex(dest).idx]

        speedups["Dijkstra"] = measure("Dijkstra", dijkstra_loop, batch.DijkstraSearch(g, w), queries, client,
                                      args.repeat)

        wmax = 1.5 * w
        h = np.zeros(n)
        hp_queries = queries[:60]

        def hyperpath_loop():
            hp = roadmesh.Hyperpath(g)
            for o, dest in hp_queries:
                hp.run(o, dest, w, wmax, h)
                hp.get_hyperpath()

        speedups["hyperpath"] = measure("Static hyperpath, h = 0", hyperpath_loop, batch.HyperpathSearch(g, w, wmax, h),
                                        hp_queries, client, args.repeat)

        if not args.no_td:
            from pgcluster import PgCluster

            with PgCluster() as pg, tempfile.TemporaryDirectory() as folder:
                os.environ.update(pg.env)
                table, profile = td_network(net, pg, folder, rng)
                helper = roadmesh.Drmhelper()
                tg = helper.make_graph(table, 0, 0)
                helper.open_hdf(profile, "speeds")
                ids = [tg.get_vertex(k).id for k in range(tg.vertex_num)]
                td_queries = [(ids[o], ids[d], int(t), 1.0) for o, d, t in zip(
                    rng.integers(0, len(ids), 60), rng.integers(0, len(ids), 60), rng.integers(6 * 3600, 20 * 3600, 60))]

                def td_loop():
                    td = roadmesh.Hyperpath_TD(tg)
                    for o, dest, dep, spread in td_queries:
                        td.run(o, dest, dep, helper, spread)
                        [(r.id, r.p) for r in td.get_hyperpath()]

                conninfo = "host=%s port=%s dbname=%s user=%s" % (
                    pg.env["PGHOST"], pg.env["PGPORT"], pg.env["PGDATABASE"], pg.env["PGUSER"])
                speedups["time-dependent hyperpath"] = measure(
                    "Time-dependent hyperpath, spread 1", td_loop,
                    batch.HyperpathTDSearch(table, profile, "speeds", conninfo), td_queries, client, args.repeat)
    finally:
        if client is not None:
            client.close()
            cluster.close()
    print("\nthread speed-up, 2 threads over 1: " + ", ".join("%s %.2fx" % item for item in speedups.items()))
    print("load average at the end: %.1f %.1f %.1f" % os.getloadavg())


if __name__ == "__main__":
    main()
