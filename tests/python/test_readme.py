"""The README's "your own road data" recipe works as written: its SQL makes
tables the library reads, and the loading step it shows fills them."""

import os
import re

import pytest

import roadmesh

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Two streets in central Helsinki: a -> b one way, b <-> c both ways.
CSV = """linkcode,h5key,basic_length,ffspeed,geom,count,meshcode,fnodecode,tnodecode
ab,0,55.6,40,"SRID=4326;LINESTRING(24.9400 60.1700,24.9410 60.1700)",3,m,a,b
bc,96,111.2,30,"SRID=4326;LINESTRING(24.9410 60.1700,24.9410 60.1710)",1,m,b,c
cb,192,111.2,30,"SRID=4326;LINESTRING(24.9410 60.1710,24.9410 60.1700)",1,m,c,b
"""


def readme_sql_blocks():
    text = open(os.path.join(ROOT, "README.md")).read()
    return re.findall(r"```sql\n(.*?)```", text, re.S)


def test_own_road_data_recipe(pg, tmp_path):
    create, nodes = readme_sql_blocks()
    csv = tmp_path / "links.csv"
    csv.write_text(CSV)
    copy = re.search(r'psql -c "(\\copy links FROM .*?)"', open(os.path.join(ROOT, "README.md")).read()).group(1)
    # In a schema of its own, apart from the other tests' tables.
    pg.psql("CREATE SCHEMA readme; SET search_path TO readme, public;\n" + create)
    pg.psql("SET search_path TO readme, public;\n" + copy.replace("'links.csv'", "'%s'" % csv) + "\n" + nodes)

    drm = roadmesh.Drmhelper()
    graph = drm.make_graph("readme.links", vertex_capacity=0, edge_capacity=0)
    assert (len(graph), graph.edge_num) == (3, 3)
    assert drm.link_attributes("bc")[:3] == (96, 111.19999694824219, 30.0)

    # The README's way from a point to a vertex.
    _, (lon, lat) = drm.get_nearest_node((24.9411, 60.1709), "readme.nodes")

    def distance(v):
        x, y = map(float, v.id[len("POINT("):-1].split())
        return (x - lon) ** 2 + (y - lat) ** 2

    origin = min(graph, key=distance).id
    assert origin == graph.get_edge("cb").get_fv().id == "POINT(24.941 60.171)"
    d = roadmesh.Dijkstra(graph)
    d.run(origin=origin, weights=drm)
    assert d.get_path(origin, "POINT(24.941 60.17)") == [origin, "POINT(24.941 60.17)"]
    assert d.get_vlabels()[graph.get_vertex("POINT(24.941 60.17)").idx] == pytest.approx(111.2 / (30 / 3.6))
    assert "POINT(24.94 60.17)" in graph  # a: reached by no link from c
