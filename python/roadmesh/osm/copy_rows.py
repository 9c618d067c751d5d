"""The rows of the link and node tables as COPY text (PostgreSQL's text
format), made block by block from the links' arrays with numpy: the values
psycopg's write_row gives (floats as repr writes them, the same characters
escaped; geometries as hexadecimal EWKB, which the server reads as the same
line), without a Python object per link."""

from __future__ import annotations

import re
from collections.abc import Iterator
from itertools import islice
from typing import Any

import numpy as np

from roadmesh.network.byte_texts import Texts, coded_texts, concat, hex_texts, integer_texts

BLOCK_LINKS = 65536
_ESCAPES = {"\b": "\\b", "\t": "\\t", "\n": "\\n", "\v": "\\v", "\f": "\\f", "\r": "\\r", "\\": "\\\\"}
_ESCAPED = re.compile("[\b\t\n\v\f\r\\\\]")


def copy_text(value: str) -> str:
    """A text value as COPY's text format writes it."""
    return _ESCAPED.sub(lambda m: _ESCAPES[m.group(0)], value)


def _floats(values: np.ndarray) -> Texts:
    return Texts.of(map(repr, np.asarray(values, dtype=np.float64).tolist()))


EWKB_LINESTRING_4326 = b"\x01\x02\x00\x00\x20\xe6\x10\x00\x00"   # little-endian, type with SRID, 4326


def ewkb_lines(offsets: np.ndarray, points: np.ndarray) -> Texts:
    """The lines as hexadecimal EWKB in EPSG 4326, PostGIS's own text form
    of a geometry: it holds the doubles themselves, so the server reads the
    points the links have without parsing decimals."""
    counts = np.diff(offsets)
    n = len(counts)
    count_bytes = Texts(4 * np.arange(n + 1, dtype=np.int64), counts.astype("<u4").view(np.uint8).reshape(-1))
    point_bytes = Texts(16 * np.asarray(offsets, dtype=np.int64),
                        np.ascontiguousarray(points, dtype="<f8").view(np.uint8).reshape(-1))
    return hex_texts(concat([EWKB_LINESTRING_4326, count_bytes, point_bytes], n))


def link_row_blocks(arrays: Any, meshcode: str, block: int = BLOCK_LINKS) -> Iterator[tuple[int, bytes]]:
    """(links in the block, COPY text of their rows) for the link table's
    columns (postgis.LINK_COLUMNS), h5key 96 x the link's index."""
    from roadmesh.network.extract import link_code_texts
    from roadmesh.osm.profiles import SLOTS

    ways = arrays.ways
    highway = Texts.of(copy_text(h) for h in ways.highway)
    name = Texts.of(copy_text(n) for n in ways.name)
    way_id, version = integer_texts(ways.id), integer_texts(ways.version)
    mesh = copy_text(meshcode)
    for lo in range(0, len(arrays), block):
        hi = min(len(arrays), lo + block)
        part = arrays.take(np.arange(lo, hi, dtype=np.int64))
        n = hi - lo
        offsets, points = part.points()
        nodes = integer_texts(np.concatenate([part.fnode, part.tnode]))
        fnode, tnode = nodes.take(np.arange(n)), nodes.take(np.arange(n, 2 * n))
        h5key = integer_texts(SLOTS * np.arange(lo, hi, dtype=np.int64))
        row = concat([link_code_texts(part), "\t", h5key, "\t", _floats(part.length), "\t",
                      coded_texts(part.ffspeed, repr), "\t", ewkb_lines(offsets, points), "\t",
                      version.take(part.way), "\t" + mesh + "\t", fnode, "\t", tnode, "\t",
                      way_id.take(part.way), "\t", highway.take(part.way), "\t", name.take(part.way), "\n"], n)
        yield n, row.data.tobytes()


def node_row_blocks(nodes: Any, block: int = BLOCK_LINKS) -> Iterator[tuple[int, bytes]]:
    """(nodes in the block, COPY text of rows nodecode, lon, lat) of a
    link_arrays.NodeMap."""
    for lo in range(0, len(nodes), block):
        hi = min(len(nodes), lo + block)
        row = concat([integer_texts(nodes.ids[lo:hi]), "\t", _floats(nodes.lon[lo:hi]), "\t",
                      _floats(nodes.lat[lo:hi]), "\n"], hi - lo)
        yield hi - lo, row.data.tobytes()


def write_blocks(copy: Any, blocks: Iterator[tuple[int, bytes]], total: int, progress: Any) -> None:
    """Writes the blocks into a COPY, moving a progress wrapper (one that
    wraps a row iterator, a tqdm bar say) along by the rows of each."""
    ticks = progress(range(total))
    counter = None if isinstance(ticks, range) else iter(ticks)
    for rows, data in blocks:
        copy.write(data)
        if counter is not None:
            for _ in islice(counter, rows):
                pass
