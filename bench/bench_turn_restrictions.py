"""What turn restrictions cost the time-dependent hyperpath, on the
road-like network of bench_hyperpath_td.py (loaded into a private PostGIS
server started here, random speed profiles), in one run:

- the same search with 10 % of all turns (pairs of an edge and an edge
  leaving its head) forbidden against the same search with none, both
  through a NetworkLinks (its own turns) and through a Drmhelper (the
  global file); goal: at most 1.1 x;
- the per-run overhead of a large global restrictions file (1e6 lines):
  the first run after the file was written (parsed and converted), and the
  runs after it, against runs with an empty file; goal: a run never pays
  for re-reading an unchanged file.

With a build from before NetworkLinks (PYTHONPATH naming it) only the
global-file figures are printed.

Run: .venv/bin/python bench/bench_turn_restrictions.py [--side 160] [--repeat 5]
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
from bench_hyperpath_td import link_rows, random_profile  # noqa: E402

RESTRICTED_SHARE = 0.10
GOAL_RESTRICTED = 1.1
LARGE_FILE_LINES = 1_000_000
TURN_RESTRICTIONS = roadmesh.TURN_RESTRICTIONS_CSV_PATH


def all_turns(g):
    """Every (edge, edge leaving its head) pair, as edge indices."""
    tails = np.array([g.get_edge(i).get_fv().idx for i in range(g.edge_num)])
    heads = np.array([g.get_edge(i).get_tv().idx for i in range(g.edge_num)])
    order = np.argsort(tails, kind="stable")
    first = np.searchsorted(tails[order], np.arange(g.vertex_num + 1))
    from_edges, to_edges = [], []
    for e, h in enumerate(heads.tolist()):
        leaving = order[first[h]:first[h + 1]]
        from_edges.append(np.full(len(leaving), e))
        to_edges.append(leaving)
    return np.concatenate(from_edges), np.concatenate(to_edges)


def write_lines(lines):
    with open(TURN_RESTRICTIONS, "w") as f:
        f.write("\n".join(lines))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--side", type=int, default=160)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--spread", type=float, default=0.5)
    ap.add_argument("--departure", type=int, default=8 * 3600)
    args = ap.parse_args()

    rng = np.random.default_rng(11)
    net = road_like(side=args.side)
    n, m = net["vertex_count"], len(net["tails"])
    saved = open(TURN_RESTRICTIONS, "rb").read() if os.path.exists(TURN_RESTRICTIONS) else None

    with PgCluster(database="bench") as pg, tempfile.TemporaryDirectory() as folder:
        os.environ.update(pg.env)
        sn.load_links(pg.env, "links", link_rows(net), srid=3857)
        profile_path = os.path.join(folder, "speeds.h5")
        with h5py.File(profile_path, "w") as f:
            f.create_dataset("speeds", data=random_profile(net, rng))
        helper = roadmesh.Drmhelper()
        g = helper.make_graph("links", n, m)
        helper.open_hdf(profile_path, "speeds")
        ids = [g.get_edge(i).id for i in range(g.edge_num)]

        # A far destination: the 95th percentile of the free-flow time.
        origin = g.get_edge("e%d" % int(np.flatnonzero(net["tails"] == rng.integers(n))[0])).get_fv().id
        d = roadmesh.Dijkstra(g)
        d.run(origin, helper)
        labels = np.asarray(d.get_vlabels())
        finite = np.flatnonzero(np.isfinite(labels))
        dest = g.get_vertex(int(finite[np.argmin(np.abs(labels[finite] - np.percentile(labels[finite], 95)))])).id

        def run_with(source):
            def setup():
                holder["hp"] = roadmesh.Hyperpath_TD(g)

            holder = {}
            return median_seconds(lambda: holder["hp"].run(origin, dest, args.departure, source, args.spread),
                                  args.repeat, setup=setup)

        print("network: %d vertices, %d links (side %d); median of %d runs, departure %d s, spread %g"
              % (g.vertex_num, g.edge_num, args.side, args.repeat, args.departure, args.spread))
        print()

        from_all, to_all = all_turns(g)
        chosen = np.sort(rng.choice(len(from_all), int(RESTRICTED_SHARE * len(from_all)), replace=False))
        lines = ["%s,%s" % (ids[a], ids[b]) for a, b in zip(from_all[chosen].tolist(), to_all[chosen].tolist())]
        print("%d of %d turns forbidden (%.0f %%)" % (len(chosen), len(from_all), 100 * RESTRICTED_SHARE))
        print("%-52s %10s %8s" % ("time-dependent run", "median ms", "ratio"))
        worst = 0.0
        if hasattr(roadmesh, "NetworkLinks"):
            attributes = [helper.link_attributes(i) for i in ids]
            h5key, length, ffspeed, geojson = zip(*attributes)
            links = roadmesh.NetworkLinks(g, np.array(length, np.float32), np.array(ffspeed, np.float32),
                                          np.array(h5key, np.uint64), list(geojson))
            links.open_hdf(profile_path, "speeds")
            run_with(links)  # the link arrays and the bound, once
            free = run_with(links)
            links.set_turn_restrictions(from_all[chosen], to_all[chosen])
            restricted = run_with(links)
            worst = max(worst, restricted / free)
            print("%-52s %10.2f" % ("NetworkLinks, no turns forbidden", 1000 * free))
            print("%-52s %10.2f %8.2f" % ("NetworkLinks, 10 % of turns forbidden", 1000 * restricted,
                                           restricted / free))
        write_lines([])
        run_with(helper)
        free = run_with(helper)
        write_lines(lines)
        run_with(helper)  # parsed and converted once
        restricted = run_with(helper)
        worst = max(worst, restricted / free)
        print("%-52s %10.2f" % ("Drmhelper, empty global file", 1000 * free))
        print("%-52s %10.2f %8.2f" % ("Drmhelper, global file forbidding 10 %", 1000 * restricted, restricted / free))
        print("goal: restricted <= %.1f x unrestricted: worst %.2f x, %s"
              % (GOAL_RESTRICTED, worst, "met" if worst <= GOAL_RESTRICTED else "NOT met"))
        print()

        # A large global file: real turns and lines that name no pair.
        large = lines + ["x%d,y%d" % (k, k) for k in range(LARGE_FILE_LINES - len(lines))]
        write_lines([])
        empty = run_with(helper)
        write_lines(large)
        hp = roadmesh.Hyperpath_TD(g)
        t0 = time.perf_counter()
        hp.run(origin, dest, args.departure, helper, args.spread)
        first = time.perf_counter() - t0
        after = run_with(helper)
        print("global file of %d lines (%.0f MB)" % (len(large), os.path.getsize(TURN_RESTRICTIONS) / 1e6))
        print("%-52s %10.2f" % ("run with an empty file", 1000 * empty))
        print("%-52s %10.2f %8.2f" % ("first run after the file was written", 1000 * first, first / empty))
        print("%-52s %10.2f %8.2f" % ("later runs, file unchanged", 1000 * after, after / empty))
        print("per-run overhead of the unchanged large file: %.2f ms (%.2f x)" % (1000 * (after - empty), after / empty))
        helper.close_hdf()

    if saved is None:
        os.remove(TURN_RESTRICTIONS)
    else:
        with open(TURN_RESTRICTIONS, "wb") as f:
            f.write(saved)


if __name__ == "__main__":
    main()
