"""The region-scale benchmark: a synthetic region extract (region_extract.py:
towns of street grids, trunk roads, a motorway ring, one-way streets,
maxspeed tags, turn restrictions) taken through every step of a user's day,
each step in a child process of its own under a time and a memory limit,
with its time and peak RSS, against the goals on the region:

    import to a folder, with profiles   <= 120 s, peak RSS <= 4 GiB, <= 800 B per link
    import to PostGIS                   <= 1.5 x COPY of the same rows from a CSV file
    open the network folder             <= 10 s
    make_graph from PostGIS + Dijkstra  <= 64 B per edge (peak above the process's start)
    graph + one Dijkstra, held          <= 64 B per edge (no link table: what they keep once built)
    growth of every step from the city to the region no worse than m log m
    (the import and the open run twice: the goals take the first run, the
    growth the second, as the first also pays the process's one-time costs)

    .venv/bin/python bench/bench_region.py                      # the city (332k links), then the region (5M)
    .venv/bin/python bench/bench_region.py --sizes city         # one size
    .venv/bin/python bench/bench_region.py --sizes tiny --queries 100 --matrix 20 --json

A step that fails, passes its time limit or its memory limit is reported
with how it ended and its peak RSS until then; the steps that need its
output are skipped. PostGIS is a private server (tools/pgcluster.py) whose
own memory is not counted. The machine's load is printed: other work on
the same cores slows every step."""

from __future__ import annotations

import argparse
import json
import math
import os
import signal
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path[:0] = [HERE, os.path.join(ROOT, "tools")]

from limited_run import run_limited  # noqa: E402
from pgcluster import PgCluster  # noqa: E402

GIB = 2**30
MIB = 2**20
# (target links, towns)
SIZES = {"tiny": (3_000, 3), "small": (12_000, 4), "city": (332_000, 1), "region": (5_000_000, 12)}
GOAL_SIZE = "region"

# step, what it needs, label
STEPS = [
    ("generate", None, "write the extract (.osm.pbf)"),
    ("import_folder", "generate", "import to a folder, with profiles"),
    ("import_postgis", "generate", "import to PostGIS (tables)"),
    ("copy_baseline", "import_postgis", "COPY of the same rows + indexes"),
    ("open_folder", "import_folder", "open the network folder"),
    ("make_graph_dijkstra", "import_postgis", "make_graph (PostGIS) + Dijkstra"),
    ("graph_dijkstra", "import_folder", "graph + one Dijkstra, held"),
    ("dijkstra", "import_folder", "one-to-all Dijkstra"),
    ("hyperpath_td", "import_folder", "time-dependent hyperpath"),
    ("batch_td", "import_folder", "batch of TD hyperpaths, threads"),
    ("matrix", "import_folder", "matrix, Dijkstra"),
]
LABELS = {step: label for step, _, label in STEPS}


def arguments(ns, size_name, work):
    links, towns = SIZES[size_name] if ns.links is None else (ns.links, ns.towns)
    folder = os.path.join(work, "network")
    extract = os.path.join(work, "region.osm.pbf")
    common = {"extract": extract, "folder": folder, "work": work, "seed": ns.seed}
    return {
        "generate": dict(common, links=links, towns=towns),
        "hyperpath_td": dict(common, trip_m=ns.trip_m),
        "batch_td": dict(common, queries=ns.queries, threads=ns.threads, trip_m=ns.trip_m),
        "matrix": dict(common, size=ns.matrix, threads=ns.threads),
    }, common


def run_step(step, args, ns, env):
    outcome = run_limited([sys.executable, os.path.join(HERE, "region_steps.py"), step, json.dumps(args)],
                          ns.step_timeout, int(ns.memory_gib * GIB), env)
    record = {"step": step, "status": outcome.status, "wall_seconds": outcome.wall_seconds,
              "peak_rss": outcome.peak_rss}
    if outcome.ok:
        record.update(json.loads(outcome.stdout.strip().splitlines()[-1]))
        if record.get("failed"):        # queries that failed in a step that ran to its end
            record["status"] = "failed"
            record["error"] = "%d of %d queries failed, first: %s" % (
                record["failed"], record.get("queries", record.get("pairs")), record.get("first_error"))
    else:
        tail = [line for line in outcome.stderr.strip().splitlines() if line.strip()][-12:]
        record["stderr_tail"] = tail
        record["error"] = {"failed": "exit code %s: %s" % (outcome.returncode, tail[-1] if tail else "no message"),
                           "timeout": "killed at the time limit, %.0f s" % ns.step_timeout,
                           "memory": "killed: RSS passed %.1f GiB" % ns.memory_gib}[outcome.status]
    return record


