"""Many short texts in two numpy arrays (UTF-8 bytes and offsets), put
together from pieces with numpy: a column of millions of link codes,
GeoJSON lines or COPY rows without a Python string per row."""

from __future__ import annotations

from collections.abc import Iterable, Sequence
from dataclasses import dataclass
from typing import Any, Union

import numpy as np


@dataclass
class Texts:
    """Text i is data[offsets[i]:offsets[i + 1]] (UTF-8)."""
    offsets: np.ndarray        # int64[n + 1]
    data: np.ndarray           # uint8

    def __len__(self) -> int:
        return len(self.offsets) - 1

    @classmethod
    def of(cls, texts: Iterable[str]) -> Texts:
        encoded = [t.encode() for t in texts]
        offsets = np.zeros(len(encoded) + 1, dtype=np.int64)
        np.cumsum([len(e) for e in encoded], out=offsets[1:])
        return cls(offsets, np.frombuffer(b"".join(encoded), dtype=np.uint8).copy())

    @property
    def lengths(self) -> np.ndarray:
        return np.diff(self.offsets)

    def take(self, index: np.ndarray) -> Texts:
        index = np.asarray(index, dtype=np.int64)
        return _gather(self.data, [(self.offsets[:-1][index], self.lengths[index])])

    def to_arrow(self) -> Any:
        """A pyarrow string array (large_string past 2 GiB)."""
        import pyarrow as pa

        large = int(self.offsets[-1]) >= 2 ** 31
        kind, width = (pa.large_string(), np.int64) if large else (pa.string(), np.int32)
        return pa.Array.from_buffers(kind, len(self), [None, pa.py_buffer((self.offsets - self.offsets[0])
                                                                          .astype(width)),
                                                       pa.py_buffer(self.data[self.offsets[0]:self.offsets[-1]])])

    def tolist(self) -> list[str]:
        return self.to_arrow().to_pylist()

    def to_objects(self) -> np.ndarray:
        """The texts as a numpy array of str (dtype object)."""
        return self.to_arrow().to_numpy(zero_copy_only=False).astype(object)


Part = Union[Texts, str]


def _gather(pool: np.ndarray, columns: Sequence[tuple[np.ndarray, np.ndarray]]) -> Texts:
    """Texts whose row i is pool[start_c[i]:start_c[i] + length_c[i]] for
    each column c = (starts, lengths) in turn."""
    starts = np.stack([np.asarray(s, dtype=np.int64) for s, _ in columns], axis=1).reshape(-1)
    lengths = np.stack([np.asarray(n, dtype=np.int64) for _, n in columns], axis=1).reshape(-1)
    rows = len(columns[0][0])
    row_lengths = lengths.reshape(rows, len(columns)).sum(axis=1)
    offsets = np.zeros(rows + 1, dtype=np.int64)
    np.cumsum(row_lengths, out=offsets[1:])
    segment_out = np.zeros(len(lengths) + 1, dtype=np.int64)
    np.cumsum(lengths, out=segment_out[1:])
    index = np.arange(int(segment_out[-1]), dtype=np.int64) + np.repeat(starts - segment_out[:-1], lengths)
    return Texts(offsets, pool[index])


def concat(parts: Sequence[Part], rows: int) -> Texts:
    """Row i: the parts' row i (a str part is the same in every row) one
    after another."""
    pool, columns, base = [], [], 0
    for part in parts:
        if isinstance(part, str):
            encoded = np.frombuffer(part.encode(), dtype=np.uint8)
            columns.append((np.full(rows, base, dtype=np.int64), np.full(rows, len(encoded), dtype=np.int64)))
            pool.append(encoded)
        else:
            if len(part) != rows:
                raise ValueError(f"concat: a part of {len(part)} rows, expected {rows}")
            columns.append((part.offsets[:-1] + base, part.lengths))
            pool.append(part.data)
        base += len(pool[-1])
    return _gather(np.concatenate(pool) if pool else np.zeros(0, np.uint8), columns)


def join_groups(items: Texts, group_offsets: np.ndarray, separator: str, prefix: str = "",
                suffix: str = "") -> Texts:
    """Row g: prefix, the items group_offsets[g] .. group_offsets[g + 1] - 1
    with the separator between them, suffix. Every group holds an item."""
    group_offsets = np.asarray(group_offsets, dtype=np.int64)
    n = len(items)
    first = np.zeros(n, dtype=bool)
    first[group_offsets[:-1]] = True
    last = np.zeros(n, dtype=bool)
    last[group_offsets[1:] - 1] = True
    pieces = [np.frombuffer(t.encode(), dtype=np.uint8) for t in (prefix, separator, suffix)]
    base = len(items.data)
    at = base + np.cumsum([0] + [len(p) for p in pieces[:-1]])
    pool = np.concatenate([items.data] + pieces)
    before = (np.full(n, at[0]), np.where(first, len(pieces[0]), 0))
    after = (np.where(last, at[2], at[1]), np.where(last, len(pieces[2]), len(pieces[1])))
    per_item = _gather(pool, [before, (items.offsets[:-1], items.lengths), after])
    offsets = per_item.offsets[group_offsets]
    return Texts(offsets - offsets[0], per_item.data)


def coded_texts(values: np.ndarray, text: Any) -> Texts:
    """text(v) of each value, made once for each distinct value."""
    distinct, inverse = np.unique(values, return_inverse=True)
    return Texts.of([text(v) for v in distinct.tolist()]).take(inverse.reshape(-1))
