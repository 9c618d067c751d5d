"""Results of a batch as columns: one table with a row per query, and for
the hyperpaths one with a row per (query, link, probability)."""

from collections import namedtuple

import numpy as np

BatchResult = namedtuple("BatchResult", ["queries", "links"])
BatchResult.__doc__ = """queries: a row per query, in query order (query number, the query's own
columns, what the search gave, and `error`: None, or the failure's type and
message). links: for the hyperpaths a row per attractive link of each query
(query number, link identifier, probability), in query order; None for
Dijkstra."""

LINK_COLUMNS = ("query", "link", "probability")
_DTYPES = {"label": np.float64, "arrival": np.float64, "error": object, "query": np.int64, "link": object,
           "probability": np.float64}


def array(name, values):
    dtype = _DTYPES[name]
    if isinstance(values, np.ndarray) and values.dtype == dtype:
        return values
    if dtype is object:
        a = np.empty(len(values), dtype=object)
        a[:] = values
        return a
    return np.asarray(values, dtype=dtype)


class Part:
    """What the searches of query rows start to stop - 1 gave: per-query
    columns by name, filled by position, and link rows appended in query
    order (None where the search has no links)."""

    def __init__(self, start, stop, computed, with_links):
        self.start, self.stop = start, stop
        self.computed = {name: [None] * (stop - start) for name in computed}
        self.links = {name: [] for name in LINK_COLUMNS} if with_links else None

    def set(self, row, **values):
        for name, value in values.items():
            self.computed[name][row - self.start] = value

    def add_links(self, row, pairs):
        """pairs: (link identifier, probability) of query `row`."""
        links = self.links
        for link, p in pairs:
            links["query"].append(row)
            links["link"].append(link)
            links["probability"].append(p)

    def packed(self):
        """The same part with numpy columns: what a worker sends back."""
        self.computed = {name: array(name, v) for name, v in self.computed.items()}
        if self.links is not None:
            self.links = {name: array(name, v) for name, v in self.links.items()}
        return self


def merge(parts):
    """One part from consecutive parts, in order."""
    parts = [p.packed() for p in parts]
    out = Part(parts[0].start, parts[-1].stop, (), parts[0].links is not None)
    out.computed = {name: np.concatenate([p.computed[name] for p in parts]) for name in parts[0].computed}
    if out.links is not None:
        out.links = {name: np.concatenate([p.links[name] for p in parts]) for name in LINK_COLUMNS}
    return out


def stacked_rows(blocks, width):
    """One (rows, [(row, error)]) from consecutive blocks of label rows, the
    failed rows numbered in the whole."""
    rows, failed, start = [], [], 0
    for block, errors in blocks:
        failed += [(start + k, error) for k, error in errors]
        rows.append(block)
        start += len(block)
    return (np.concatenate(rows) if rows else np.empty((0, width))), failed


def table(columns, as_frame):
    if as_frame:
        import pandas as pd

        return pd.DataFrame(columns)
    return columns


def result(queries, part, as_frame):
    """The BatchResult of one part, with the query rows' own columns."""
    part = part.packed()
    columns = {"query": np.arange(part.start, part.stop, dtype=np.int64)}
    columns.update(queries.arrays(part.start, part.stop))
    columns.update(part.computed)
    links = None if part.links is None else table(part.links, as_frame)
    return BatchResult(table(columns, as_frame), links)


def frames_wanted(as_frame):
    """as_frame None means: pandas frames when pandas is installed."""
    if as_frame is not None:
        return bool(as_frame)
    try:
        import pandas  # noqa: F401
    except ImportError:
        return False
    return True