def run_size(size_name, ns, pg):
    with tempfile.TemporaryDirectory(prefix="roadmesh-region-", dir=ns.work) as work:
        specific, common = arguments(ns, size_name, work)
        env = dict(os.environ, **pg.env)
        records = {}
        for step, needs, _ in STEPS:
            if needs is not None and records.get(needs, {}).get("status") != "ok":
                records[step] = {"step": step, "status": "skipped", "error": "needs: " + LABELS[needs]}
                continue
            args = dict(specific.get(step, common))
            if step == "make_graph_dijkstra":
                args.update(links=records["import_postgis"]["links"], nodes=records["import_postgis"]["nodes"])
            records[step] = run_step(step, args, ns, env)
            if not ns.json:
                print("  %-34s %s" % (LABELS[step], describe(records[step])), flush=True)
                for line in records[step].get("stderr_tail", []):
                    print("      | " + line, flush=True)
        return {"size": size_name, "links": records["import_folder"].get("links") or
                records["import_postgis"].get("links"), "steps": records}


def describe(record):
    if "seconds" not in record:
        return "%s (%s)" % (record["status"], record["error"])
    return "%s s, peak RSS %.0f MiB" % (seconds_text(record["seconds"]), record["peak_rss"] / MIB)


def goals(run):
    """(label, goal text, measured text, met: True, False or None when it
    does not apply at this size or could not be measured)."""
    steps, links = run["steps"], run["links"]
    at_goal_size = run["size"] == GOAL_SIZE

    def ok(step):
        return steps[step]["status"] == "ok"

    rows = []
    folder = steps["import_folder"]
    if ok("import_folder"):
        rows += [("import to a folder", "<= 120 s", "%.1f s" % folder["seconds"],
                  folder["seconds"] <= 120 if at_goal_size else None),
                 ("import to a folder", "peak RSS <= 4 GiB", "%.2f GiB" % (folder["peak_rss"] / GIB),
                  folder["peak_rss"] <= 4 * GIB if at_goal_size else None),
                 ("import to a folder", "<= 800 B per link", "%.0f B" % (folder["peak_rss"] / folder["links"]),
                  folder["peak_rss"] / folder["links"] <= 800)]
    else:
        rows.append(("import to a folder", "<= 120 s, <= 4 GiB, <= 800 B/link", folder["status"], False))
    if ok("import_postgis") and ok("copy_baseline"):
        base = steps["copy_baseline"]
        ratio = steps["import_postgis"]["seconds"] / base["seconds"]
        rows.append(("import to PostGIS", "<= 1.5 x COPY + indexes",
                     "%.2f x (%.1f s / %.1f s; %.2f x COPY alone)" % (
                         ratio, steps["import_postgis"]["seconds"], base["seconds"],
                         steps["import_postgis"]["seconds"] / base["copy_seconds"]), ratio <= 1.5))
    else:
        rows.append(("import to PostGIS", "<= 1.5 x COPY + indexes",
                     "%s / %s" % (steps["import_postgis"]["status"], steps["copy_baseline"]["status"]), False))
    if ok("open_folder"):
        rows.append(("open the network folder", "<= 10 s", "%.2f s" % steps["open_folder"]["seconds"],
                     steps["open_folder"]["seconds"] <= 10 if at_goal_size else None))
    else:
        rows.append(("open the network folder", "<= 10 s", steps["open_folder"]["status"], False))
    graph = steps["make_graph_dijkstra"]
    if ok("make_graph_dijkstra"):
        per_edge = (graph["peak_rss"] - graph["baseline_rss"]) / graph["edges"]
        rows.append(("make_graph + one Dijkstra", "<= 64 B per edge", "%.0f B above the start" % per_edge,
                     per_edge <= 64))
    else:
        rows.append(("make_graph + one Dijkstra", "<= 64 B per edge", graph["status"], False))
    held = steps["graph_dijkstra"]
    if ok("graph_dijkstra"):
        per_edge = held["held_bytes"] / held["edges"]
        rows.append(("graph + one Dijkstra, held", "<= 64 B per edge", "%.0f B (no link table)" % per_edge,
                     per_edge <= 64))
    else:
        rows.append(("graph + one Dijkstra, held", "<= 64 B per edge", held["status"], False))
    return rows


