"""Links of a network as geometry: rows chosen by edge index, each with the
link's line from network.geometry (longitude, latitude, EPSG 4326) and the
caller's columns. links_geojson needs numpy only; links_frame needs
geopandas and shapely (pip install "roadmesh[geo]")."""

from __future__ import annotations

from collections.abc import Mapping
from typing import Any

import numpy as np

CRS = "EPSG:4326"


def links_geojson(network: Any, edge_indices: Any, columns: Mapping[str, Any]) -> dict[str, Any]:
    """A GeoJSON FeatureCollection, one LineString feature per edge index in
    the order given, with the columns' values as properties. A link with
    fewer than two points has a null geometry."""
    edges = checked_edges(network, edge_indices)
    values = checked_columns(columns, len(edges))
    texts = {name: _json_values(column) for name, column in values.items()}
    lines = network.geometry
    features = []
    for row, edge in enumerate(edges.tolist()):
        points = lines.points[lines.offsets[edge]:lines.offsets[edge + 1]]
        geometry = {"type": "LineString", "coordinates": points.tolist()} if len(points) >= 2 else None
        features.append({"type": "Feature", "geometry": geometry,
                         "properties": {name: column[row] for name, column in texts.items()}})
    return {"type": "FeatureCollection", "features": features}


def links_frame(network: Any, edge_indices: Any, columns: Mapping[str, Any]) -> Any:
    """A geopandas.GeoDataFrame in EPSG 4326: the rows of links_geojson, the
    columns as given, then `geometry` (shapely LineStrings; None for a link
    with fewer than two points)."""
    geopandas, shapely = geo_packages()
    edges = checked_edges(network, edge_indices)
    values = checked_columns(columns, len(edges))
    geometry = line_geometries(shapely, network.geometry, edges)
    return geopandas.GeoDataFrame(values, geometry=geopandas.GeoSeries(geometry, crs=CRS), crs=CRS)


def geo_packages() -> tuple[Any, Any]:
    """(geopandas, shapely), or an ImportError that says what to install."""
    try:
        import geopandas
        import shapely
    except ImportError as e:
        raise ImportError("GeoDataFrames need geopandas and shapely: pip install 'roadmesh[geo]' "
                          "(to_geojson and links_geojson need neither)") from e
    return geopandas, shapely


def checked_edges(network: Any, edge_indices: Any) -> np.ndarray:
    """edge_indices as int64, each an edge index of the network."""
    edges = np.asarray(edge_indices)
    if edges.ndim != 1 or (edges.size and edges.dtype.kind not in "iu"):
        raise TypeError(f"edge_indices: expected a one-dimensional array of edge indices, got {edges.dtype} "
                        f"of shape {edges.shape}")
    edges = edges.astype(np.int64)
    m = len(network.geometry)
    bad = np.flatnonzero((edges < 0) | (edges >= m))
    if len(bad):
        raise IndexError(f"line {int(edges[bad[0]])}: expected an edge index from 0 to {m - 1}")
    return edges


def checked_columns(columns: Mapping[str, Any], n: int) -> dict[str, np.ndarray]:
    """The columns as one-dimensional arrays of n values each."""
    out = {}
    for name, column in columns.items():
        if name == "geometry":
            raise ValueError("column geometry: the name is the links' own column")
        values = np.asarray(column)
        if values.shape != (n,):
            raise ValueError(f"column {name}: expected {n} values, one per edge index, got shape {values.shape}")
        out[name] = values
    return out


def line_geometries(shapely: Any, lines: Any, edges: np.ndarray) -> np.ndarray:
    """Object array of shapely LineStrings (None below two points), one per edge."""
    starts = lines.offsets[edges]
    counts = lines.offsets[edges + 1] - starts
    drawn = np.flatnonzero(counts >= 2)
    out = np.full(len(edges), None, dtype=object)
    if len(drawn):
        lengths = counts[drawn]
        line_of = np.repeat(np.arange(len(drawn)), lengths)
        first = np.cumsum(lengths) - lengths
        point_at = starts[drawn][line_of] + np.arange(int(lengths.sum())) - first[line_of]
        out[drawn] = shapely.linestrings(lines.points[point_at], indices=line_of)
    return out


def _json_values(values: np.ndarray) -> list[Any]:
    """Python values for JSON: numbers and texts as they are, a float that is
    not finite as None (JSON has no NaN)."""
    if values.dtype.kind == "f":
        return [v if np.isfinite(v) else None for v in values.tolist()]
    return values.tolist()
