"""roadmesh: routing on road networks. Graphs, Dijkstra and hyperpath
searches come from the C++ extension roadmesh._roadmesh; roadmesh.Network
holds a road network without a server (roadmesh.network); roadmesh.osm
imports OpenStreetMap extracts into network folders or the road database;
roadmesh.geo gives search results as GeoJSON and GeoDataFrames."""

import importlib
import types
from typing import Any

from roadmesh import _roadmesh
from roadmesh._version import __version__  # noqa: F401
from roadmesh._roadmesh import *  # noqa: F401,F403
from roadmesh._paths import TURN_RESTRICTIONS_CSV_PATH  # noqa: F401  (the file the searches read)

_roadmesh._set_turn_restrictions_path(TURN_RESTRICTIONS_CSV_PATH)  # type: ignore[attr-defined]  # private, not in the stub


def _present_as_roadmesh(module: types.ModuleType) -> None:
    """Names the extension's classes and functions as members of roadmesh,
    where they are used: pickles then name roadmesh.Graph, as they always did."""
    for name in dir(module):
        if name.startswith("_"):
            continue
        item = getattr(module, name)
        if getattr(item, "__module__", None) == module.__name__:
            try:
                item.__module__ = __name__
            except (AttributeError, TypeError):
                pass


_present_as_roadmesh(_roadmesh)
del _present_as_roadmesh, types


def __getattr__(name: str) -> Any:
    # Network needs numpy, which `import roadmesh` does not: it loads on first use.
    if name == "Network":
        network = importlib.import_module("roadmesh.network").Network
        globals()["Network"] = network
        return network
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
