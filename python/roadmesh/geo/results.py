"""Search results as rows of links: which links, in which order, and the
columns that describe them (link id, order or probability, end vertices,
length, time)."""

from __future__ import annotations

from typing import Any

import numpy as np

from roadmesh import _roadmesh
from roadmesh.geo.times import link_times

ACCEPTED = ("a Dijkstra path (a list of vertex ids, as Dijkstra.get_path gives), a static hyperpath "
            "(Hyperpath.get_hyperpath(): (link id, probability) tuples, or a Hyperpath_vec of Pair) or "
            "time-dependent records (Hyperpath_TD.get_hyperpath(): a ResEdge_vec or a list of ResEdge)")


def result_rows(result: Any, network: Any, weights: Any = None) -> tuple[np.ndarray, dict[str, np.ndarray]]:
    """(edge indices, columns) of a result: columns id, then order (a path)
    or p (a hyperpath, records), then fid, tid, length (metres) and time
    (seconds: weights by edge index, else free-flow times). An empty list
    could be any kind and has only the shared columns."""
    kind, items = kind_of(result)
    times = link_times(network, weights)
    graph = network.graph
    if kind == "path":
        edges = path_edges(graph, [str(v) for v in items], times)
        own: dict[str, np.ndarray] = {"order": np.arange(len(edges), dtype=np.int64)}
    elif kind == "hyperpath":
        pairs = [(p.first, p.second) if isinstance(p, _roadmesh.Pair) else (p[0], p[1]) for p in items]
        edges = edges_of(graph, [link for link, _ in pairs])
        own = {"p": np.array([float(p) for _, p in pairs], dtype=np.float64)}
    elif kind == "records":
        edges = edges_of(graph, [r.id for r in items])
        own = {"p": np.array([r.p for r in items], dtype=np.float64)}
    else:
        edges, own = np.zeros(0, dtype=np.int64), {}
    if kind == "records":
        fid = np.array([r.fid for r in items], dtype=object)
        tid = np.array([r.tid for r in items], dtype=object)
    else:
        fid = network.vertex_ids[network.link_table.fvertex[edges]].astype(object)
        tid = network.vertex_ids[network.link_table.tvertex[edges]].astype(object)
    columns = {"id": network.link_ids[edges].astype(object), **own, "fid": fid, "tid": tid,
               "length": np.asarray(network.length, dtype=np.float64)[edges], "time": times[edges]}
    return edges, columns


def kind_of(result: Any) -> tuple[str, list[Any]]:
    """("path" | "hyperpath" | "records" | "empty", the items)."""
    if isinstance(result, _roadmesh.ResEdge_vec):
        return "records", list(result)
    if isinstance(result, _roadmesh.Hyperpath_vec):
        return "hyperpath", list(result)
    if not isinstance(result, (list, tuple)):
        raise TypeError(f"result: expected {ACCEPTED}; got {type(result).__name__}")
    items = list(result)
    if not items:
        return "empty", items
    for kind, test in (("path", _is_vertex_id), ("hyperpath", _is_pair), ("records", _is_record)):
        if all(test(item) for item in items):
            return kind, items
    odd = next((item for item in items if not (_is_vertex_id(item) or _is_pair(item) or _is_record(item))), None)
    holding = "items of different kinds" if odd is None else f"an item of type {type(odd).__name__}"
    raise TypeError(f"result: expected {ACCEPTED}; got a {type(result).__name__} holding {holding}")


def _is_vertex_id(item: Any) -> bool:
    return isinstance(item, str)


def _is_pair(item: Any) -> bool:
    if isinstance(item, _roadmesh.Pair):
        return True
    return (isinstance(item, (tuple, list)) and len(item) == 2 and isinstance(item[0], str)
            and isinstance(item[1], (int, float, np.floating, np.integer)) and not isinstance(item[1], bool))


def _is_record(item: Any) -> bool:
    return isinstance(item, _roadmesh.ResEdge)


def edges_of(graph: Any, link_ids: list[str]) -> np.ndarray:
    """Edge indices of link ids, found as the searches find them (an unknown
    id is the graph's IndexError naming it)."""
    return np.array([graph.get_edge(link).idx for link in link_ids], dtype=np.int64)


def path_edges(graph: Any, vertices: list[str], times: np.ndarray) -> np.ndarray:
    """The edges joining consecutive vertices of a path; of parallel edges the
    one of least time (the lower edge index on a tie)."""
    heads = [graph.get_vertex(v) for v in vertices]
    edges = []
    for k in range(len(heads) - 1):
        target = heads[k + 1].idx
        joining = sorted(e.idx for e in heads[k].out_edges if e.get_tv().idx == target)
        if not joining:
            raise ValueError(f"path: no edge from {vertices[k]} to {vertices[k + 1]} "
                             f"(vertices {k} and {k + 1} of the path)")
        edges.append(min(joining, key=lambda e: times[e]))
    return np.array(edges, dtype=np.int64)
