"""Time-dependent hyperpath on the road-like network of about 100,000 links,
loaded into a private PostGIS server started here, with a profile file of
random speeds; beside it, in the same run and on the same graph, the static
hyperpath (weights_min the free-flow times, weights_max 1.5 times those) and
one one-to-all Dijkstra from the same origin over the free-flow times.

Destinations lie at the 95th percentile of the free-flow time from their
origin. The time-dependent figure covers the whole `run` of a new search
object: the turn restrictions file, the forward search with its profile
reads, probabilities and records. The link arrays (free-flow times and
profile rows by edge index) and the free-flow bound to the last destination
are kept with the graph and shared by every search object on it; the row
"new destination" also pays the reverse search for the bound. Also printed: the HDF5 reads per search (Drmhelper.profile_reads
before and after: pages of 64 links' profiles, each read once while the file
stays open and shared by every search on the helper) and the ratios to
Dijkstra.

Run: .venv/bin/python bench/bench_hyperpath_td.py [--side 160] [--repeat 5]
"""

import argparse
import os
import sys
import tempfile
import time

import h5py
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path[:0] = [HERE, os.path.join(ROOT, "tools")]
from timing import median_seconds  # noqa: E402
from road_like import road_like  # noqa: E402

import use_build  # noqa: E402,F401  (before roadmesh)
import roadmesh  # noqa: E402
import sample_network as sn  # noqa: E402
from pgcluster import PgCluster  # noqa: E402

GOAL = 3.0                       # time-dependent search over one one-to-all Dijkstra
ORIGIN_LONLAT = (139.70, 35.60)  # the plane's (0, 0), placed in EPSG 3857 metres
R3857 = 6378137.0
TURN_RESTRICTIONS = os.path.join(ROOT, "data", "turn_restrictions.csv")



def link_rows(net):
    """Link rows in EPSG 3857 metres around ORIGIN_LONLAT; link k is edge k
    and owns profile rows 96k to 96k + 95."""
    x0 = R3857 * np.radians(ORIGIN_LONLAT[0])
    y0 = R3857 * np.log(np.tan(np.pi / 4 + np.radians(ORIGIN_LONLAT[1]) / 2))
    xy = np.round(net["xy"] + (x0, y0), 2).tolist()
    return [{"linkcode": "e%d" % k, "h5key": 96 * k, "basic_length": float(round(length, 2)),
             "ffspeed": float(speed), "geom": [xy[t], xy[h]], "count": 0}
            for k, (t, h, length, speed) in enumerate(zip(net["tails"].tolist(), net["heads"].tolist(),
                                                          net["length_m"].tolist(), net["speed_kmh"].tolist()))]


