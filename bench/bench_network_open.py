"""Opening a network folder (roadmesh.Network.open) against building the
graph from PostGIS (Drmhelper.make_graph), both for the same links, side by
side in one run on a private server. The links are a synthetic grid; the
folder is written once from the table (Network.from_database, then save).

    .venv/bin/python bench/bench_network_open.py           # 300 x 300 points: 358,800 links
    BENCH_GRID_SIDE=500 .venv/bin/python bench/bench_network_open.py"""

import os
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [os.path.join(ROOT, "build", "release", "python"), os.path.join(ROOT, "tools")]

import h5py  # noqa: E402
import numpy as np  # noqa: E402

import roadmesh  # noqa: E402
import sample_network as sn  # noqa: E402
from pgcluster import PgCluster  # noqa: E402

SIDE = int(os.environ.get("BENCH_GRID_SIDE", "300"))
REPEATS = 3


def best(call):
    times = []
    for _ in range(REPEATS):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    with PgCluster(database="bench") as pg, tempfile.TemporaryDirectory() as work:
        os.environ.update(pg.env)
        links = sn.grid_links(SIDE, SIDE)
        count = len(links)
        sn.load_links(pg.env, "links", links)
        pg.psql("VACUUM ANALYZE links;")
        del links
        profiles = os.path.join(work, "speeds.h5")
        with h5py.File(profiles, "w") as f:
            f.create_dataset("speeds", data=np.full((96 * count, 2), 10.0, dtype=np.float32))
        folder = os.path.join(work, "grid")
        start = time.perf_counter()
        roadmesh.Network.from_database(roadmesh.Drmhelper(), "links", profiles, "speeds").save(folder)
        print("%d links; folder written from the table in %.1f s (%.0f MB)" % (
            count, time.perf_counter() - start,
            sum(os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder)) / 1e6))

        def from_postgis():
            helper = roadmesh.Drmhelper()
            assert helper.make_graph("links", 0, 0).edge_num == count
            helper.open_hdf(profiles, "speeds")

        def from_folder():
            assert roadmesh.Network.open(folder).graph.edge_num == count

        from_postgis()      # warm the server's cache and the page cache
        from_folder()
        database, network = best(from_postgis), best(from_folder)
        print("%-52s %8s" % ("", "best s"))
        print("%-52s %8.2f" % ("Drmhelper.make_graph + open_hdf (PostGIS)", database))
        print("%-52s %8.2f" % ("Network.open (network folder)", network))
        print("ratio open / make_graph: %.2f" % (network / database))


if __name__ == "__main__":
    main()
