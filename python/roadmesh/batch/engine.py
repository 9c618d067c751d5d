"""Runs pieces of a query table on a pool of threads in this process. Each
thread keeps its own searcher (its own search objects) over the one loaded
graph; the searches release the interpreter lock while they search."""

import os
import threading
from collections import deque
from concurrent.futures import ThreadPoolExecutor

from roadmesh.batch.grouping import GroupedChunk
from roadmesh.batch.queries import bounds, piece_size
from roadmesh.batch.results import Part

# Pieces per thread: enough to even out searches of different lengths, few
# enough that queries with one origin mostly share a piece.
PIECES_PER_THREAD = 8
PIECE_LIMIT = 1000
# Rows per chunk that a search grouping its queries groups at once, when the
# caller names no chunk size; and its pieces per thread in each chunk (few:
# a chunk's pieces all fit in what the pool runs ahead).
GROUPED_CHUNK_LIMIT = 10000
GROUPED_PIECES_PER_THREAD = 2
# Pieces per thread handed to the pool beyond the one the reader waits for:
# enough that no thread idles while the reader takes a piece, and a reader
# that pauses holds up the pool instead of letting results pile up.
PIECES_AHEAD_PER_THREAD = 2


def default_threads():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


class Engine:
    def __init__(self, search, threads=None):
        threads = default_threads() if threads is None else threads
        self.search = search
        self.loaded = search.loaded()
        self.threads = threads
        self._local = threading.local()
        self._pool = ThreadPoolExecutor(threads, thread_name_prefix="roadmesh-batch")

    def close(self):
        self._pool.shutdown(wait=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _searcher(self):
        searcher = getattr(self._local, "searcher", None)
        if searcher is None:
            searcher = self._local.searcher = self.loaded.searcher()
        return searcher

    def run_piece(self, queries, first, start, stop):
        """Rows start to stop - 1 of the query table whose row 0 is query
        number `first`, on the calling thread, with its searcher."""
        part = Part(start, stop, self.search.computed, self.search.links)
        self._searcher().run(queries, first, part)
        return part

    def run_label_rows(self, origins, indices):
        """The labels at vertex indices `indices` from each origin, on the
        calling thread, with its searcher: (rows, [(row, error)])."""
        return self._searcher().label_rows(origins, indices)

    def _in_order(self, calls):
        """Results of calls ((function, arguments) for the pool) in order,
        while the pool runs a few of the calls after them: a new one each
        time the reader takes one."""
        calls = iter(calls)
        running = deque()

        def submit_next():
            call = next(calls, None)
            if call is not None:
                running.append(self._pool.submit(*call))

        try:
            for _ in range(self.threads * PIECES_AHEAD_PER_THREAD + 1):
                submit_next()
            while running:
                result = running.popleft().result()
                submit_next()
                yield result
        finally:
            for f in running:
                f.cancel()

    def pieces(self, queries, first=0, piece=None):
        """Parts of the whole table, piece by piece in query order, while the
        pool runs a few of the pieces after them: a new one each time the
        reader takes one."""
        size = len(queries)
        piece = piece or piece_size(size, self.threads * PIECES_PER_THREAD, PIECE_LIMIT)
        return self._in_order((self.run_piece, queries, first, first + a, first + b) for a, b in bounds(size, piece))

    def parts(self, queries, first=0, chunk=None):
        """Parts of the whole table in query order: pieces as `pieces` gives
        them, or for a search that groups its queries, chunks of `chunk` rows
        (default: up to GROUPED_CHUNK_LIMIT), each spread over the threads in
        pieces of whole groups."""
        if self.search.grouped_by is None or self.search.links:
            return self.pieces(queries, first, chunk)
        return self._grouped(queries, first, chunk or max(1, min(len(queries), GROUPED_CHUNK_LIMIT)))

    def _grouped(self, queries, first, chunk):
        # The pool holds the pieces of the reader's chunk and of those after
        # it, up to the same count as for ungrouped pieces; a chunk has fewer
        # pieces than that, so it never waits for a piece not yet handed out.
        # Pieces are handed out again only when the reader takes a chunk.
        limit = self.threads * PIECES_AHEAD_PER_THREAD + 1
        pieces = self.threads * GROUPED_PIECES_PER_THREAD
        spans = iter(bounds(len(queries), chunk))
        waiting = deque()  # (chunk, piece span) not yet handed to the pool
        running = deque()  # (chunk, future), in query order

        def top_up():
            while len(running) < limit:
                if not waiting:
                    span = next(spans, None)
                    if span is None:
                        return
                    grouped = GroupedChunk(queries, first, first + span[0], first + span[1],
                                           self.search.grouped_by, pieces, self.search.computed)
                    waiting.extend((grouped, s) for s in grouped.spans)
                grouped, (a, b) = waiting.popleft()
                running.append((grouped, self._pool.submit(self.run_piece, grouped.table, grouped.part.start, a, b)))

        try:
            top_up()
            while running:
                grouped, future = running.popleft()
                grouped.fill(future.result())
                if grouped.done:
                    yield grouped.part
                    top_up()
        finally:
            for _, f in running:
                f.cancel()

    def label_rows(self, origins, indices, piece=None):
        """(rows, [(row, error)]) for consecutive pieces of `origins`, in
        order, as `run_label_rows` gives them."""
        piece = piece or piece_size(len(origins), self.threads * PIECES_PER_THREAD, PIECE_LIMIT)
        return self._in_order((self.run_label_rows, origins[a:b], indices) for a, b in bounds(len(origins), piece))
