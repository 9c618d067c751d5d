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
