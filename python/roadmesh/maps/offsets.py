"""Link lines moved sideways and marked with their direction, in metres on
the local tangent plane of each line: the two directions of a two-way
street are drawn side by side, each to the right of its direction of
travel, and a small chevron at the middle of a line points the way."""

from __future__ import annotations

import math
from typing import Any

import numpy as np

EARTH_RADIUS_M = 6371008.8   # mean radius: metres per radian of latitude
OFFSET_M = 5.0               # how far a two-way link is drawn from the street's centre line
ARROW_M = 12.0               # length of a direction chevron
ARROW_MIN_LINE = 2.0         # lines shorter than this many chevrons carry none
MITER_LIMIT = 2.0            # a sharp bend moves a corner at most this many offsets


def _plane(points: np.ndarray) -> tuple[np.ndarray, float, float]:
    """(x, y in metres, the tangent point's lon, lat) of lon/lat points."""
    lon0, lat0 = (float(v) for v in points.mean(axis=0))
    scale = math.radians(1) * EARTH_RADIUS_M
    xy = np.column_stack(((points[:, 0] - lon0) * scale * math.cos(math.radians(lat0)),
                          (points[:, 1] - lat0) * scale))
    return xy, lon0, lat0


def _lonlat(xy: np.ndarray, lon0: float, lat0: float) -> np.ndarray:
    scale = math.radians(1) * EARTH_RADIUS_M
    return np.column_stack((xy[:, 0] / (scale * math.cos(math.radians(lat0))) + lon0, xy[:, 1] / scale + lat0))


def _distinct(points: Any) -> np.ndarray:
    """The points as n x 2 float64, repeated consecutive points dropped."""
    p = np.asarray(points, dtype=np.float64).reshape(-1, 2)
    if len(p) < 2:
        return p
    keep = np.ones(len(p), dtype=bool)
    keep[1:] = np.any(p[1:] != p[:-1], axis=1)
    return p[keep]


def offset_line(points: Any, metres: float = OFFSET_M) -> np.ndarray:
    """The line (lon, lat points, in travel order) moved `metres` to the
    right of its direction of travel (to the left if negative); corners are
    mitred, at most MITER_LIMIT offsets out. A line of fewer than two
    distinct points comes back as it is."""
    p = _distinct(points)
    if len(p) < 2 or metres == 0:
        return p
    xy, lon0, lat0 = _plane(p)
    seg = np.diff(xy, axis=0)
    seg /= np.linalg.norm(seg, axis=1)[:, None]
    right = np.column_stack((seg[:, 1], -seg[:, 0]))
    normals = np.vstack((right[:1], right[:-1] + right[1:], right[-1:]))
    length = np.linalg.norm(normals, axis=1)
    # A line that turns straight back has no corner direction: use the segment's own.
    flat = length < 1e-9
    normals[flat] = np.vstack((right[:1], right))[flat]
    length[flat] = 1.0
    normals /= length[:, None]
    incoming = np.vstack((right[:1], right))
    cos = np.einsum("ij,ij->i", normals, incoming)
    stretch = np.minimum(1.0 / np.maximum(cos, 1e-9), MITER_LIMIT)
    return _lonlat(xy + normals * (metres * stretch)[:, None], lon0, lat0)


def arrowhead(points: Any, metres: float = ARROW_M) -> np.ndarray:
    """Three lon/lat points, a chevron (wing, tip, wing) halfway along the
    line pointing in its direction of travel, `metres` long; empty (0 x 2)
    for a line shorter than ARROW_MIN_LINE chevrons, where one would hide
    the line (its neighbours carry the direction)."""
    p = _distinct(points)
    if len(p) < 2:
        return np.zeros((0, 2))
    xy, lon0, lat0 = _plane(p)
    seg = np.diff(xy, axis=0)
    lengths = np.linalg.norm(seg, axis=1)
    total = float(lengths.sum())
    if total < ARROW_MIN_LINE * metres or metres <= 0:
        return np.zeros((0, 2))
    along = np.concatenate(([0.0], np.cumsum(lengths)))
    k = min(int(np.searchsorted(along, total / 2, side="right")) - 1, len(seg) - 1)
    d = seg[k] / lengths[k]
    middle = xy[k] + d * (total / 2 - along[k])
    right = np.array([d[1], -d[0]])
    tip = middle + d * metres / 2
    back = middle - d * metres / 2
    return _lonlat(np.vstack((back + right * 0.45 * metres, tip, back - right * 0.45 * metres)), lon0, lat0)


def two_way(fvertex: Any, tvertex: Any) -> np.ndarray:
    """Bool by link: some link of the network runs between the same two
    vertices the other way."""
    f = np.asarray(fvertex, dtype=np.int64)
    t = np.asarray(tvertex, dtype=np.int64)
    pairs = set(zip(f.tolist(), t.tolist()))
    return np.array([a != b and (b, a) in pairs for a, b in zip(f.tolist(), t.tolist())], dtype=bool)
