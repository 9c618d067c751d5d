"""One chunk of a search that groups its queries (Dijkstra, by origin): the
chunk's rows are reordered so that each group's rows are consecutive, cut
into pieces of whole groups, and the pieces' results put back in query
order. A group then costs one search per chunk, whichever pieces and
threads the chunk is spread over.

A piece's searcher sees the reordered rows, numbered from the chunk's first
row: positions in the chunk, not query numbers. That is why only searches
without link rows (whose rows carry query numbers) are grouped."""

from __future__ import annotations

import numpy as np

from roadmesh.batch.queries import QueryTable
from roadmesh.batch.results import Part


class GroupedChunk:
    """Rows start to stop - 1 of `queries` (whose row 0 is query `first`),
    grouped by column `key` in the order the groups first appear, cut into
    at most `pieces` pieces of whole groups with about as many groups each."""

    def __init__(self, queries: QueryTable, first: int, start: int, stop: int, key: str, pieces: int,
                 computed: tuple) -> None:
        rows_of: dict = {}
        column = queries[key]
        for row in range(start, stop):
            rows_of.setdefault(column[row - first], []).append(row)
        groups = list(rows_of.values())
        self.order = [row for group in groups for row in group]
        self.table = QueryTable(queries.columns,
                                {c: [queries[c][row - first] for row in self.order] for c in queries.columns})
        ends = np.cumsum([0] + [len(group) for group in groups])
        cuts = [int(ends[run[0]]) for run in np.array_split(np.arange(len(groups)), max(1, min(len(groups), pieces)))
                if len(run)] + [stop - start]
        self.spans = [(start + a, start + b) for a, b in zip(cuts[:-1], cuts[1:])]
        self.part = Part(start, stop, computed, False)
        self.left = len(self.spans)

    def fill(self, piece: Part) -> None:
        """Puts a piece's results (rows numbered by position in the chunk)
        at their queries' rows."""
        start = self.part.start
        rows = self.order[piece.start - start:piece.stop - start]
        for name, values in piece.computed.items():
            out = self.part.computed[name]
            for row, value in zip(rows, values):
                out[row - start] = value
        self.left -= 1

    @property
    def done(self) -> bool:
        return self.left == 0
