"""roadmesh.batch on threads: every query's result equals a plain loop of
single searches, whatever the thread count and chunking; bad tables and
inputs are refused before anything runs; a failed query is a row."""

import math
import pickle
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd
import pytest

from batch_reference import (CountingSearch, assert_dijkstra_matches, assert_hyperpath_matches, joined, loop_dijkstra,
                             loop_hyperpath, random_road_graph, rows_run)
import roadmesh
from roadmesh import batch
from roadmesh.batch import engine as batch_engine


@pytest.fixture(scope="module")
def road():
    return random_road_graph()


def pairs(ids, count, seed=1):
    """Random pairs, origin-major in runs as a demand matrix lists them, with
    failing queries among them: unknown origin, unknown destination, the
    vertex with no links at either end."""
    rng = np.random.default_rng(seed)
    rows = []
    for o in rng.integers(0, len(ids) - 1, count // 6):
        rows += [(ids[o], ids[d]) for d in rng.integers(0, len(ids) - 1, 6)]
    rows[3] = ("nowhere", ids[0])
    rows[8] = (ids[5], "nowhere")
    rows[13] = ("alone", ids[1])
    rows[14] = (ids[1], "alone")
    rows[20] = (ids[7], ids[7])
    return rows


@pytest.mark.parametrize("threads", [1, 2, 3])
@pytest.mark.parametrize("chunk_size", [None, 1, 7])
def test_dijkstra_equals_the_loop(road, threads, chunk_size):
    g, wmin, _, ids = road
    queries = pairs(ids, 240)
    result = batch.run(batch.DijkstraSearch(g, wmin), queries, threads=threads, chunk_size=chunk_size)
    assert_dijkstra_matches(result, loop_dijkstra(g, wmin, queries), queries)


@pytest.mark.parametrize("threads", [1, 2, 3])
@pytest.mark.parametrize("chunk_size", [None, 1, 5])
@pytest.mark.parametrize("dtype", [np.float64, np.float32])
def test_hyperpath_equals_the_loop(road, threads, chunk_size, dtype):
    g, wmin, wmax, ids = road
    wmin, wmax = wmin.astype(dtype), wmax.astype(dtype)
    h = np.zeros(g.vertex_num, dtype)
    queries = pairs(ids, 60)
    result = batch.run(batch.HyperpathSearch(g, wmin, wmax, h), queries, threads=threads, chunk_size=chunk_size)
    assert_hyperpath_matches(result, loop_hyperpath(g, wmin, wmax, h, queries), queries)


def test_failures_are_rows_with_the_search_error(road):
    g, wmin, wmax, ids = road
    queries = pairs(ids, 60)
    result = batch.run(batch.HyperpathSearch(g, wmin, wmax), queries, as_frame=False)
    err = result.queries["error"]
    assert err[3] == "RuntimeError: ERROR: vertex not exist: nowhere"
    assert err[8] == "RuntimeError: ERROR: vertex not exist: nowhere"
    # An origin the search cannot reach from is an empty hyperpath, not a failure.
    assert err[13] is None and 13 not in set(result.links["query"])
    assert sum(e is not None for e in err) == 2
    labels = batch.run(batch.DijkstraSearch(g, wmin), queries, as_frame=False).queries
    assert labels["error"][8].startswith("IndexError: unordered_map::at: key not found")
    assert math.isnan(labels["label"][3]) and math.isnan(labels["label"][8])
    assert labels["label"][14] == math.inf and labels["label"][20] == 0.0


@pytest.mark.parametrize("form", ["dict of lists", "dict of arrays", "frame", "rows"])
def test_query_tables_in_any_form_give_one_result(road, form):
    g, wmin, _, ids = road
    rows = pairs(ids, 60)
    origins, destinations = [o for o, _ in rows], [d for _, d in rows]
    queries = {
        "dict of lists": {"origin": origins, "destination": destinations},
        "dict of arrays": {"origin": np.array(origins), "destination": np.array(destinations, dtype=object)},
        "frame": pd.DataFrame({"destination": destinations, "origin": origins, "other": 0}),
        "rows": rows,
    }[form]
    result = batch.run(batch.DijkstraSearch(g, wmin), queries)
    assert_dijkstra_matches(result, loop_dijkstra(g, wmin, rows), rows)


def test_columns_as_numpy_arrays_or_frames(road):
    g, wmin, wmax, ids = road
    queries = pairs(ids, 30)
    search = batch.HyperpathSearch(g, wmin, wmax)
    arrays = batch.run(search, queries, as_frame=False)
    frames = batch.run(search, queries, as_frame=True)
    assert list(arrays.queries) == ["query", "origin", "destination", "error"]
    assert list(arrays.links) == ["query", "link", "probability"]
    assert arrays.queries["query"].dtype == np.int64 and arrays.links["probability"].dtype == np.float64
    assert isinstance(frames.queries, pd.DataFrame) and isinstance(frames.links, pd.DataFrame)
    for name in arrays.links:
        assert list(frames.links[name]) == list(arrays.links[name])
    assert list(frames.queries["origin"]) == list(arrays.queries["origin"])
    dijkstra = batch.run(batch.DijkstraSearch(g, wmin), queries, as_frame=False).queries
    assert list(dijkstra) == ["query", "origin", "destination", "label", "error"]


def test_stream_gives_consecutive_chunks_in_query_order(road):
    g, wmin, wmax, ids = road
    queries = pairs(ids, 60)
    search = batch.HyperpathSearch(g, wmin, wmax)
    chunks = list(batch.stream(search, queries, threads=2, chunk_size=7, as_frame=False))
    assert [list(c.queries["query"]) for c in chunks] == [list(range(a, min(a + 7, 60))) for a in range(0, 60, 7)]
    whole = batch.run(search, queries, as_frame=False)
    assert np.concatenate([c.links["link"] for c in chunks]).tolist() == whole.links["link"].tolist()


@pytest.mark.parametrize("threads", [1, 3])
def test_a_paused_reader_holds_up_the_threads(road, tmp_path, monkeypatch, threads):
    handed, pools = [], []

    class CountingPool(ThreadPoolExecutor):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            pools.append(self)

        def submit(self, fn, *args, **kwargs):
            handed.append(fn)
            return super().submit(fn, *args, **kwargs)

    monkeypatch.setattr(batch_engine, "ThreadPoolExecutor", CountingPool)
    g, wmin, _, ids = road
    queries = pairs(ids, 600)
    log = str(tmp_path / "pieces")
    chunks = batch.stream(CountingSearch(g, wmin, log), queries, threads=threads, chunk_size=5, as_frame=False)
    first = next(chunks)
    # The reader's piece, the one after it and two for each thread, however
    # long the reader waits.
    bound = 2 * threads + 2
    assert len(handed) <= bound
    if threads == 1:
        pools[0].submit(lambda: None).result()  # one thread takes its work in order: all handed pieces are done
        assert rows_run(log) <= bound * 5
    rest = list(chunks)
    assert [c.queries["query"].tolist() for c in [first] + rest] == [list(range(a, a + 5)) for a in range(0, 600, 5)]
    assert_dijkstra_matches(joined([first] + rest), loop_dijkstra(g, wmin, queries), queries)
    assert rows_run(log) == 600


def test_no_queries_give_empty_tables(road):
    g, wmin, wmax, _ = road
    result = batch.run(batch.HyperpathSearch(g, wmin, wmax), {"origin": [], "destination": []}, as_frame=False)
    assert len(result.queries["query"]) == 0 and len(result.links["link"]) == 0
    assert list(batch.stream(batch.DijkstraSearch(g, wmin), [])) == []


def test_descriptions_pickle_without_what_a_process_loaded(road):
    g, wmin, wmax, ids = road
    search = batch.HyperpathSearch(g, wmin, wmax)
    queries = pairs(ids, 30)
    before = batch.run(search, queries, as_frame=False)
    copy = pickle.loads(pickle.dumps(search))
    assert getattr(copy, "_loaded", None) is None
    after = batch.run(copy, queries, as_frame=False)
    assert after.links["link"].tolist() == before.links["link"].tolist()


def test_descriptions_keep_the_vertex_numbering_and_lone_vertices():
    # Vertices added before the edges that name them, in another order, and
    # one with no edges: per-vertex inputs stay with their vertices.
    g = roadmesh.Graph(4, 3)
    for v in ("lone", "c", "b", "a"):
        g.add_vertex(v)
    for e, t, h in (("ab", "a", "b"), ("bc", "b", "c"), ("ac", "a", "c")):
        g.add_edge(e, t, h)
    h = np.array([0.0, 0.0, 0.0, 5.0])  # by vertex index: a is index 3
    search = batch.HyperpathSearch(g, [1.0, 1.0, 3.0], [2.0, 2.0, 3.0], h)
    copy = pickle.loads(pickle.dumps(search))
    assert [copy.graph.get_vertex(k).id for k in range(4)] == ["lone", "c", "b", "a"]
    assert [copy.graph.get_edge(k).id for k in range(3)] == ["ab", "bc", "ac"]
    queries = [("a", "c"), ("lone", "c")]
    assert_hyperpath_matches(batch.run(copy, queries), loop_hyperpath(g, search.weights_min, search.weights_max, h,
                                                                       queries), queries)


@pytest.mark.parametrize("queries, error, message", [
    ({"origin": ["a"]}, ValueError, "no column 'destination'"),
    ({"origin": ["a", "b"], "destination": ["c"]}, ValueError, "different lengths"),
    ({"origin": ["a", 7], "destination": ["c", "d"]}, TypeError, "origin in row 1 is 7"),
    ([("a", "b", "c")], ValueError, "row 0 has 3 values"),
])
def test_bad_query_tables_are_refused(road, queries, error, message):
    g, wmin, _, _ = road
    with pytest.raises(error, match=message):
        batch.run(batch.DijkstraSearch(g, wmin), queries)


def test_bad_search_inputs_are_refused(road):
    g, wmin, wmax, _ = road
    with pytest.raises(ValueError, match="weights: expected %d values" % g.edge_num):
        batch.DijkstraSearch(g, wmin[:-1])
    nan = wmin.copy()
    nan[4] = math.nan
    with pytest.raises(ValueError, match="weights_min: value nan at edge index 4"):
        batch.HyperpathSearch(g, nan, wmax)
    with pytest.raises(ValueError, match="weights: value -1.0 at edge index 0"):
        batch.DijkstraSearch(g, np.concatenate([[-1.0], wmin[1:]]))
    with pytest.raises(ValueError, match="weights_max: .* at edge index 2 is below weights_min"):
        batch.HyperpathSearch(g, wmin, np.where(np.arange(g.edge_num) == 2, 0.0, wmax))
    with pytest.raises(ValueError, match="h: expected %d values, one per vertex index" % g.vertex_num):
        batch.HyperpathSearch(g, wmin, wmax, np.zeros(3))
    with pytest.raises(TypeError, match="weights: expected numbers"):
        batch.DijkstraSearch(g, ["x"] * g.edge_num)
    for options, message in (({"threads": 0}, "threads"), ({"chunk_size": 0}, "chunk_size"),
                             ({"threads": 1.5}, "threads")):
        with pytest.raises(ValueError, match=message):
            batch.run(batch.DijkstraSearch(g, wmin), [], **options)
        # Refused when called, not when the first chunk is asked for.
        with pytest.raises(ValueError, match=message):
            batch.stream(batch.DijkstraSearch(g, wmin), [], **options)
    with pytest.raises(TypeError, match="search: expected"):
        batch.run(roadmesh.Dijkstra(g), [])
