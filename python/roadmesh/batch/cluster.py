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
from roadmesh.batch.results import merge

CHUNKS_PER_THREAD = 4
CHUNK_LIMIT = 10000
# Chunks per worker thread on the cluster beyond the one the reader waits
# for: the workers stay busy while results travel, and a reader that pauses
# holds them up instead of letting results pile up.
CHUNKS_AHEAD_PER_THREAD = 2
# Loaded searches a worker keeps; a batch that ends tells its workers to drop
# its own, so more are kept only while batches overlap.
KEPT = 4

_engines = OrderedDict()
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
    return merge(list(engine.pieces(queries, first))).packed()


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


def parts(client, search, queries, threads, chunk_size, bar):
    """Parts of the whole table, chunk by chunk in query order, while the
    cluster runs a few of the chunks after them: a new one each time the
    reader takes one.

    The cluster keeps a single copy of the scattered search once no task
    waits for the others, and cannot recompute it: when the worker holding
    that copy dies, the chunks that need it are cancelled. They are then
    submitted again with the search scattered anew; the workers' loaded
    searches stay keyed by the first scatter."""
    _check_workers(client)
    setup = pickle.dumps(search, protocol=pickle.HIGHEST_PROTOCOL)
    [setup_future] = client.scatter([setup], broadcast=True, hash=False)
    token = setup_future.key
    size = len(queries)
    workers_threads = sum(client.nthreads().values()) or 1
    chunk = chunk_size or piece_size(size, workers_threads * CHUNKS_PER_THREAD, CHUNK_LIMIT)
    spans = bounds(size, chunk)
    running = deque()  # (chunk number, future), in chunk order
    scatters = 1

    def future_of(i):
        a, b = spans[i]
        return client.submit(_run_chunk, queries.piece(a, b), a, setup_future, token, threads,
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
                part = future.result()
            except Exception as e:
                if scatters == SCATTERS or not _lost(client, setup_future):
                    a, b = spans[i]
                    raise RuntimeError("chunk %d (queries %d to %d) failed on the cluster: %s" % (i, a, b - 1, e)) from e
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
            yield part
    finally:
        client.cancel([f for _, f in running])
        client.run(_forget, token, on_error="ignore")
        setup_future.release()
