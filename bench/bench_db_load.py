"""make_graph on a link table of about a million rows, against the server's
raw output of the same query (COPY (...) TO STDOUT through psql, to
/dev/null), side by side in one run on a private server."""

import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "build", "release", "python"), os.path.join(ROOT, "tools")]

import roadmesh  # noqa: E402
import sample_network as sn  # noqa: E402
from pgcluster import PgCluster  # noqa: E402

SIDE = int(os.environ.get("BENCH_GRID_SIDE", "500"))  # 500 x 500 points: 998,000 links
REPEATS = 3
QUERY = (" SELECT linkcode, h5key, basic_length AS length, ffspeed, ST_AsText(ST_StartPoint(geom)) AS fnode, "
         "ST_AsText(ST_EndPoint(geom))  AS tnode, ST_AsGeojson(ST_Transform(geom, 4326)) AS geojson FROM \"links\"")


def server_raw(env):
    start = time.perf_counter()
    with open(os.devnull, "w") as sink:
        subprocess.run(["psql", "-X", "-q", "-c", "COPY (%s) TO STDOUT" % QUERY], stdout=sink, check=True,
                       env=dict(os.environ, **env))
    return time.perf_counter() - start


def library(links):
    h = roadmesh.Drmhelper()
    start = time.perf_counter()
    g = h.make_graph("links", SIDE * SIDE, links)
    elapsed = time.perf_counter() - start
    assert g.edge_num == links
    return elapsed


def main():
    with PgCluster(database="bench") as pg:
        os.environ.update(pg.env)
        links = sn.grid_links(SIDE, SIDE)
        t = time.perf_counter()
        sn.load_links(pg.env, "links", links)
        pg.psql("VACUUM ANALYZE links;")
        print("loaded %d links with COPY in %.1f s" % (len(links), time.perf_counter() - t))
        count = len(links)
        del links
        server_raw(pg.env)  # warm the cache
        raw, lib = [], []
        for _ in range(REPEATS):
            raw.append(server_raw(pg.env))
            lib.append(library(count))
        print("%-40s %8s" % ("", "best s"))
        print("%-40s %8.2f" % ("server raw output (psql COPY, /dev/null)", min(raw)))
        print("%-40s %8.2f" % ("Drmhelper.make_graph", min(lib)))
        print("ratio make_graph / raw output: %.2f (goal <= 1.5)" % (min(lib) / min(raw)))


if __name__ == "__main__":
    main()
