import pytest

import roadmesh
import sample_network as sn

NODES = [("a", (139.70, 35.60)), ("b", (139.71, 35.60)), ("c", (139.70, 35.61))]


@pytest.fixture(scope="module")
def nodes(pg):
    sn.load_nodes(pg.env, "nodes", NODES)
    texts = pg.psql("SELECT nodecode, ST_AsText(geom) FROM nodes;")
    return dict(line.split("\t") for line in texts.splitlines())


@pytest.mark.parametrize("code, point", NODES)
def test_point_on_a_node_returns_that_node(nodes, code, point):
    wkt, (lon, lat) = roadmesh.Drmhelper().get_nearest_node(point, "nodes")
    assert wkt == nodes[code]
    assert (lon, lat) == pytest.approx(point, abs=2e-5)  # float32, after a datum round trip


@pytest.mark.parametrize("point, code", [((139.708, 35.601), "b"), ((139.701, 35.608), "c"), ((139.6, 35.5), "a")])
def test_point_between_nodes_returns_the_nearest(nodes, point, code):
    assert roadmesh.Drmhelper().get_nearest_node(point=point, node_table="nodes")[0] == nodes[code]


def test_coordinates_go_into_the_sql_with_six_decimals(pg, nodes):
    roadmesh.Drmhelper().get_nearest_node((139.5, 35.25), "nodes")
    assert ("FROM (SELECT geom FROM \"nodes\" ORDER BY ST_Distance(ST_Transform("
            "ST_GeomFromText('POINT(139.500000 35.250000)',4326), 4301) , geom) LIMIT 1 ) AS t;") in pg.server_log()


def test_empty_node_table_is_an_error(pg):
    sn.load_nodes(pg.env, "no_nodes", [])
    with pytest.raises(roadmesh.DatabaseError, match="has no rows"):
        roadmesh.Drmhelper().get_nearest_node((139.7, 35.6), "no_nodes")


@pytest.mark.parametrize("setup, table, message", [
    ("", "no_such_nodes", 'relation "no_such_nodes" does not exist'),
    ("DROP TABLE IF EXISTS nodes_4326_srid; CREATE TABLE nodes_4326_srid AS "
     "SELECT ST_SetSRID(ST_MakePoint(139.7, 35.6), 4326) AS geom;", "nodes_4326_srid", "SRID"),
    ("DROP TABLE IF EXISTS nodes_no_geom; CREATE TABLE nodes_no_geom (nodecode text);", "nodes_no_geom",
     'column "geom" does not exist'),
])
def test_failed_query_raises_the_server_message(pg, setup, table, message):
    if setup:
        pg.psql(setup)
    with pytest.raises(roadmesh.DatabaseError, match=message):
        roadmesh.Drmhelper().get_nearest_node((139.7, 35.6), table)


@pytest.mark.parametrize("point, error", [((139.7,), IndexError), ((139.7, "north"), TypeError),
                                          ((float("inf"), 35.6), ValueError)])
def test_bad_points_fail_before_any_sql(nodes, point, error):
    with pytest.raises(error):
        roadmesh.Drmhelper().get_nearest_node(point, "nodes")


@pytest.mark.parametrize("point, error, message", [
    (("24.9", "60.1"), TypeError, r"^point: expected a pair of numbers \(longitude, latitude\), got str at item 0$"),
    ((139.7, 35.6, 0.0), ValueError, r"^point: expected a pair of numbers \(longitude, latitude\), got 3 items$"),
    ((139.7,), IndexError, r"^point: expected a pair of numbers \(longitude, latitude\), got 1 item$"),
    (139.7, TypeError, r"^point: expected a pair of numbers \(longitude, latitude\), got float$"),
])
def test_a_point_that_is_not_a_pair_of_numbers_says_what_is_expected(pg, nodes, point, error, message):
    with pytest.raises(error, match=message):
        roadmesh.Drmhelper().get_nearest_node(point, "nodes")
