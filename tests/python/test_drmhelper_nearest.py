import re

import numpy as np
import pytest

import roadmesh
import sample_network as sn

NODES = [("a", (139.70, 35.60)), ("b", (139.71, 35.60)), ("c", (139.70, 35.61))]
BETWEEN = [((139.708, 35.601), "b"), ((139.701, 35.608), "c"), ((139.6, 35.5), "a")]


def node_texts(pg, table):
    texts = pg.psql("SELECT nodecode, ST_AsText(geom) FROM %s;" % table)
    return dict(line.split("\t") for line in texts.splitlines())


@pytest.fixture(scope="module")
def nodes(pg):
    sn.load_nodes(pg.env, "nodes", NODES)
    return node_texts(pg, "nodes")


@pytest.fixture(scope="module")
def nodes_by_srid(pg):
    """The same nodes in tables of other SRIDs: srid -> (table, code -> text)."""
    tables = {}
    for srid in (4326, 3857):
        table = "nodes_srid_%d" % srid
        sn.load_nodes(pg.env, table, NODES, srid)
        tables[srid] = (table, node_texts(pg, table))
    return tables


@pytest.mark.parametrize("code, point", NODES)
def test_point_on_a_node_returns_that_node(nodes, code, point):
    wkt, (lon, lat) = roadmesh.Drmhelper().get_nearest_node(point, "nodes")
    assert wkt == nodes[code]
    assert (lon, lat) == pytest.approx(point, abs=2e-5)  # float32, after a datum round trip


@pytest.mark.parametrize("point, code", BETWEEN)
def test_point_between_nodes_returns_the_nearest(nodes, point, code):
    assert roadmesh.Drmhelper().get_nearest_node(point=point, node_table="nodes")[0] == nodes[code]


def test_coordinates_go_into_the_sql_with_six_decimals(pg, nodes):
    roadmesh.Drmhelper().get_nearest_node((139.5, 35.25), "nodes")
    assert ("FROM (SELECT geom FROM \"nodes\" ORDER BY geom <-> ST_Transform("
            "ST_GeomFromText('POINT(139.500000 35.250000)',4326), 4301) LIMIT 1 ) AS t;") in pg.server_log()


@pytest.mark.parametrize("srid", [4326, 3857])
@pytest.mark.parametrize("point, code", [(point, code) for code, point in NODES] + BETWEEN)
def test_a_node_table_in_another_srid_gives_the_node_the_4301_table_gives(nodes, nodes_by_srid, srid, point, code):
    table, texts = nodes_by_srid[srid]
    h = roadmesh.Drmhelper()
    wkt, (lon, lat) = h.get_nearest_node(point, table)
    assert h.get_nearest_node(point, "nodes")[0] == nodes[code]
    assert wkt == texts[code]  # in the table's own coordinates
    assert (lon, lat) == pytest.approx(dict(NODES)[code], abs=2e-5)


@pytest.fixture(scope="module")
def indexed_nodes(pg):
    """5000 random nodes around Helsinki in EPSG 4301 with a GiST index on
    geom, as the importer writes them."""
    rng = np.random.default_rng(4301)
    nodes = [(str(i), (24.94 + 0.2 * rng.uniform(-1, 1), 60.17 + 0.1 * rng.uniform(-1, 1))) for i in range(5000)]
    sn.load_nodes(pg.env, "indexed_nodes", nodes)
    pg.psql("CREATE INDEX indexed_nodes_geom ON indexed_nodes USING gist (geom); ANALYZE indexed_nodes;")
    return nodes


def test_the_index_finds_the_node_that_ordering_by_st_distance_gives(pg, indexed_nodes):
    rng = np.random.default_rng(60)
    points = [(24.94 + 0.25 * rng.uniform(-1, 1), 60.17 + 0.12 * rng.uniform(-1, 1)) for _ in range(200)]
    h = roadmesh.Drmhelper()
    found = [h.get_nearest_node(point, "indexed_nodes")[0] for point in points]
    # The same point text the helper sends: float, six decimals.
    values = ",".join("(%d, 'POINT(%.6f %.6f)')" % (i, np.float32(x), np.float32(y)) for i, (x, y) in enumerate(points))
    by_st_distance = pg.psql(
        "SELECT (SELECT ST_AsText(geom) FROM indexed_nodes ORDER BY ST_Distance(ST_Transform("
        "ST_GeomFromText(p, 4326), 4301), geom) LIMIT 1) FROM (VALUES %s) AS q(i, p) ORDER BY i;" % values)
    assert found == by_st_distance.splitlines()


def test_a_gist_index_on_geom_serves_the_lookup(pg, indexed_nodes):
    roadmesh.Drmhelper().get_nearest_node((24.95, 60.17), "indexed_nodes")
    sent = re.findall(r" SELECT  St_AsText\(geom\).*?FROM \"indexed_nodes\" .*?AS t;", pg.server_log())[-1]
    assert "Index Scan using indexed_nodes_geom" in pg.psql("EXPLAIN " + sent)


@pytest.mark.parametrize("srid", [4326, 3857])
def test_the_point_is_taken_to_the_node_tables_srid(pg, nodes_by_srid, srid):
    roadmesh.Drmhelper().get_nearest_node((139.5, 35.25), nodes_by_srid[srid][0])
    assert ("FROM (SELECT geom FROM \"nodes_srid_%d\" ORDER BY geom <-> ST_Transform("
            "ST_GeomFromText('POINT(139.500000 35.250000)',4326), %d) LIMIT 1 ) AS t;" % (srid, srid)
            ) in pg.server_log()


def test_the_srid_is_read_from_a_geometry_not_a_null(pg, nodes_by_srid):
    pg.psql("DROP TABLE IF EXISTS nodes_null_first; CREATE TABLE nodes_null_first AS "
            "SELECT NULL::text AS nodecode, NULL::geometry(Point, 4326) AS geom "
            "UNION ALL SELECT * FROM nodes_srid_4326;")
    wkt, _ = roadmesh.Drmhelper().get_nearest_node((139.708, 35.601), "nodes_null_first")
    assert wkt == nodes_by_srid[4326][1]["b"]


def test_geometries_without_an_srid_are_refused_by_name(pg):
    pg.psql("DROP TABLE IF EXISTS nodes_no_srid; "
            "CREATE TABLE nodes_no_srid AS SELECT ST_MakePoint(139.7, 35.6) AS geom;")
    with pytest.raises(roadmesh.DatabaseError, match=r"node table nodes_no_srid has geometries without an SRID \(0\)"):
        roadmesh.Drmhelper().get_nearest_node((139.7, 35.6), "nodes_no_srid")


def test_empty_node_table_is_an_error(pg):
    sn.load_nodes(pg.env, "no_nodes", [])
    with pytest.raises(roadmesh.DatabaseError, match="has no rows"):
        roadmesh.Drmhelper().get_nearest_node((139.7, 35.6), "no_nodes")


@pytest.mark.parametrize("setup, table, message", [
    ("", "no_such_nodes", 'relation "no_such_nodes" does not exist'),
    ("DROP TABLE IF EXISTS nodes_mixed_srid; CREATE TABLE nodes_mixed_srid AS "
     "SELECT ST_SetSRID(ST_MakePoint(139.7, 35.6), 4326) AS geom "
     "UNION ALL SELECT ST_SetSRID(ST_MakePoint(139.7, 35.6), 4301);", "nodes_mixed_srid", "mixed SRID"),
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
