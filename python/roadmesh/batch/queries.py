"""The table of queries a batch runs: one row per search, columns by name.

A table is refused as a whole, before anything runs, when its shape is wrong
(a missing column, columns of different lengths, an identifier that is not a
string, a departure or spread that is not a number). A number its column
cannot take (a departure that is not whole seconds, a spread too large for a
float) is that query's failure, as is what a single search makes of its own
values (an unknown vertex, a negative departure): reported in its row."""

from __future__ import annotations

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


class Refused:
    """A query's value that its column cannot take: the query's search does
    not run, and `error` is its failure."""

    def __init__(self, value: object, error: Exception) -> None:
        self.value, self.error = value, error


def searched(value: object) -> object:
    """A column's value as a search takes it; a refused one raises its error."""
    if isinstance(value, Refused):
        raise value.error
    return value


def _objects(values: list) -> np.ndarray:
    a = np.empty(len(values), dtype=object)
    a[:] = values
    return a


def _array(values: list, kind: str) -> np.ndarray:
    """The column as the results carry it; one that holds a refused value,
    or whole seconds beyond 64 bits, keeps the values as given, as objects."""
    if kind == "id":
        return _objects(values)
    if any(isinstance(v, Refused) for v in values):
        return _objects([v.value if isinstance(v, Refused) else v for v in values])
    try:
        return np.asarray(values, dtype=np.int64 if kind == "seconds" else np.float64)
    except OverflowError:
        return _objects(values)


def _column(source, name, columns):
    try:
        column = source[name]
    except (KeyError, IndexError, TypeError, ValueError):
        raise ValueError("queries: no column %r (expected columns %s)" % (name, ", ".join(columns))) from None
    return as_list(column)


def as_list(column):
    """A column's values as a new Python list."""
    if isinstance(column, np.ndarray):
        return column.tolist()
    if hasattr(column, "to_numpy"):  # a pandas Series
        return column.to_numpy().tolist()
    return list(column)


def _whole(v: object) -> int | None:
    """v as an int when it is a whole number, of whatever numeric type; else
    None (a fraction, NaN, an infinity)."""
    try:
        if isinstance(v, numbers.Integral):
            return int(v)
        if isinstance(v, (float, np.floating)):
            f = float(v)
            return int(f) if f.is_integer() else None
        whole = int(v)  # type: ignore[call-overload]  # any other number that int() takes
        return whole if whole == v else None
    except (ArithmeticError, TypeError, ValueError):
        return None


def _checked(name, values):
    kind = _KINDS[name]
    for row, v in enumerate(values):
        if kind == "id":
            if not isinstance(v, str):
                raise TypeError("queries: %s in row %d is %r, expected a vertex identifier (str)" % (name, row, v))
            continue
        if isinstance(v, bool) or not isinstance(v, numbers.Real):
            what = "whole seconds after midnight" if kind == "seconds" else "a number"
            raise TypeError(f"queries: {name} in row {row} is {v!r}, expected {what}")
        if kind == "seconds":
            whole = _whole(v)
            values[row] = whole if whole is not None else Refused(v, ValueError(
                f"queries: departure in row {row} is {v!r}, expected whole seconds after midnight"))
        else:
            try:
                values[row] = float(v)
            except (ArithmeticError, TypeError, ValueError) as e:
                values[row] = Refused(v, ValueError(f"queries: spread in row {row} is {v!r}, not a float: {e}"))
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
