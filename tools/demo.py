"""roadmesh demo on real streets: the drivable network of central Helsinki
from OpenStreetMap, imported into a network folder (no database); a
shortest path and time-dependent hyperpaths at the morning peak and at
night; GeoJSON of each hyperpath, one PNG map and one interactive page
(hyperpaths.html, which works offline) with a layer for each.

Run through scripts/demo.sh, which installs what is needed and builds the
module. The folder (helsinki/ in the output folder) is the demo's own and
is replaced on every run. The speed profiles are synthetic (OpenStreetMap
has no measured speeds; see roadmesh.osm.profiles); the turn restrictions
are Helsinki's, kept in the folder: no file other searches read changes."""

import argparse
import json
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "build", "release", "python"))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import roadmesh  # noqa: E402
import roadmesh.geo  # noqa: E402
import roadmesh.maps  # noqa: E402
from hyperpath_map import draw  # noqa: E402
from osm_extracts import extract_path  # noqa: E402
from roadmesh.maps.features import network_two_way  # noqa: E402
from roadmesh.osm import import_extract  # noqa: E402

OUT = os.path.join(ROOT, "build", "demo")   # where the files go unless --out names a folder
# From Hakaniemi to Kamppi, about 1.8 km apart:
# the extract covers about 1 km by 1.7 km of the centre.
ORIGIN = (24.9522, 60.1784)
DESTINATION = (24.9370, 60.1643)
DEPARTURES = (("morning peak", 8 * 3600), ("night", 3 * 3600))
BUDGETS = (120, 240, 360)   # the isochrone layer: seconds from the origin, leaving at the morning peak
SPREAD = 1.0
# The names the demo's GeoJSON files give roadmesh.geo's columns.
FILE_NAMES = {"id": "linkcode", "p": "probability", "length": "length_m", "fid": "from_vertex",
              "tid": "to_vertex", "time": "free_flow_s"}


def shown(path):
    """A path relative to the project root when it lies inside it."""
    rel = os.path.relpath(path, ROOT)
    return path if rel.startswith("..") else rel


def clock(seconds):
    seconds = int(round(seconds))
    return "%02d:%02d:%02d" % (seconds // 3600 % 24, seconds // 60 % 60, seconds % 60)


def streets_along(path, names):
    """The street names a path of link codes follows, each once, in order."""
    out = []
    for link in path:
        name = names.get(link) or "(unnamed)"
        if not out or out[-1] != name:
            out.append(name)
    return out


def demo_file(hyperpath, **properties):
    """The demo's GeoJSON of a hyperpath: its links under the demo's names,
    the search's settings on the collection."""
    features = [dict(f, properties={FILE_NAMES[k]: v for k, v in f["properties"].items()})
                for f in hyperpath["features"]]
    return {"type": "FeatureCollection", "properties": properties, "features": features}


def demo(out):
    os.makedirs(out, exist_ok=True)
    extract = extract_path("Helsinki.osm.pbf")
    folder = os.path.join(out, "helsinki")
    print("== importing %s (OpenStreetMap) into the network folder %s" % (shown(extract), shown(folder)))
    started = time.monotonic()
    # Service roads too: in the drive network the centre at night has one
    # attractive route, and the demo is there to show several.
    result = import_extract(extract, out=folder, replace=True, network="drive_service", keep="largest")
    counts = result.network.counts
    print("%d links, %d nodes from %d drivable ways; %d forbidden turns; %.1f s"
          % (counts.links, counts.nodes, counts.drivable_ways, len(result.turn_pairs), time.monotonic() - started))
    names = {link.linkcode: link.name for link in result.network.links}

    network = roadmesh.Network.open(folder)
    graph = network.graph
    print("graph: %d vertices, %d edges" % (graph.vertex_num, graph.edge_num))

    lons, lats = zip(ORIGIN, DESTINATION)
    ends, metres = network.nearest_vertices(list(lons), list(lats))
    for label, point, vertex, distance in zip(("origin", "destination"), (ORIGIN, DESTINATION), ends, metres):
        print("%-11s %s: nearest vertex %s, %.0f m away" % (label, point, vertex, distance))
    origin, destination = (str(v) for v in ends)
    coordinates = network.vertex_coordinates()

    def point_of(vertex_id):
        return tuple(coordinates[graph.get_vertex(vertex_id).idx])

    print("\n== shortest path by free-flow travel time (Dijkstra)")
    dijkstra = roadmesh.Dijkstra(graph)
    dijkstra.run(origin, network)
    path = dijkstra.get_path(origin, destination)
    seconds = dijkstra.get_vlabels()[graph.get_vertex(destination).idx]
    print("%d vertices, %.0f s (%.1f min) at free-flow speeds" % (len(path), seconds, seconds / 60))

    panels, written, layers = [], [], {}
    for label, departure in DEPARTURES:
        print("\n== time-dependent hyperpath, departing at %s (%s)" % (clock(departure), label))
        search = roadmesh.Hyperpath_TD(graph)
        arrival = search.run(origin, destination, departure, network, SPREAD)
        records = list(search.get_hyperpath())
        print("expected arrival %s: %.1f min; %d attractive links" % (clock(arrival), (arrival - departure) / 60,
                                                                      len(records)))
        roadmesh.seed(2026)
        for k in range(3):
            walk = search.get_path_rec(origin, destination)
            print("  sampled path %d: %d links via %s" % (k + 1, len(walk), " - ".join(streets_along(walk, names))))
        hyperpath = roadmesh.geo.to_geojson(records, network)
        name = os.path.join(out, "hyperpath_%s.geojson" % label.split()[-1])
        with open(name, "w") as f:
            json.dump(demo_file(hyperpath, departure=clock(departure), expected_arrival=clock(arrival),
                                origin=origin, destination=destination), f)
        written.append(name)
        layers["%s (departure %s, arrival %s)" % (label, clock(departure)[:5], clock(arrival)[:5])] = records
        panels.append(("%s: departure %s\nexpected arrival %s, %d attractive links"
                       % (label, clock(departure)[:5], clock(arrival), len(records)),
                       hyperpath, point_of(origin), point_of(destination)))

    streets = {}
    for i, code in enumerate(network.link_ids.tolist()):
        streets.setdefault(code[:-2], [tuple(p) for p in network.geometry[i].tolist()])
    png = os.path.join(out, "hyperpaths.png")
    two_way = set(network.link_ids[network_two_way(network)].tolist())
    draw(png, list(streets.values()), panels,
         title="Time-dependent hyperpaths across central Helsinki\n(OpenStreetMap streets, synthetic speed profiles)",
         two_way=two_way)
    written.append(png)
    page = os.path.join(out, "hyperpaths.html")
    reach = network.isochrone(origin, list(BUDGETS), DEPARTURES[0][1])
    print("isochrone from the origin at %s: %s links within %s s"
          % (clock(DEPARTURES[0][1])[:5], "/".join(str(int((reach.budget == b).sum())) for b in BUDGETS),
             "/".join(str(b) for b in BUDGETS)))
    layers["reached from the origin, leaving %s" % clock(DEPARTURES[0][1])[:5]] = reach
    roadmesh.maps.explore(layers, network, origin=origin, destination=destination).save(page)
    written.append(page)
    print("\nfiles written:")
    for name in written + [folder]:
        print("  " + shown(name))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default=OUT, help="folder for the files written (default: build/demo)")
    args = parser.parse_args()
    demo(os.path.abspath(args.out))


if __name__ == "__main__":
    main()
