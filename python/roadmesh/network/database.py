"""A network's columns from a PostGIS link table, beside the graph a
Drmhelper built from it: the rows are read with the importer's connection
settings and lined up with the graph's edges, whose vertex names (the text
of the link ends in the table's coordinates) they keep."""

from __future__ import annotations

from typing import Any

import numpy as np

from roadmesh.network.columns import LinkColumns, Lines, VertexColumns, vertex_points
from roadmesh.network.wkb import decode_lines

# Columns of an imported link table that travel with the network when the table has them.
OPTIONAL_COLUMNS = ("meshcode", "fnodecode", "tnodecode", "wayid", "highway", "name")


def columns_of_table(graph: Any, table: str, conninfo: str = "") -> tuple[LinkColumns, VertexColumns]:
    from psycopg import sql

    from roadmesh.osm.connection import connect
    from roadmesh.osm.targets import table_identifier

    identifier = table_identifier(table)
    with connect(conninfo) as conn, conn.cursor() as cur:
        cur.execute(sql.SQL("SELECT * FROM {} LIMIT 0").format(identifier))
        present = [d.name for d in cur.description or ()]
        optional = [c for c in OPTIONAL_COLUMNS if c in present]
        count = sql.Identifier("count") if "count" in present else sql.SQL("0")   # make_graph2's column only
        cur.execute(sql.SQL("SELECT linkcode::text, h5key, basic_length, ffspeed, {},"
                            " ST_AsGeoJSON(ST_Transform(geom, 4326)), ST_AsBinary(ST_Transform(geom, 4326))"
                            "{} FROM {}").format(
            count, sql.SQL("").join(sql.SQL(", {}").format(sql.Identifier(c)) for c in optional), identifier))
        rows = {row[0]: row for row in cur.fetchall()}
    m = graph.edge_num
    edges = [graph.get_edge(i) for i in range(m)]
    ordered = []
    for edge in edges:
        row = rows.get(edge.id)
        if row is None:
            raise ValueError(f"link table {table}: link {edge.id} of the graph is not in it any more")
        ordered.append(row)
    wkb_rows = [bytes(r[6]) if r[6] is not None else b"" for r in ordered]
    offsets = np.zeros(m + 1, dtype=np.int64)
    np.cumsum([len(b) for b in wkb_rows], out=offsets[1:])
    try:
        line_offsets, points = decode_lines(offsets, np.frombuffer(b"".join(wkb_rows), dtype=np.uint8),
                                            f"link table {table}, column geom")
    except ValueError as e:
        raise ValueError(f"{e}: expected a LineString for every link") from None
    geometry = Lines(line_offsets, points)
    fvertex = np.array([e.get_fv().idx for e in edges], dtype=np.int32)
    tvertex = np.array([e.get_tv().idx for e in edges], dtype=np.int32)
    n = graph.vertex_num
    vertex_id = np.array([graph.get_vertex(k).id for k in range(n)], dtype=object)
    nodecode = np.full(n, None, dtype=object)
    if "fnodecode" in optional and "tnodecode" in optional:
        at = 7 + optional.index("fnodecode"), 7 + optional.index("tnodecode")
        nodecode[tvertex] = [None if r[at[1]] is None else str(r[at[1]]) for r in ordered]
        nodecode[fvertex] = [None if r[at[0]] is None else str(r[at[0]]) for r in ordered]
    extra = {c: [r[7 + k] for r in ordered] for k, c in enumerate(optional)}

    def numbers(k: int, dtype: Any) -> np.ndarray:
        return np.array([0 if r[k] is None else r[k] for r in ordered], dtype=dtype)

    links = LinkColumns(linkcode=np.array([e.id for e in edges], dtype=object), h5key=numbers(1, np.int64),
                        basic_length=numbers(2, np.float64), ffspeed=numbers(3, np.float64), count=numbers(4, np.int64),
                        fvertex=fvertex, tvertex=tvertex, geometry=geometry,
                        geojson=np.array([r[5] or "" for r in ordered], dtype=object), extra=extra)
    return links, VertexColumns(vertex_id, vertex_points(n, fvertex, tvertex, geometry), nodecode)
