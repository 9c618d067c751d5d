import pytest

import roadmesh
from db_tables import link, load

A, B = (139.7001, 35.6001), (139.7002, 35.6002)


@pytest.fixture(scope="module")
def one_link(pg):
    load(pg, "conn_links", [link("l1", [A, B])])


def backends(pg):
    return pg.psql("SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' "
                   "AND pid <> pg_backend_pid();").strip()


def terminate_other_sessions(pg):
    pg.psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE backend_type = 'client backend' "
            "AND pid <> pg_backend_pid();")


@pytest.mark.parametrize("call", [
    lambda h: h.make_graph("conn_links", 2, 1),
    lambda h: h.make_graph("conn_links", 2, 1, 100, 5),
    lambda h: h.make_subgraph(A, B, "true", 100),
])
def test_dropped_connection_is_reopened(pg, one_link, call):
    pg.psql("DROP TABLE IF EXISTS links CASCADE; CREATE TABLE links AS SELECT * FROM conn_links;")
    h = roadmesh.Drmhelper()
    call(h)
    terminate_other_sessions(pg)
    assert call(h).edge_num == 1


def test_connection_string_argument(pg, one_link):
    h = roadmesh.Drmhelper("dbname=%s" % pg.database)
    assert h.make_graph("conn_links", 2, 1).edge_num == 1


def test_unreachable_database_raises_the_server_message(pg):
    with pytest.raises(roadmesh.DatabaseError, match='database "no_such_db" does not exist'):
        roadmesh.Drmhelper("dbname=no_such_db")


@pytest.mark.parametrize("conninfo", ["dbname=no_such_db password=s3cr3t-pw",
                                      "password=s3cr3t-pw dbname",
                                      "postgresql://u:s3cr3t-pw@/no_such_db"])
def test_password_never_appears_in_messages(pg, conninfo):
    with pytest.raises(roadmesh.DatabaseError) as raised:
        roadmesh.Drmhelper(conninfo)
    assert "s3cr3t" not in str(raised.value)


def test_defaults_apply_where_the_environment_names_nothing(pg, monkeypatch):
    # The private server has no role named after this process's user and no
    # database of that name: only the defaults user postgres and database
    # testdb let the connection succeed.
    pg.psql("DROP DATABASE IF EXISTS testdb;", database="postgres")
    pg.psql("CREATE DATABASE testdb;", database="postgres")
    pg.psql("CREATE EXTENSION postgis;", database="testdb")
    pg.psql("CREATE TABLE only_in_testdb (nodecode text, geom geometry(Point, 4301));"
            "INSERT INTO only_in_testdb VALUES ('n', ST_Transform(ST_SetSRID(ST_MakePoint(139.7, 35.6), 4326), 4301));",
            database="testdb")
    monkeypatch.delenv("PGDATABASE")
    monkeypatch.delenv("PGUSER")
    monkeypatch.setenv("USER", "nobody_here")
    wkt, _ = roadmesh.Drmhelper().get_nearest_node((139.7, 35.6), "only_in_testdb")
    assert wkt.startswith("POINT(")
    # The environment wins over the defaults, and the argument over both.
    monkeypatch.setenv("PGDATABASE", pg.database)
    with pytest.raises(roadmesh.DatabaseError, match="only_in_testdb"):
        roadmesh.Drmhelper().get_nearest_node((139.7, 35.6), "only_in_testdb")
    roadmesh.Drmhelper("dbname=testdb").get_nearest_node((139.7, 35.6), "only_in_testdb")


def test_connection_is_released_with_the_helper(pg):
    before = int(backends(pg))
    h = roadmesh.Drmhelper()
    assert int(backends(pg)) == before + 1
    del h
    assert int(backends(pg)) == before


def test_failed_reconnect_gives_the_server_reason(pg, one_link):
    h = roadmesh.Drmhelper()
    h.make_graph("conn_links", 2, 1)
    pg.psql('ALTER DATABASE "%s" ALLOW_CONNECTIONS false;' % pg.database, database="postgres")
    try:
        pg.psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%s';" % pg.database,
                database="postgres")
        with pytest.raises(roadmesh.DatabaseError) as raised:
            h.make_graph("conn_links", 2, 1)
    finally:
        pg.psql('ALTER DATABASE "%s" ALLOW_CONNECTIONS true;' % pg.database, database="postgres")
    assert "not currently accepting connections" in str(raised.value)
    # Once the server takes connections again, the helper reconnects.
    assert h.make_graph("conn_links", 2, 1).edge_num == 1
