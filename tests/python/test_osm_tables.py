"""The tables an import writes: an existing table is replaced only when the
caller says so and nothing depends on it; names are read as Drmhelper reads
them and compared as the relations they denote."""

import re

import pytest

import osm_fixtures as fx
import roadmesh
from osm_import_state import state, table_state, town_extract
from roadmesh.osm import import_extract

TOWN_LINKS = 12


def imported(tmp_path, **kwargs):
    return import_extract(town_extract(tmp_path), progress=False, **dict(fx.WHOLE_TOWN, **kwargs))


def test_existing_table_is_kept_without_replace_and_replaced_with_it(pg, tmp_path):
    pg.psql("CREATE TABLE keep_links (note text); INSERT INTO keep_links VALUES ('the user''s own');"
            "CREATE TABLE keep_nodes (note text);")
    before = state(pg, ["keep_links", "keep_nodes"], [])
    for table, nodes, named in (("keep_links", "fresh_nodes_1", "link table public.keep_links"),
                                ("fresh_links_1", "keep_nodes", "node table public.keep_nodes")):
        with pytest.raises(ValueError, match="%s exists: pass --replace \\(replace=True\\)" % named):
            imported(tmp_path, table=table, nodes_table=nodes)
        assert table_state(pg, "fresh_links_1") is None and table_state(pg, "fresh_nodes_1") is None
    assert state(pg, ["keep_links", "keep_nodes"], [])[0] == before[0]

    imported(tmp_path, table="keep_links", nodes_table="keep_nodes", replace=True)
    assert pg.psql("SELECT count(*) FROM keep_links").strip() == str(TOWN_LINKS)


DEPENDENTS = [
    ("CREATE VIEW {t}_v AS SELECT linkcode FROM {t}", "view {t}_v"),
    ("CREATE MATERIALIZED VIEW {t}_m AS SELECT linkcode FROM {t}", "materialized view {t}_m"),
    ("CREATE TABLE {t}_ref (code text REFERENCES {t} (linkcode))", "constraint {t}_ref_code_fkey on table {t}_ref"),
    ("CREATE TABLE {t}_child () INHERITS ({t})", "table {t}_child"),
    ("CREATE FUNCTION {t}_count() RETURNS bigint LANGUAGE sql BEGIN ATOMIC SELECT count(*) FROM {t}; END",
     "function {t}_count()"),
]


@pytest.mark.parametrize("create, named", DEPENDENTS)
def test_table_that_others_depend_on_is_never_replaced(pg, tmp_path, create, named):
    t = "dep%d_links" % DEPENDENTS.index((create, named))
    imported(tmp_path, table=t, nodes_table=t + "_nodes")
    pg.psql("DELETE FROM %s WHERE linkcode LIKE 'w100%%';" % t)     # tell it from a fresh import
    pg.psql(create.format(t=t))
    before = state(pg, [t, t + "_nodes"], [])
    with pytest.raises(ValueError, match=re.escape("link table public.%s cannot be replaced: %s depends on it"
                                                   % (t, named.format(t=t)))):
        imported(tmp_path, table=t, nodes_table=t + "_nodes", replace=True)
    assert state(pg, [t, t + "_nodes"], []) == before
    assert not re.search(r"DROP [^\n]*%s[^\n]*CASCADE" % t, pg.server_log())


def test_table_owned_by_an_extension_is_never_replaced(pg, tmp_path):
    with pytest.raises(ValueError, match="link table public.spatial_ref_sys cannot be replaced: extension postgis"):
        imported(tmp_path, table="spatial_ref_sys", nodes_table="srs_nodes", replace=True)
    assert int(pg.psql("SELECT count(*) FROM spatial_ref_sys")) > 1000


@pytest.mark.parametrize("create, kind", [
    ("CREATE VIEW other_view AS SELECT 1 AS x", "view"),
    ("CREATE SEQUENCE other_sequence", "sequence"),
])
def test_relation_that_is_not_a_table_is_refused(pg, tmp_path, create, kind):
    pg.psql(create)
    name = create.split()[2]
    with pytest.raises(ValueError, match="link table public.%s exists as a %s, not a table" % (name, kind)):
        imported(tmp_path, table=name, nodes_table=name + "_nodes", replace=True)
    assert table_state(pg, name + "_nodes") is None


