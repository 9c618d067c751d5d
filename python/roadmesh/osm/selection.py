"""Which of the links read an import keeps: those whose two end nodes lie in
the bounding box (the geometry is never cut, so a kept link may bend out of
the box), then, with keep="largest", those of the largest strongly connected
component, where every kept node can reach every other. Whole links go, so
the codes of the kept ones stay as they were read."""

from __future__ import annotations

from dataclasses import replace
from typing import Any

import numpy as np

from roadmesh.osm.components import strong_components

KEEPS = ("largest", "all")
DEFAULT_KEEP = "largest"


def select(read: Any, bbox: tuple[float, float, float, float] | None, keep: str) -> Any:
    """The Network of the links of `read` (a Network of every link its ways
    give) that are kept (see the module's text), its counts updated with
    what was left out."""
    from roadmesh.osm.network import Network, end_nodes

    links, counts = read.links, replace(read.counts)
    positions = list(range(len(links)))
    if bbox is not None:
        positions = [i for i in positions if _inside(bbox, links[i].points[0]) and _inside(bbox, links[i].points[-1])]
        counts.outside_bbox_links += len(links) - len(positions)
    if keep == "largest":
        candidates = [links[i] for i in positions]
        before = len(end_nodes(candidates))
        largest = _in_largest_component(candidates, positions)
        counts.dropped_links += len(positions) - len(largest)
        positions = largest
    kept = [links[i] for i in positions]
    nodes = end_nodes(kept)
    if keep == "largest":
        counts.dropped_nodes += before - len(nodes)
    counts.links, counts.nodes = len(kept), len(nodes)
    return Network(kept, nodes, read.restrictions, counts, positions, len(links), read.kind)


def _inside(bbox: tuple[float, float, float, float], point: tuple[float, float]) -> bool:
    west, south, east, north = bbox
    return west <= point[0] <= east and south <= point[1] <= north


def _in_largest_component(links: list, positions: list[int]) -> list[int]:
    """The positions of the links whose both ends lie in the strongly
    connected component with the most nodes (of several alike, the first
    found)."""
    if not links:
        return []
    index = {}
    tails = np.array([index.setdefault(link.fnode, len(index)) for link in links], dtype=np.int64)
    heads = np.array([index.setdefault(link.tnode, len(index)) for link in links], dtype=np.int64)
    label = strong_components(len(index), tails, heads)
    largest = int(np.argmax(np.bincount(label)))
    kept = (label[tails] == largest) & (label[heads] == largest)
    return [p for p, k in zip(positions, kept) if k]
