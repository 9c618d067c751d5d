import pytest

import roadmesh
from db_tables import lat_at, link, load, lon_at, point_texts, table_count, x_of, y_of

ORIGIN = (139.70, 35.60)
DESTINATION = (139.71, 35.60)
RADIUS = 200  # EPSG 3857 units

# The box: the envelope of the two circles, in EPSG 3857.
WEST, EAST = x_of(ORIGIN[0]) - RADIUS, x_of(DESTINATION[0]) + RADIUS
SOUTH, NORTH = y_of(ORIGIN[1]) - RADIUS, y_of(ORIGIN[1]) + RADIUS


def at(x, y):
    return (round(lon_at(x), 7), round(lat_at(y), 7))


MID_Y = y_of(ORIGIN[1])
INSIDE = {
    "in_west": [at(WEST + 10, MID_Y), at(WEST + 150, MID_Y)],
    "in_back": [at(WEST + 150, MID_Y), at(WEST + 10, MID_Y)],
    "in_corner": [at(EAST - 20, NORTH - 20), at(EAST - 5, NORTH - 5)],
    "in_long": [at(WEST + 5, SOUTH + 5), at(EAST - 5, NORTH - 5)],
}
OUTSIDE = {
    "cross_east": [at(EAST - 50, MID_Y), at(EAST + 50, MID_Y)],
    "cross_north": [at(WEST + 100, NORTH - 30), at(WEST + 100, NORTH + 30)],
    "beyond": [at(EAST + 100, MID_Y), at(EAST + 300, MID_Y)],
    "around": [at(WEST - 10, SOUTH - 10), at(EAST + 10, NORTH + 10)],
}


def edge_ids(g):
    return {g.get_edge(i).id for i in range(g.edge_num)}


@pytest.fixture
def links(pg):
    rows = [link(code, pts, count=i, h5key=96 * i, length=10.0 + i)
            for i, (code, pts) in enumerate(sorted({**INSIDE, **OUTSIDE}.items()))]
    load(pg, "links", rows)
    return rows


def test_box_selects_the_links_lying_wholly_inside(pg, links):
    h = roadmesh.Drmhelper()
    g = h.make_subgraph(ORIGIN, DESTINATION, "true", RADIUS)
    assert edge_ids(g) == set(INSIDE)
    texts = point_texts(pg, "links")
    for code in INSIDE:
        e = g.get_edge(code)
        assert (e.get_fv().id, e.get_tv().id) == texts[code]
    # in_west and in_back share both end points, in_corner and in_long one.
    assert g.vertex_num == 5


def test_always_false_condition_gives_an_empty_graph(links):
    g = roadmesh.Drmhelper().make_subgraph(ORIGIN, DESTINATION, "false", RADIUS)
    assert (g.vertex_num, g.edge_num) == (0, 0)


def test_condition_filters_the_links_inside(links):
    by_code = {row["linkcode"]: row for row in links}
    g = roadmesh.Drmhelper().make_subgraph(origin=ORIGIN, destination=DESTINATION, condition="count % 2 = 0",
                                           radius=RADIUS)
    assert edge_ids(g) == {c for c in INSIDE if by_code[c]["count"] % 2 == 0}


def test_same_origin_and_destination_use_one_circle(links):
    x = x_of(ORIGIN[0])
    g = roadmesh.Drmhelper().make_subgraph(ORIGIN, ORIGIN, "true", int(x - WEST) - 100)
    assert edge_ids(g) == set()
    g = roadmesh.Drmhelper().make_subgraph((lon_at(WEST + 80), ORIGIN[1]), (lon_at(WEST + 80), ORIGIN[1]), "true", 75)
    assert edge_ids(g) == {"in_west", "in_back"}


@pytest.mark.parametrize("condition", [
    "true) OR (true",
    "count >= 0 OR true",
    "false OR linkcode = 'beyond'",
    "true --",
    "true /* ",
])
def test_condition_cannot_reach_past_the_box(links, condition):
    h = roadmesh.Drmhelper()
    try:
        g = h.make_subgraph(ORIGIN, DESTINATION, condition, RADIUS)
    except (roadmesh.DatabaseError, ValueError):
        return
    assert edge_ids(g) <= set(INSIDE)


@pytest.mark.parametrize("condition", [
    "true; DROP TABLE links",
    "true); DROP TABLE links; SELECT (true",
    "true; DROP TABLE links; --",
])
def test_condition_cannot_run_a_statement_of_its_own(pg, links, condition):
    h = roadmesh.Drmhelper()
    with pytest.raises(ValueError, match="semicolon|did not open"):
        h.make_subgraph(ORIGIN, DESTINATION, condition, RADIUS)
    assert table_count(pg, "links") == len(links)


def test_condition_runs_read_only(pg, links):
    pg.psql("DROP TABLE IF EXISTS counter; CREATE TABLE counter (n int); "
            "CREATE OR REPLACE FUNCTION bump() RETURNS boolean LANGUAGE sql AS "
            "'INSERT INTO counter VALUES (1) RETURNING true';")
    with pytest.raises(roadmesh.DatabaseError, match="read-only transaction"):
        roadmesh.Drmhelper().make_subgraph(ORIGIN, DESTINATION, "bump()", RADIUS)
    assert table_count(pg, "counter") == 0


