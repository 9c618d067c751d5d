"""Runs a batch on a Dask cluster. The search description is pickled once
and scattered to every worker; each worker loads it once (builds its graph,
opens its profile file) and runs the chunks it is given on its own thread
pool. Chunks come back in query order. Dask reruns the chunks of a worker
that dies; each chunk is one task with one result, so a rerun neither
duplicates nor loses a row."""

import pickle
import threading
from collections import OrderedDict, deque

from roadmesh.batch.engine import Engine
from roadmesh.batch.queries import bounds, piece_size
from roadmesh.batch.results import merge, stacked_rows

CHUNKS_PER_THREAD = 4
CHUNK_LIMIT = 10000
# Chunks per worker thread on the cluster beyond the one the reader waits
# for: the workers stay busy while results travel, and a reader that pauses
# holds them up instead of letting results pile up.
CHUNKS_AHEAD_PER_THREAD = 2
# Loaded searches a worker keeps; a batch that ends tells its workers to drop
# its own, so more are kept only while batches overlap.
KEPT = 4

_engines: "OrderedDict[object, Engine]" = OrderedDict()  # by batch token, oldest first
_engines_lock = threading.Lock()
builds = 0  # loads made by this worker process: one per batch unless restarted


def _engine(token, setup, threads):
    global builds
    with _engines_lock:
        engine = _engines.get(token)
        if engine is None:
            if threads is None:
                from distributed import get_worker

                threads = get_worker().state.nthreads
            engine = Engine(pickle.loads(setup), threads)
            builds += 1
            _engines[token] = engine
            while len(_engines) > KEPT:
                _engines.popitem(last=False)[1].close()
        else:
            _engines.move_to_end(token)
        return engine


def _run_chunk(queries, first, setup, token, threads):
    """One chunk on a worker: its rows, numbered from `first`, as one Part."""
    engine = _engine(token, setup, threads)
    return merge(list(engine.parts(queries, first))).packed()


def _forget(token):
    with _engines_lock:
        engine = _engines.pop(token, None)
    if engine is not None:
        engine.close()


def _lost(client, future):
    """Whether the cluster no longer holds a copy of the scattered data."""
    return future.status != "finished" or not client.who_has([future]).get(future.key)


def _check_workers(client):
    try:
        client.run(exec, "import roadmesh.batch")
    except Exception as e:
        raise RuntimeError("a Dask worker cannot import roadmesh.batch (%s): install roadmesh where the workers run "
                           "or put its build on their PYTHONPATH" % e) from e


# Times a batch scatters its search again after the cluster lost every copy.
SCATTERS = 3


def _run_label_rows(origins, indices, setup, token, threads):
    """One chunk of origins on a worker: (rows, [(row, error)])."""
    engine = _engine(token, setup, threads)
    return stacked_rows(engine.label_rows(origins, indices), len(indices))


def parts(client, search, queries, threads, chunk_size, bar):
    """Parts of the whole table, chunk by chunk in query order, while the
    cluster runs a few of the chunks after them: a new one each time the
    reader takes one."""
    workers_threads = sum(client.nthreads().values()) or 1
    size = len(queries)
    chunk = chunk_size or piece_size(size, workers_threads * CHUNKS_PER_THREAD, CHUNK_LIMIT)
    return _chunks(client, search, bounds(size, chunk), "queries", threads, bar,
                   lambda a, b: (_run_chunk, queries.piece(a, b), a))


# Matrix cells per chunk of origins at most: what one result carries back.
CELLS_PER_CHUNK = 1 << 22


def label_rows(client, search, origins, indices, threads, bar):
    """(rows, [(row, error)]) of consecutive chunks of `origins`, in order,
    the labels at vertex indices `indices` from each."""
    workers_threads = sum(client.nthreads().values()) or 1
    limit = max(1, CELLS_PER_CHUNK // max(1, len(indices)))
    chunk = piece_size(len(origins), workers_threads * CHUNKS_PER_THREAD, limit)
    return _chunks(client, search, bounds(len(origins), chunk), "origins", threads, bar,
                   lambda a, b: (_run_label_rows, origins[a:b], indices))


def _chunks(client, search, spans, what, threads, bar, task):
    """Results of the chunks spans (start, stop) of `what`, in order; task(a,
    b) gives the function and leading arguments of a chunk's task.

    The cluster keeps a single copy of the scattered search once no task
    waits for the others, and cannot recompute it: when the worker holding
    that copy dies, the chunks that need it are cancelled. They are then
    submitted again with the search scattered anew; the workers' loaded
    searches stay keyed by the first scatter."""
    _check_workers(client)
    setup = pickle.dumps(search, protocol=pickle.HIGHEST_PROTOCOL)
    [setup_future] = client.scatter([setup], broadcast=True, hash=False)
    token = setup_future.key
    workers_threads = sum(client.nthreads().values()) or 1
    running = deque()  # (chunk number, future), in chunk order
    scatters = 1

    def future_of(i):
        function, *args = task(*spans[i])
        return client.submit(function, *args, setup_future, token, threads,
                             key="roadmesh-batch-%s-%d-%d" % (token, scatters, i), retries=1)

    def submit(i):
        if i < len(spans):
            running.append((i, future_of(i)))

    try:
        ahead = workers_threads * CHUNKS_AHEAD_PER_THREAD
        for i in range(ahead + 1):
            submit(i)
        while running:
            i, future = running[0]
            try:
                result = future.result()
            except Exception as e:
                if scatters == SCATTERS or not _lost(client, setup_future):
                    a, b = spans[i]
                    raise RuntimeError("chunk %d (%s %d to %d) failed on the cluster: %s"
                                       % (i, what, a, b - 1, e)) from e
                client.cancel([f for _, f in running])
                setup_future.release()
                [setup_future] = client.scatter([setup], broadcast=True, hash=False)
                scatters += 1
                for n, (j, _) in enumerate(running):
                    running[n] = (j, future_of(j))
                continue
            running.popleft()
            future.release()
            submit(i + ahead + 1)
            bar.update(spans[i][1] - spans[i][0])
            yield result
    finally:
        client.cancel([f for _, f in running])
        client.run(_forget, token, on_error="ignore")
        setup_future.release()
