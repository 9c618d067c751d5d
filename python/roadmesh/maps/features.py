"""What a map layer draws, as GeoJSON features: one per link of a search
result (the rows of roadmesh.geo), its line moved to the right of travel
where the street is two-way and a direction chevron added, styled by its
probability; or one per line of an isochrone, styled by its budget."""

from __future__ import annotations

from collections.abc import Mapping
from typing import Any

import numpy as np

from roadmesh.geo.results import result_rows
from roadmesh.maps.colours import probability_colour, probability_width, reach_colour
from roadmesh.maps.offsets import ARROW_M, OFFSET_M, arrowhead, offset_line, two_way

LINK_CLASS = "roadmesh-link"
ISOCHRONE_CLASS = "roadmesh-isochrone"
ISOCHRONE_PANE = "roadmeshIsochrones"   # below the results' lines, whenever it is ticked


def network_two_way(network: Any) -> np.ndarray:
    """Bool by edge index, computed once per network."""
    cached = getattr(network, "_maps_two_way", None)
    if cached is None or len(cached) != len(network.link_ids):
        cached = two_way(network.link_table.fvertex, network.link_table.tvertex)
        try:
            network._maps_two_way = cached
        except AttributeError:
            pass
    return cached


def link_geometry(points: np.ndarray, side: bool, offset_m: float, arrow_m: float) -> dict[str, Any] | None:
    """A MultiLineString: the line (moved offset_m to its right if side) and
    its chevron; None for a line of fewer than two distinct points."""
    line = offset_line(points, offset_m if side else 0.0)
    if len(line) < 2:
        return None
    parts = [line.tolist()]
    head = arrowhead(line, arrow_m)
    if len(head):
        parts.append(head.tolist())
    return {"type": "MultiLineString", "coordinates": parts}


def result_features(result: Any, network: Any, layer_class: str, *, weights: Any = None,
                    offset_m: float = OFFSET_M, arrow_m: float = ARROW_M) -> list[dict[str, Any]]:
    """Features of a Dijkstra path, a static hyperpath or time-dependent
    records (as roadmesh.geo.to_geojson takes them), likeliest last so that
    they are drawn on top. Properties: the roadmesh.geo columns (id, p or
    order, fid, tid, length, time), p (1 on a path), the texts the tooltip
    shows and Leaflet's style."""
    edges, columns = result_rows(result, network, weights)
    p = columns["p"] if "p" in columns else np.ones(len(edges))
    sides = network_two_way(network)
    features = []
    for row in np.argsort(p, kind="stable").tolist():
        edge = int(edges[row])
        geometry = link_geometry(network.geometry[edge], bool(sides[edge]), offset_m, arrow_m)
        if geometry is None:
            continue
        probability = float(p[row])
        properties = {name: _plain(values[row]) for name, values in columns.items()}
        properties.update(p=probability, probability=f"{probability:.3g}",
                          seconds=f"{float(columns['time'][row]):.1f} s",
                          style={"color": probability_colour(probability), "weight": probability_width(probability),
                                 "opacity": 0.95, "lineCap": "round", "lineJoin": "round",
                                 "className": f"{LINK_CLASS} {layer_class}"})
        features.append({"type": "Feature", "geometry": geometry, "properties": properties})
    return features


def is_isochrone(result: Any) -> bool:
    """A GeoJSON mapping, or an object with __geo_interface__ (a
    GeoDataFrame), whose features have a `budget`."""
    collection = geo_mapping(result)
    if collection is None:
        return False
    features = collection.get("features") or []
    return bool(features) and all("budget" in (f.get("properties") or {}) for f in features)


def geo_mapping(result: Any) -> Mapping[str, Any] | None:
    if isinstance(result, Mapping) and result.get("type") == "FeatureCollection":
        return result
    interface = getattr(result, "__geo_interface__", None)
    if isinstance(interface, Mapping) and interface.get("type") == "FeatureCollection":
        return interface
    return None


def isochrone_features(result: Any, layer_class: str) -> tuple[list[dict[str, Any]], list[tuple[str, str]]]:
    """(features, legend rows) of isochrone lines (or areas): the smallest
    budget in the darkest colour, drawn on top, all in a pane under the
    results. Budgets in seconds."""
    collection = geo_mapping(result)
    if collection is None:
        raise TypeError("isochrone: expected a GeoJSON FeatureCollection or a GeoDataFrame of lines with a "
                        f"budget column, got {type(result).__name__}")
    budgets = sorted({float(f["properties"]["budget"]) for f in collection["features"]})
    shade = {b: k / max(len(budgets) - 1, 1) for k, b in enumerate(budgets)}
    features = []
    for f in sorted(collection["features"], key=lambda f: -float(f["properties"]["budget"])):
        if f.get("geometry") is None:
            continue
        budget = float(f["properties"]["budget"])
        colour = reach_colour(shade[budget])
        properties = {k: _plain(v) for k, v in (f.get("properties") or {}).items() if k != "geometry"}
        properties.update(reached=_minutes(budget), style={
            "color": colour, "weight": 3, "opacity": 0.75, "fillColor": colour, "fillOpacity": 0.12,
            "className": f"{ISOCHRONE_CLASS} {layer_class}", "pane": ISOCHRONE_PANE})
        features.append({"type": "Feature", "geometry": f["geometry"], "properties": properties})
    return features, [(reach_colour(shade[b]), _minutes(b)) for b in budgets]


def _minutes(seconds: float) -> str:
    return f"{seconds / 60:.3g} min"


def _plain(value: Any) -> Any:
    """A JSON value: numpy scalars as Python ones, NaN as None."""
    if isinstance(value, np.generic):
        value = value.item()
    if isinstance(value, float) and not np.isfinite(value):
        return None
    return value
