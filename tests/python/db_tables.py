"""Small link tables for the database tests, loaded into the session's
private server."""

import math

import sample_network as sn

R3857 = 6378137.0


def lon_at(x):
    """Longitude whose EPSG 3857 x coordinate is x."""
    return math.degrees(x / R3857)


def lat_at(y):
    return math.degrees(2 * math.atan(math.exp(y / R3857)) - math.pi / 2)


def x_of(lon):
    return R3857 * math.radians(lon)


def y_of(lat):
    return R3857 * math.log(math.tan(math.pi / 4 + math.radians(lat) / 2))


def link(code, points, length=100.0, ffspeed=40.0, h5key=0, count=0, fnode=None, tnode=None, mesh="533945"):
    return {"linkcode": code, "h5key": h5key, "basic_length": length, "ffspeed": ffspeed, "geom": points,
            "meshcode": mesh, "fnodecode": fnode or "%sf" % code, "tnodecode": tnode or "%st" % code, "count": count}


def load(pg, table_sql, links, srid=4326):
    sn.load_links(pg.env, table_sql, links, srid)


def table_count(pg, table_sql):
    return int(pg.psql("SELECT count(*) FROM %s;" % table_sql).strip())


def point_texts(pg, table_sql):
    """linkcode -> (start point text, end point text), as the server writes them."""
    out = pg.psql("SELECT linkcode, ST_AsText(ST_StartPoint(geom)), ST_AsText(ST_EndPoint(geom)) FROM %s;"
                  % table_sql)
    return {code: (s, t) for code, s, t in (line.split("\t") for line in out.splitlines())}


def geojson_texts(pg, table_sql):
    """linkcode -> the link's geometry in EPSG 4326 as GeoJSON, as the server writes it."""
    out = pg.psql("SELECT linkcode, ST_AsGeojson(ST_Transform(geom, 4326)) FROM %s;" % table_sql)
    return dict(line.split("\t") for line in out.splitlines())