def growth(small, large):
    """Per step: (label, seconds small, seconds large, exponent, the m log m
    exponent between the two sizes, met, step, the key of the seconds in
    the step's record). A step run twice is compared on its second run
    (timed_twice: the first also pays the process's one-time costs, the
    same at any size); a step that also timed a peer has a row for it."""
    m1, m2 = small["links"], large["links"]
    if not m1 or not m2 or m2 <= m1:
        return []
    limit = math.log(m2 * math.log(m2) / (m1 * math.log(m1))) / math.log(m2 / m1)
    rows = []
    for step, _, label in STEPS:
        a, b = small["steps"][step], large["steps"][step]
        if a["status"] != "ok" or b["status"] != "ok":
            rows.append((label, a.get("seconds"), b.get("seconds"), None, limit, False, step, "seconds"))
            continue
        own = "again_seconds" if a.get("again_seconds") and b.get("again_seconds") else "seconds"
        for key, text in ((own, label + (", second run" if own == "again_seconds" else "")),
                          ("edsger_seconds", "  the same, edsger")):
            if a.get(key) and b.get(key):
                exponent = math.log(b[key] / a[key]) / math.log(m2 / m1)
                rows.append((text, a[key], b[key], exponent, limit, exponent <= limit, step, key))
    return rows


def seconds_text(seconds):
    return "%.2f" % seconds if seconds >= 1 else "%.4f" % seconds


def met_text(met):
    return {True: "yes", False: "NO", None: "n/a"}[met]


def print_run(run, ns):
    steps = run["steps"]
    print("\n%s: %s links" % (run["size"], run["links"]))
    print("%-36s %-8s %9s %10s %12s  %s" % ("step", "status", "seconds", "peak MiB", "B/link", "notes"))
    for step, _, label in STEPS:
        r = steps[step]
        if r["status"] == "skipped":
            print("%-36s %-8s %9s %10s %12s  %s" % (label, "skipped", "", "", "", r["error"]))
            continue
        per_link = r["peak_rss"] / run["links"] if run["links"] else float("nan")
        seconds = "%9s" % (seconds_text(r["seconds"]) if "seconds" in r else "(%.0f)" % r["wall_seconds"])
        print("%-36s %-8s %s %10.0f %12.0f  %s" % (label, r["status"], seconds, r["peak_rss"] / MIB, per_link,
                                                   notes(step, r, ns)))
    print("\n%-28s %-34s %-50s %s" % ("goal", "", "measured", "met"))
    for label, goal, measured, met in goals(run):
        print("%-28s %-34s %-50s %s" % (label, goal, measured, met_text(met)))
    if run["size"] != GOAL_SIZE:
        print("(n/a: the goal holds for the %s)" % GOAL_SIZE)


def rss_parts_text(r):
    """The step's RSS as it ended, its searches still alive, split into its
    own memory and the pages of files it maps (the profile file), which the
    kernel may drop."""
    if "rss_file_end" not in r:
        return ""
    return "; RSS as it ended %.0f MiB own + %.0f MiB file pages" % (r["rss_anon_end"] / MIB, r["rss_file_end"] / MIB)


