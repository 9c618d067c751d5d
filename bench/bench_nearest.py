"""Nearest points by coordinates, in one run:

1. roadmesh.NearestIndex on one million road-like points around Helsinki (a
   jittered grid, 120 m apart, 120 km across), queried with one million
   random points in the same square: points per second, beside scipy's
   cKDTree on the same points in Earth-centred coordinates (chord length
   only: the scale of a plain k-d tree query, with 1 and 2 workers).
2. Drmhelper.get_nearest_node on a node table of one million rows in a
   private PostgreSQL with PostGIS, without and with a GiST index on geom:
   milliseconds per call.

Wall time is the median of the repeats; CPU time (all threads of the
process) beside it tells what a shared machine took from the figures.

    PYTHONPATH=build/release/python .venv/bin/python bench/bench_nearest.py
"""

import argparse
import os
import statistics
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "tools")]
from road_like import road_like  # noqa: E402

import use_build  # noqa: E402,F401  (before roadmesh)
import roadmesh  # noqa: E402

CENTRE = (24.94, 60.17)  # Helsinki: a degree of longitude is half a degree of latitude on the ground
METRES_PER_DEGREE = 111320.0


def lon_lat(xy, side_m):
    """Plane metres around CENTRE to degrees (near enough for a test set)."""
    x, y = xy[:, 0] - side_m / 2, xy[:, 1] - side_m / 2
    lat = CENTRE[1] + y / METRES_PER_DEGREE
    lon = CENTRE[0] + x / (METRES_PER_DEGREE * np.cos(np.radians(lat)))
    return lon, lat


def ecef(lon, lat):
    a, f = 6378137.0, 1 / 298.257223563
    e2 = f * (2 - f)
    lo, la = np.radians(lon), np.radians(lat)
    n = a / np.sqrt(1 - e2 * np.sin(la) ** 2)
    return np.stack([n * np.cos(la) * np.cos(lo), n * np.cos(la) * np.sin(lo), n * (1 - e2) * np.sin(la)], 1)


def timed(call, repeat):
    """(median wall seconds, median CPU seconds of the process) of repeat calls."""
    walls, cpus = [], []
    for _ in range(repeat):
        w0, c0 = time.perf_counter(), time.process_time()
        call()
        walls.append(time.perf_counter() - w0)
        cpus.append(time.process_time() - c0)
    return statistics.median(walls), statistics.median(cpus)


def bench_index(args):
    side = int(round(args.points ** 0.5))
    net = road_like(side=side, spacing_m=120.0)
    side_m = side * 120.0
    lons, lats = lon_lat(net["xy"], side_m)
    rng = np.random.default_rng(1)
    qlons, qlats = lon_lat(rng.uniform(0, side_m, (args.queries, 2)), side_m)
    n, m = len(lons), len(qlons)
    print(f"NearestIndex: {n:,} road-like points around Helsinki, {m:,} random query points; "
          f"median of {args.repeat}")

    t0 = time.perf_counter()
    index = roadmesh.NearestIndex(lons, lats)
    build = time.perf_counter() - t0
    found, metres = index.query(qlons, qlats)
    wall, cpu = timed(lambda: index.query(qlons, qlats), args.repeat)

    from scipy.spatial import cKDTree

    points, queries = ecef(lons, lats), ecef(qlons, qlats)
    t0 = time.perf_counter()
    tree = cKDTree(points)
    scipy_build = time.perf_counter() - t0
    peers = {w: timed(lambda: tree.query(queries, workers=w), args.repeat) for w in (1, 2)}
    _, chord_nearest = tree.query(queries, workers=2)
    convert = timed(lambda: ecef(qlons, qlats), args.repeat)

    print(f"  {'':44} {'wall s':>8} {'CPU s':>8} {'points/s':>12}")
    print(f"  {'roadmesh NearestIndex.query (geodesic)':44} {wall:8.3f} {cpu:8.3f} {m / wall:12,.0f}")
    for w, (pw, pc) in peers.items():
        print(f"  {'scipy cKDTree.query on ECEF, workers=%d' % w:44} {pw:8.3f} {pc:8.3f} {m / pw:12,.0f}")
    print(f"  {'(scipy: lon/lat to ECEF in numpy, extra)':44} {convert[0]:8.3f} {convert[1]:8.3f}")
    print(f"  build: roadmesh {build:.2f} s, scipy cKDTree {scipy_build:.2f} s (ECEF given)")
    print(f"  goal >= 1,000,000 points/s: {'met' if m / wall >= 1e6 else 'NOT met'} on this run "
          f"({m / cpu:,.0f} points per CPU second)")
    differ = int((found != chord_nearest).sum())
    print(f"  answers that differ from the chord-nearest: {differ} (geodesic ties or near ties); "
          f"distance to the nearest: median {np.median(metres):.1f} m, max {metres.max():.1f} m")


