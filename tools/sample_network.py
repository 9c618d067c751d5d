"""Synthetic road networks in PostGIS link tables, for tests, the demo and
benchmarks.

A link row is a dict with the link table's columns: linkcode, h5key,
basic_length (metres), ffspeed (km/h), geom (a list of (lon, lat) points,
or None), meshcode, fnodecode, tnodecode and count. Tables are filled with
COPY, so large networks load quickly.
"""

import math

from pgcluster import psql

LINK_COLUMNS = ("linkcode", "h5key", "basic_length", "ffspeed", "geom", "meshcode", "fnodecode", "tnodecode",
                "count")

EARTH_RADIUS = 6371008.8  # metres


def metres(a, b):
    """Great-circle distance between two (lon, lat) points."""
    lon1, lat1, lon2, lat2 = map(math.radians, (a[0], a[1], b[0], b[1]))
    h = math.sin((lat2 - lat1) / 2) ** 2 + math.cos(lat1) * math.cos(lat2) * math.sin((lon2 - lon1) / 2) ** 2
    return 2 * EARTH_RADIUS * math.asin(math.sqrt(h))


def grid_point(i, j, origin=(139.70, 35.60), spacing=0.001):
    return (round(origin[0] + i * spacing, 6), round(origin[1] + j * spacing, 6))


def grid_links(nx, ny, origin=(139.70, 35.60), spacing=0.001, mesh="533945"):
    """Links in both directions between neighbouring points of an nx by ny
    grid of (lon, lat) points, spacing degrees apart. Node (i, j) has node
    code "i_j"; link h5key values are 0, 96, 192, ... in row order."""
    links = []

    def add(a, b):
        pa, pb = grid_point(*a, origin, spacing), grid_point(*b, origin, spacing)
        n = len(links)
        links.append({
            "linkcode": "L%d_%d_%d_%d" % (a + b),
            "h5key": 96 * n,
            "basic_length": round(metres(pa, pb), 1),
            "ffspeed": 30.0 + 10 * (n % 5),
            "geom": [pa, pb],
            "meshcode": mesh,
            "fnodecode": "%d_%d" % a,
            "tnodecode": "%d_%d" % b,
            "count": n % 7,
        })

    for i in range(nx):
        for j in range(ny):
            if i + 1 < nx:
                add((i, j), (i + 1, j))
                add((i + 1, j), (i, j))
            if j + 1 < ny:
                add((i, j), (i, j + 1))
                add((i, j + 1), (i, j))
    return links


def grid_nodes(nx, ny, origin=(139.70, 35.60), spacing=0.001):
    return [("%d_%d" % (i, j), grid_point(i, j, origin, spacing)) for i in range(nx) for j in range(ny)]


def _copy_text(value):
    if value is None:
        return "\\N"
    text = str(value)
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r"))


def _ewkt_line(points, srid):
    if points is None:
        return None
    return "SRID=%d;LINESTRING(%s)" % (srid, ", ".join("%r %r" % (float(x), float(y)) for x, y in points))


def quote_identifier(name):
    return '"' + name.replace('"', '""') + '"'


def links_table_sql(table_sql, links, srid=4326):
    """SQL that (re)creates the link table named by table_sql (already
    quoted as SQL) and loads the rows with COPY."""
    lines = [
        "DROP TABLE IF EXISTS %s CASCADE;" % table_sql,
        "CREATE TABLE %s (linkcode text, h5key integer, basic_length double precision, ffspeed double precision,"
        " geom geometry(LineString, %d), meshcode text, fnodecode text, tnodecode text, count integer);"
        % (table_sql, srid),
        "COPY %s (%s) FROM STDIN;" % (table_sql, ", ".join(LINK_COLUMNS)),
    ]
    for link in links:
        values = [link.get(c) for c in LINK_COLUMNS]
        values[4] = _ewkt_line(link.get("geom"), srid)
        lines.append("\t".join(_copy_text(v) for v in values))
    lines.append("\\.")
    return "\n".join(lines) + "\n"


def load_links(env, table_sql, links, srid=4326):
    psql(links_table_sql(table_sql, links, srid), env)


def load_nodes(env, table_sql, nodes, srid=4301):
    """A node table (nodecode, geom) with the given (code, (lon, lat)) points
    stored in EPSG srid (4301 unless told, as roadmesh.osm writes them)."""
    lines = [
        "DROP TABLE IF EXISTS %s CASCADE;" % table_sql,
        "CREATE TABLE %s (nodecode text, geom geometry(Point, %d));" % (table_sql, srid),
        "CREATE TEMP TABLE load_nodes_input (nodecode text, geom geometry(Point, 4326));",
        "COPY load_nodes_input (nodecode, geom) FROM STDIN;",
    ]
    for code, (x, y) in nodes:
        lines.append("%s\tSRID=4326;POINT(%r %r)" % (_copy_text(code), float(x), float(y)))
    lines += ["\\.",
              "INSERT INTO %s SELECT nodecode, ST_Transform(geom, %d) FROM load_nodes_input;" % (table_sql, srid)]
    psql("\n".join(lines) + "\n", env)
