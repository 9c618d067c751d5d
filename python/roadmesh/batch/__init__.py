"""Many searches at once: a table of queries run on a pool of threads in
this process, or on a Dask cluster.

    from roadmesh import batch
    search = batch.DijkstraSearch(graph, weights)
    result = batch.run(search, {"origin": [...], "destination": [...]})
    result.queries          # a row per query: query, origin, destination, label, error
    times, errors = batch.matrix(search, origins, destinations)   # travel times, origins by destinations

Searches: DijkstraSearch (labels of the listed destinations),
HyperpathSearch (attractive links and probabilities), HyperpathTDSearch
(expected arrival and attractive links, from a network folder, or from a
link table and a profile file). A failed query has its failure in the `error` column and leaves the
other rows as they are. With `client=` a `dask.distributed.Client` the
queries go to the cluster in chunks."""

from roadmesh.batch import cluster, engine, results
from roadmesh.batch.checks import whole_number as _whole_number
from roadmesh.batch.od_matrix import MatrixError, matrix
from roadmesh.batch.progress import bar
from roadmesh.batch.queries import query_table
from roadmesh.batch.results import BatchResult
from roadmesh.batch.searches import DijkstraSearch, HyperpathSearch, HyperpathTDSearch

__all__ = ["BatchResult", "DijkstraSearch", "HyperpathSearch", "HyperpathTDSearch", "MatrixError", "matrix", "run",
           "stream"]


def _checked(search, queries, threads, chunk_size, as_frame):
    """The query table and whether to give frames; everything refused here
    is refused before any search runs."""
    if not isinstance(search, (DijkstraSearch, HyperpathSearch, HyperpathTDSearch)):
        raise TypeError("search: expected a DijkstraSearch, HyperpathSearch or HyperpathTDSearch, got %r" % (search,))
    _whole_number("threads", threads)
    _whole_number("chunk_size", chunk_size)
    return query_table(queries, search.columns), results.frames_wanted(as_frame)


def _parts(search, queries, client, threads, chunk_size, progress):
    progress_bar = bar(len(queries), progress)
    try:
        if client is not None:
            yield from cluster.parts(client, search, queries, threads, chunk_size, progress_bar)
            return
        with engine.Engine(search, threads) as local:
            for part in local.parts(queries, chunk=chunk_size):
                progress_bar.update(part.stop - part.start)
                yield part
    finally:
        progress_bar.close()


def stream(search, queries, client=None, threads=None, chunk_size=None, progress=False, as_frame=None):
    """BatchResults of consecutive chunks of the queries, in query order, each
    as soon as it and those before it are done. Only a few chunks (two per
    thread) run ahead of the reader, so one that pauses holds them up.

    search: a DijkstraSearch, HyperpathSearch or HyperpathTDSearch.
    queries: columns by name (a dict of sequences, a pandas DataFrame) or
      rows in column order: origin, destination, and for HyperpathTDSearch
      departure (seconds after midnight) and spread.
    client: a dask.distributed.Client; without it the queries run on threads
      of this process.
    threads: threads per process (default: this process's cores; on a Dask
      worker, its thread count).
    chunk_size: queries per chunk (default: a few chunks per thread; for a
      DijkstraSearch on threads, up to 10,000 queries). A DijkstraSearch
      searches once from each distinct origin of a chunk.
    progress: show a tqdm bar advanced per chunk.
    as_frame: pandas DataFrames (default when pandas is installed) or dicts
      of numpy arrays."""
    table, frames = _checked(search, queries, threads, chunk_size, as_frame)
    return (results.result(table, part, frames)
            for part in _parts(search, table, client, threads, chunk_size, progress))


def run(search, queries, client=None, threads=None, chunk_size=None, progress=False, as_frame=None):
    """Every query's result as one BatchResult (arguments as for stream)."""
    table, frames = _checked(search, queries, threads, chunk_size, as_frame)
    parts = list(_parts(search, table, client, threads, chunk_size, progress))
    whole = results.merge(parts) if parts else results.Part(0, 0, search.computed, search.links)
    return results.result(table, whole, frames)
