"""The links of the drivable ways as numpy arrays, one per attribute, so
that a region of millions of links holds no Python object per link or per
point. The ways' node references are kept as flat arrays (id, longitude,
latitude; NaN where the extract lacks a location) and a link names the run
of them it covers, so a piece's points are stored once for both directions.

Link objects (roadmesh.osm.network.Link) are made on demand by LinkList,
and the end points by NodeMap, for callers that read links one by one."""

from __future__ import annotations

from collections.abc import Iterator, Mapping, Sequence
from dataclasses import dataclass, fields
from typing import Any

import numpy as np

from roadmesh.osm.geodesy import polyline_lengths


@dataclass
class Ways:
    """The drivable ways kept, in id order, and their node references
    without immediate repeats: way w's are refs[start[w]:start[w + 1]]."""
    id: np.ndarray            # int64
    version: np.ndarray       # int64
    forward: np.ndarray       # bool: a car may drive along the node order
    backward: np.ndarray      # bool: ... against it
    speeds: np.ndarray        # float64[w, 2]: km/h forward, backward
    highway: list             # str per way
    name: list                # str per way
    start: np.ndarray         # int64[w + 1]
    ref: np.ndarray           # int64: node ids
    lon: np.ndarray           # float64, NaN without a location
    lat: np.ndarray


@dataclass
class LinkArrays:
    """One entry per link, in (way id, piece, forward before backward)
    order; first and last index the ways' refs of the piece's ends in the
    way's node order (a backward link runs from last to first)."""
    ways: Ways
    way: np.ndarray           # int64 index into ways
    piece: np.ndarray         # int64 piece number along the way
    backward: np.ndarray      # bool
    first: np.ndarray         # int64
    last: np.ndarray          # int64
    length: np.ndarray        # float64 metres

    def __len__(self) -> int:
        return len(self.way)

    def take(self, positions: np.ndarray) -> LinkArrays:
        positions = np.asarray(positions, dtype=np.int64)
        return LinkArrays(self.ways, *(getattr(self, f.name)[positions] for f in fields(self)[1:]))

    @property
    def way_id(self) -> np.ndarray:
        return self.ways.id[self.way]

    @property
    def fnode(self) -> np.ndarray:
        return self.ways.ref[np.where(self.backward, self.last, self.first)]

    @property
    def tnode(self) -> np.ndarray:
        return self.ways.ref[np.where(self.backward, self.first, self.last)]

    @property
    def ffspeed(self) -> np.ndarray:
        return self.ways.speeds[self.way, self.backward.astype(np.int64)]

    @property
    def count(self) -> np.ndarray:
        return self.ways.version[self.way]

    def ends(self) -> tuple[np.ndarray, np.ndarray]:
        """(first points, last points) in the direction of travel, each n x 2."""
        start = np.where(self.backward, self.last, self.first)
        end = np.where(self.backward, self.first, self.last)
        lon, lat = self.ways.lon, self.ways.lat
        return np.stack([lon[start], lat[start]], axis=1), np.stack([lon[end], lat[end]], axis=1)

    def point_index(self, lo: int = 0, hi: int | None = None) -> tuple[np.ndarray, np.ndarray]:
        """(offsets int64[m + 1], ref indices) of links lo..hi's points in
        the direction of travel."""
        hi = len(self) if hi is None else hi
        first, last, back = self.first[lo:hi], self.last[lo:hi], self.backward[lo:hi]
        counts = last - first + 1
        offsets = np.zeros(len(counts) + 1, dtype=np.int64)
        np.cumsum(counts, out=offsets[1:])
        step = np.where(back, -1, 1)
        origin = np.where(back, last, first)
        within = np.arange(int(offsets[-1]), dtype=np.int64) - np.repeat(offsets[:-1], counts)
        return offsets, np.repeat(origin, counts) + np.repeat(step, counts) * within

    def points(self, lo: int = 0, hi: int | None = None) -> tuple[np.ndarray, np.ndarray]:
        """(offsets, points k x 2) of links lo..hi, in the direction of travel."""
        offsets, index = self.point_index(lo, hi)
        return offsets, np.stack([self.ways.lon[index], self.ways.lat[index]], axis=1)

    def linkcode(self, i: int) -> str:
        return "w%d_%d_%s" % (self.ways.id[self.way[i]], self.piece[i], "b" if self.backward[i] else "f")

    def linkcodes(self) -> list[str]:
        ids, pieces, back = self.way_id.tolist(), self.piece.tolist(), self.backward.tolist()
        return ["w%d_%d_%s" % (w, p, "b" if b else "f") for w, p, b in zip(ids, pieces, back)]


