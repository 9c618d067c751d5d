"""Lengths on the WGS 84 ellipsoid."""

import numpy as np

A = 6378137.0                 # semi-major axis, metres
F = 1 / 298.257223563         # flattening
E2 = F * (2 - F)              # first eccentricity squared


def polyline_lengths(lon, lat):
    """Lengths in metres of the pieces between consecutive points of a
    polyline given as arrays of degrees. Each piece is measured on the plane
    tangent to the ellipsoid at its mean latitude (meridional and normal radii
    of curvature): for pieces of road, a few metres to a few kilometres long,
    this agrees with the geodesic to well under a millimetre per kilometre."""
    lon = np.radians(np.asarray(lon, dtype=np.float64))
    lat = np.radians(np.asarray(lat, dtype=np.float64))
    mid = (lat[1:] + lat[:-1]) / 2
    w = 1 - E2 * np.sin(mid) ** 2
    meridional = A * (1 - E2) / w ** 1.5
    normal = A / np.sqrt(w)
    north = meridional * np.diff(lat)
    east = normal * np.cos(mid) * np.diff(lon)
    return np.hypot(north, east)


def polyline_length(lon, lat):
    return float(polyline_lengths(lon, lat).sum())