def test_failed_build_raises_and_changes_nothing(links):
    h = roadmesh.Drmhelper()
    first = h.make_subgraph(ORIGIN, DESTINATION, "true", RADIUS)
    for condition in ["no_such_column > 0", "true; DROP TABLE links", "1/0 = 1"]:
        with pytest.raises((roadmesh.DatabaseError, ValueError)):
            h.make_subgraph(ORIGIN, DESTINATION, condition, RADIUS)
    assert h.link_count == len(INSIDE)
    assert edge_ids(first) == set(INSIDE)


def test_failed_first_build_raises_instead_of_returning_no_graph(pg):
    pg.psql("DROP TABLE IF EXISTS links;")
    h = roadmesh.Drmhelper()
    with pytest.raises(roadmesh.DatabaseError, match='relation "links" does not exist'):
        h.make_subgraph(ORIGIN, DESTINATION, "true", RADIUS)
    assert h.link_count == 0


@pytest.mark.parametrize("column, message", [
    ("linkcode", "NULL linkcode"),
    ("h5key", "NULL in column h5key"),
    ("basic_length", "NULL in column basic_length"),
    ("ffspeed", "NULL in column ffspeed"),
])
def test_null_fields_are_errors(pg, links, column, message):
    # (A NULL geometry lies in no box, so it is never selected.)
    pg.psql("UPDATE links SET %s = NULL WHERE linkcode = 'in_corner';" % column)
    h = roadmesh.Drmhelper()
    with pytest.raises(roadmesh.DatabaseError, match=message):
        h.make_subgraph(ORIGIN, DESTINATION, "true", RADIUS)
    assert h.link_count == 0


def test_attribute_tables_get_values_and_geojson(links):
    h = roadmesh.Drmhelper()
    h.make_subgraph(ORIGIN, DESTINATION, "true", RADIUS)
    by_code = {row["linkcode"]: row for row in links}
    for code in INSIDE:
        h5key, length, ffspeed, geojson = h.link_attributes(code)
        assert (h5key, length, ffspeed) == (by_code[code]["h5key"], by_code[code]["basic_length"], 40.0)
        assert geojson.startswith('{"type":"LineString"')
    with pytest.raises(IndexError):
        h.link_attributes("beyond")


def test_two_calls_replace_the_views_and_tables_hold_both(links):
    h = roadmesh.Drmhelper()
    first = h.make_subgraph(ORIGIN, DESTINATION, "linkcode = 'in_west'", RADIUS)
    second = h.make_subgraph(ORIGIN, DESTINATION, "linkcode = 'in_corner'", RADIUS)
    assert (edge_ids(first), edge_ids(second)) == ({"in_west"}, {"in_corner"})
    assert h.link_count == 2


def test_vertices_are_counted_by_point_text_not_node_code(pg):
    # Every link names the same node codes; the graph still gets one vertex
    # per distinct point.
    rows = [link("a", INSIDE["in_west"], fnode="n", tnode="n"), link("b", INSIDE["in_corner"], fnode="n", tnode="n")]
    load(pg, "links", rows)
    g = roadmesh.Drmhelper().make_subgraph(ORIGIN, DESTINATION, "true", RADIUS)
    assert (g.vertex_num, g.edge_num) == (4, 2)


def test_coordinates_go_into_the_sql_with_six_decimals(pg, links):
    roadmesh.Drmhelper().make_subgraph((139.5, 35.25), (139.75, 35.125), "true", 10)
    log = pg.server_log()
    assert "ST_MakePoint(139.500000,35.250000), 4326), 3857 ),10 ) AS geom" in log
    assert "ST_MakePoint(139.750000,35.125000), 4326), 3857 ),10 ) AS geom" in log


def test_a_permanent_view_of_the_same_name_is_not_dropped(pg, links):
    pg.psql("DROP VIEW IF EXISTS box; CREATE VIEW box AS SELECT 1 AS keep;")
    roadmesh.Drmhelper().make_subgraph(ORIGIN, DESTINATION, "true", RADIUS)
    assert pg.psql("SELECT keep FROM box;").strip() == "1"
    pg.psql("DROP VIEW box;")


@pytest.mark.parametrize("origin, error, message", [
    ((139.7,), IndexError, "origin: expected a pair of numbers"),
    (("east", 35.6), TypeError, r"origin: expected a pair of numbers \(longitude, latitude\), got str at item 0"),
    ((139.7, 35.6, 0.0), ValueError, "origin: expected a pair of numbers .* got 3 items"),
    ((float("nan"), 35.6), ValueError, "not a finite number"),
])
def test_bad_points_fail_before_any_sql(pg, links, origin, error, message):
    marker = "probe_bad_point_%d" % abs(hash(repr(origin)))
    with pytest.raises(error, match=message):
        roadmesh.Drmhelper().make_subgraph(origin, DESTINATION, "'%s' <> ''" % marker, RADIUS)
    assert marker not in pg.server_log()