def bench_database(args):
    import sample_network as sn
    from pgcluster import PgCluster

    rng = np.random.default_rng(2)
    n = args.nodes
    nodes = [(str(i), (lon, lat)) for i, (lon, lat) in
             enumerate(zip(CENTRE[0] + 1.0 * rng.uniform(-1, 1, n), CENTRE[1] + 0.5 * rng.uniform(-1, 1, n)))]
    points = list(zip(CENTRE[0] + 1.0 * rng.uniform(-1, 1, args.calls),
                      CENTRE[1] + 0.5 * rng.uniform(-1, 1, args.calls)))
    print(f"\nDrmhelper.get_nearest_node: {n:,} nodes (EPSG 4301, as roadmesh.osm writes them) "
          "in a private PostgreSQL")
    with PgCluster(database="bench") as pg:
        os.environ.update(pg.env)
        t0 = time.perf_counter()
        sn.load_nodes(pg.env, "nodes", nodes)
        pg.psql("VACUUM ANALYZE nodes;")
        print(f"  loaded in {time.perf_counter() - t0:.1f} s")
        del nodes
        h = roadmesh.Drmhelper()

        def per_call(calls):
            h.get_nearest_node(calls[0], "nodes")  # warm
            times = []
            for p in calls:
                t = time.perf_counter()
                h.get_nearest_node(p, "nodes")
                times.append(time.perf_counter() - t)
            return statistics.median(times), max(times)

        without, without_max = per_call(points[:args.unindexed_calls])
        t0 = time.perf_counter()
        pg.psql("CREATE INDEX ON nodes USING gist (geom); ANALYZE nodes;")
        index_build = time.perf_counter() - t0
        answers_before = [h.get_nearest_node(p, "nodes")[0] for p in points[:args.unindexed_calls]]
        with_index, with_max = per_call(points)
        answers_after = [h.get_nearest_node(p, "nodes")[0] for p in points[:args.unindexed_calls]]
        print(f"  {'':36} {'median ms':>10} {'max ms':>8}")
        print(f"  {'without an index (%d calls)' % args.unindexed_calls:36} {without * 1e3:10.1f} "
              f"{without_max * 1e3:8.1f}")
        print(f"  {'with a GiST index on geom (%d calls)' % len(points):36} {with_index * 1e3:10.2f} "
              f"{with_max * 1e3:8.2f}")
        print(f"  GiST index built in {index_build:.1f} s; speed-up {without / with_index:,.0f}x; "
              f"goal < 2 ms per call: {'met' if with_index < 2e-3 else 'NOT met'}")
        assert answers_before == answers_after


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--points", type=int, default=1_000_000)
    ap.add_argument("--queries", type=int, default=1_000_000)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--nodes", type=int, default=1_000_000)
    ap.add_argument("--calls", type=int, default=500)
    ap.add_argument("--unindexed-calls", type=int, default=5)
    ap.add_argument("--no-database", action="store_true", help="only the in-memory index")
    args = ap.parse_args()
    bench_index(args)
    if not args.no_database:
        bench_database(args)


if __name__ == "__main__":
    main()
