"""Writing the link and node tables into PostGIS with COPY."""

import os

import psycopg
from psycopg import sql

# Where the connection settings name nothing, the same place Drmhelper() uses.
DEFAULTS = (
    ("host", ("host", "hostaddr"), ("PGHOST", "PGHOSTADDR"), "localhost"),
    ("port", ("port",), ("PGPORT",), "5432"),
    ("dbname", ("dbname",), ("PGDATABASE",), "testdb"),
    ("user", ("user",), ("PGUSER",), "postgres"),
)

LINK_COLUMNS = ("linkcode", "h5key", "basic_length", "ffspeed", "geom", "count", "meshcode", "fnodecode",
                "tnodecode", "wayid", "highway", "name")


def connection_settings(conninfo=""):
    """The connection string with Drmhelper's defaults added for host, port,
    database and user where neither it nor the PG* variables name them (a
    service names everything itself)."""
    given = psycopg.conninfo.conninfo_to_dict(conninfo)
    if "service" in given or "PGSERVICE" in os.environ:
        return conninfo
    extra = {key: value for key, keywords, variables, value in DEFAULTS
             if not any(k in given for k in keywords) and not any(v in os.environ for v in variables)}
    return psycopg.conninfo.make_conninfo(conninfo, **extra)


def table_identifier(name):
    """An SQL identifier for a table name, schema-qualified by a dot; parts
    in double quotes keep dots and case ("My.Schema"."links")."""
    parts, part, quoted, i = [], "", False, 0
    while i < len(name):
        c = name[i]
        if quoted:
            if c == '"' and name[i + 1:i + 2] == '"':
                part += '"'
                i += 1
            elif c == '"':
                quoted = False
            else:
                part += c
        elif c == '"':
            quoted = True
        elif c == ".":
            parts.append(part)
            part = ""
        else:
            part += c
        i += 1
    parts.append(part)
    if quoted or any(p == "" for p in parts) or len(parts) > 2:
        raise ValueError("table name %r: expected table or schema.table" % name)
    return sql.Identifier(*parts)


def _ewkt_line(points):
    return "SRID=4326;LINESTRING(%s)" % ",".join("%r %r" % p for p in points)


def load_links(conn, table, links, meshcode, progress=lambda rows: rows):
    """(Re)creates the link table and fills it with COPY. progress wraps the
    row iterator (a tqdm bar, say)."""
    t = table_identifier(table)
    with conn.cursor() as cur:
        cur.execute(sql.SQL("DROP TABLE IF EXISTS {} CASCADE").format(t))
        cur.execute(sql.SQL(
            "CREATE TABLE {} (linkcode text PRIMARY KEY, h5key integer NOT NULL,"
            " basic_length double precision NOT NULL, ffspeed double precision NOT NULL,"
            " geom geometry(LineString, 4326) NOT NULL, count integer NOT NULL, meshcode text NOT NULL,"
            " fnodecode text NOT NULL, tnodecode text NOT NULL, wayid bigint NOT NULL, highway text, name text)").format(t))
        copy_sql = sql.SQL("COPY {} ({}) FROM STDIN").format(t, sql.SQL(", ").join(map(sql.Identifier,
                                                                                           LINK_COLUMNS)))
        with cur.copy(copy_sql) as copy:
            for i, link in enumerate(progress(links)):
                copy.write_row((link.linkcode, 96 * i, link.length, link.ffspeed, _ewkt_line(link.points),
                                link.count, meshcode, str(link.fnode), str(link.tnode), link.way_id,
                                link.highway, link.name))
        cur.execute(sql.SQL("CREATE INDEX ON {} USING gist (geom)").format(t))
        cur.execute(sql.SQL("ANALYZE {}").format(t))


def load_nodes(conn, table, nodes, progress=lambda rows: rows):
    """(Re)creates the node table: nodecode (the OSM node id) and geom, a
    point in EPSG 4301 as the nearest-node lookup expects. The points are
    copied in EPSG 4326 and transformed by the server."""
    t = table_identifier(table)
    with conn.cursor() as cur:
        cur.execute(sql.SQL("DROP TABLE IF EXISTS {} CASCADE").format(t))
        cur.execute(sql.SQL("CREATE TABLE {} (nodecode text PRIMARY KEY, geom geometry(Point, 4301) NOT NULL)")
                    .format(t))
        cur.execute("CREATE TEMP TABLE roadmesh_osm_nodes (nodecode text, lon double precision,"
                    " lat double precision) ON COMMIT DROP")
        with cur.copy("COPY roadmesh_osm_nodes (nodecode, lon, lat) FROM STDIN") as copy:
            for node, (lon, lat) in progress(nodes.items()):
                copy.write_row((str(node), lon, lat))
        cur.execute(sql.SQL("INSERT INTO {} SELECT nodecode, ST_Transform(ST_SetSRID(ST_MakePoint(lon, lat), 4326),"
                            " 4301) FROM roadmesh_osm_nodes").format(t))
        cur.execute(sql.SQL("CREATE INDEX ON {} USING gist (geom)").format(t))
        cur.execute(sql.SQL("ANALYZE {}").format(t))
