"""The texts the road database gives a network's points and lines, made
without the database: a vertex is named by its point as ST_AsText writes it
("POINT(24.9384 60.1699)"), and a search record carries its link's line as
ST_AsGeoJSON writes it. Both print a coordinate as the shortest decimal that
reads back as the same double, rounded (half to even, on those decimal
digits) to a number of decimals (15 for text, 9 for GeoJSON) and without
trailing zeros; zero is "0", and values of at most 1e-8 or at least 1e15 in
size go in exponent form ("1.5e-9", "1e+15"), the rule then holding for the
digits after the point. So a network read from an extract names its
vertices exactly as the same links in a PostGIS table do."""

from __future__ import annotations

from collections.abc import Sequence
from decimal import ROUND_HALF_EVEN, Context, Decimal

import numpy as np

from roadmesh.network.byte_texts import Texts, concat, join_groups

POINT_DECIMALS = 15
GEOJSON_DECIMALS = 9
SMALLEST_FIXED = 1e-8     # at most this in size: exponent form
LARGEST_FIXED = 1e15      # at least this in size: exponent form
_EXACT = Context(prec=64, rounding=ROUND_HALF_EVEN)


def coordinate_text(value: float, decimals: int) -> str:
    """One coordinate as the database prints it with at most `decimals`
    decimals."""
    x = float(value)
    if x == 0:
        return "0"
    size = abs(x)
    if size <= SMALLEST_FIXED or size >= LARGEST_FIXED:
        mantissa, exponent = format(Decimal(repr(x)), f".{decimals}e").split("e")
        return f"{_trimmed(mantissa)}e{exponent}"
    shortest = repr(x)
    if "e" not in shortest:
        fraction = len(shortest) - shortest.index(".") - 1
        if fraction <= decimals:
            return shortest[:-2] if shortest.endswith(".0") else shortest
    rounded = Decimal(shortest).quantize(Decimal(1).scaleb(-decimals), context=_EXACT)
    return _trimmed(format(rounded, "f"))


def _trimmed(number: str) -> str:
    return number.rstrip("0").rstrip(".") if "." in number else number


def point_text(lon: float, lat: float) -> str:
    """A vertex identifier: the point's well-known text."""
    return f"POINT({coordinate_text(lon, POINT_DECIMALS)} {coordinate_text(lat, POINT_DECIMALS)})"


def geojson_line(points: Sequence[Sequence[float]] | np.ndarray) -> str:
    """A line's GeoJSON text, as ST_AsGeoJSON writes a LineString."""
    pairs = ",".join(f"[{coordinate_text(x, GEOJSON_DECIMALS)},{coordinate_text(y, GEOJSON_DECIMALS)}]"
                     for x, y in np.asarray(points, dtype=np.float64).tolist())
    return '{"type":"LineString","coordinates":[' + pairs + "]}"


def _distinct_texts(values: np.ndarray, decimals: int) -> tuple[Texts, np.ndarray]:
    """(Texts of the distinct texts, each value's index among them): values
    that print alike share an index."""
    distinct, inverse = np.unique(values, return_inverse=True)
    texts = [coordinate_text(v, decimals) for v in distinct.tolist()]
    unique_texts, code = np.unique(np.array(texts, dtype=object), return_inverse=True)
    return Texts.of(unique_texts.tolist()), code.reshape(-1)[inverse.reshape(-1)]


def points_by_text(xy: np.ndarray) -> tuple[Texts, np.ndarray]:
    """(Texts of the distinct point texts in the order the points first
    have them, each point's index among them): point_text of many points."""
    xy = np.asarray(xy, dtype=np.float64).reshape(-1, 2)
    x_texts, x_code = _distinct_texts(xy[:, 0], POINT_DECIMALS)
    y_texts, y_code = _distinct_texts(xy[:, 1], POINT_DECIMALS)
    key = x_code * max(len(y_texts), 1) + y_code
    _, first, inverse = np.unique(key, return_index=True, return_inverse=True)
    rank = np.empty(len(first), dtype=np.int64)
    order = np.argsort(first, kind="stable")
    rank[order] = np.arange(len(first), dtype=np.int64)
    firsts = first[order]
    texts = concat(["POINT(", x_texts.take(x_code[firsts]), " ", y_texts.take(y_code[firsts]), ")"], len(firsts))
    return texts, rank[inverse.reshape(-1)]


def geojson_lines(offsets: np.ndarray, points: np.ndarray, block: int = 1 << 17) -> list[Texts]:
    """geojson_line of many lines (line i: points[offsets[i]:offsets[i + 1]]),
    as Texts of up to `block` lines each."""
    offsets = np.asarray(offsets, dtype=np.int64)
    points = np.asarray(points, dtype=np.float64).reshape(-1, 2)
    x_texts, x_code = _distinct_texts(points[:, 0], GEOJSON_DECIMALS)
    y_texts, y_code = _distinct_texts(points[:, 1], GEOJSON_DECIMALS)
    out = []
    for lo in range(0, len(offsets) - 1, block):
        hi = min(len(offsets) - 1, lo + block)
        a, b = int(offsets[lo]), int(offsets[hi])
        pairs = concat([x_texts.take(x_code[a:b]), ",", y_texts.take(y_code[a:b])], b - a)
        out.append(join_groups(pairs, offsets[lo:hi + 1] - a, "],[", '{"type":"LineString","coordinates":[[',
                               "]]}"))
    return out