def random_profile(net, rng):
    """Column 0 around the free-flow speed (0.4 to 1.2 times), column 1
    slower (0.5 to 1 times column 0); 5 % of the values without data (0)."""
    links = len(net["tails"])
    base = np.repeat(net["speed_kmh"] / 3.6, 96)
    profile = np.empty((96 * links, 2), dtype=np.float32)
    profile[:, 0] = base * rng.uniform(0.4, 1.2, len(base))
    profile[:, 1] = profile[:, 0] * rng.uniform(0.5, 1.0, len(base))
    profile[rng.random(profile.shape) < 0.05] = 0
    return profile


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--side", type=int, default=160)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--pairs", type=int, default=3)
    ap.add_argument("--spread", type=float, default=0.5)
    ap.add_argument("--departure", type=int, default=8 * 3600)
    args = ap.parse_args()

    rng = np.random.default_rng(11)
    net = road_like(side=args.side)
    n, m = net["vertex_count"], len(net["tails"])
    made_restrictions = not os.path.exists(TURN_RESTRICTIONS)
    if made_restrictions:
        os.makedirs(os.path.dirname(TURN_RESTRICTIONS), exist_ok=True)
        open(TURN_RESTRICTIONS, "wb").close()

    with PgCluster(database="bench") as pg, tempfile.TemporaryDirectory() as folder:
        os.environ.update(pg.env)
        t = time.perf_counter()
        sn.load_links(pg.env, "links", link_rows(net), srid=3857)
        pg.psql("VACUUM ANALYZE links;")
        profile_path = os.path.join(folder, "speeds.h5")
        with h5py.File(profile_path, "w") as f:
            f.create_dataset("speeds", data=random_profile(net, rng))
        helper = roadmesh.Drmhelper()
        g = helper.make_graph("links", n, m)
        helper.open_hdf(profile_path, "speeds")
        print("network: %d vertices, %d links (side %d); loaded, profiles written and graph built in %.1f s"
              % (g.vertex_num, g.edge_num, args.side, time.perf_counter() - t))

        # Free-flow times in edge index order, as the searches compute them.
        order = [int(g.get_edge(i).id[1:]) for i in range(g.edge_num)]
        length32 = net["length_m"].round(2).astype(np.float32)[order]
        speed32 = net["speed_kmh"].astype(np.float32)[order]
        free_flow = (length32.astype(np.float64) / (speed32.astype(np.float64) / 3.6)).astype(np.float32)
        wmin = free_flow.astype(np.float64)
        wmax = 1.5 * wmin
        zero_h = np.zeros(g.vertex_num)

        dijkstra = roadmesh.Dijkstra(g)
        pairs = []
        for _ in range(args.pairs):
            # Chosen by network vertex, not by graph index: the server may return a large table's rows in
            # another order from run to run (parallel scans), and the graph numbers vertices in row order.
            link = int(np.flatnonzero(net["tails"] == rng.integers(n))[0])
            origin = g.get_edge("e%d" % link).get_fv().id
            dijkstra.run(origin, free_flow)
            labels = np.asarray(dijkstra.get_vlabels())
            finite = np.isfinite(labels)
            target = np.percentile(labels[finite], 95)
            dest = int(np.flatnonzero(finite)[np.argmin(np.abs(labels[finite] - target))])
            pairs.append((origin, g.get_vertex(dest).id, labels))

        print("median of %d runs; departure %d s, spread %g; goal: time-dependent <= %.1f x Dijkstra"
              % (args.repeat, args.departure, args.spread, GOAL))
        print()
        header = "%-42s %10s %12s" % ("search", "median ms", "vs Dijkstra")
        worst = 0.0
        for k, (origin, dest, from_origin) in enumerate(pairs):
            base = median_seconds(lambda: dijkstra.run(origin, free_flow), args.repeat)
            base_helper = median_seconds(lambda: dijkstra.run(origin, helper), args.repeat)

            # Bound towards the destination: a forward search from the destination on the
            # same weights is no bound, so the reverse network is searched with scipy.
            from scipy.sparse import csr_matrix
            from scipy.sparse.csgraph import dijkstra as sp_dijkstra
            tails = np.array([g.get_edge(i).get_fv().idx for i in range(g.edge_num)])
            heads = np.array([g.get_edge(i).get_tv().idx for i in range(g.edge_num)])
            to_dest = sp_dijkstra(csr_matrix((wmin, (heads, tails)), shape=(g.vertex_num,) * 2), directed=True,
                                  indices=g.get_vertex(dest).idx)
            to_dest[~np.isfinite(to_dest)] = 0.0
            from_origin = np.where(np.isfinite(from_origin), from_origin, 0.0)

            hp = roadmesh.Hyperpath(g)
            static = {}
            for name, h in (("h = 0", zero_h), ("h = time to destination", to_dest),
                            ("h = time from origin", from_origin)):
                static[name] = median_seconds(lambda: hp.run(origin, dest, wmin, wmax, h), args.repeat)

            holder = {}
            reads, arrival, records = [], None, 0

            def fresh():
                holder["td"] = roadmesh.Hyperpath_TD(g)
                holder["reads"] = helper.profile_reads

            def td_run():
                holder["arrival"] = holder["td"].run(origin, dest, args.departure, helper, args.spread)

            def timed():
                td_run()
                reads.append(helper.profile_reads - holder["reads"])

            td = median_seconds(timed, args.repeat, setup=fresh)

            def fresh_elsewhere():
                # A search to another destination leaves the graph holding that bound.
                roadmesh.Hyperpath_TD(g).run(origin, origin, args.departure, helper, args.spread)
                fresh()

            td_new_destination = median_seconds(td_run, args.repeat, setup=fresh_elsewhere)
            arrival, records = holder["arrival"], len(holder["td"].get_hyperpath())

            # Origin = destination: the file and one scan.
            def fixed_run():
                holder["td"].run(origin, origin, args.departure, helper, args.spread)

            fixed = median_seconds(fixed_run, args.repeat, setup=fresh)

            print("pair %d: %s -> %s, free-flow time %.0f s" % (k, origin, dest, from_origin[g.get_vertex(dest).idx]))
            print(header)
            print("%-42s %10.1f %12.2f" % ("time-dependent hyperpath", 1000 * td, td / base))
            print("%-42s %10.1f %12.2f" % ("  of which fixed (origin = destination)", 1000 * fixed, fixed / base))
            print("%-42s %10.1f %12.2f" % ("  new destination (with the reverse search)", 1000 * td_new_destination,
                                             td_new_destination / base))
            for name, t in static.items():
                print("%-42s %10.1f %12.2f" % ("static hyperpath, " + name, 1000 * t, t / base))
            print("%-42s %10.1f %12.2f" % ("Dijkstra one-to-all (weights)", 1000 * base, 1.0))
            print("%-42s %10.1f %12.2f" % ("Dijkstra one-to-all (Drmhelper)", 1000 * base_helper, base_helper / base))
            print("HDF5 reads (profile pages) per time-dependent search: %s; arrival %.1f s (%.0f s after departure),"
                  " %d records" % (sorted(set(reads)), arrival, arrival - args.departure, records))
            print()
            worst = max(worst, td / base)
        print("goal: time-dependent search <= %.1f x one one-to-all Dijkstra: worst %.2f x, %s"
              % (GOAL, worst, "met" if worst <= GOAL else "NOT met"))
        helper.close_hdf()
    if made_restrictions:
        os.remove(TURN_RESTRICTIONS)


if __name__ == "__main__":
    main()
