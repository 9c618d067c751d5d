"""roadmesh demo: a road network in a private PostGIS server, shortest paths,
a static hyperpath and random paths drawn from it, a subgraph around a trip,
and a pickled graph.

Run through scripts/demo.sh, which builds the module and starts nothing by
hand: without PG* settings in the environment this script starts its own
throwaway PostgreSQL + PostGIS cluster and removes it afterwards."""

import os
import pickle
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "build", "release", "python"))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import roadmesh  # noqa: E402
from pgcluster import PgCluster  # noqa: E402
from sample_network import grid_links, grid_nodes, load_links, load_nodes  # noqa: E402

SIDE = 25  # a 25 x 25 grid of streets, about 100 m apart


def point_of(vertex_id):
    x, y = re.match(r"POINT\(([-\d.e]+) ([-\d.e]+)\)", vertex_id).groups()
    return float(x), float(y)


def vertex_near(graph, lon, lat):
    """The graph vertex (named by its point's text) closest to lon, lat."""
    ids = [graph.get_vertex(i).id for i in range(graph.vertex_num)]
    return min(ids, key=lambda v: (point_of(v)[0] - lon) ** 2 + (point_of(v)[1] - lat) ** 2)


def demo(env):
    print("== a %d x %d street grid in PostGIS (table links, nodes)" % (SIDE, SIDE))
    links = grid_links(SIDE, SIDE)
    load_links(env, "links", links)
    load_nodes(env, "nodes", grid_nodes(SIDE, SIDE))

    drm = roadmesh.Drmhelper()
    graph = drm.make_graph("links", SIDE * SIDE, len(links))
    print("graph: %d vertices, %d edges" % (graph.vertex_num, graph.edge_num))

    text, (lon, lat) = drm.get_nearest_node((139.7012, 35.6009), "nodes")
    origin = vertex_near(graph, lon, lat)
    text, (lon, lat) = drm.get_nearest_node((139.7195, 35.6188), "nodes")
    destination = vertex_near(graph, lon, lat)
    print("trip from %s to %s" % (origin, destination))

    print("\n== shortest path by free-flow travel time")
    dijkstra = roadmesh.Dijkstra(graph)
    dijkstra.run(origin, drm)
    path = dijkstra.get_path(origin, destination)
    seconds = dijkstra.get_vlabels()[graph.get_vertex(destination).idx]
    print("%d vertices, %.1f s: %s ... %s" % (len(path), seconds, path[0], path[-1]))

    print("\n== static hyperpath: each link takes between its free-flow time and 1.6 times that")
    free_flow = []
    for i in range(graph.edge_num):
        _, length_m, speed_kmh, _ = drm.link_attributes(graph.get_edge(i).id)
        free_flow.append(length_m / (speed_kmh / 3.6))
    slowest = [1.6 * t for t in free_flow]
    hyperpath = roadmesh.Hyperpath(graph)
    hyperpath.run(origin, destination, free_flow, slowest, [0.0] * graph.vertex_num)
    attractive = hyperpath.get_hyperpath()
    print("%d attractive links; the busiest:" % len(attractive))
    for link, p in sorted(attractive, key=lambda lp: -lp[1])[:5]:
        print("  link %-22s used with probability %.3f" % (link, p))
    roadmesh.seed(2026)
    for k in range(3):
        walk = hyperpath.get_path_rec(origin, destination)
        print("random path %d: %d links, via %s" % (k + 1, len(walk), walk[len(walk) // 2]))
    print("as vertices: %s" % hyperpath.get_path_rec_vstring(walk, " > ")[:100] + " ...")

    print("\n== subgraph: fast links in the box around the trip (radius 150 m)")
    sub = drm.make_subgraph(point_of(origin), point_of(destination), "ffspeed >= 40", 150)
    print("subgraph: %d vertices, %d edges" % (sub.vertex_num, sub.edge_num))

    print("\n== graphs pickle as their edge lists")
    copy = pickle.loads(pickle.dumps(graph))
    print("unpickled: %d vertices, %d edges; edge 0 is %s from %s" % (
        copy.vertex_num, copy.edge_num, copy.get_edge(0), copy.get_edge(0).get_fv()))

    rows = [("ab", "A", "B"), ("bc", "B", "C"), ("ac", "A", "C")]
    small = roadmesh.make_graph(rows, *roadmesh.summarize(rows))
    print("from rows: %s" % small.__getstate__())


def main():
    if any(k in os.environ for k in ("PGHOST", "PGSERVICE", "PGDATABASE")):
        demo(os.environ)
        return
    with PgCluster() as cluster:
        os.environ.update(cluster.env)
        demo(cluster.env)


if __name__ == "__main__":
    main()
