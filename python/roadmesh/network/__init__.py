"""Road networks that need no server: roadmesh.Network and its folder.

    network = roadmesh.Network.from_extract("city.osm.pbf")
    network.save("city")                       # or: python -m roadmesh.osm city.osm.pbf --out city
    network = roadmesh.Network.open("city")
    lines = network.isochrone(origin, [300, 600], 8 * 3600)   # reachable links (roadmesh[geo])

Needs numpy, and pyarrow for folders (pip install "roadmesh[network]");
from_extract also needs the importer's packages (roadmesh[osm])."""

from typing import TYPE_CHECKING, Any

if TYPE_CHECKING:
    from roadmesh.network.network import Network

__all__ = ["Network"]


def __getattr__(name: str) -> Any:
    # The folder's modules (text forms, WKB, GeoParquet) import without the class.
    if name == "Network":
        from roadmesh.network.network import Network

        globals()["Network"] = Network
        return Network
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
