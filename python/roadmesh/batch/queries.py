"""The table of queries a batch runs: one row per search, columns by name.

A table is refused as a whole, before anything runs, when its shape is wrong
(a missing column, columns of different lengths, an identifier that is not a
string, a departure or spread that is not a number). What a single search
then makes of its own values (an unknown vertex, a negative departure) is
that query's failure, reported in its row."""

import math
import numbers

import numpy as np


class QueryTable:
    """Columns as Python lists (what the searches take, item by item, with
    no conversion per call) and as numpy arrays (what the results carry)."""

    def __init__(self, columns, lists):
        self.columns = columns
        self._lists = lists
        self.size = len(lists[columns[0]]) if columns else 0

    def __len__(self):
        return self.size

    def __getitem__(self, name):
        return self._lists[name]

    def piece(self, start, stop):
        """Rows start to stop - 1, as a table of their own (what travels to a
        worker with its chunk)."""
        return QueryTable(self.columns, {c: self._lists[c][start:stop] for c in self.columns})

    def arrays(self, start=0, stop=None):
        stop = self.size if stop is None else stop
        out = {}
        for c in self.columns:
            values = self._lists[c][start:stop]
            out[c] = _array(values, _KINDS[c])
        return out


# How each known column is checked and stored.
_KINDS = {"origin": "id", "destination": "id", "departure": "seconds", "spread": "factor"}


def _array(values, kind):
    if kind == "id":
        a = np.empty(len(values), dtype=object)
        a[:] = values
        return a
    return np.asarray(values, dtype=np.int64 if kind == "seconds" else np.float64)


def _column(source, name, columns):
    try:
        column = source[name]
    except (KeyError, IndexError, TypeError, ValueError):
        raise ValueError("queries: no column %r (expected columns %s)" % (name, ", ".join(columns))) from None
    if isinstance(column, np.ndarray):
        return column.tolist()
    if hasattr(column, "to_numpy"):  # a pandas Series
        return column.to_numpy().tolist()
    return list(column)


def _checked(name, values):
    kind = _KINDS[name]
    for row, v in enumerate(values):
        if kind == "id":
            if not isinstance(v, str):
                raise TypeError("queries: %s in row %d is %r, expected a vertex identifier (str)" % (name, row, v))
        elif kind == "seconds":
            if isinstance(v, bool) or not isinstance(v, numbers.Real) or (
                    isinstance(v, float) and not v.is_integer()):
                raise TypeError("queries: departure in row %d is %r, expected whole seconds after midnight" % (row, v))
            values[row] = int(v)
        else:
            if isinstance(v, bool) or not isinstance(v, numbers.Real):
                raise TypeError("queries: spread in row %d is %r, expected a number" % (row, v))
            values[row] = float(v)
    return values


def query_table(queries, columns):
    """A QueryTable with the given columns from a mapping of columns (a dict
    of sequences, a pandas DataFrame) or from a sequence of rows (tuples in
    column order)."""
    if isinstance(queries, QueryTable):
        if tuple(queries.columns) != tuple(columns):
            raise ValueError("queries: columns %s, expected %s" % (", ".join(queries.columns), ", ".join(columns)))
        return queries
    if hasattr(queries, "keys") or hasattr(queries, "columns"):
        lists = {c: _column(queries, c, columns) for c in columns}
    else:
        rows = list(queries)
        for row_number, row in enumerate(rows):
            if len(row) != len(columns):
                raise ValueError("queries: row %d has %d values, expected %d (%s)"
                                 % (row_number, len(row), len(columns), ", ".join(columns)))
        lists = {c: [row[k] for row in rows] for k, c in enumerate(columns)}
    lengths = {c: len(v) for c, v in lists.items()}
    if len(set(lengths.values())) > 1:
        raise ValueError("queries: columns of different lengths: %s"
                         % ", ".join("%s %d" % item for item in lengths.items()))
    return QueryTable(tuple(columns), {c: _checked(c, v) for c, v in lists.items()})


def bounds(size, piece):
    """(start, stop) of consecutive pieces of at most `piece` rows."""
    return [(start, min(start + piece, size)) for start in range(0, size, piece)]


def piece_size(size, parts, limit):
    """Rows per piece so that `size` rows make about `parts` pieces, at most
    `limit` rows each."""
    return max(1, min(limit, math.ceil(size / max(1, parts))))
