"""What turn restrictions cost the time-dependent hyperpath, on the
road-like network of bench_hyperpath_td.py (loaded into a private PostGIS
server started here, random speed profiles), in one run:

- the same search with 10 % of all turns (pairs of an edge and an edge
  leaving its head) forbidden against the same search with none, both
  through a NetworkLinks (its own turns) and through a Drmhelper (the
  global file); goal: at most 1.1 x. Forbidden turns change the search
  (penalised edges wait in the queue, others are scanned instead), so the
  same number of forbidden pairs that are no turns is timed too: the
  lookups alone;
- the per-run overhead of a large global restrictions file (1e6 lines, the
  same forbidden turns plus lines that name no pair): the first run after
  the file was written (read and converted), and the runs after it, against
  runs with a file of those turns alone; goal: a run never pays for
  re-reading an unchanged file.

With a build from before NetworkLinks (PYTHONPATH naming it) only the
global-file figures are printed.

Run: .venv/bin/python bench/bench_turn_restrictions.py [--side 160] [--repeat 5]
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

import h5py
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path[:0] = [HERE, os.path.join(ROOT, "tools")]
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

        def one_run(source):
            # CPU time of this thread, which runs the search: other work on a
            # shared machine does not count.
            hp = roadmesh.Hyperpath_TD(g)
            t0 = time.thread_time()
            hp.run(origin, dest, args.departure, source, args.spread)
            return time.thread_time() - t0

        def run_with(source):
            return paired([lambda: one_run(source)])[0]

        def paired(calls):
            """Medians of calls taken in turn, so that a machine shared with
            others slows each alike."""
            times = [[] for _ in calls]
            for _ in range(args.repeat):
                for k, call in enumerate(calls):
                    times[k].append(call())
            return [statistics.median(t) for t in times]

        print("network: %d vertices, %d links (side %d); median of %d runs, departure %d s, spread %g"
              % (g.vertex_num, g.edge_num, args.side, args.repeat, args.departure, args.spread))
        print()

        from_all, to_all = all_turns(g)
        chosen = np.sort(rng.choice(len(from_all), int(RESTRICTED_SHARE * len(from_all)), replace=False))
        lines = ["%s,%s" % (ids[a], ids[b]) for a, b in zip(from_all[chosen].tolist(), to_all[chosen].tolist())]
        print("%d of %d turns forbidden (%.0f %%)" % (len(chosen), len(from_all), 100 * RESTRICTED_SHARE))
        print("%-52s %10s %8s" % ("time-dependent run", "median CPU ms", "ratio"))
        worst = 0.0
        if hasattr(roadmesh, "NetworkLinks"):
            attributes = [helper.link_attributes(i) for i in ids]
            h5key, length, ffspeed, geojson = zip(*attributes)
            links = roadmesh.NetworkLinks(g, np.array(length, np.float32), np.array(ffspeed, np.float32),
                                          np.array(h5key, np.uint64), list(geojson))
            links.open_hdf(profile_path, "speeds")
            # As many forbidden pairs, none of them a turn (the second edge
            # does not leave the first one's head): the same search, plus
            # the lookups.
            shifted = (to_all[chosen] + 1) % g.edge_num
            heads = np.array([g.get_edge(i).get_tv().idx for i in range(g.edge_num)])
            tails = np.array([g.get_edge(i).get_fv().idx for i in range(g.edge_num)])
            keep = tails[shifted] != heads[from_all[chosen]]
            tables = {"none": ([], []), "turns": (from_all[chosen], to_all[chosen]),
                      "no turns": (from_all[chosen][keep], shifted[keep])}

            # One object, its restrictions set (untimed) before each run, so
            # that every run reads the same profile store.
            def with_turns(name):
                links.set_turn_restrictions(*tables[name])
                return one_run(links)

            for name in tables:
                with_turns(name)  # the link arrays, the bound and the profile pages, once
            free, restricted, looked_up = paired([lambda: with_turns("none"), lambda: with_turns("turns"),
                                                  lambda: with_turns("no turns")])
            worst = max(worst, restricted / free)
            print("%-52s %10.2f" % ("NetworkLinks, no turns forbidden", 1000 * free))
            print("%-52s %10.2f %8.2f" % ("NetworkLinks, 10 % of turns forbidden", 1000 * restricted,
                                           restricted / free))
            print("%-52s %10.2f %8.2f" % ("  as many pairs, none a turn (the same search)", 1000 * looked_up,
                                           looked_up / free))
        # The global file changes between the two: its runs cannot be
        # taken in turn.
        write_lines([])
        one_run(helper)
        free = run_with(helper)
        write_lines(lines)
        one_run(helper)  # read and converted once
        restricted = run_with(helper)
        worst = max(worst, restricted / free)
        print("%-52s %10.2f" % ("Drmhelper, empty global file", 1000 * free))
        print("%-52s %10.2f %8.2f" % ("Drmhelper, global file forbidding 10 %", 1000 * restricted, restricted / free))
        print("goal: restricted <= %.1f x unrestricted: worst %.2f x, %s"
              % (GOAL_RESTRICTED, worst, "met" if worst <= GOAL_RESTRICTED else "NOT met"))
        print()

        # A large global file: the same forbidden turns and lines that name no
        # pair, so its runs are the same searches as those of the file above.
        large = lines + ["x%d,y%d" % (k, k) for k in range(LARGE_FILE_LINES - len(lines))]
        write_lines(large)
        first = one_run(helper)
        after = run_with(helper)
        print("global file of %d lines (%.0f MB), the same %d turns forbidden"
              % (len(large), os.path.getsize(TURN_RESTRICTIONS) / 1e6, len(lines)))
        print("%-52s %10.2f" % ("run with the file of those turns alone", 1000 * restricted))
        print("%-52s %10.2f %8.2f" % ("first run after the file was written", 1000 * first, first / restricted))
        print("%-52s %10.2f %8.2f" % ("later runs, file unchanged", 1000 * after, after / restricted))
        print("per-run overhead of the unchanged large file: %.2f ms (%.2f x)"
              % (1000 * (after - restricted), after / restricted))
        helper.close_hdf()

    if saved is None:
        os.remove(TURN_RESTRICTIONS)
    else:
        with open(TURN_RESTRICTIONS, "wb") as f:
            f.write(saved)


if __name__ == "__main__":
    main()
