import math

import pytest

import roadmesh
from db_tables import link, load, point_texts, table_count
import sample_network as sn

A, B, C = (139.7001, 35.6001), (139.7002, 35.6002), (139.7003, 35.6003)


def edges(g):
    return {g.get_edge(i).id: (g.get_edge(i).get_fv().id, g.get_edge(i).get_tv().id) for i in range(g.edge_num)}


@pytest.fixture(scope="module")
def grid(pg):
    links = sn.grid_links(5, 4)
    load(pg, "grid_links", links)
    return links


def test_one_edge_per_link_between_vertices_named_by_the_point_text(pg, grid):
    g = roadmesh.Drmhelper().make_graph("grid_links", 20, len(grid))
    assert edges(g) == point_texts(pg, "grid_links")
    assert (g.vertex_num, g.edge_num) == (20, len(grid))


def test_attribute_tables_hold_each_link(grid):
    h = roadmesh.Drmhelper()
    h.make_graph("grid_links", 0, 0)
    assert h.link_count == len(grid)
    for row in grid:
        h5key, length, ffspeed, geojson = h.link_attributes(row["linkcode"])
        assert h5key == row["h5key"]
        assert length == pytest.approx(row["basic_length"], rel=1e-7)
        assert ffspeed == row["ffspeed"]
        assert '"LineString"' in geojson
    with pytest.raises(IndexError, match="^unordered_map::at: key not found: 'no such link'$"):
        h.link_attributes("no such link")


@pytest.mark.parametrize("second_start, shared", [(B, True), ((139.70021, 35.6002), False)])
def test_links_meet_exactly_when_their_point_texts_are_equal(pg, second_start, shared):
    load(pg, "pair_links", [link("ab", [A, B]), link("bc", [second_start, C])])
    g = roadmesh.Drmhelper().make_graph("pair_links", 4, 2)
    assert g.vertex_num == (3 if shared else 4)
    assert (g.get_edge("ab").get_tv().id == g.get_edge("bc").get_fv().id) == shared


@pytest.mark.parametrize("length, count, expected", [
    (150.7, 3, math.inf),    # long and rarely seen: blocked
    (150.7, 5, 150.7),       # seen often enough
    (100.9, 0, 100.9),       # whole metres 100 are not above the limit
    (101.0, 4, math.inf),
])
def test_make_graph2_blocks_long_rarely_observed_links(pg, length, count, expected):
    load(pg, "blocking_links", [link("x", [A, B], length=length, count=count)])
    h = roadmesh.Drmhelper()
    g = h.make_graph("blocking_links", 2, 1, 100, 5)
    assert g.edge_num == 1
    assert h.link_attributes("x")[1] == pytest.approx(expected)


def test_make_graph_ignores_count(pg):
    load(pg, "blocking_links", [link("x", [A, B], length=150.7, count=0)])
    h = roadmesh.Drmhelper()
    h.make_graph("blocking_links", 2, 1)
    assert h.link_attributes("x")[1] == pytest.approx(150.7)


def test_two_builds_give_independent_graphs_and_tables_hold_the_union(pg):
    load(pg, "first_links", [link("shared", [A, B], length=10.0), link("only1", [B, C])])
    load(pg, "second_links", [link("shared", [A, C], length=20.0, h5key=96), link("only2", [C, A])])
    h = roadmesh.Drmhelper()
    first = h.make_graph("first_links", 3, 2)
    second = h.make_graph("second_links", 2, 2)
    assert set(edges(first)) == {"shared", "only1"}
    assert set(edges(second)) == {"shared", "only2"}
    assert first.get_edge("shared").get_tv().id == "POINT(139.7002 35.6002)"
    assert h.link_count == 3
    assert h.link_attributes("shared")[:2] == (96, 20.0)
    assert h.link_attributes("only1")[1] == pytest.approx(100.0)


def test_empty_table_gives_an_empty_graph_and_leaves_the_tables(pg):
    load(pg, "first_links", [link("l1", [A, B])])
    load(pg, "empty_links", [])
    h = roadmesh.Drmhelper()
    h.make_graph("first_links", 2, 1)
    g = h.make_graph("empty_links", 0, 0)
    assert (g.vertex_num, g.edge_num, h.link_count) == (0, 0, 1)


@pytest.mark.parametrize("build", [
    lambda h: h.make_graph("no_such_table", 1, 1),
    lambda h: h.make_graph("no_such_table", 1, 1, 100, 5),
    lambda h: h.make_graph("links_without_count", 1, 1, 100, 5),
])
def test_missing_table_or_column_raises_the_server_message_and_changes_nothing(pg, build):
    load(pg, "first_links", [link("l1", [A, B], length=5.0)])
    pg.psql("DROP TABLE IF EXISTS links_without_count; CREATE TABLE links_without_count AS "
            "SELECT linkcode, h5key, basic_length, ffspeed, geom FROM first_links;")
    h = roadmesh.Drmhelper()
    h.make_graph("first_links", 2, 1)
    with pytest.raises(roadmesh.DatabaseError, match="does not exist") as raised:
        build(h)
    assert isinstance(raised.value, RuntimeError)
    assert h.link_count == 1 and h.link_attributes("l1")[1] == 5.0


