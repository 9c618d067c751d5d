"""A network's columns from an OpenStreetMap extract as the importer reads
it: the rows the importer copies into the link table, in the same order, so
edges, vertices and profile rows are numbered alike on both ways."""

from __future__ import annotations

from typing import Any

import numpy as np

from roadmesh.network.columns import LinkColumns, Lines, VertexColumns, from_link_rows, vertex_points
from roadmesh.osm.profiles import SLOTS


def columns_of_extract(network: Any, meshcode: str, as_texts: bool = False) -> tuple[LinkColumns, VertexColumns]:
    """network: what roadmesh.osm.read_extract gives. as_texts: the text
    columns (link codes, GeoJSON, vertex ids, node codes and the extra text
    columns) as byte_texts.Texts, or lists of them, instead of Python
    strings: what the folder writer takes, at a fraction of the memory."""
    from roadmesh.osm.link_arrays import LinkList

    if isinstance(network.links, LinkList):
        return _columns_of_arrays(network.links.arrays, meshcode, as_texts)
    links = network.links
    n = len(links)
    fnodecode = [str(link.fnode) for link in links]
    tnodecode = [str(link.tnode) for link in links]
    extra: dict[str, Any] = {
        "meshcode": [meshcode] * n,
        "fnodecode": fnodecode,
        "tnodecode": tnodecode,
        "wayid": np.array([link.way_id for link in links], dtype=np.int64),
        "highway": [link.highway for link in links],
        "name": [link.name for link in links],
    }
    return from_link_rows([link.linkcode for link in links], SLOTS * np.arange(n, dtype=np.int64),
                          [link.length for link in links], [link.ffspeed for link in links],
                          [link.count for link in links], Lines.of([link.points for link in links]),
                          (fnodecode, tnodecode), extra)


def link_code_texts(arrays: Any) -> Any:
    """The links' codes "w<way id>_<piece>_f|b" as Texts."""
    from roadmesh.network.byte_texts import Texts, concat, integer_texts

    ways = integer_texts(arrays.ways.id).take(arrays.way)
    pieces = integer_texts(np.arange(int(arrays.piece.max(initial=0)) + 1)).take(arrays.piece)
    sides = Texts.of(["_f", "_b"]).take(arrays.backward.astype(np.int64))
    return concat(["w", ways, "_", pieces, sides], len(arrays))


def _columns_of_arrays(arrays: Any, meshcode: str, as_texts: bool) -> tuple[LinkColumns, VertexColumns]:
    from roadmesh.network.byte_texts import Texts, coded_texts, concat
    from roadmesh.network.text_forms import geojson_lines, points_by_text

    n = len(arrays)
    offsets, points = arrays.points()
    lines = Lines(offsets, points)
    starts, ends = lines.ends()
    vertex_texts, vertex_of_end = points_by_text(np.stack([starts, ends], axis=1).reshape(-1, 2))
    fvertex = vertex_of_end[0::2].astype(np.int32)
    tvertex = vertex_of_end[1::2].astype(np.int32)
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
    geojson: Any = geojson_lines(offsets, points)
    linkcode: Any = link_code_texts(arrays)
    vertex_id: Any = vertex_texts
    nodecode: Any = coded_texts(node_of_vertex, str)
    if not as_texts:
        extra = {k: v.to_objects().tolist() if isinstance(v, Texts) else v for k, v in extra.items()}
        geojson = (np.concatenate([t.to_objects() for t in geojson]) if geojson
                   else np.zeros(0, dtype=object))
        linkcode, vertex_id, nodecode = (t.to_objects() for t in (linkcode, vertex_id, nodecode))
    links = LinkColumns(linkcode=linkcode, h5key=SLOTS * np.arange(n, dtype=np.int64), basic_length=arrays.length,
                        ffspeed=arrays.ffspeed, count=arrays.count, fvertex=fvertex, tvertex=tvertex,
                        geometry=lines, geojson=geojson, extra=extra)
    vertices = VertexColumns(vertex_id, vertex_points(len(vertex_texts), fvertex, tvertex, lines), nodecode)
    return links, vertices


def _rows(texts: Any, lo: int, hi: int) -> tuple[np.ndarray, np.ndarray]:
    """(offsets, data) of texts lo..hi."""
    a, b = int(texts.offsets[lo]), int(texts.offsets[hi])
    return texts.offsets[lo:hi + 1] - a, texts.data[a:b]
