"""roadmesh.batch on a Dask LocalCluster of two worker processes started
here: results equal a loop of single searches, each worker loads a search
once, and a worker killed in the middle of a chunk costs no row and doubles
none."""

import os
import signal
import time
from concurrent.futures import ThreadPoolExecutor
from concurrent.futures import TimeoutError as FuturesTimeout

import numpy as np
import pytest

from batch_reference import (CountingSearch, TDNetwork, assert_dijkstra_matches, assert_hyperpath_matches,
                             assert_td_matches, joined, loop_dijkstra, loop_hyperpath, loop_td, random_road_graph,
                             rows_run)
from roadmesh import batch
from roadmesh.batch import cluster as batch_cluster

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client(dask_client):
    return dask_client


@pytest.fixture(scope="module")
def road():
    return random_road_graph(side=16)


def pairs(ids, count, seed=2):
    rng = np.random.default_rng(seed)
    rows = [(ids[a], ids[b]) for a, b in zip(rng.integers(0, len(ids), count), rng.integers(0, len(ids), count))]
    rows[5] = ("nowhere", ids[0])
    return rows


# A cluster run that stops making progress fails the test instead of hanging
# the suite; closing the client at the end of the module ends it.
BOUND_SECONDS = 120


def bounded(call):
    pool = ThreadPoolExecutor(1)
    try:
        return pool.submit(call).result(timeout=BOUND_SECONDS)
    except FuturesTimeout:
        pytest.fail("cluster run still going after %d s" % BOUND_SECONDS)
    finally:
        pool.shutdown(wait=False)


def worker_state():
    return batch_cluster.builds, len(batch_cluster._engines)


def test_dijkstra_and_hyperpath_equal_the_loop(client, road):
    g, wmin, wmax, ids = road
    queries = pairs(ids, 300)
    result = bounded(lambda: batch.run(batch.DijkstraSearch(g, wmin), queries, client=client, chunk_size=16))
    assert_dijkstra_matches(result, loop_dijkstra(g, wmin, queries), queries)
    h = np.zeros(g.vertex_num)
    result = bounded(lambda: batch.run(batch.HyperpathSearch(g, wmin, wmax, h), queries[:80], client=client,
                                       chunk_size=7))
    assert_hyperpath_matches(result, loop_hyperpath(g, wmin, wmax, h, queries[:80]), queries[:80])


def test_each_worker_loads_a_search_once_and_drops_it_at_the_end(client, road):
    g, wmin, _, ids = road
    before = client.run(worker_state)
    bounded(lambda: batch.run(batch.DijkstraSearch(g, wmin), pairs(ids, 400), client=client, chunk_size=5))
    after = client.run(worker_state)
    loads = {w: after[w][0] - before[w][0] for w in after}
    assert set(loads.values()) <= {0, 1} and sum(loads.values()) >= 1
    assert all(kept == 0 for _, kept in after.values())


def test_stream_gives_chunks_in_query_order_with_progress(client, road, capsys):
    g, wmin, wmax, ids = road
    queries = pairs(ids, 90)
    chunks = bounded(lambda: list(batch.stream(batch.HyperpathSearch(g, wmin, wmax), queries, client=client,
                                               chunk_size=10, progress=True, as_frame=False)))
    assert [c.queries["query"].tolist() for c in chunks] == [list(range(a, a + 10)) for a in range(0, 90, 10)]
    assert "90/90" in capsys.readouterr().err


def tasks_left(dask_scheduler):
    """Tasks the scheduler still has to run: on a worker, waiting for one or
    for a worker that can take it."""
    processing = sum(len(ws.processing) for ws in dask_scheduler.workers.values())
    return processing + len(dask_scheduler.queued) + len(dask_scheduler.unrunnable)


def test_a_paused_reader_holds_up_the_cluster(client, road, tmp_path):
    g, wmin, _, ids = road
    queries = pairs(ids, 200)
    log = str(tmp_path / "pieces")
    chunks = batch.stream(CountingSearch(g, wmin, log), queries, client=client, chunk_size=5, as_frame=False)
    try:
        first = bounded(lambda: next(chunks))
        # Once the cluster has run what it was given, it has run at most the
        # reader's chunk, the one after it and two for each worker thread.
        deadline = time.monotonic() + BOUND_SECONDS
        while client.run_on_scheduler(tasks_left):
            if time.monotonic() > deadline:
                pytest.fail("cluster still busy after %d s" % BOUND_SECONDS)
            time.sleep(0.05)
        assert rows_run(log) <= 5 * (2 * sum(client.nthreads().values()) + 2)
        rest = bounded(lambda: list(chunks))
    finally:
        chunks.close()
    assert [c.queries["query"].tolist() for c in [first] + rest] == [list(range(a, a + 5)) for a in range(0, 200, 5)]
    assert_dijkstra_matches(joined([first] + rest), loop_dijkstra(g, wmin, queries), queries)


