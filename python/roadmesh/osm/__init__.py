"""OpenStreetMap extracts into roadmesh's road database.

    from roadmesh.osm import import_extract
    import_extract("city.osm.pbf", table="links", nodes_table="nodes", replace=True,
                   profile_file="speeds.h5", turn_restrictions="data/turn_restrictions.csv")

or from the shell: python -m roadmesh.osm city.osm.pbf --out city/ (a network folder, no
database) or --table links --replace ...
Which links are kept: network="drive" (no service roads, no private or
destination-only ways) or "drive_service", bbox=(west, south, east, north),
keep="largest" (strongly connected component) or "all" (--network, --bbox,
--keep).
An import changes everything or nothing; existing tables are replaced only
with replace=True (--replace).
Needs the packages osmium, numpy, h5py, psycopg and tqdm, and scipy for a
quick component choice on large networks (pip install "roadmesh[osm]")."""

import importlib
from typing import Any

# Names load on first use, so that the modules that need no osmium (the
# connection, the table checks, the output files) import without it.
_HOMES = {"import_extract": "importer", "ImportResult": "importer", "DEFAULT_MESHCODE": "importer",
          "DEFAULT_SEED": "importer", "read_extract": "network", "Link": "network", "Network": "network"}

__all__ = ["import_extract", "read_extract", "ImportResult", "Link", "Network", "DEFAULT_MESHCODE",
           "DEFAULT_SEED"]


def __getattr__(name: str) -> Any:
    if name not in _HOMES:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    value = getattr(importlib.import_module(f"{__name__}.{_HOMES[name]}"), name)
    globals()[name] = value
    return value


def __dir__() -> list[str]:
    return sorted(set(globals()) | set(__all__))
