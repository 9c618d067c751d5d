"""roadmesh.batch with the time-dependent hyperpath: a link table on the
private server and a profile file; the batch on threads equals a loop of
single searches, arrival and links, query for query."""

import math
from fractions import Fraction

import numpy as np
import pytest

import roadmesh
from batch_reference import TDNetwork, assert_td_matches, joined, loop_td
from db_tables import load
from roadmesh import batch


@pytest.fixture(scope="module")
def grid(pg, tmp_path_factory):
    return TDNetwork(pg, tmp_path_factory.mktemp("batch_td"), "batch_td_grid")


@pytest.fixture(autouse=True)
def restrictions(turn_restrictions, grid):
    # A few forbidden turns between links of the grid.
    turn_restrictions(["L0_0_1_0,L1_0_2_0", "L1_1_1_2,L1_2_1_3", "L2_2_2_1,L2_1_3_1"])


@pytest.mark.parametrize("threads, chunk_size", [(1, None), (2, None), (2, 1), (3, 4)])
def test_equals_the_loop(grid, threads, chunk_size):
    queries = grid.queries(60)
    search = batch.HyperpathTDSearch(grid.table, grid.profile, "speeds")
    result = batch.run(search, queries, threads=threads, chunk_size=chunk_size)
    assert_td_matches(result, loop_td(grid.helper, grid.graph, queries), queries)


def test_failures_are_rows(grid):
    queries = grid.queries(10)
    q = batch.run(batch.HyperpathTDSearch(grid.table, grid.profile, "speeds"), queries, as_frame=False).queries
    assert q["error"][1].startswith("IndexError: unordered_map::at: key not found")
    assert q["error"][2].startswith("ValueError: ") and q["error"][3].startswith("ValueError: ")
    assert all(math.isnan(a) for a in q["arrival"][1:4])
    assert q["error"][4] is None and q["arrival"][4] == 7200.0
    assert sum(e is None for e in q["error"]) == 7


# Departures no search can take: not whole seconds, whatever their type, or
# beyond what any search takes. Each fails its own row, and only that row.
NOT_WHOLE = [3600.5, np.float32(3600.5), Fraction(7, 2), np.float64(-0.25), math.nan, math.inf]
TOO_LARGE = [10**30, 2**64, 1e300]
# Whole seconds in any numeric type are the int they equal.
WHOLE = [np.int64(3600), 3600.0, np.float32(3600.0), Fraction(7200, 2), np.uint16(3600)]


@pytest.mark.parametrize("chunk_size", [None, 3])
def test_a_departure_or_spread_no_search_can_take_fails_only_its_row(grid, chunk_size):
    queries = grid.queries(40)
    given, plain = list(queries), list(queries)
    departures = dict(enumerate(NOT_WHOLE + TOO_LARGE + WHOLE, start=5))
    for row, value in departures.items():
        o, d, _, s = queries[row]
        given[row], plain[row] = (o, d, value, s), (o, d, 3600, s)
    o, d, t, _ = queries[30]
    given[30] = (o, d, t, 10**400)  # a spread no float holds
    search = batch.HyperpathTDSearch(grid.table, grid.profile, "speeds")
    result = joined(batch.stream(search, given, threads=2, chunk_size=chunk_size, as_frame=False))
    err = result.queries["error"]
    refused = list(range(5, 5 + len(NOT_WHOLE) + len(TOO_LARGE))) + [30]
    for row in refused[:len(NOT_WHOLE)]:
        assert err[row] == ("ValueError: queries: departure in row %d is %r, expected whole seconds after midnight"
                            % (row, given[row][2]))
    assert err[30].startswith("ValueError: queries: spread in row 30 is 1000")
    # Refused however the search words it; every other row as the loop
    # gives it, whole seconds of any type as the int they equal.
    expected = loop_td(grid.helper, grid.graph, plain)
    for row in refused:
        assert isinstance(err[row], str)
        expected[row] = (math.nan, [], err[row])
    assert_td_matches(result, expected, given)


def test_a_connection_string_names_the_database(grid, pg):
    conninfo = " ".join("%s=%s" % (k, v) for k, v in (
        ("host", pg.env["PGHOST"]), ("port", pg.env["PGPORT"]), ("dbname", pg.env["PGDATABASE"]),
        ("user", pg.env["PGUSER"])))
    queries = grid.queries(12)
    result = batch.run(batch.HyperpathTDSearch(grid.table, grid.profile, "speeds", conninfo), queries)
    assert_td_matches(result, loop_td(grid.helper, grid.graph, queries), queries)


def test_missing_profile_file_or_empty_table_is_refused_before_any_search(grid, pg, tmp_path):
    with pytest.raises(FileNotFoundError, match="nothing.h5"):
        batch.run(batch.HyperpathTDSearch(grid.table, str(tmp_path / "nothing.h5"), "speeds"), grid.queries(6))
    with pytest.raises(roadmesh.DatabaseError, match="batch_td_none"):
        batch.run(batch.HyperpathTDSearch("batch_td_none", grid.profile, "speeds"), grid.queries(6))
    load(pg, "batch_td_empty", [])
    with pytest.raises(ValueError, match="link table batch_td_empty: no links read"):
        batch.run(batch.HyperpathTDSearch("batch_td_empty", grid.profile, "speeds"), grid.queries(6))
    with pytest.raises(TypeError, match="dataset"):
        batch.HyperpathTDSearch(grid.table, grid.profile, "")


def test_each_thread_keeps_its_profile_blocks(grid):
    # One search object per thread for the whole batch: a profile block is
    # read at most once per thread, however many queries pass the link (and
    # none at all from a file the store maps).
    search = batch.HyperpathTDSearch(grid.table, grid.profile, "speeds")
    batch.run(search, grid.queries(80), threads=2)
    helper = search.loaded().helper
    assert helper.profile_reads <= 2 * grid.graph.edge_num
    assert isinstance(helper, roadmesh.Drmhelper)
