"""The frames of an isochrone: reached links as lines, whole or cut along
their length, and one area per budget. Needs geopandas and shapely
(pip install "roadmesh[geo]")."""

from __future__ import annotations

from typing import Any

import numpy as np

from roadmesh.geo.links import CRS, geo_packages, links_frame
from roadmesh.osm.geodesy import polyline_lengths

__all__ = ["areas_frame", "cut_line", "lines_frame"]


def cut_line(points: np.ndarray, fraction: float) -> np.ndarray:
    """The first part of a polyline (n x 2, longitude and latitude) that
    holds the given fraction of its length on the WGS 84 ellipsoid; the
    last point is interpolated along its piece."""
    pieces = polyline_lengths(points[:, 0], points[:, 1])
    total = float(pieces.sum())
    if total <= 0.0 or fraction >= 1.0:
        return points
    target = fraction * total
    ends = np.cumsum(pieces)
    k = min(int(np.searchsorted(ends, target, side="left")), len(pieces) - 1)
    before = ends[k] - pieces[k]
    share = (target - before) / pieces[k] if pieces[k] > 0 else 0.0
    last = points[k] + share * (points[k + 1] - points[k])
    return np.vstack([points[:k + 1], last[None, :]])


def lines_frame(network: Any, found: Any) -> Any:
    """One row per reached (budget, link): budget, link_id, edge, fraction,
    length (metres reached), entered (seconds after the departure); the
    geometry whole, or cut for a link reached in part."""
    geopandas, shapely = geo_packages()
    edges = found.edge
    columns = {"budget": found.budget, "link_id": np.asarray(network.link_ids)[edges].astype(object),
               "edge": edges, "fraction": found.fraction,
               "length": found.fraction * np.asarray(network.length, dtype=np.float64)[edges],
               "entered": found.entered}
    frame = links_frame(network, edges, columns)
    partial = np.flatnonzero(found.fraction < 1.0)
    if len(partial) == 0:
        return frame
    geometry = frame.geometry.to_numpy().copy()
    lines = network.geometry
    for row in partial.tolist():
        edge = int(edges[row])
        points = lines.points[lines.offsets[edge]:lines.offsets[edge + 1]]
        if len(points) >= 2:
            geometry[row] = shapely.LineString(cut_line(points, float(found.fraction[row])))
    return frame.set_geometry(geopandas.GeoSeries(geometry, index=frame.index, crs=CRS))


def areas_frame(network: Any, origin: str, budgets: np.ndarray, lines: Any, buffer_metres: float) -> Any:
    """One row per budget: the union of its reached lines, each buffered by
    buffer_metres in an azimuthal equidistant projection about the origin
    (metres true near it), back in EPSG 4326; an empty polygon where nothing
    is reached."""
    geopandas, shapely = geo_packages()
    lon, lat = (float(x) for x in network.vertices.coordinates[network.graph.get_vertex(origin).idx])
    local = f"+proj=aeqd +lat_0={lat!r} +lon_0={lon!r} +datum=WGS84 +units=m +no_defs"
    projected = lines.to_crs(local)
    areas = []
    for budget in budgets.tolist():
        drawn = projected.geometry[(projected["budget"] == budget).to_numpy()].dropna()
        areas.append(shapely.union_all(drawn.buffer(buffer_metres).to_numpy()) if len(drawn)
                     else shapely.Polygon())
    frame = geopandas.GeoDataFrame({"budget": budgets}, geometry=geopandas.GeoSeries(areas, crs=local), crs=local)
    return frame.to_crs(CRS)