class DyingSearch(batch.DijkstraSearch):
    """Dijkstra whose searcher kills its own worker process, the first time
    a worker reaches query `victim` (the marker file remembers that it did)."""

    def __init__(self, graph, weights, victim, marker):
        super().__init__(graph, weights)
        self.victim, self.marker = victim, marker

    def load(self):
        return _DyingLoaded(super().load(), self.victim, self.marker)


class _DyingLoaded:
    def __init__(self, loaded, victim, marker):
        self.loaded, self.victim, self.marker = loaded, victim, marker

    def searcher(self):
        return _DyingSearcher(self.loaded.searcher(), self.victim, self.marker)


class _DyingSearcher:
    def __init__(self, searcher, victim, marker):
        self.searcher, self.victim, self.marker = searcher, victim, marker

    def run(self, queries, first, part):
        if part.start <= self.victim < part.stop and not os.path.exists(self.marker):
            with open(self.marker, "w") as f:
                f.write(str(os.getpid()))
            os.kill(os.getpid(), signal.SIGKILL)
        self.searcher.run(queries, first, part)


def test_a_worker_killed_in_a_chunk_loses_and_doubles_no_row(client, road, tmp_path):
    g, wmin, _, ids = road
    queries = pairs(ids, 400)
    marker = str(tmp_path / "killed")
    pids_before = set(client.run(os.getpid).values())
    result = bounded(lambda: batch.run(DyingSearch(g, wmin, 250, marker), queries, client=client, chunk_size=20))
    killed = int(open(marker).read())
    assert killed in pids_before
    assert_dijkstra_matches(result, loop_dijkstra(g, wmin, queries), queries)
    # The nanny brings a new worker process in its place.
    # A hang guard only: a loaded machine may take a while to start one.
    client.wait_for_workers(2, timeout=5 * BOUND_SECONDS)
    assert killed not in set(client.run(os.getpid).values())


def test_time_dependent_hyperpath_on_the_workers(client, pg, tmp_path, turn_restrictions):
    turn_restrictions(["L0_0_1_0,L1_0_2_0"])
    grid = TDNetwork(pg, tmp_path, "batch_dask_td")
    conninfo = " ".join("%s=%s" % (k, pg.env[v]) for k, v in (
        ("host", "PGHOST"), ("port", "PGPORT"), ("dbname", "PGDATABASE"), ("user", "PGUSER")))
    queries = grid.queries(60)
    search = batch.HyperpathTDSearch(grid.table, grid.profile, "speeds", conninfo)
    result = bounded(lambda: batch.run(search, queries, client=client, chunk_size=8))
    assert_td_matches(result, loop_td(grid.helper, grid.graph, queries), queries)

def _kill_me():
    os.kill(os.getpid(), signal.SIGKILL)


def _drop_replica(dask_scheduler, key, addr):
    dask_scheduler.request_remove_replicas(addr, [key], stimulus_id="test-drop-replica")


def test_a_worker_killed_with_the_only_copy_of_the_search_loses_no_row(client, road):
    # A cluster keeps one copy of data it was given once no task waits for
    # the others; a worker that dies with the last copy must not end the batch.
    g, wmin, _, ids = road
    queries = pairs(ids, 300, seed=5)
    chunks = batch.stream(batch.DijkstraSearch(g, wmin), queries, client=client, chunk_size=10, as_frame=False)
    try:
        first = bounded(lambda: next(chunks))
        [(key, holders)] = [(k, w) for k, w in client.who_has().items() if str(k).startswith("bytes-")]
        keeper, *others = sorted(holders)
        for other in others:
            client.run_on_scheduler(_drop_replica, key=key, addr=other)
        deadline = time.monotonic() + BOUND_SECONDS
        while len(client.who_has().get(key, ())) > 1:
            if time.monotonic() > deadline:
                pytest.fail("replicas not dropped after %d s" % BOUND_SECONDS)
            time.sleep(0.05)
        client.run(_kill_me, workers=[keeper], on_error="ignore")
        rest = bounded(lambda: list(chunks))
    finally:
        chunks.close()
    assert_dijkstra_matches(joined([first] + rest), loop_dijkstra(g, wmin, queries), queries)