def notes(step, r, ns):
    if "seconds" not in r:
        return r["error"]
    return {
        "generate": lambda: "%d nodes, %d ways, %d relations, %d towns" % (r["nodes"], r["ways"], r["relations"],
                                                                            r["towns"]),
        "import_folder": lambda: "%d links, %d turn pairs, folder %.0f MB; again %.2f s" % (
            r["links"], r["turn_pairs"], r["folder_bytes"] / 1e6, r["again_seconds"]),
        "import_postgis": lambda: "link and node tables, no profile file; again %.2f s" % r["again_seconds"],
        "copy_baseline": lambda: "COPY %.1f s + GiST/ANALYZE %.1f s, CSV %.0f MB" % (
            r["copy_seconds"], r["index_seconds"], r["csv_bytes"] / 1e6),
        "open_folder": lambda: "%d edges; again %.2f s" % (r["edges"], r["again_seconds"]),
        "make_graph_dijkstra": lambda: "make_graph %.2f s, Dijkstra %.2f s, %.0f B/edge above start" % (
            r["make_graph_seconds"], r["dijkstra_seconds"], (r["peak_rss"] - r["baseline_rss"]) / r["edges"]),
        "graph_dijkstra": lambda: "graph %.2f s, Dijkstra %.2f s, %.0f B/edge held, no link table" % (
            r["build_seconds"], r["dijkstra_seconds"], r["held_bytes"] / r["edges"]),
        "dijkstra": lambda: "median of %d runs; %d of %d vertices reached%s" % (
            len(r["runs"]), r["reached"], r["vertices"],
            "; edsger %.4f s" % r["edsger_seconds"] if r.get("edsger_seconds") else ""),
        "hyperpath_td": lambda: ("median of %d trips; across the extract: first %.2f s, warm %.2f s, "
                                 "%d attractive links, trip %.0f s%s") % (
            r["trips"], r["across_seconds"], r["across_warm_seconds"], r["attractive_links"], r["travel_seconds"],
            rss_parts_text(r)),
        "batch_td": lambda: "%d queries, %d threads, %.0f queries/s (+%.1f s opening), %d result links, %d failed%s%s" % (
            r["queries"], r["threads"], r["queries"] / r["seconds"], r["load_seconds"], r["result_links"], r["failed"],
            ", first: " + r["first_error"] if r["failed"] else "", rss_parts_text(r)),
        "matrix": lambda: "%d x %d: %s" % (ns.matrix, ns.matrix, r["how"]),
    }[step]()


def print_growth(small, large):
    rows = growth(small, large)
    if not rows:
        return
    print("\ngrowth from the %s (%d links) to the %s (%d links): t ~ m^k, m log m gives k = %.3f"
          % (small["size"], small["links"], large["size"], large["links"], rows[0][4]))
    print("(a step run twice is compared on its second run: the first also pays the process's one-time costs)")
    print("%-36s %10s %10s %8s %s" % ("step", small["size"] + " s", large["size"] + " s", "k", "met"))
    for label, a, b, k, _, met, _, _ in rows:
        print("%-36s %10s %10s %8s %s" % (label, seconds_text(a) if a is not None else "-",
                                          seconds_text(b) if b is not None else "-",
                                          "%.3f" % k if k is not None else "-", met_text(met)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sizes", default="city,region", help="comma-separated: %s" % ", ".join(SIZES))
    parser.add_argument("--links", type=int, help="one size of about this many links instead of --sizes")
    parser.add_argument("--towns", type=int, default=12, help="towns with --links")
    parser.add_argument("--queries", type=int, default=10_000, help="time-dependent queries in the batch")
    parser.add_argument("--trip-m", type=float, default=3_000.0, help="mean trip length of the batch, metres")
    parser.add_argument("--matrix", type=int, default=1_000, help="origins and destinations of the matrix")
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--step-timeout", type=float, default=3600.0, help="seconds per step")
    parser.add_argument("--memory-gib", type=float, default=16.0, help="memory limit per step")
    parser.add_argument("--work", default=None, help="folder for the extracts and networks (default: temp)")
    parser.add_argument("--json", action="store_true", help="print the results as JSON only")
    ns = parser.parse_args()
    sizes = ["custom"] if ns.links is not None else ns.sizes.split(",")
    unknown = [s for s in sizes if s not in SIZES and s != "custom"]
    if unknown:
        parser.error("unknown size %s: expected %s" % (", ".join(unknown), ", ".join(SIZES)))
    if not ns.json:
        print("load average %.1f %.1f %.1f on %d cores; limits per step %.0f s, %.1f GiB"
              % (*os.getloadavg(), os.cpu_count(), ns.step_timeout, ns.memory_gib), flush=True)
    # A plain kill of the bench still stops its server and removes its files.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    runs = []
    with PgCluster(database="bench") as pg:
        for size in sizes:
            if not ns.json:
                print("\n%s:" % size, flush=True)
            runs.append(run_size(size, ns, pg))
            if not ns.json:
                print_run(runs[-1], ns)
    if ns.json:
        goal_keys = ("label", "goal", "measured", "met")
        growth_keys = ("label", "small", "large", "k", "k_limit", "met", "step", "seconds_key")
        print(json.dumps({
            "runs": runs,
            "goals": {r["size"]: [dict(zip(goal_keys, g)) for g in goals(r)] for r in runs},
            "growth": [dict(zip(growth_keys, g)) for g in growth(runs[0], runs[-1])] if len(runs) > 1 else []}))
    elif len(runs) > 1:
        print_growth(runs[0], runs[-1])


if __name__ == "__main__":
    main()