@pytest.mark.parametrize("condition, fault", [
    ("false) UNION ALL SELECT * FROM links WHERE (true", "did not open"),
    ("false) UNION ALL SELECT * FROM links WHERE ((true)", "did not open"),
    ("(false", "do not balance"),
    ("linkcode = 'x' -- ", "comment"),
    ("linkcode = 'x' /* ", "comment"),
    ("linkcode = E'\\' ) OR (true", "unterminated string"),
    ("linkcode = 'x\0') OR (true", "NUL"),
])
def test_condition_escaping_its_parentheses_is_refused_before_any_sql(pg, links, condition, fault):
    marker = "probe_%d" % abs(hash(condition))
    h = roadmesh.Drmhelper()
    with pytest.raises(ValueError, match=fault):
        h.make_subgraph(ORIGIN, DESTINATION, condition + " OR '%s' = ''" % marker, RADIUS)
    assert marker not in pg.server_log()
    assert h.link_count == 0


@pytest.mark.parametrize("condition", [
    "linkcode = 'in_west' OR linkcode = 'it''s ) ; -- x'",
    "linkcode IN ($$in_west$$, $t$ ) ; $t$)",
    "(linkcode = E'in_west') AND (\"count\" >= 0)",
])
def test_literals_and_quoted_names_may_hold_anything(links, condition):
    g = roadmesh.Drmhelper().make_subgraph(ORIGIN, DESTINATION, condition, RADIUS)
    assert edge_ids(g) == {"in_west"}


def test_repeated_linkcode_is_an_error_naming_the_link(pg, links):
    pg.psql("INSERT INTO links SELECT * FROM links WHERE linkcode = 'in_corner';")
    with pytest.raises(roadmesh.DatabaseError, match="link in_corner appears in more than one row"):
        roadmesh.Drmhelper().make_subgraph(ORIGIN, DESTINATION, "true", RADIUS)


DEFAULT_SELECTION = ("CREATE TEMP VIEW subgraph_links AS SELECT * FROM (SELECT links.* FROM links, box"
                     " WHERE ST_Contains( box.geom, ST_Transform(links.geom, 3857))) AS in_box WHERE (")


@pytest.mark.parametrize("table", [None, "links"])
def test_the_default_table_keeps_the_statement_it_always_had(pg, links, table):
    marker = "probe_default_%s" % table
    args = () if table is None else (table,)
    roadmesh.Drmhelper().make_subgraph(ORIGIN, DESTINATION, "'%s' <> ''" % marker, RADIUS, *args)
    assert DEFAULT_SELECTION + "'%s' <> ''" % marker in pg.server_log()


@pytest.mark.parametrize("table, table_sql, quoted", [
    ("elsewhere.roads", "elsewhere.roads", '"elsewhere"."roads"'),
    ('elsewhere."Road Links"', 'elsewhere."Road Links"', '"elsewhere"."Road Links"'),
    ('"it""s links"', '"it""s links"', '"it""s links"'),
    ("public.buffer_o", "buffer_o", '"public"."buffer_o"'),
])
def test_another_link_table_is_read_under_its_quoted_name(pg, links, table, table_sql, quoted):
    pg.psql("CREATE SCHEMA IF NOT EXISTS elsewhere;")
    # The other table holds the same links with other lengths: what is read
    # shows which table it came from.
    load(pg, table_sql, [dict(row, basic_length=row["basic_length"] + 1000) for row in links])
    h = roadmesh.Drmhelper()
    g = h.make_subgraph(ORIGIN, DESTINATION, "count % 2 = 0", RADIUS, table=table)
    by_code = {row["linkcode"]: row for row in links}
    assert edge_ids(g) == {c for c in INSIDE if by_code[c]["count"] % 2 == 0}
    for code in edge_ids(g):
        assert h.link_attributes(code)[1] == by_code[code]["basic_length"] + 1000
    assert "SELECT links.* FROM %s AS links, box WHERE" % quoted in pg.server_log()
    pg.psql("DROP TABLE %s;" % table_sql)


@pytest.mark.parametrize("table, message", [
    ("links; DROP TABLE links", 'relation "links; DROP TABLE links" does not exist'),
    ('links" AS links, box WHERE true; DROP TABLE links; --', "does not exist"),
    ('"links" AS l, box --', "unexpected text after a quoted identifier"),
    ("links\0", "NUL"),
    ('"links', "unterminated quoted identifier"),
    ("public..links", "empty part"),
    ("box", "temporary view of make_subgraph: name it with its schema"),
    ("subgraph_links", "temporary view"),
])
def test_a_hostile_table_name_is_refused_or_quoted(pg, links, table, message):
    h = roadmesh.Drmhelper()
    with pytest.raises(roadmesh.DatabaseError, match=message):
        h.make_subgraph(ORIGIN, DESTINATION, "true", RADIUS, table=table)
    assert table_count(pg, "links") == len(links)
    assert h.link_count == 0
