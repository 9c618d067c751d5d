"""Strongly connected components of a directed graph given as arrays of
tails and heads (vertex indices), by Tarjan's algorithm run with an explicit
stack, so a long chain of roads never meets Python's recursion limit."""

from __future__ import annotations

from collections.abc import Sequence

import numpy as np


def strong_components(vertex_count: int, tails: Sequence[int] | np.ndarray,
                      heads: Sequence[int] | np.ndarray) -> np.ndarray:
    """An int64 array: each vertex's component, numbered from 0 in the order
    the components are completed."""
    tails = np.asarray(tails, dtype=np.int64)
    order = np.argsort(tails, kind="stable")
    first = np.searchsorted(tails[order], np.arange(vertex_count + 1)).tolist()
    successor = np.asarray(heads, dtype=np.int64)[order].tolist()
    index = [-1] * vertex_count      # discovery order
    low = [0] * vertex_count         # lowest discovery order reachable through the tree and one back edge
    on_stack = [False] * vertex_count
    label = [-1] * vertex_count
    stack, found, components = [], 0, 0
    for root in range(vertex_count):
        if index[root] != -1:
            continue
        index[root] = low[root] = found
        found += 1
        stack.append(root)
        on_stack[root] = True
        work = [[root, first[root]]]   # vertex and its next edge to follow
        while work:
            top = work[-1]
            v, edge = top
            if edge < first[v + 1]:
                top[1] = edge + 1
                w = successor[edge]
                if index[w] == -1:
                    index[w] = low[w] = found
                    found += 1
                    stack.append(w)
                    on_stack[w] = True
                    work.append([w, first[w]])
                elif on_stack[w] and index[w] < low[v]:
                    low[v] = index[w]
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                if low[v] < low[parent]:
                    low[parent] = low[v]
            if low[v] == index[v]:
                while True:
                    w = stack.pop()
                    on_stack[w] = False
                    label[w] = components
                    if w == v:
                        break
                components += 1
    return np.array(label, dtype=np.int64)


def largest_component_mask(vertex_count: int, tails: np.ndarray, heads: np.ndarray) -> np.ndarray:
    """Whether each vertex lies in the strongly connected component with the
    most vertices; of several alike, the one strong_components completes
    first. scipy finds the components where it is installed; only a tie for
    the largest needs the order of strong_components."""
    try:
        from scipy.sparse import coo_matrix
        from scipy.sparse.csgraph import connected_components
    except ImportError:
        connected_components = None
    if connected_components is not None and vertex_count:
        ones = np.ones(len(tails), dtype=np.int8)
        graph = coo_matrix((ones, (tails, heads)), shape=(vertex_count, vertex_count)).tocsr()
        _, label = connected_components(graph, directed=True, connection="strong")
        sizes = np.bincount(label)
        top = sizes.max()
        if np.count_nonzero(sizes == top) == 1:
            return label == int(np.argmax(sizes))
    label = strong_components(vertex_count, tails, heads)
    return label == int(np.argmax(np.bincount(label)))
