"""Every kind of failure of the library reaches Python as one exception type,
with its text word for word: a case for each failure class of the C++
library (roadmesh/errors.h), through the public API. The type is compared
exactly, not as a subclass."""

import os
import textwrap

import pytest

import roadmesh
from child import run_child
from conftest import TURN_RESTRICTIONS
from db_tables import link, load
from test_drmhelper_session import CHILD_PRELUDE

NOT_SET = ("ERROR: hyperpath not set, please conduct Hyperpath::run(string _oid, string _did, float* weights_min, "
           "float* weights_max, const float* h) first")


def line():
    """a -> b -> c, and d without edges."""
    g = roadmesh.Graph(0, 0)
    g.add_edge("ab", "a", "b")
    g.add_edge("bc", "b", "c")
    g.add_vertex("d")
    return g


def dijkstra_from(origin):
    d = roadmesh.Dijkstra(line())
    d.run(origin, [1.0, 1.0])
    return d


def without_turn_restrictions_file(request):
    request.getfixturevalue("turn_restrictions")  # puts the file back afterwards
    if os.path.exists(TURN_RESTRICTIONS):
        os.remove(TURN_RESTRICTIONS)


def td_run_without_turn_restrictions_file(request):
    request.getfixturevalue("pg")
    without_turn_restrictions_file(request)
    roadmesh.Hyperpath_TD(line()).run("a", "c", 0, roadmesh.Drmhelper(), 0.0)


def td_run_departing_at_minus_one(request):
    request.getfixturevalue("pg")
    roadmesh.Hyperpath_TD(line()).run("a", "c", -1, roadmesh.Drmhelper(), 0.0)


def td_run_on_a_graph_the_helper_did_not_build(request):
    request.getfixturevalue("pg")
    request.getfixturevalue("turn_restrictions")([])
    roadmesh.Hyperpath_TD(line()).run("a", "c", 0, roadmesh.Drmhelper(), 0.0)


def open_missing_profile_file(request):
    request.getfixturevalue("pg")
    roadmesh.Drmhelper().open_hdf("/nonexistent/profiles.h5", "speeds")


def unknown_link_attributes(request):
    request.getfixturevalue("pg")
    roadmesh.Drmhelper().link_attributes("nowhere")


# (call given the test's request, Python type, text); the id names the C++ class.
CASES = [
    pytest.param(td_run_without_turn_restrictions_file, RuntimeError,
                 "Unable to open turn restrictions file '%s': No such file or directory"
                 % roadmesh.TURN_RESTRICTIONS_CSV_PATH, id="Error"),
    pytest.param(lambda request: line().get_vertex("nowhere"), IndexError,
                 "unordered_map::at: key not found: 'nowhere'", id="NotFound-identifier"),
    pytest.param(lambda request: line().get_edge(7), IndexError, "edge index out of range", id="NotFound-index"),
    pytest.param(unknown_link_attributes, IndexError, "unordered_map::at: key not found: 'nowhere'",
                 id="NotFound-LinkNotFound"),
    pytest.param(td_run_on_a_graph_the_helper_did_not_build, IndexError,
                 "unordered_map::at: key not found: 'ab': link ab is not in the link tables of this Drmhelper"
                 " (the graph was not built by it)", id="NotFound-not-in-helper-tables"),
    pytest.param(lambda request: roadmesh.Graph(-1, 0), ValueError, "vertex_capacity must not be negative, got -1",
                 id="InvalidInput"),
    pytest.param(td_run_departing_at_minus_one, ValueError,
                 "departure: expected seconds after midnight, 0 or more and less than 604800 (7 days), got -1",
                 id="InvalidInput-departure"),
    pytest.param(lambda request: roadmesh.Dijkstra(line()).run("zz", [1.0, 1.0]), RuntimeError,
                 "ERROR: vertex not exist: zz", id="UnknownVertex"),
    pytest.param(lambda request: dijkstra_from("a").get_path("a", "d"), RuntimeError,
                 "ERROR: d unaccessible from a", id="Unreachable"),
    pytest.param(lambda request: roadmesh.Dijkstra(line()).get_path("a", "b"), RuntimeError,
                 "ERROR: the search has not run; call run first", id="NoResult-Dijkstra"),
    pytest.param(lambda request: dijkstra_from("b").get_path("a", "c"), RuntimeError,
                 "ERROR: the search ran from b, not from a; run it from a first", id="NoResult-other-origin"),
    pytest.param(lambda request: roadmesh.Hyperpath(line()).get_path_rec("a", "c"), RuntimeError, NOT_SET,
                 id="NoResult-Hyperpath"),
    pytest.param(lambda request: roadmesh.Hyperpath_TD(line()).get_path_rec("a", "c"), RuntimeError, NOT_SET,
                 id="NoResult-Hyperpath_TD"),
    pytest.param(lambda request: roadmesh.Drmhelper("password=s3cr3t dbname"), roadmesh.DatabaseError,
                 "invalid connection string (not shown, as it may hold a password)", id="DatabaseError"),
    pytest.param(open_missing_profile_file, RuntimeError,
                 "cannot open the profile file: file '/nonexistent/profiles.h5', dataset 'speeds'",
                 id="ProfileStoreError"),
]


@pytest.mark.parametrize("call, python_type, text", CASES)
def test_failure_reaches_python_as_its_type_with_its_text(request, call, python_type, text):
    with pytest.raises(Exception) as raised:
        call(request)
    assert type(raised.value) is python_type, repr(raised.value)
    assert str(raised.value) == text


def test_database_error_is_a_runtime_error_of_the_package():
    assert issubclass(roadmesh.DatabaseError, RuntimeError)
    assert roadmesh.DatabaseError.__module__ == "roadmesh" and roadmesh.DatabaseError.__name__ == "DatabaseError"


def test_interrupted_database_call_raises_keyboard_interrupt(pg):
    """DatabaseInterrupted: the signal handler's KeyboardInterrupt, as it is."""
    load(pg, "errors_links", [link("l0", [(139.7001, 35.6), (139.7005, 35.6)])])
    pg.psql("CREATE OR REPLACE VIEW errors_sleeping AS SELECT * FROM errors_links WHERE pg_sleep(600) IS NOT NULL;")
    out = run_child(CHILD_PRELUDE + textwrap.dedent("""
        h = roadmesh.Drmhelper("application_name=errors_probe")

        def interrupt():
            while sleeping("errors_probe") == 0:
                time.sleep(0.05)
            os.kill(os.getpid(), signal.SIGINT)

        threading.Thread(target=interrupt, daemon=True).start()
        try:
            h.make_graph("errors_sleeping", 0, 0)
        except BaseException as e:
            print(type(e).__name__, repr(str(e)))
        """), timeout=120)
    assert out.split() == ["KeyboardInterrupt", "''"]
