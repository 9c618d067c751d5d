"""A network's columns from an OpenStreetMap extract as the importer reads
it: the rows the importer copies into the link table, in the same order, so
edges, vertices and profile rows are numbered alike on both ways."""

from __future__ import annotations

from typing import Any

import numpy as np

from roadmesh.network.columns import LinkColumns, Lines, VertexColumns, vertex_points
from roadmesh.osm.profiles import SLOTS


def columns_of_extract(network: Any, meshcode: str) -> tuple[LinkColumns, VertexColumns]:
    """network: what roadmesh.osm.read_extract gives."""
    return _columns_of_arrays(network.links.arrays, meshcode)


def link_code_texts(arrays: Any) -> Any:
    """The links' codes "w<way id>_<piece>_f|b" as Texts."""
    from roadmesh.network.byte_texts import Texts, concat, integer_texts

    ways = integer_texts(arrays.ways.id).take(arrays.way)
    pieces = integer_texts(np.arange(int(arrays.piece.max(initial=0)) + 1)).take(arrays.piece)
    sides = Texts.of(["_f", "_b"]).take(arrays.backward.astype(np.int64))
    return concat(["w", ways, "_", pieces, sides], len(arrays))


def _columns_of_arrays(arrays: Any, meshcode: str) -> tuple[LinkColumns, VertexColumns]:
    from roadmesh.network.byte_texts import Texts, coded_texts, concat
    from roadmesh.network.extract_folder import vertices_of_links
    from roadmesh.network.text_forms import geojson_lines

    n = len(arrays)
    offsets, points = arrays.points()
    lines = Lines(offsets, points)
    vertex_texts, fvertex, tvertex = vertices_of_links(arrays)
    fnode, tnode = arrays.fnode, arrays.tnode
    node_of_vertex = np.zeros(len(vertex_texts), dtype=np.int64)
    node_of_vertex[tvertex] = tnode
    node_of_vertex[fvertex] = fnode
    node_texts = coded_texts(np.concatenate([fnode, tnode]), str)
    ways = arrays.ways
    extra: dict[str, Any] = {
        "meshcode": concat([meshcode], n),
        "fnodecode": Texts(*_rows(node_texts, 0, n)),
        "tnodecode": Texts(*_rows(node_texts, n, 2 * n)),
        "wayid": arrays.way_id,
        "highway": Texts.of(ways.highway).take(arrays.way),
        "name": Texts.of(ways.name).take(arrays.way),
    }
    blocks = geojson_lines(offsets, points)
    extra = {k: v.to_objects().tolist() if isinstance(v, Texts) else v for k, v in extra.items()}
    geojson = np.concatenate([t.to_objects() for t in blocks]) if blocks else np.zeros(0, dtype=object)
    linkcode, vertex_id, nodecode = (t.to_objects() for t in (link_code_texts(arrays), vertex_texts,
                                                                 coded_texts(node_of_vertex, str)))
    links = LinkColumns(linkcode=linkcode, h5key=SLOTS * np.arange(n, dtype=np.int64), basic_length=arrays.length,
                        ffspeed=arrays.ffspeed, count=arrays.count, fvertex=fvertex, tvertex=tvertex,
                        geometry=lines, geojson=geojson, extra=extra)
    vertices = VertexColumns(vertex_id, vertex_points(len(vertex_texts), fvertex, tvertex, lines), nodecode)
    return links, vertices


def _rows(texts: Any, lo: int, hi: int) -> tuple[np.ndarray, np.ndarray]:
    """(offsets, data) of texts lo..hi."""
    a, b = int(texts.offsets[lo]), int(texts.offsets[hi])
    return texts.offsets[lo:hi + 1] - a, texts.data[a:b]
