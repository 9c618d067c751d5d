"""The rows of the link and node tables as COPY text (PostgreSQL's text
format), made block by block from the links' arrays with numpy: the text
psycopg's write_row gives for the same values (floats as repr writes them,
the same characters escaped), without a Python object per link."""

from __future__ import annotations

import re
from collections.abc import Iterator
from itertools import islice
from typing import Any

import numpy as np

from roadmesh.network.byte_texts import Texts, coded_texts, concat, join_groups

BLOCK_LINKS = 65536
_ESCAPES = {"\b": "\\b", "\t": "\\t", "\n": "\\n", "\v": "\\v", "\f": "\\f", "\r": "\\r", "\\": "\\\\"}
_ESCAPED = re.compile("[\b\t\n\v\f\r\\\\]")


def copy_text(value: str) -> str:
    """A text value as COPY's text format writes it."""
    return _ESCAPED.sub(lambda m: _ESCAPES[m.group(0)], value)


def _floats(values: np.ndarray) -> Texts:
    return Texts.of(map(repr, np.asarray(values, dtype=np.float64).tolist()))


def link_row_blocks(arrays: Any, meshcode: str, block: int = BLOCK_LINKS) -> Iterator[tuple[int, bytes]]:
    """(links in the block, COPY text of their rows) for the link table's
    columns (postgis.LINK_COLUMNS), h5key 96 x the link's index."""
    from roadmesh.network.extract import link_code_texts
    from roadmesh.osm.profiles import SLOTS

    ways = arrays.ways
    highway = Texts.of(copy_text(h) for h in ways.highway)
    name = Texts.of(copy_text(n) for n in ways.name)
    way_id = Texts.of(str(w) for w in ways.id.tolist())
    version = Texts.of(str(v) for v in ways.version.tolist())
    mesh = copy_text(meshcode)
    for lo in range(0, len(arrays), block):
        hi = min(len(arrays), lo + block)
        part = arrays.take(np.arange(lo, hi, dtype=np.int64))
        n = hi - lo
        offsets, points = part.points()
        coordinates = concat([coded_texts(points[:, 0], repr), " ", coded_texts(points[:, 1], repr)], len(points))
        ewkt = join_groups(coordinates, offsets, ",", "SRID=4326;LINESTRING(", ")")
        nodes = coded_texts(np.concatenate([part.fnode, part.tnode]), str)
        fnode, tnode = nodes.take(np.arange(n)), nodes.take(np.arange(n, 2 * n))
        row = concat([link_code_texts(part), "\t", Texts.of(str(SLOTS * i) for i in range(lo, hi)), "\t",
                      _floats(part.length), "\t", coded_texts(part.ffspeed, repr), "\t", ewkt, "\t",
                      version.take(part.way), "\t" + mesh + "\t", fnode, "\t", tnode, "\t", way_id.take(part.way),
                      "\t", highway.take(part.way), "\t", name.take(part.way), "\n"], n)
        yield n, row.data.tobytes()


def node_row_blocks(nodes: Any, block: int = BLOCK_LINKS) -> Iterator[tuple[int, bytes]]:
    """(nodes in the block, COPY text of rows nodecode, lon, lat) of a
    link_arrays.NodeMap."""
    for lo in range(0, len(nodes), block):
        hi = min(len(nodes), lo + block)
        row = concat([coded_texts(nodes.ids[lo:hi], str), "\t", _floats(nodes.lon[lo:hi]), "\t",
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
