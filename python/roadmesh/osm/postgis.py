"""Writing the link and node tables into PostGIS with COPY, in the
caller's transaction. A table is created, or replaced when the caller says
so; it is never dropped with CASCADE, so nothing else goes with it."""

from psycopg import sql

from roadmesh.osm.connection import DEFAULTS, connection_settings  # noqa: F401  (kept importable from here)
from roadmesh.osm.copy_rows import link_row_blocks, node_row_blocks, write_blocks
from roadmesh.osm.targets import check, resolve, table_identifier  # noqa: F401

LINK_COLUMNS = ("linkcode", "h5key", "basic_length", "ffspeed", "geom", "count", "meshcode", "fnodecode",
                "tnodecode", "wayid", "highway", "name")


def _fresh_table(cur, conn, what, table, replace):
    """The identifier of table (a name or a resolved Target) once it can be
    created: an existing table is dropped (without CASCADE) when replace is
    set, and refused otherwise."""
    target = resolve(conn, what, table) if isinstance(table, str) else table
    if check(conn, target, replace):
        cur.execute(sql.SQL("DROP TABLE {}").format(target.identifier))
    return target.identifier


def _writer(cur):
    """A writer that sends each block of rows from a thread of its own while
    the next is made."""
    from psycopg.copy import QueuedLibpqWriter

    return QueuedLibpqWriter(cur)


def _add_primary_key(cur, table, column):
    """The primary key, added once the rows are in: one sorted build of its
    index instead of an insertion per row. The table is the one a CREATE
    TABLE with the key in the column's definition gives."""
    cur.execute(sql.SQL("ALTER TABLE {} ADD PRIMARY KEY ({})").format(table, sql.Identifier(column)))


def load_links(conn, table, links, meshcode, progress=lambda rows: rows, replace=False):
    """Creates the link table (a name or a resolved Target) and fills it with
    COPY; an existing table is replaced only when replace is set. progress
    wraps the row iterator (a tqdm bar, say)."""
    with conn.cursor() as cur:
        t = _fresh_table(cur, conn, "link table", table, replace)
        cur.execute(sql.SQL(
            "CREATE TABLE {} (linkcode text, h5key integer NOT NULL,"
            " basic_length double precision NOT NULL, ffspeed double precision NOT NULL,"
            " geom geometry(LineString, 4326) NOT NULL, count integer NOT NULL, meshcode text NOT NULL,"
            " fnodecode text NOT NULL, tnodecode text NOT NULL, wayid bigint NOT NULL, highway text, name text)").format(t))
        copy_sql = sql.SQL("COPY {} ({}) FROM STDIN").format(t, sql.SQL(", ").join(map(sql.Identifier,
                                                                                           LINK_COLUMNS)))
        with cur.copy(copy_sql, writer=_writer(cur)) as copy:
            write_blocks(copy, link_row_blocks(links.arrays, meshcode), len(links), progress)
        _add_primary_key(cur, t, "linkcode")
        cur.execute(sql.SQL("CREATE INDEX ON {} USING gist (geom)").format(t))
        cur.execute(sql.SQL("ANALYZE {}").format(t))


def load_nodes(conn, table, nodes, progress=lambda rows: rows, replace=False):
    """Creates the node table (as load_links does the link table): nodecode
    (the OSM node id) and geom, a point in EPSG 4301 as the nearest-node
    lookup expects. The points are copied in EPSG 4326 and transformed by
    the server."""
    with conn.cursor() as cur:
        t = _fresh_table(cur, conn, "node table", table, replace)
        cur.execute(sql.SQL("CREATE TABLE {} (nodecode text, geom geometry(Point, 4301) NOT NULL)").format(t))
        cur.execute("CREATE TEMP TABLE roadmesh_osm_nodes (nodecode text, lon double precision,"
                    " lat double precision) ON COMMIT DROP")
        copy_sql = "COPY roadmesh_osm_nodes (nodecode, lon, lat) FROM STDIN"
        with cur.copy(copy_sql, writer=_writer(cur)) as copy:
            write_blocks(copy, node_row_blocks(nodes), len(nodes), progress)
        cur.execute(sql.SQL("INSERT INTO {} SELECT nodecode, ST_Transform(ST_SetSRID(ST_MakePoint(lon, lat), 4326),"
                            " 4301) FROM roadmesh_osm_nodes").format(t))
        _add_primary_key(cur, t, "nodecode")
        cur.execute(sql.SQL("CREATE INDEX ON {} USING gist (geom)").format(t))
        cur.execute(sql.SQL("ANALYZE {}").format(t))
