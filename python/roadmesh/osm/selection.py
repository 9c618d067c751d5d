"""Which of the links read an import keeps: those whose two end nodes lie in
the bounding box (the geometry is never cut, so a kept link may bend out of
the box), then, with keep="largest", those of the largest strongly connected
component, where every kept node can reach every other. Whole links go, so
the codes of the kept ones stay as they were read."""

from __future__ import annotations

from dataclasses import replace
from typing import Any

import numpy as np

from roadmesh.osm.components import largest_component_mask

KEEPS = ("largest", "all")
DEFAULT_KEEP = "largest"


def select(read: Any, bbox: tuple[float, float, float, float] | None, keep: str) -> Any:
    """The Network of the links of `read` (a Network of every link its ways
    give, as read_extract holds them) that are kept (see the module's text),
    its counts updated with what was left out."""
    from roadmesh.osm.link_arrays import LinkList, NodeMap
    from roadmesh.osm.network import Network

    arrays, counts = read.links.arrays, replace(read.counts)
    positions = np.arange(len(arrays), dtype=np.int64)
    if bbox is not None:
        west, south, east, north = bbox
        starts, ends = arrays.ends()
        inside = np.ones(len(arrays), dtype=bool)
        for xy in (starts, ends):
            inside &= (west <= xy[:, 0]) & (xy[:, 0] <= east) & (south <= xy[:, 1]) & (xy[:, 1] <= north)
        positions = np.flatnonzero(inside)
        counts.outside_bbox_links += len(arrays) - len(positions)
    if keep == "largest":
        candidates = arrays.take(positions)
        tails, heads, vertex_count = _numbered_ends(candidates.fnode, candidates.tnode)
        before = vertex_count
        if len(positions):
            inside = largest_component_mask(vertex_count, tails, heads)
            positions = positions[inside[tails] & inside[heads]]
        counts.dropped_links += len(candidates) - len(positions)
    kept = arrays.take(positions)
    nodes = NodeMap.of_links(kept)
    if keep == "largest":
        counts.dropped_nodes += before - len(nodes)
    counts.links, counts.nodes = len(kept), len(nodes)
    return Network(LinkList(kept), nodes, read.restrictions, counts, positions, len(arrays), read.kind)


def _numbered_ends(fnode: np.ndarray, tnode: np.ndarray) -> tuple[np.ndarray, np.ndarray, int]:
    """(tails, heads, vertex count): node ids numbered in the order they
    first occur among the starts, then among the ends."""
    both = np.concatenate([fnode, tnode])
    _, first, inverse = np.unique(both, return_index=True, return_inverse=True)
    rank = np.empty(len(first), dtype=np.int64)
    rank[np.argsort(first, kind="stable")] = np.arange(len(first), dtype=np.int64)
    numbered = rank[inverse.reshape(-1)]
    return numbered[:len(fnode)], numbered[len(fnode):], len(first)