@pytest.mark.parametrize("links, nodes", [
    ("twice", "public.twice"),
    ("twice", '"twice"'),
    ("Twice", '"Twice"'),
    ('"public"."twice"', "twice"),
])
def test_one_table_named_twice_is_refused(pg, tmp_path, links, nodes):
    pg.psql("CREATE TABLE IF NOT EXISTS twice (note text)")
    before = state(pg, ["twice", '"Twice"'], [])
    with pytest.raises(ValueError, match="are both public"):
        imported(tmp_path, table=links, nodes_table=nodes, replace=True)
    assert state(pg, ["twice", '"Twice"'], []) == before


@pytest.mark.parametrize("name, message", [
    ("pg_temp.x", "schema pg_temp is the server's own"),
    ("pg_catalog.x", "schema pg_catalog is the server's own"),
    ("pg_class", "is pg_catalog.pg_class: a table of the server's own"),
    ("information_schema.x", "is information_schema.x: a table of the server's own"),
    ("nosuch.links", "schema nosuch does not exist"),
])
def test_tables_outside_the_users_schemas_are_refused(pg, tmp_path, name, message):
    with pytest.raises(ValueError, match=message):
        imported(tmp_path, table=name, nodes_table="outside_nodes", replace=True)
    assert table_state(pg, "outside_nodes") is None


# Names as Drmhelper reads them: dots separate parts; a part that starts
# with a double quote is quoted to its end, any other is taken as written.
NAMES = [
    ('a_"q.r"s', 'a_"q', 'r"s'),
    ('"My.Schema"."Links"', "My.Schema", "Links"),
    ("Mixed", "public", "Mixed"),
    ('"quote""d"', "public", 'quote"d'),
    ("plain_schema.plain", "plain_schema", "plain"),
]


@pytest.mark.parametrize("name, schema, table", NAMES)
def test_imported_table_is_the_one_drmhelper_reads(pg, tmp_path, name, schema, table):
    if schema != "public":
        pg.psql('CREATE SCHEMA IF NOT EXISTS "%s"' % schema.replace('"', '""'))
    nodes = "names%d_nodes" % [n[0] for n in NAMES].index(name)
    imported(tmp_path, table=name, nodes_table=nodes)
    found = pg.psql("SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace"
                    " WHERE c.relname = '%s' AND c.relkind = 'r'" % table.replace("'", "''"))
    assert found.splitlines() == ["%s\t%s" % (schema, table)]
    graph = roadmesh.Drmhelper().make_graph(name, 0, 0)
    assert graph.edge_num == TOWN_LINKS


@pytest.mark.parametrize("name", ['"unterminated', "a.", ".a", '"a"b', "a..b", '""', "a\0b"])
def test_malformed_names_are_refused_by_both(pg, tmp_path, name):
    with pytest.raises(ValueError, match="table name"):
        imported(tmp_path, table=name, nodes_table="malformed_nodes")
    with pytest.raises(Exception):
        roadmesh.Drmhelper().make_graph(name, 0, 0)
    assert table_state(pg, "malformed_nodes") is None


# Both read names by the database layer's one rule: they refuse the same
# names, in the same words. A third part could only name the database
# connected to, and is refused rather than sent.
@pytest.mark.parametrize("name", ['"unterminated', "a..b", '"a"b', "a\0b", "a.b.c.d", "{database}.public.alike"])
def test_importer_and_drmhelper_refuse_a_name_alike(pg, tmp_path, name):
    name = name.format(database=pg.database)
    with pytest.raises(ValueError) as by_importer:
        imported(tmp_path, table=name, nodes_table="alike_nodes")
    with pytest.raises((roadmesh.DatabaseError, ValueError)) as by_drmhelper:
        roadmesh.Drmhelper().make_graph(name, 0, 0)
    assert str(by_importer.value) == str(by_drmhelper.value)
    assert table_state(pg, "alike_nodes") is None


def test_node_table_is_indexed_for_the_nearest_node_lookup(pg, tmp_path):
    """The node table comes with a GiST index on geom, so that
    Drmhelper.get_nearest_node walks the index rather than every row."""
    imported(tmp_path, table="gist_links", nodes_table="gist_nodes")
    indexes = pg.psql("SELECT indexdef FROM pg_indexes WHERE schemaname = 'public' AND tablename = 'gist_nodes';")
    assert re.search(r"USING gist \(geom\)", indexes), indexes
