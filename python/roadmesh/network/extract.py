"""A network's columns from an OpenStreetMap extract as the importer reads
it: the rows the importer copies into the link table, in the same order, so
edges, vertices and profile rows are numbered alike on both ways."""

from __future__ import annotations

from typing import Any

import numpy as np

from roadmesh.network.columns import LinkColumns, Lines, VertexColumns, from_link_rows
from roadmesh.osm.profiles import SLOTS


def columns_of_extract(network: Any, meshcode: str) -> tuple[LinkColumns, VertexColumns]:
    """network: what roadmesh.osm.read_extract gives."""
    links = network.links
    n = len(links)
    fnodecode = [str(link.fnode) for link in links]
    tnodecode = [str(link.tnode) for link in links]
    extra: dict[str, Any] = {
        "meshcode": [meshcode] * n,
        "fnodecode": fnodecode,
        "tnodecode": tnodecode,
        "wayid": np.array([link.way_id for link in links], dtype=np.int64),
        "highway": [link.highway for link in links],
        "name": [link.name for link in links],
    }
    return from_link_rows([link.linkcode for link in links], SLOTS * np.arange(n, dtype=np.int64),
                          [link.length for link in links], [link.ffspeed for link in links],
                          [link.count for link in links], Lines.of([link.points for link in links]),
                          (fnodecode, tnodecode), extra)
