"""A network's links and vertices as columns by edge and vertex index: what
the folder files hold and what a Network is made from, wherever it comes
from (an extract, the road database, a folder)."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any

import numpy as np

from roadmesh.network.text_forms import geojson_line, point_text


@dataclass
class Lines:
    """Many lines in two arrays: line i's points (longitude, latitude) are
    points[offsets[i]:offsets[i + 1]]."""
    offsets: np.ndarray        # int64[m + 1]
    points: np.ndarray         # float64[k, 2]

    def __len__(self) -> int:
        return len(self.offsets) - 1

    def __getitem__(self, i: int) -> np.ndarray:
        if not -len(self) <= i < len(self):
            raise IndexError(f"line {i}: expected an edge index below {len(self)}")
        i %= len(self)
        return self.points[self.offsets[i]:self.offsets[i + 1]]

    @classmethod
    def of(cls, lines: list[Any]) -> Lines:
        counts = np.fromiter((len(line) for line in lines), dtype=np.int64, count=len(lines))
        offsets = np.zeros(len(lines) + 1, dtype=np.int64)
        np.cumsum(counts, out=offsets[1:])
        points = np.array([p for line in lines for p in line], dtype=np.float64).reshape(-1, 2)
        return cls(offsets, points)

    def ends(self) -> tuple[np.ndarray, np.ndarray]:
        """(first points, last points), each m x 2."""
        return self.points[self.offsets[:-1]], self.points[self.offsets[1:] - 1]


@dataclass
class LinkColumns:
    """One row per link, in edge index order. Lengths in metres, free-flow
    speeds in km/h; h5key is the first of the link's 96 rows in the profile
    dataset. `geojson` is the text the search records carry; `extra` holds
    further columns of the link table (meshcode, fnodecode, wayid, ...)."""
    linkcode: np.ndarray       # str (object)
    h5key: np.ndarray          # int64
    basic_length: np.ndarray   # float64
    ffspeed: np.ndarray        # float64
    count: np.ndarray          # int64
    fvertex: np.ndarray        # int32: vertex index of the start
    tvertex: np.ndarray        # int32: vertex index of the end
    geometry: Lines
    geojson: np.ndarray        # str (object)
    extra: dict[str, Any] = field(default_factory=dict)

    def __len__(self) -> int:
        return len(self.linkcode)


@dataclass
class VertexColumns:
    """One row per vertex, in vertex index order: its identifier (the text
    of its point, as the links name it), its point in EPSG 4326 and, where
    known, the code of the road network's node."""
    # str (object) arrays; Texts (byte_texts) while an extract is written.
    vertex_id: Any
    coordinates: np.ndarray    # float64[n, 2]: longitude, latitude
    nodecode: Any              # str or None

    def __len__(self) -> int:
        return len(self.vertex_id)


def number_vertices(from_ids: np.ndarray, to_ids: np.ndarray) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """(vertex ids in index order, fvertex, tvertex): vertices numbered in the
    order the links first name them, start before end, as a graph built
    link by link numbers them."""
    order: dict[str, int] = {}
    fvertex = np.empty(len(from_ids), dtype=np.int32)
    tvertex = np.empty(len(to_ids), dtype=np.int32)
    for i, (a, b) in enumerate(zip(from_ids.tolist(), to_ids.tolist())):
        fvertex[i] = order.setdefault(a, len(order))
        tvertex[i] = order.setdefault(b, len(order))
    return np.array(list(order), dtype=object), fvertex, tvertex


def vertex_points(n: int, fvertex: np.ndarray, tvertex: np.ndarray, geometry: Lines) -> np.ndarray:
    """n x 2: each vertex's point, from the ends of the links it is an end of."""
    starts, ends = geometry.ends()
    coordinates = np.empty((n, 2), dtype=np.float64)
    coordinates[tvertex] = ends
    coordinates[fvertex] = starts
    return coordinates


def from_link_rows(linkcode: list[str], h5key: Any, basic_length: Any, ffspeed: Any, count: Any, lines: Lines,
                   nodecodes: tuple[list[Any], list[Any]] | None = None,
                   extra: dict[str, Any] | None = None) -> tuple[LinkColumns, VertexColumns]:
    """Columns of links given with their geometry in EPSG 4326; vertices are
    named by the texts of the lines' ends. nodecodes: (start codes, end
    codes) by link, or None."""
    starts, ends = lines.ends()
    from_ids = np.array([point_text(x, y) for x, y in starts.tolist()], dtype=object)
    to_ids = np.array([point_text(x, y) for x, y in ends.tolist()], dtype=object)
    vertex_id, fvertex, tvertex = number_vertices(from_ids, to_ids)
    nodecode = np.full(len(vertex_id), None, dtype=object)
    if nodecodes is not None:
        nodecode[tvertex] = nodecodes[1]
        nodecode[fvertex] = nodecodes[0]
    links = LinkColumns(
        linkcode=np.array(linkcode, dtype=object),
        h5key=np.asarray(h5key, dtype=np.int64), basic_length=np.asarray(basic_length, dtype=np.float64),
        ffspeed=np.asarray(ffspeed, dtype=np.float64), count=np.asarray(count, dtype=np.int64),
        fvertex=fvertex, tvertex=tvertex, geometry=lines,
        geojson=np.array([geojson_line(lines[i]) for i in range(len(lines))], dtype=object), extra=extra or {})
    vertices = VertexColumns(vertex_id, vertex_points(len(vertex_id), fvertex, tvertex, lines), nodecode)
    return links, vertices