def _ranges(starts: np.ndarray, counts: np.ndarray) -> np.ndarray:
    """The indices starts[i] .. starts[i] + counts[i] - 1, one range after another."""
    offsets = np.zeros(len(counts) + 1, dtype=np.int64)
    np.cumsum(counts, out=offsets[1:])
    return np.arange(int(offsets[-1]), dtype=np.int64) + np.repeat(starts - offsets[:-1], counts)


def ways_in_id_order(ids, versions, forward, backward, speeds, highways, names, starts, refs, lons, lats) -> Ways:
    """Ways as read (starts: int64[w + 1] into the flat refs), sorted by id
    (stably) and without immediate repeats of a node."""
    ids = np.asarray(ids, dtype=np.int64)
    order = np.argsort(ids, kind="stable")
    starts = np.asarray(starts, dtype=np.int64)
    counts = np.diff(starts)[order]
    index = _ranges(starts[:-1][order], counts)
    ref = np.asarray(refs, dtype=np.int64)[index]
    lon = np.asarray(lons, dtype=np.float64)[index]
    lat = np.asarray(lats, dtype=np.float64)[index]
    way_of = np.repeat(np.arange(len(order), dtype=np.int64), counts)
    keep = np.ones(len(ref), dtype=bool)
    keep[1:] = (ref[1:] != ref[:-1]) | (way_of[1:] != way_of[:-1])
    kept_counts = np.bincount(way_of[keep], minlength=len(order)).astype(np.int64)
    start = np.zeros(len(order) + 1, dtype=np.int64)
    np.cumsum(kept_counts, out=start[1:])
    highways, names = list(highways), list(names)
    return Ways(ids[order], np.asarray(versions, dtype=np.int64)[order], np.asarray(forward, dtype=bool)[order],
                np.asarray(backward, dtype=bool)[order], np.asarray(speeds, dtype=np.float64).reshape(-1, 2)[order],
                [highways[i] for i in order.tolist()], [names[i] for i in order.tolist()], start,
                ref[keep], lon[keep], lat[keep])


def piece_lengths(segments: np.ndarray, first: np.ndarray, count: np.ndarray) -> np.ndarray:
    """Sums of segments[first[i]:first[i] + count[i]], each summed by numpy
    over its own row (pieces of one count at a time), so every sum is
    rounded as the sum of that piece alone is."""
    out = np.empty(len(first), dtype=np.float64)
    order = np.argsort(count, kind="stable")
    sorted_counts = count[order]
    bounds = np.flatnonzero(np.diff(sorted_counts)) + 1
    for group in np.split(order, bounds):
        if not len(group):
            continue
        n = int(count[group[0]])
        rows = segments[first[group][:, None] + np.arange(n, dtype=np.int64)]
        out[group] = rows.sum(axis=1)
    return out


def links_of_ways(ways: Ways, counts: Any) -> LinkArrays:
    """The links of the ways: each way cut at nodes that occur more than
    once among all ways' references (junctions) and before and after nodes
    without a location; a piece that would start and end at one node is
    cut at its middle node; pieces whose ends lie on one point are left
    out (counted) but keep their number."""
    ref, lon, lat, start = ways.ref, ways.lon, ways.lat, ways.start
    r = len(ref)
    way_of = np.repeat(np.arange(len(ways.id), dtype=np.int64), np.diff(start))
    _, inverse, uses = np.unique(ref, return_inverse=True, return_counts=True)
    junction = uses[inverse.reshape(-1)] > 1
    valid = ~np.isnan(lon)
    segment = np.zeros(max(r - 1, 0), dtype=bool)        # segment j joins refs j and j + 1
    if r > 1:
        segment = valid[:-1] & valid[1:] & (way_of[:-1] == way_of[1:])
    opens = segment.copy()
    if r > 1:
        opens[1:] &= ~segment[:-1] | junction[1:-1]
    seg_index = np.flatnonzero(segment)
    piece_of_seg = np.cumsum(opens[seg_index]) - 1
    piece_count = int(piece_of_seg[-1]) + 1 if len(piece_of_seg) else 0
    first = seg_index[opens[seg_index]]
    last = np.zeros(piece_count, dtype=np.int64)
    np.maximum.at(last, piece_of_seg, seg_index + 1)
    # A closed piece (its ends one node) is cut at its middle node.
    nodes = last - first + 1
    closed = (ref[first] == ref[last]) & (nodes > 2)
    middle = first + nodes // 2
    repeat = np.where(closed, 2, 1)
    piece_first = np.repeat(first, repeat)
    piece_last = np.repeat(last, repeat)
    at = np.cumsum(repeat) - repeat                    # where each piece's first part lands
    cut = at[closed]
    piece_last[cut] = middle[closed]
    piece_first[cut + 1] = middle[closed]
    piece_way = way_of[piece_first]
    way_first_piece = np.searchsorted(piece_way, np.arange(len(ways.id)))
    piece_no = np.arange(len(piece_first), dtype=np.int64) - way_first_piece[piece_way]
    degenerate = (lon[piece_first] == lon[piece_last]) & (lat[piece_first] == lat[piece_last])
    counts.degenerate_pieces += int(degenerate.sum())
    kept = ~degenerate
    piece_first, piece_last, piece_way, piece_no = (a[kept] for a in (piece_first, piece_last, piece_way, piece_no))
    length = piece_lengths(polyline_lengths(lon, lat) if r > 1 else np.zeros(0), piece_first,
                           piece_last - piece_first)
    fwd, bwd = ways.forward[piece_way], ways.backward[piece_way]
    per_piece = fwd.astype(np.int64) + bwd
    p = np.repeat(np.arange(len(piece_first), dtype=np.int64), per_piece)
    backward = np.zeros(len(p), dtype=bool)
    # Where a piece gives two links the second is the backward one; a lone
    # link is backward when only that direction is allowed.
    second = np.zeros(len(p), dtype=bool)
    second[1:] = p[1:] == p[:-1]
    backward = second | ~fwd[p]
    return LinkArrays(ways, piece_way[p], piece_no[p], backward, piece_first[p], piece_last[p], length[p])


