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
        texts = list(texts)
        joined = "".join(texts)
        if joined.isascii():        # one byte a character: no encoding one by one
            offsets = np.zeros(len(texts) + 1, dtype=np.int64)
            np.cumsum(np.fromiter(map(len, texts), dtype=np.int64, count=len(texts)), out=offsets[1:])
            return cls(offsets, np.frombuffer(joined.encode("ascii"), dtype=np.uint8).copy())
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


Part = Union[Texts, str, bytes]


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
    """Row i: the parts' row i (a str or bytes part is the same in every
    row) one after another."""
    pool, columns, base = [], [], 0
    for part in parts:
        if isinstance(part, (str, bytes)):
            encoded = np.frombuffer(part.encode() if isinstance(part, str) else part, dtype=np.uint8)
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


def integer_texts(values: np.ndarray) -> Texts:
    """Integers in decimal, as str() writes them."""
    values = np.asarray(values, dtype=np.int64)
    negative = values < 0
    size = np.abs(values).astype(np.uint64)
    digits = np.ones(len(values), dtype=np.int64)
    bound = np.uint64(10)
    for _ in range(19):
        more = size >= bound
        if not more.any():
            break
        digits += more
        bound = bound * np.uint64(10) if bound < np.uint64(10 ** 19) else bound
    lengths = digits + negative
    offsets = np.zeros(len(values) + 1, dtype=np.int64)
    np.cumsum(lengths, out=offsets[1:])
    data = np.empty(int(offsets[-1]), dtype=np.uint8)
    data[offsets[:-1][negative]] = ord("-")
    end = offsets[1:] - 1                       # the place of each number's last digit
    rest = size.copy()
    for k in range(int(digits.max(initial=0))):
        going = digits > k
        data[end[going] - k] = (rest[going] % np.uint64(10)).astype(np.uint8) + ord("0")
        rest //= np.uint64(10)
    return Texts(offsets, data)


_HEX = np.frombuffer(b"0123456789ABCDEF", dtype=np.uint8)


def hex_texts(texts: Texts) -> Texts:
    """Each row's bytes in hexadecimal (upper case), two characters a byte."""
    data = np.stack([_HEX[texts.data >> 4], _HEX[texts.data & 15]], axis=1).reshape(-1)
    return Texts(2 * (texts.offsets - texts.offsets[0]), data[2 * int(texts.offsets[0]):2 * int(texts.offsets[-1])])


def coded_texts(values: np.ndarray, text: Any) -> Texts:
    """text(v) of each value, made once for each distinct value."""
    distinct, inverse = np.unique(values, return_inverse=True)
    return Texts.of([text(v) for v in distinct.tolist()]).take(inverse.reshape(-1))
