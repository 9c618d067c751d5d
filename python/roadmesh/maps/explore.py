"""roadmesh.maps.explore: search results on an interactive folium map that
works offline."""

from __future__ import annotations

from collections.abc import Mapping
from typing import Any, Union

import numpy as np

from roadmesh.maps import controls, features
from roadmesh.maps.offsets import ARROW_M, OFFSET_M
from roadmesh.maps.page import make_offline

Point = Union[str, tuple[float, float]]
ONLINE_TILES = "OpenStreetMap tiles (online)"
_TILE_URL = "https://tile.openstreetmap.org/{z}/{x}/{y}.png"
_TILE_CREDIT = ('&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors')


def explore(result: Any, network: Any, *, name: str | None = None, origin: Point | None = None,
            destination: Point | None = None, m: Any = None, tiles: bool = True, weights: Any = None,
            offset_m: float = OFFSET_M, arrow_m: float = ARROW_M) -> Any:
    """A folium.Map of result on network's streets; m.save("map.html")
    writes one file that works with no network (Leaflet inline).

    result is what roadmesh.geo.to_geojson takes (a Dijkstra path, a static
    hyperpath, time-dependent records), an isochrone (a GeoDataFrame or
    GeoJSON FeatureCollection of lines with a `budget` column, in seconds),
    or a dict {layer name: result} of several. Each search result is one
    layer of the layer control's radio buttons, so that results switch
    (peak against night); isochrones are check-box overlays. Pass the map
    back as m= to add a result to it; the first one added is shown.

    origin and destination: a vertex id or (lon, lat), drawn as markers.
    tiles: offer OpenStreetMap's tiles as an overlay, off at first (they
    need the network); the streets of the network are drawn either way.
    weights: per-edge times for the tooltips instead of free-flow times.
    offset_m: how far each direction of a two-way street is drawn to the
    right of its centre line; arrow_m: the length of the direction chevrons."""
    layers = dict(result) if isinstance(result, Mapping) and features.geo_mapping(result) is None \
        else {name or _default_name(m, result): result}
    if m is None:
        m = _new_map(network, tiles)
    state = _state(m)
    for layer_name, item in layers.items():
        layer_name = _unique(state, layer_name)
        k = state["layers"]
        state["layers"] += 1
        if features.is_isochrone(item):
            _add_isochrone(m, state, item, layer_name, k)
        else:
            _add_result(m, state, item, network, layer_name, k, weights, offset_m, arrow_m)
    if origin is not None or destination is not None:
        _add_ends(m, state, network, origin, destination)
    # The control and the legend are written after every layer they name.
    for element in (state["legend"], state["control"]):
        m._children.pop(element.get_name(), None)
        m.add_child(element)
    if not state["fitted"]:
        bounds = state["bounds"] or _bounds(np.asarray(network.geometry.points, dtype=np.float64))
        if bounds is not None:
            m.fit_bounds(bounds)
        state["fitted"] = True
    return m


def _unique(state: dict[str, Any], name: str) -> str:
    """The layer control knows layers by name: a repeated one gets a number."""
    taken = state["names"]
    out, n = name, 1
    while out in taken:
        n += 1
        out = f"{name} ({n})"
    taken.add(out)
    return out


def _default_name(m: Any, result: Any) -> str:
    count = getattr(m, "_roadmesh_maps", {}).get("layers", 0) if m is not None else 0
    kind = "isochrone" if features.is_isochrone(result) else "result"
    return f"{kind} {count + 1}"


def _new_map(network: Any, tiles: bool) -> Any:
    import folium

    lon_lat = np.asarray(network.geometry.points, dtype=np.float64)
    centre = [float(lon_lat[:, 1].mean()), float(lon_lat[:, 0].mean())] if len(lon_lat) else [0.0, 0.0]
    m = folium.Map(location=centre, zoom_start=15, tiles=None, control_scale=True)
    make_offline(m)
    streets = folium.FeatureGroup(name="streets", overlay=True, control=True, show=True)
    folium.PolyLine(_street_lines(network), color=controls.STREET_COLOUR, weight=1.2, opacity=1.0,
                    interactive=False, smooth_factor=1.0).add_to(streets)
    streets.add_to(m)
    if tiles:
        folium.TileLayer(_TILE_URL, name=ONLINE_TILES, attr=_TILE_CREDIT, overlay=True, show=False,
                         max_zoom=19, opacity=0.6).add_to(m)
    m.add_child(controls.credit())
    return m


def _street_lines(network: Any) -> list[list[list[float]]]:
    """[lat, lon] lines of the network, one per street: of two links between
    the same vertices, one."""
    f, t = network.link_table.fvertex.tolist(), network.link_table.tvertex.tolist()
    seen: set[tuple[int, int]] = set()
    lines = []
    for edge, (a, b) in enumerate(zip(f, t)):
        key = (min(a, b), max(a, b))
        points = network.geometry[edge]
        if key in seen or len(points) < 2:
            continue
        seen.add(key)
        lines.append([[float(lat), float(lon)] for lon, lat in points.tolist()])
    return lines


