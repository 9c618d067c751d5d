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
    at = (heads[:, None] + np.arange(HEADER)).reshape(-1)
    header = data[at].reshape(m, HEADER)
    types = np.ascontiguousarray(header[:, 1:5]).view("<u4").reshape(-1)
    _check_heads(header[:, 0], types, LINESTRING, what, "LineString")
    counts = np.ascontiguousarray(header[:, 5:9]).view("<u4").reshape(-1).astype(np.int64)
    bad = np.flatnonzero(sizes != HEADER + 16 * counts)
    if len(bad):
        raise ValueError(f"{what}: row {int(bad[0])} has {int(sizes[bad[0]])} bytes of WKB for "
                         f"{int(counts[bad[0]])} two-dimensional points")
    body = np.ones(int(offsets[-1] - offsets[0]), dtype=bool)
    body[at - offsets[0]] = False
    points = np.ascontiguousarray(data[offsets[0]:offsets[-1]][body]).view("<f8").reshape(-1, 2)
    point_offsets = np.zeros(m + 1, dtype=np.int64)
    np.cumsum(counts, out=point_offsets[1:])
    return point_offsets, points.astype(np.float64)


def _check_heads(orders: np.ndarray, types: np.ndarray, expected: int, what: str, name: str) -> None:
    bad = np.flatnonzero((orders != LITTLE_ENDIAN) | (types != expected))
    if len(bad):
        k = int(bad[0])
        raise ValueError(f"{what}: row {k} is not a little-endian two-dimensional WKB {name} "
                         f"(byte order {int(orders[k])}, type {int(types[k])})")
