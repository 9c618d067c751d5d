"""Well-known binary of many points or lines at once, with numpy: what the
network folder's GeoParquet files hold. Little-endian, two dimensions."""

from __future__ import annotations

import numpy as np

LITTLE_ENDIAN = 1
POINT = 1
LINESTRING = 2
HEADER = 9                  # byte order, geometry type, number of points
_POINT_DTYPE = np.dtype([("order", "u1"), ("type", "<u4"), ("x", "<f8"), ("y", "<f8")])   # packed: 21 bytes


def encode_points(xy: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
    """(offsets int64[n + 1], bytes uint8[]) of the points of xy (n x 2)."""
    xy = np.asarray(xy, dtype=np.float64).reshape(-1, 2)
    out = np.empty(len(xy), dtype=_POINT_DTYPE)
    out["order"], out["type"], out["x"], out["y"] = LITTLE_ENDIAN, POINT, xy[:, 0], xy[:, 1]
    return np.arange(len(xy) + 1, dtype=np.int64) * _POINT_DTYPE.itemsize, out.view(np.uint8).reshape(-1)


def encode_lines(offsets: np.ndarray, points: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
    """(offsets int64[m + 1], bytes uint8[]) of m lines whose points are
    points[offsets[i]:offsets[i + 1]] (points: k x 2)."""
    offsets = np.asarray(offsets, dtype=np.int64)
    counts = np.diff(offsets)
    starts = np.zeros(len(counts) + 1, dtype=np.int64)
    np.cumsum(HEADER + 16 * counts, out=starts[1:])
    data = np.empty(int(starts[-1]), dtype=np.uint8)
    heads = starts[:-1]
    header = np.zeros((len(counts), HEADER), dtype=np.uint8)
    header[:, 0], header[:, 1] = LITTLE_ENDIAN, LINESTRING
    header[:, 5:9] = counts.astype("<u4").view(np.uint8).reshape(-1, 4)
    in_header = np.zeros(len(data), dtype=bool)
    at = (heads[:, None] + np.arange(HEADER)).reshape(-1)
    in_header[at] = True
    data[at] = header.reshape(-1)
    data[~in_header] = np.ascontiguousarray(points, dtype="<f8").view(np.uint8).reshape(-1)
    return starts, data


def decode_points(offsets: np.ndarray, data: np.ndarray, what: str) -> np.ndarray:
    """n x 2 float64 of WKB points (as encode_points writes them)."""
    sizes = np.diff(offsets)
    if len(sizes) and (np.any(sizes != _POINT_DTYPE.itemsize) or offsets[0] != 0):
        raise ValueError(f"{what}: expected two-dimensional WKB points of {_POINT_DTYPE.itemsize} bytes")
    points = np.frombuffer(np.ascontiguousarray(data[:len(sizes) * _POINT_DTYPE.itemsize]), dtype=_POINT_DTYPE)
    _check_heads(points["order"], points["type"], POINT, what, "Point")
    return np.stack([points["x"], points["y"]], axis=1)


def decode_lines(offsets: np.ndarray, data: np.ndarray, what: str) -> tuple[np.ndarray, np.ndarray]:
    """(point offsets int64[m + 1], points k x 2 float64) of WKB lines."""
    offsets = np.asarray(offsets, dtype=np.int64)
    data = np.asarray(data, dtype=np.uint8)
    m = len(offsets) - 1
    sizes = np.diff(offsets)
    if np.any(sizes < HEADER):
        raise ValueError(f"{what}: row {int(np.flatnonzero(sizes < HEADER)[0])} is no WKB LineString")
    heads = offsets[:-1]
    types = _uint32_at(data, heads + 1)
    _check_heads(data[heads], types, LINESTRING, what, "LineString")
    counts = _uint32_at(data, heads + 5).astype(np.int64)
    bad = np.flatnonzero(sizes != HEADER + 16 * counts)
    if len(bad):
        raise ValueError(f"{what}: row {int(bad[0])} has {int(sizes[bad[0]])} bytes of WKB for "
                         f"{int(counts[bad[0]])} two-dimensional points")
    point_offsets = np.zeros(m + 1, dtype=np.int64)
    np.cumsum(counts, out=point_offsets[1:])
    # Where each point's x starts: its line's first point, then 16 bytes a point.
    starts = np.repeat(heads + HEADER - 16 * point_offsets[:-1], counts) + 16 * np.arange(int(point_offsets[-1]))
    return point_offsets, _doubles_at(data, starts)


def _uint32_at(data: np.ndarray, at: np.ndarray) -> np.ndarray:
    """The little-endian uint32 at each byte position."""
    out = data[at].astype(np.uint32)
    for k in (1, 2, 3):
        out |= data[at + k].astype(np.uint32) << np.uint32(8 * k)
    return out


def _doubles_at(data: np.ndarray, starts: np.ndarray) -> np.ndarray:
    """k x 2 float64: the two little-endian doubles at each byte position.
    The positions need not be multiples of 8: each remainder reads the
    bytes through a view of its own that starts there."""
    out = np.empty((len(starts), 2), dtype=np.float64)
    data = np.ascontiguousarray(data)
    remainder = starts % 8
    for r in np.unique(remainder).tolist():
        chosen = np.flatnonzero(remainder == r)
        view = np.frombuffer(data, dtype="<f8", offset=r, count=(len(data) - r) // 8)
        first = (starts[chosen] - r) // 8
        out[chosen, 0], out[chosen, 1] = view[first], view[first + 1]
    return out


def _check_heads(orders: np.ndarray, types: np.ndarray, expected: int, what: str, name: str) -> None:
    bad = np.flatnonzero((orders != LITTLE_ENDIAN) | (types != expected))
    if len(bad):
        k = int(bad[0])
        raise ValueError(f"{what}: row {k} is not a little-endian two-dimensional WKB {name} "
                         f"(byte order {int(orders[k])}, type {int(types[k])})")