@pytest.mark.parametrize("bad, message", [
    (link(None, [A, B]), "NULL linkcode"),
    (link("nogeom", None), "NULL start point"),
])
@pytest.mark.parametrize("blocking", [False, True])
def test_null_link_identifier_or_geometry_is_an_error(pg, bad, message, blocking):
    load(pg, "null_links", [link("good", [A, B]), bad, link("later", [B, C])])
    h = roadmesh.Drmhelper()
    with pytest.raises(roadmesh.DatabaseError, match=message):
        h.make_graph("null_links", 3, 3, 100, 5) if blocking else h.make_graph("null_links", 3, 3)
    assert h.link_count == 0


def test_null_numbers_read_as_zero(pg):
    row = link("l1", [A, B])
    row.update(h5key=None, basic_length=None, ffspeed=None, count=None)
    load(pg, "null_number_links", [row])
    h = roadmesh.Drmhelper()
    h.make_graph("null_number_links", 2, 1, 100, 5)
    assert h.link_attributes("l1")[:3] == (0, 0.0, 0.0)


def test_negative_h5key_is_kept_as_its_64_bit_pattern(pg):
    load(pg, "negative_links", [link("l1", [A, B], h5key=-1)])
    h = roadmesh.Drmhelper()
    h.make_graph("negative_links", 2, 1)
    assert h.link_attributes("l1")[0] == 2 ** 64 - 1


@pytest.mark.parametrize("create_sql, name", [
    ('CREATE SCHEMA IF NOT EXISTS geo; {} "geo"."links"', "geo.links"),
    ('CREATE SCHEMA IF NOT EXISTS "My Schema"; {} "My Schema"."Odd ""Links"" Table"',
     '"My Schema"."Odd ""Links"" Table"'),
    ('{} "UpperCase Links"', "UpperCase Links"),
    ('{} "it\'s"', "it's"),
    ('{} "dotted.name"', '"dotted.name"'),
])
def test_schema_qualified_and_odd_table_names(pg, create_sql, name):
    prefix, _, table_sql = create_sql.format("|").partition("|")
    pg.psql(prefix)
    load(pg, table_sql.strip(), [link("odd", [A, B])])
    g = roadmesh.Drmhelper().make_graph(name, 2, 1)
    assert list(edges(g)) == ["odd"]


def test_table_name_cannot_reach_past_the_identifier(pg):
    load(pg, "victim_links", [link("v", [A, B])])
    h = roadmesh.Drmhelper()
    for name in ['victim_links"; DROP TABLE victim_links; --', "victim_links; DROP TABLE victim_links"]:
        with pytest.raises(roadmesh.DatabaseError, match="does not exist"):
            h.make_graph(name, 1, 1)
    assert table_count(pg, "victim_links") == 1


@pytest.mark.parametrize("blocking", [False, True])
def test_repeated_linkcode_is_an_error_naming_the_link(pg, blocking):
    load(pg, "twice_links", [link("l1", [A, B], length=90.0), link("l2", [B, C]), link("l1", [B, C], length=5000.0)])
    h = roadmesh.Drmhelper()
    with pytest.raises(roadmesh.DatabaseError, match="link l1 appears in more than one row"):
        h.make_graph("twice_links", 3, 3, 100, 5) if blocking else h.make_graph("twice_links", 3, 3)
    assert h.link_count == 0


@pytest.mark.parametrize("column, text", [("basic_length", "abc"), ("basic_length", "1e400"),
                                          ("ffspeed", "12 km/h"), ("ffspeed", "NaN"), ("h5key", "x1")])
def test_number_that_does_not_parse_is_an_error_naming_the_link(pg, column, text):
    load(pg, "text_number_links", [link("good", [A, B]), link("bad", [B, C])])
    pg.psql("ALTER TABLE text_number_links ALTER COLUMN %s TYPE text;"
            "UPDATE text_number_links SET %s = '%s' WHERE linkcode = 'bad';" % (column, column, text))
    h = roadmesh.Drmhelper()
    with pytest.raises(roadmesh.DatabaseError, match="'%s' in column %s of link bad" % (text, column)):
        h.make_graph("text_number_links", 3, 2)
    assert h.link_count == 0


def test_numbers_with_blanks_and_plus_still_read(pg):
    load(pg, "blank_number_links", [link("l1", [A, B])])
    pg.psql("ALTER TABLE blank_number_links ALTER COLUMN basic_length TYPE text;"
            "UPDATE blank_number_links SET basic_length = ' +12.5 ';")
    h = roadmesh.Drmhelper()
    h.make_graph("blank_number_links", 2, 1)
    assert h.link_attributes("l1")[1] == 12.5


@pytest.mark.parametrize("call", [
    lambda h: h.make_graph("victim_links\0; DROP TABLE victim_links", 1, 1),
    lambda h: h.make_graph("victim_links\0x", 1, 1, 100, 5),
    lambda h: h.get_nearest_node((139.7, 35.6), "victim_links\0x"),
])
def test_table_name_with_a_nul_is_refused(pg, call):
    load(pg, "victim_links", [link("v", [A, B])])
    with pytest.raises(roadmesh.DatabaseError, match="NUL"):
        call(roadmesh.Drmhelper())
    assert table_count(pg, "victim_links") == 1