class LinkList(Sequence):
    """The links of a LinkArrays as roadmesh.osm.network.Link objects, each
    made when it is asked for."""

    def __init__(self, arrays: LinkArrays) -> None:
        self.arrays = arrays

    def __len__(self) -> int:
        return len(self.arrays)

    def __getitem__(self, i):
        if isinstance(i, slice):
            return [self[k] for k in range(*i.indices(len(self)))]
        n = len(self)
        if not -n <= i < n:
            raise IndexError("link index out of range")
        return self._link(i % n)

    def __iter__(self) -> Iterator:
        for lo in range(0, len(self), 65536):
            yield from (self._link(i) for i in range(lo, min(len(self), lo + 65536)))

    def _link(self, i: int):
        from roadmesh.osm.network import Link

        a, w = self.arrays, self.arrays.ways
        way = int(a.way[i])
        back = bool(a.backward[i])
        lo, hi = int(a.first[i]), int(a.last[i])
        points = list(zip(w.lon[lo:hi + 1].tolist(), w.lat[lo:hi + 1].tolist()))
        ids = (int(w.ref[lo]), int(w.ref[hi]))
        if back:
            points.reverse()
            ids = ids[::-1]
        return Link(a.linkcode(i), int(w.id[way]), w.highway[way], ids[0], ids[1], points, float(a.length[i]),
                    float(w.speeds[way, int(back)]), int(w.version[way]), w.name[way])

    def __repr__(self) -> str:
        return f"<{len(self)} links>"


class NodeMap(Mapping):
    """OSM node id -> (lon, lat) of the links' ends, in the order the links
    first name them (start before end), over arrays."""

    def __init__(self, ids: np.ndarray, lon: np.ndarray, lat: np.ndarray) -> None:
        self.ids, self.lon, self.lat = ids, lon, lat
        self._order = np.argsort(ids, kind="stable")
        self._sorted = ids[self._order]

    @classmethod
    def of_links(cls, arrays: LinkArrays) -> NodeMap:
        fnode, tnode = arrays.fnode, arrays.tnode
        starts, ends = arrays.ends()
        both = np.stack([fnode, tnode], axis=1).reshape(-1)
        points = np.stack([starts, ends], axis=1).reshape(-1, 2)
        _, first = np.unique(both, return_index=True)
        first.sort()
        return cls(both[first], points[first, 0].copy(), points[first, 1].copy())

    def __len__(self) -> int:
        return len(self.ids)

    def __getitem__(self, node):
        k = int(np.searchsorted(self._sorted, node))
        if k == len(self._sorted) or self._sorted[k] != node:
            raise KeyError(node)
        i = self._order[k]
        return (float(self.lon[i]), float(self.lat[i]))

    def __iter__(self) -> Iterator[int]:
        return iter(self.ids.tolist())

    def __contains__(self, node) -> bool:
        try:
            self[node]
        except (KeyError, TypeError):
            return False
        return True

    def items(self):
        return zip(self.ids.tolist(), zip(self.lon.tolist(), self.lat.tolist()))

    def values(self):
        return list(zip(self.lon.tolist(), self.lat.tolist()))
