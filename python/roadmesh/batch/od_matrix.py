"""Travel times from every origin to every destination: one Dijkstra search
per distinct origin, each reading the labels of all destinations at once,
spread over the batch's threads or a Dask cluster.

A hyperpath gives attractive links and their probabilities per pair (the
time-dependent one also needs a departure and a spread per pair), not one
travel time per pair, so a matrix takes a DijkstraSearch only; batch.run
runs the pairs of a hyperpath search."""

from __future__ import annotations

from collections import namedtuple
from collections.abc import Iterable

import numpy as np

import roadmesh
from roadmesh.batch import cluster, engine
from roadmesh.batch.checks import whole_number
from roadmesh.batch.progress import bar
from roadmesh.batch.queries import as_list
from roadmesh.batch.results import stacked_rows
from roadmesh.batch.searches import DijkstraSearch, HyperpathSearch, HyperpathTDSearch, _VertexIndex, describe

MatrixError = namedtuple("MatrixError", ["argument", "position", "id", "error"])
MatrixError.__doc__ = """An identifier a matrix could not search from or read at: argument
("origins" or "destinations"), its position there, the identifier, and the
failure as batch.run gives it in its error column (type and message)."""


def _checked_search(search) -> None:
    if isinstance(search, DijkstraSearch):
        return
    if isinstance(search, (HyperpathSearch, HyperpathTDSearch)):
        raise TypeError(f"search: a {type(search).__name__} gives attractive links per origin-destination pair, "
                        "not one travel time; matrix takes a DijkstraSearch (run hyperpath pairs with batch.run)")
    raise TypeError(f"search: expected a DijkstraSearch, got {search!r}")


def _identifiers(name: str, values) -> list:
    """The identifiers as a list of str; anything else is refused whole."""
    if isinstance(values, (str, bytes)):
        raise TypeError(f"{name}: expected a sequence of vertex identifiers (str), got {values!r}")
    try:
        values = as_list(values)
    except TypeError:
        raise TypeError(f"{name}: expected a sequence of vertex identifiers (str), got {values!r}") from None
    for position, value in enumerate(values):
        if not isinstance(value, str):
            raise TypeError(f"{name}: position {position} is {value!r}, expected a vertex identifier (str)")
    return values


def _destination_indices(graph, destinations: list) -> tuple[list, list, dict]:
    """Positions of the known destinations, their vertex indices, and the
    failure of each unknown one by identifier."""
    vertex_index, positions, indices, failures = _VertexIndex(graph), [], [], {}
    for position, vertex_id in enumerate(destinations):
        try:
            indices.append(vertex_index(vertex_id))
        except Exception as e:
            failures[vertex_id] = describe(e)
            continue
        positions.append(position)
    return positions, indices, failures


def _origin_failures(search, origins: list) -> dict:
    """The failure of each origin the graph does not hold, as its search
    gives it."""
    failures, probe = {}, None
    for vertex_id in origins:
        if vertex_id in search.graph:
            continue
        probe = probe or roadmesh.Dijkstra(search.graph)
        try:
            probe.run(vertex_id, search.weights)
        except Exception as e:
            failures[vertex_id] = describe(e)
    return failures


def _advancing(blocks, progress_bar):
    for block in blocks:
        progress_bar.update(len(block[0]))
        yield block


def _label_rows(search, origins, indices, client, threads, progress):
    """(rows, [(row, error)]) of the labels at `indices` from each origin."""
    progress_bar = bar(len(origins), progress, unit="origin")
    try:
        if client is not None:
            return stacked_rows(cluster.label_rows(client, search, origins, indices, threads, progress_bar),
                                len(indices))
        with engine.Engine(search, threads) as local:
            return stacked_rows(_advancing(local.label_rows(origins, indices), progress_bar), len(indices))
    finally:
        progress_bar.close()


def matrix(search: DijkstraSearch, origins: Iterable[str], destinations: Iterable[str], client=None,
           threads: int | None = None, progress: bool = False) -> tuple[np.ndarray, list[MatrixError]]:
    """Travel times from each origin to each destination, as (times,
    errors).

    times: a float64 array of shape (len(origins), len(destinations)), the
      label of destination j from origin i; +inf where the origin does not
      reach it, NaN in the row of an origin and the column of a destination
      that failed. An origin listed twice is searched once.
    errors: a MatrixError per failed position: argument ("origins" or
      "destinations"), position, identifier and the failure's type and
      message (as batch.run's error column gives them), origins first.

    search: a DijkstraSearch (a hyperpath search is refused: it gives no
      single travel time per pair).
    origins, destinations: sequences of vertex identifiers (str).
    client, threads, progress: as for batch.run; the progress bar advances
      by origins searched."""
    _checked_search(search)
    whole_number("threads", threads)
    origins = _identifiers("origins", origins)
    destinations = _identifiers("destinations", destinations)
    columns, indices, destination_failures = _destination_indices(search.graph, destinations)
    distinct = list(dict.fromkeys(origins))
    origin_failures = _origin_failures(search, distinct)
    searched = [o for o in distinct if o not in origin_failures]
    row_of = {o: k for k, o in enumerate(distinct)}
    by_origin = np.full((len(distinct), len(destinations)), np.nan)
    if searched and indices:
        rows, failed = _label_rows(search, searched, np.asarray(indices, dtype=np.int64), client, threads, progress)
        by_origin[np.ix_([row_of[o] for o in searched], columns)] = rows
        origin_failures.update((searched[row], error) for row, error in failed)
    times = by_origin if len(distinct) == len(origins) else by_origin[[row_of[o] for o in origins]]
    errors = [MatrixError("origins", k, o, origin_failures[o]) for k, o in enumerate(origins) if o in origin_failures]
    errors += [MatrixError("destinations", k, d, destination_failures[d]) for k, d in enumerate(destinations)
               if d in destination_failures]
    return times, errors