@pytest.mark.parametrize("capacities", [(-1, 1), (1, -1)])
def test_negative_capacities_are_value_errors_before_the_database_is_asked(pg, capacities):
    load(pg, "cap_links", [link("l1", [A, B])])
    with pytest.raises(ValueError, match="capacity must not be negative"):
        roadmesh.Drmhelper().make_graph("cap_links", *capacities)


@pytest.mark.parametrize("code", ["tab\there", "back\\slash", "line\nfeed", "cr\rx", "\\N", "N\\", "caf\u00e9 \u6771\u4eac",
                                  "\\x41\\101", "a\bb\fc\vd"])
@pytest.mark.parametrize("blocking", [False, True])
def test_link_texts_arrive_as_the_server_holds_them(pg, code, blocking):
    """The rows come through COPY's text format, whose escapes must all be undone."""
    load(pg, "escaped_links", [link(code, [A, B], length=7.0), link("plain", [B, C])])
    h = roadmesh.Drmhelper()
    g = h.make_graph("escaped_links", 3, 2, 100, 5) if blocking else h.make_graph("escaped_links", 3, 2)
    assert sorted(edges(g)) == sorted([code, "plain"])
    assert h.link_attributes(code)[1] == 7.0
    assert '"LineString"' in h.link_attributes(code)[3]


def chain(n, code=lambda i: "l%d" % i):
    return [link(code(i), [(139.70 + i * 1e-4, 35.6), (139.70 + (i + 1) * 1e-4, 35.6)], length=float(i + 1), h5key=i)
            for i in range(n)]


@pytest.mark.parametrize("position", [0, 31, 32, 33, 69])
def test_escaped_link_reads_the_same_wherever_it_falls_in_a_long_result(pg, position):
    """Rows are read in batches, and a line with an escape is decoded apart from plain ones."""
    odd = "odd\\N\\t\u00e9"
    load(pg, "long_escaped_links", chain(70, lambda i: odd if i == position else "l%d" % i))
    h = roadmesh.Drmhelper()
    g = h.make_graph("long_escaped_links", 71, 70)
    assert edges(g) == point_texts(pg, "long_escaped_links")
    assert [g.get_edge(i).id for i in range(70)] == [odd if i == position else "l%d" % i for i in range(70)]
    for i in range(70):
        assert h.link_attributes(odd if i == position else "l%d" % i)[:2] == (i, i + 1.0)


@pytest.mark.parametrize("position", [1, 31, 32, 69])
@pytest.mark.parametrize("blocking", [False, True])
def test_repeated_linkcode_in_any_batch_leaves_the_helper_as_it_was(pg, position, blocking):
    load(pg, "first_links", [link("l0", [A, B], length=3.0)])
    load(pg, "long_twice_links", chain(70, lambda i: "l0" if i == position else "l%d" % i))
    h = roadmesh.Drmhelper()
    first = h.make_graph("first_links", 2, 1)
    with pytest.raises(roadmesh.DatabaseError, match="link l0 appears in more than one row"):
        h.make_graph("long_twice_links", 71, 70, 100, 5) if blocking else h.make_graph("long_twice_links", 71, 70)
    assert h.link_count == 1
    assert h.link_attributes("l0")[1] == 3.0
    assert first.edge_num == 1


@pytest.fixture(scope="module")
def long_chain(pg):
    """More rows than are reserved for up front, and than one hand-over
    between the thread that receives rows and the one that reads them."""
    load(pg, "long_chain_links", chain(70000))
    return point_texts(pg, "long_chain_links")


@pytest.mark.parametrize("capacities", [(0, 0), (1000, 40000), (70001, 70000), (2**31 - 1, 2**31 - 1)])
def test_any_capacity_hint_reads_every_row_of_a_long_table(long_chain, capacities):
    h = roadmesh.Drmhelper()
    g = h.make_graph("long_chain_links", *capacities)
    assert (g.vertex_num, g.edge_num, h.link_count) == (70001, 70000, 70000)
    assert edges(g) == long_chain
    for i in range(0, 70000, 997):
        assert h.link_attributes("l%d" % i)[:2] == (i, i + 1.0)


@pytest.mark.parametrize("position", [1, 2999])
def test_a_failed_long_read_leaves_the_helper_ready_for_the_next(pg, position):
    """The read stops early while rows are still arriving on the other thread."""
    load(pg, "long_bad_links", chain(3000, lambda i: "l0" if i == position else "l%d" % i))
    h = roadmesh.Drmhelper()
    with pytest.raises(roadmesh.DatabaseError, match="link l0 appears in more than one row"):
        h.make_graph("long_bad_links", 0, 0)
    assert h.link_count == 0
    load(pg, "long_good_links", chain(3000))
    assert h.make_graph("long_good_links", 0, 0).edge_num == 3000