def _state(m: Any) -> dict[str, Any]:
    """What explore keeps on a map between calls."""
    import folium

    state = getattr(m, "_roadmesh_maps", None)
    if state is None:
        make_offline(m)
        m.control_scale = True
        legend = controls.legend()
        legend.sections["probability"] = controls.probability_section()
        state = {"layers": 0, "legend": legend, "control": folium.LayerControl(collapsed=False),
                 "results": 0, "names": set(), "bounds": None, "fitted": False, "ends": 0,
                 "isochrone pane": False}
        m._roadmesh_maps = state
    return state


def _add_result(m: Any, state: dict[str, Any], result: Any, network: Any, layer_name: str, k: int,
                weights: Any, offset_m: float, arrow_m: float) -> None:
    import folium

    drawn = features.result_features(result, network, f"roadmesh-layer-{k}", weights=weights,
                                     offset_m=offset_m, arrow_m=arrow_m)
    group = folium.FeatureGroup(name=layer_name, overlay=False, control=True, show=state["results"] == 0)
    state["results"] += 1
    time_label = "time" if weights is not None else "free-flow time"
    if drawn:
        folium.GeoJson({"type": "FeatureCollection", "features": drawn}, name=layer_name,
                       tooltip=folium.GeoJsonTooltip(fields=["id", "probability", "seconds"],
                                                     aliases=["link", "probability", time_label]),
                       highlight_function=lambda f: {"weight": f["properties"]["style"]["weight"] + 3}
                       ).add_to(group)
        _grow(state, drawn)
    group.add_to(m)


def _add_isochrone(m: Any, state: dict[str, Any], result: Any, layer_name: str, k: int) -> None:
    import folium

    drawn, rows = features.isochrone_features(result, f"roadmesh-layer-{k}")
    if not state["isochrone pane"]:
        folium.map.CustomPane(features.ISOCHRONE_PANE, z_index=350, pointer_events=True).add_to(m)
        state["isochrone pane"] = True
    group = folium.FeatureGroup(name=layer_name, overlay=True, control=True, show=False)
    if drawn:
        folium.GeoJson({"type": "FeatureCollection", "features": drawn}, name=layer_name,
                       tooltip=folium.GeoJsonTooltip(fields=["reached"], aliases=["reached within"])).add_to(group)
        _grow(state, drawn)
    group.add_to(m)
    state["legend"].sections[f"isochrone {layer_name}"] = controls.isochrone_section(rows)


def _grow(state: dict[str, Any], drawn: list[dict[str, Any]]) -> None:
    """Widens the bounds ([[south, west], [north, east]]) to the features."""
    box = _bounds(np.array([p[:2] for f in drawn for p in _points(f["geometry"])], dtype=np.float64))
    if box is None:
        return
    if state["bounds"] is not None:
        old = state["bounds"]
        box = [[min(old[0][0], box[0][0]), min(old[0][1], box[0][1])],
               [max(old[1][0], box[1][0]), max(old[1][1], box[1][1])]]
    state["bounds"] = [[float(v) for v in corner] for corner in box]


def _bounds(points: np.ndarray) -> list[list[float]] | None:
    """[[south, west], [north, east]] of lon/lat points, None for none."""
    if not len(points):
        return None
    return [[float(points[:, 1].min()), float(points[:, 0].min())],
            [float(points[:, 1].max()), float(points[:, 0].max())]]


def _points(geometry: Mapping[str, Any]) -> list[Any]:
    """Every position of a GeoJSON geometry."""
    def walk(c: Any) -> list[Any]:
        if len(c) and isinstance(c[0], (int, float)):
            return [c]
        return [p for part in c for p in walk(part)]

    return walk(geometry["coordinates"])


def _add_ends(m: Any, state: dict[str, Any], network: Any, origin: Point | None, destination: Point | None) -> None:
    import folium

    state["ends"] += 1
    group = folium.FeatureGroup(name="origin and destination" + (f" {state['ends']}" if state["ends"] > 1 else ""),
                                overlay=True, control=True, show=True)
    for label, point, colour in (("origin", origin, controls.ORIGIN_COLOUR),
                                 ("destination", destination, controls.DESTINATION_COLOUR)):
        if point is None:
            continue
        lon, lat = _lon_lat(network, point)
        tooltip = f"{label}: vertex {point}" if isinstance(point, str) else label
        folium.CircleMarker([lat, lon], radius=8, color="#000", weight=1.5, fill=True, fill_color=colour,
                            fill_opacity=1.0, tooltip=tooltip,
                            class_name=f"roadmesh-{label}").add_to(group)
    group.add_to(m)
    state["legend"].sections["markers"] = controls.markers_section()


def _lon_lat(network: Any, point: Point) -> tuple[float, float]:
    """(lon, lat) of a vertex id or of a (lon, lat) pair."""
    if isinstance(point, str):
        index = network.graph.get_vertex(point).idx
        lon, lat = network.vertices.coordinates[index]
        return float(lon), float(lat)
    lon, lat = point
    return float(lon), float(lat)
