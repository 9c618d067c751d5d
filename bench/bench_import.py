"""The OpenStreetMap importer on a synthetic grid city: seconds, peak memory
(RSS) and peak memory per link, with and without speed profiles, each
import in a child process of its own, into a private server.

    .venv/bin/python bench/bench_import.py            # 288 x 288 nodes: about 330,000 links
    BENCH_CITY_SIDE=400 .venv/bin/python bench/bench_import.py

The city is a square grid of residential streets about 100 m apart, every
tenth one a two-way primary road with a maxspeed, written as .osm.pbf with
pyosmium; each street is one way, cut by the importer at every crossing."""

import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "build", "release", "python"), os.path.join(ROOT, "tools"),
                os.path.dirname(os.path.abspath(__file__))]

from pgcluster import PgCluster  # noqa: E402
from region_extract import LAT0, LON0, Ids, write_town  # noqa: E402

SIDE = int(os.environ.get("BENCH_CITY_SIDE", "288"))

CHILD = """
import json, resource, sys, time
from roadmesh.osm import import_extract
baseline = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
started = time.perf_counter()
result = import_extract(sys.argv[1], table="bench_links", nodes_table="bench_nodes", replace=True,
                        profile_file=sys.argv[2] or None, turn_restrictions=sys.argv[3], progress=False)
print(json.dumps({"seconds": time.perf_counter() - started, "links": result.network.counts.links,
                  "peak": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024, "baseline": baseline}))
"""


def grid_city(path, side):
    """Writes the grid city to path (.osm.pbf); returns the number of ways."""
    import osmium

    ids = Ids()
    writer = osmium.SimpleWriter(path)
    try:
        write_town(writer, ids, side, LON0, LAT0)
    finally:
        writer.close()
    return ids.written["ways"]


def run_import(extract, profiles, turns, env):
    out = subprocess.run([sys.executable, "-c", CHILD, extract, profiles or "", turns], capture_output=True,
                         text=True, env=env, check=True)
    return json.loads(out.stdout)


def main():
    with tempfile.TemporaryDirectory() as folder, PgCluster(database="bench") as pg:
        extract = os.path.join(folder, "grid_city.osm.pbf")
        ways = grid_city(extract, SIDE)
        env = dict(os.environ, **pg.env, PYTHONPATH=os.pathsep.join(sys.path))
        print("grid city of %d x %d nodes, %d ways (%.0f kB)"
              % (SIDE, SIDE, ways, os.path.getsize(extract) / 1e3))
        print("%-22s %9s %8s %14s %16s %18s" % ("import", "links", "seconds", "peak RSS MiB", "peak bytes/link",
                                                "above start b/link"))
        for label, profiles in (("without profiles", None), ("with profiles", os.path.join(folder, "speeds.h5"))):
            r = run_import(extract, profiles, os.path.join(folder, "turns.csv"), env)
            print("%-22s %9d %8.1f %14.0f %16.0f %18.0f"
                  % (label, r["links"], r["seconds"], r["peak"] / 2**20, r["peak"] / r["links"],
                     (r["peak"] - r["baseline"]) / r["links"]))


if __name__ == "__main__":
    main()
