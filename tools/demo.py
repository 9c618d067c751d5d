"""roadmesh demo on real streets: the drivable network of central Helsinki
from OpenStreetMap, imported into a private PostGIS server; a shortest path
and time-dependent hyperpaths at the morning peak and at night; GeoJSON of
each hyperpath and one PNG map.

Run through scripts/demo.sh, which installs what is needed and builds the
module: without PG* settings in the environment this script starts its own
throwaway PostgreSQL + PostGIS cluster and removes it afterwards. On the
server the PG* settings name, it writes the tables roadmesh_demo_links and
roadmesh_demo_nodes, and replaces them on a later run only with --replace. The speed
profiles are synthetic (OpenStreetMap has no measured speeds; see
roadmesh.osm.profiles). The turn restrictions file that the searches read is
filled with Helsinki's restrictions for the run and put back as it was."""

import argparse
import json
import os
import re
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "build", "release", "python"))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import roadmesh  # noqa: E402
from hyperpath_map import draw, feature_collection, line_points  # noqa: E402
from osm_extracts import extract_path  # noqa: E402
from pgcluster import PgCluster  # noqa: E402
from roadmesh.osm import import_extract  # noqa: E402

OUT = os.path.join(ROOT, "build", "demo")   # where the files go unless --out names a folder
# From Hakaniemi to Kamppi, about 1.8 km apart:
# the extract covers about 1 km by 1.7 km of the centre.
ORIGIN = (24.9522, 60.1784)
DESTINATION = (24.9370, 60.1643)
DEPARTURES = (("morning peak", 8 * 3600), ("night", 3 * 3600))
SPREAD = 1.0


def shown(path):
    """A path relative to the project root when it lies inside it."""
    rel = os.path.relpath(path, ROOT)
    return path if rel.startswith("..") else rel


def clock(seconds):
    seconds = int(round(seconds))
    return "%02d:%02d:%02d" % (seconds // 3600 % 24, seconds // 60 % 60, seconds % 60)


def point_of(vertex_id):
    x, y = re.match(r"POINT\(([-\d.e]+) ([-\d.e]+)\)", vertex_id).groups()
    return float(x), float(y)


def vertex_at(graph, lon, lat):
    """The graph vertex (named by its point's text) closest to lon, lat."""
    ids = [graph.get_vertex(i).id for i in range(graph.vertex_num)]
    return min(ids, key=lambda v: (point_of(v)[0] - lon) ** 2 + (point_of(v)[1] - lat) ** 2)


def streets_along(path, names):
    """The street names a path of link codes follows, each once, in order."""
    out = []
    for link in path:
        name = names.get(link) or "(unnamed)"
        if not out or out[-1] != name:
            out.append(name)
    return out


class KeptFile:
    """Restores a file's content (or its absence) on leaving."""

    def __init__(self, path):
        self.path = path

    def __enter__(self):
        self.content = open(self.path, "rb").read() if os.path.exists(self.path) else None
        return self

    def __exit__(self, *exc):
        if self.content is None:
            if os.path.exists(self.path):
                os.remove(self.path)
        else:
            with open(self.path, "wb") as f:
                f.write(self.content)


def demo(out, links_table, nodes_table, replace):
    os.makedirs(out, exist_ok=True)
    extract = extract_path("Helsinki.osm.pbf")
    profiles = os.path.join(out, "helsinki_speeds.h5")
    print("== importing %s (OpenStreetMap) into PostGIS" % shown(extract))
    started = time.monotonic()
    result = import_extract(extract, table=links_table, nodes_table=nodes_table, profile_file=profiles,
                            dataset="speeds", turn_restrictions=roadmesh.TURN_RESTRICTIONS_CSV_PATH,
                            replace=replace)
    counts = result.network.counts
    print("%d links, %d nodes from %d drivable ways; %d forbidden turns; speed profiles in %s; %.1f s"
          % (counts.links, counts.nodes, counts.drivable_ways, len(result.turn_pairs),
             shown(profiles), time.monotonic() - started))
    names = {link.linkcode: link.name for link in result.network.links}

    drm = roadmesh.Drmhelper()
    graph = drm.make_graph(links_table, counts.nodes, counts.links)
    drm.open_hdf(profiles, "speeds")
    print("graph: %d vertices, %d edges" % (graph.vertex_num, graph.edge_num))

    ends = []
    for label, point in (("origin", ORIGIN), ("destination", DESTINATION)):
        _, (lon, lat) = drm.get_nearest_node(point, nodes_table)
        vertex = vertex_at(graph, lon, lat)
        ends.append(vertex)
        print("%-11s %s: nearest node %s" % (label, point, vertex))
    origin, destination = ends

    print("\n== shortest path by free-flow travel time (Dijkstra)")
    dijkstra = roadmesh.Dijkstra(graph)
    dijkstra.run(origin, drm)
    path = dijkstra.get_path(origin, destination)
    seconds = dijkstra.get_vlabels()[graph.get_vertex(destination).idx]
    print("%d vertices, %.0f s (%.1f min) at free-flow speeds" % (len(path), seconds, seconds / 60))

    panels, written = [], []
    for label, departure in DEPARTURES:
        print("\n== time-dependent hyperpath, departing at %s (%s)" % (clock(departure), label))
        search = roadmesh.Hyperpath_TD(graph)
        arrival = search.run(origin, destination, departure, drm, SPREAD)
        records = list(search.get_hyperpath())
        print("expected arrival %s: %.1f min; %d attractive links" % (clock(arrival), (arrival - departure) / 60,
                                                                      len(records)))
        roadmesh.seed(2026)
        for k in range(3):
            walk = search.get_path_rec(origin, destination)
            print("  sampled path %d: %d links via %s" % (k + 1, len(walk), " - ".join(streets_along(walk, names))))
        name = os.path.join(out, "hyperpath_%s.geojson" % label.split()[-1])
        with open(name, "w") as f:
            json.dump(feature_collection(records, departure=clock(departure), expected_arrival=clock(arrival),
                                         origin=origin, destination=destination), f)
        written.append(name)
        panels.append(("%s: departure %s\nexpected arrival %s, %d attractive links"
                       % (label, clock(departure)[:5], clock(arrival), len(records)),
                       records, point_of(origin), point_of(destination)))

    streets = {}
    for i in range(graph.edge_num):
        code = graph.get_edge(i).id
        streets.setdefault(code[:-2], line_points(drm.link_attributes(code)[3]))
    png = os.path.join(out, "hyperpaths.png")
    draw(png, list(streets.values()), panels,
         title="Time-dependent hyperpaths across central Helsinki\n(OpenStreetMap streets, synthetic speed profiles)")
    written.append(png)
    drm.close_hdf()
    print("\nfiles written:")
    for name in written + [profiles]:
        print("  " + shown(name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default=OUT, help="folder for the files written (default: build/demo)")
    parser.add_argument("--replace", action="store_true",
                        help="on the server of the PG* settings, replace the demo's tables of an earlier run")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    with KeptFile(roadmesh.TURN_RESTRICTIONS_CSV_PATH):
        if any(k in os.environ for k in ("PGHOST", "PGSERVICE", "PGDATABASE")):
            try:
                demo(out, "roadmesh_demo_links", "roadmesh_demo_nodes", args.replace)
            except ValueError as e:
                sys.exit("demo: %s" % e)
            return
        with PgCluster() as cluster:          # a server of its own: every table in it is the demo's
            os.environ.update(cluster.env)
            demo(out, "links", "nodes", True)


if __name__ == "__main__":
    main()
