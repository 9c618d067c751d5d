"""Runs pieces of a query table on a pool of threads in this process. Each
thread keeps its own searcher (its own search objects) over the one loaded
graph; the searches release the interpreter lock while they search."""

import os
import threading
from collections import deque
from concurrent.futures import ThreadPoolExecutor

from roadmesh.batch.queries import bounds, piece_size
from roadmesh.batch.results import Part

# Pieces per thread: enough to even out searches of different lengths, few
# enough that queries with one origin mostly share a piece.
PIECES_PER_THREAD = 8
PIECE_LIMIT = 1000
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

    def run_piece(self, queries, first, start, stop):
        """Rows start to stop - 1 of the query table whose row 0 is query
        number `first`, on the calling thread, with its searcher."""
        searcher = getattr(self._local, "searcher", None)
        if searcher is None:
            searcher = self._local.searcher = self.loaded.searcher()
        part = Part(start, stop, self.search.computed, self.search.links)
        searcher.run(queries, first, part)
        return part

    def pieces(self, queries, first=0, piece=None):
        """Parts of the whole table, piece by piece in query order, while the
        pool runs a few of the pieces after them: a new one each time the
        reader takes one."""
        size = len(queries)
        piece = piece or piece_size(size, self.threads * PIECES_PER_THREAD, PIECE_LIMIT)
        spans = iter(bounds(size, piece))
        running = deque()

        def submit_next():
            span = next(spans, None)
            if span is not None:
                a, b = span
                running.append(self._pool.submit(self.run_piece, queries, first, first + a, first + b))

        try:
            for _ in range(self.threads * PIECES_AHEAD_PER_THREAD + 1):
                submit_next()
            while running:
                part = running.popleft().result()
                submit_next()
                yield part
        finally:
            for f in running:
                f.cancel()
