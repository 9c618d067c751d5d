"""The network folder of an OpenStreetMap import, from the links' arrays
(roadmesh.osm.link_arrays): links.parquet is written block by block, one
row group per block of links, each made from the arrays when it is
written, so no column of the whole network is ever held as text; the
vertices' columns are made for folder.write_nodes. The files hold what
folder.write_links and write_nodes write for columns_of_extract's
columns."""

from __future__ import annotations

import json
import os
from typing import Any

import numpy as np

from roadmesh.network import geoparquet, wkb
from roadmesh.network.byte_texts import Texts, concat, integer_texts

BLOCK_LINKS = 1 << 17


def vertices_of_links(arrays: Any) -> tuple[Texts, np.ndarray, np.ndarray]:
    """(vertex ids, fvertex, tvertex): the links' ends numbered as
    columns.number_vertices numbers the texts of their points."""
    from roadmesh.network.text_forms import points_by_text

    starts, ends = arrays.ends()
    texts, vertex_of_end = points_by_text(np.stack([starts, ends], axis=1).reshape(-1, 2))
    del starts, ends
    return texts, vertex_of_end[0::2].astype(np.int32), vertex_of_end[1::2].astype(np.int32)


def _bbox(arrays: Any) -> list[float]:
    """The bounding box of every point of the links."""
    covered = np.zeros(len(arrays.ways.ref) + 1, dtype=np.int32)
    np.add.at(covered, arrays.first, 1)
    np.add.at(covered, arrays.last + 1, -1)
    used = np.cumsum(covered[:-1]) > 0
    if not used.any():
        return geoparquet.bbox_of(np.zeros((0, 2)))
    lon, lat = arrays.ways.lon[used], arrays.ways.lat[used]
    return [float(lon.min()), float(lat.min()), float(lon.max()), float(lat.max())]


def _geo_metadata(geometry_type: str, bbox: list[float]) -> bytes:
    geo = {"version": geoparquet.GEOPARQUET_VERSION, "primary_column": "geom",
           "columns": {"geom": {"encoding": "WKB", "geometry_types": [geometry_type], "crs": geoparquet.EPSG_4326,
                                "bbox": [float(v) for v in bbox]}}}
    return json.dumps(geo).encode()


def write_extract_links(path: str, arrays: Any, fvertex: np.ndarray, tvertex: np.ndarray, meshcode: str,
                        block: int = BLOCK_LINKS) -> None:
    from roadmesh.network.extract import link_code_texts
    from roadmesh.network.text_forms import geojson_lines
    from roadmesh.osm.profiles import SLOTS

    pa, pq = geoparquet.pyarrow_modules()
    ways = arrays.ways
    highway, name = Texts.of(ways.highway), Texts.of(ways.name)
    text, i64, f64, i32 = pa.string(), pa.int64(), pa.float64(), pa.int32()
    schema = pa.schema([("linkcode", text), ("h5key", i64), ("basic_length", f64), ("ffspeed", f64),
                        ("count", i64), ("meshcode", text), ("fnodecode", text), ("tnodecode", text),
                        ("wayid", i64), ("highway", text), ("name", text), ("fvertex", i32), ("tvertex", i32),
                        ("geojson", text), ("geom", pa.binary())],
                       metadata={b"geo": _geo_metadata("LineString", _bbox(arrays))})
    with pq.ParquetWriter(os.fspath(path), schema, compression="zstd") as writer:
        for lo in range(0, max(len(arrays), 1), block):
            hi = min(len(arrays), lo + block)
            part = arrays.take(np.arange(lo, hi, dtype=np.int64))
            n = hi - lo
            offsets, points = part.points()
            nodes = integer_texts(np.concatenate([part.fnode, part.tnode]))
            geojson = geojson_lines(offsets, points, block=max(n, 1))
            wkb_offsets, wkb_data = wkb.encode_lines(offsets, points)
            columns = [link_code_texts(part).to_arrow(), pa.array(SLOTS * np.arange(lo, hi, dtype=np.int64)),
                       pa.array(part.length), pa.array(part.ffspeed), pa.array(part.count),
                       concat([meshcode], n).to_arrow(), nodes.take(np.arange(n)).to_arrow(),
                       nodes.take(np.arange(n, 2 * n)).to_arrow(), pa.array(part.way_id),
                       highway.take(part.way).to_arrow(), name.take(part.way).to_arrow(),
                       pa.array(fvertex[lo:hi]), pa.array(tvertex[lo:hi]),
                       geojson[0].to_arrow() if geojson else pa.array([], text),
                       geoparquet.binary_array(wkb_offsets, wkb_data)]
            writer.write_table(pa.Table.from_arrays(columns, schema=schema))


def vertex_columns(arrays: Any, vertex_id: Texts, fvertex: np.ndarray, tvertex: np.ndarray) -> Any:
    """The vertices of the links (VertexColumns, texts as Texts) as
    columns_of_extract gives them: each one's point and OSM node id."""
    from roadmesh.network.columns import VertexColumns

    starts, ends = arrays.ends()
    coordinates = np.empty((len(vertex_id), 2), dtype=np.float64)
    coordinates[tvertex] = ends
    coordinates[fvertex] = starts
    node_of_vertex = np.zeros(len(vertex_id), dtype=np.int64)
    node_of_vertex[tvertex] = arrays.tnode
    node_of_vertex[fvertex] = arrays.fnode
    return VertexColumns(vertex_id, coordinates, integer_texts(node_of_vertex))


__all__ = ["vertex_columns", "vertices_of_links", "write_extract_links"]
