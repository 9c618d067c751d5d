"""Isochrones: what of a network an origin reaches within time budgets.

A link whose head is reached within a budget counts whole; a link entered
within the budget but not left is reached in part, in proportion to the
time spent on it: (budget - entry) / travel time. Times come from
Dijkstra_TD: with a departure, each link's fastest profile time at the
clock it is entered; without one, its free-flow time length / (ffspeed /
3.6). Either way forbidden turns are never taken. Frames are built by
roadmesh.network.isochrone_frames (geopandas, shapely: roadmesh[geo])."""

from __future__ import annotations

import math
from collections.abc import Iterable
from dataclasses import dataclass
from typing import Any, Union

import numpy as np

from roadmesh import _roadmesh

Budgets = Union[float, int, Iterable[Union[float, int]]]
DEFAULT_BUFFER_METRES = 25.0


@dataclass(frozen=True)
class Reached:
    """The reached links of every budget, one entry per (budget, link), in
    budget order then edge index order. Seconds count from the departure."""
    budget: np.ndarray     # float64 seconds
    edge: np.ndarray       # int64 edge index
    fraction: np.ndarray   # float64, 1 for a whole link
    entered: np.ndarray    # float64 seconds at which the link is entered


def checked_budgets(budgets_seconds: Budgets) -> np.ndarray:
    """The budgets as float64 seconds: one number or a sequence of them,
    each finite and 0 or more."""
    if isinstance(budgets_seconds, (str, bytes)):
        raise TypeError(f"budgets_seconds: expected a number of seconds or a sequence of them, got "
                        f"{type(budgets_seconds).__name__}")
    if isinstance(budgets_seconds, np.ndarray) and budgets_seconds.ndim == 0:
        budgets_seconds = budgets_seconds.item()
    items = list(budgets_seconds) if isinstance(budgets_seconds, Iterable) else [budgets_seconds]
    if not items:
        raise ValueError("budgets_seconds: expected at least one budget, got none")
    values = []
    for k, item in enumerate(items):
        if isinstance(item, bool) or not isinstance(item, (int, float, np.integer, np.floating)):
            raise TypeError(f"budgets_seconds[{k}]: expected a number of seconds, got {type(item).__name__}")
        value = float(item)
        if not (math.isfinite(value) and value >= 0.0):
            raise ValueError(f"budgets_seconds[{k}]: expected finite seconds, 0 or more, got {value!r}")
        values.append(value)
    return np.array(values, dtype=np.float64)


def check_origin(network: Any, origin: str) -> None:
    if not isinstance(origin, str):
        raise TypeError(f"origin: expected a vertex identifier (str), got {type(origin).__name__}")
    if origin not in network.graph:
        raise IndexError(f"origin {origin!r}: not a vertex of the network")


def link_labels(network: Any, origin: str, departure: int | None, horizon: float) -> tuple[np.ndarray, np.ndarray]:
    """(entered, left) by edge index, float64 seconds after the departure;
    inf for a link not entered by the horizon (seconds)."""
    search = _roadmesh.Dijkstra_TD(network.graph)
    if departure is None:
        search.run_free_flow(origin, network, horizon)
        start = 0.0
    else:
        search.run(origin, departure, network, horizon)
        start = float(departure)
    entered = np.asarray(search.get_entries(numpy=True), dtype=np.float64) - start
    left = np.asarray(search.get_elabels(numpy=True), dtype=np.float64) - start
    return entered, left


def reached(budgets: np.ndarray, entered: np.ndarray, left: np.ndarray) -> Reached:
    """Per budget: the links left within it (fraction 1), then those entered
    before it and left after (the share of their time inside it)."""
    parts = []
    for budget in budgets.tolist():
        whole = left <= budget
        partial = (entered < budget) & ~whole
        edges = np.flatnonzero(whole | partial)
        with np.errstate(divide="ignore", invalid="ignore"):
            share = (budget - entered[edges]) / (left[edges] - entered[edges])
        fraction = np.where(whole[edges], 1.0, np.clip(share, 0.0, 1.0))
        parts.append((np.full(len(edges), budget), edges.astype(np.int64), fraction, entered[edges]))
    return Reached(*(np.concatenate([p[k] for p in parts]) for k in range(4)))


def isochrone(network: Any, origin: str, budgets_seconds: Budgets, departure: int | None = None, *,
              polygons: bool = False, buffer_metres: float = DEFAULT_BUFFER_METRES) -> Any:
    """The links origin reaches within each budget (seconds), as a
    GeoDataFrame of lines (EPSG 4326); with polygons=True the pair (lines,
    areas), areas one polygon per budget: the reached lines buffered by
    buffer_metres. See Network.isochrone."""
    from roadmesh.geo.links import geo_packages
    from roadmesh.network import isochrone_frames

    budgets = checked_budgets(budgets_seconds)
    if polygons and not (isinstance(buffer_metres, (int, float)) and math.isfinite(buffer_metres)
                         and buffer_metres > 0):
        raise ValueError(f"buffer_metres: expected finite metres above 0, got {buffer_metres!r}")
    geo_packages()  # refuses before searching when geopandas is missing
    check_origin(network, origin)
    # The search stops at the last budget: no link entered later is reached.
    entered, left = link_labels(network, origin, departure, float(budgets.max()))
    found = reached(budgets, entered, left)
    lines = isochrone_frames.lines_frame(network, found)
    if not polygons:
        return lines
    return lines, isochrone_frames.areas_frame(network, origin, budgets, lines, float(buffer_metres))
