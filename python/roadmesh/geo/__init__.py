"""Search results as geometry in EPSG 4326: one row per link, with the
link's line from network.geometry.

    path = dijkstra.get_path(origin, destination)
    frame = roadmesh.geo.to_geodataframe(path, network)   # geopandas
    collection = roadmesh.geo.to_geojson(path, network)   # a dict, numpy only

A result is a Dijkstra path (Dijkstra.get_path: rows in path order, column
`order`), a static hyperpath (Hyperpath.get_hyperpath, a Hyperpath_vec, or
(link id, probability) pairs: column `p`) or time-dependent records
(Hyperpath_TD.get_hyperpath, a ResEdge_vec or a list of ResEdge: column
`p`). Every row has `id` (the link id), `fid` and `tid` (its end vertices),
`length` (metres) and `time` (seconds: `weights` by edge index if given,
else the free-flow time). GeoDataFrames need geopandas and shapely
(pip install "roadmesh[geo]"); to_geojson and links_geojson need numpy only."""

from __future__ import annotations

from typing import Any

from roadmesh.geo.links import CRS, links_frame, links_geojson
from roadmesh.geo.results import result_rows

__all__ = ["CRS", "links_frame", "links_geojson", "to_geodataframe", "to_geojson"]


def to_geodataframe(result: Any, network: Any, *, weights: Any = None) -> Any:
    """A geopandas.GeoDataFrame in EPSG 4326, one LineString row per link
    of the result."""
    edges, columns = result_rows(result, network, weights)
    return links_frame(network, edges, columns)


def to_geojson(result: Any, network: Any, *, weights: Any = None) -> dict[str, Any]:
    """A GeoJSON FeatureCollection (a dict) of the rows to_geodataframe
    gives, the columns as each feature's properties."""
    edges, columns = result_rows(result, network, weights)
    return links_geojson(network, edges, columns)
