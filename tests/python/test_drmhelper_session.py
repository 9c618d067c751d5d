"""Every database read of a Drmhelper leaves the server and the session as it
found them, whatever the SQL it runs calls, and can be interrupted."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

import roadmesh
import sample_network as sn
from child import run_child
from db_tables import link, load

ORIGIN, DESTINATION, RADIUS = (139.70, 35.60), (139.71, 35.60), 200
INSIDE = [(139.7001, 35.6), (139.7005, 35.6)]  # lies wholly in the box of ORIGIN, DESTINATION, RADIUS
NODES = [("a", (139.70, 35.60)), ("b", (139.71, 35.60))]

# Each read path, given a source: a view over the session's tables that
# calls what the test names, or the subgraph condition itself.
READS = {
    "make_graph": "h.make_graph('probe_links', 0, 0)",
    "make_graph2": "h.make_graph('probe_links', 0, 0, 100, 5)",
    "make_subgraph": "h.make_subgraph(%r, %r, CONDITION, %d)" % (ORIGIN, DESTINATION, RADIUS),
    "get_nearest_node": "h.get_nearest_node((139.70, 35.60), 'probe_nodes')",
}


@pytest.fixture
def session_tables(pg):
    """links (read by make_subgraph) and session_links in public, tables of
    the same names with other links in schema other, and session_nodes."""
    load(pg, "links", [link("public_link", INSIDE)])
    load(pg, "session_links", [link("public_link", INSIDE)])
    pg.psql("DROP SCHEMA IF EXISTS other CASCADE; CREATE SCHEMA other;")
    load(pg, "other.links", [link("other_link", INSIDE)])
    load(pg, "other.session_links", [link("other_link", INSIDE)])
    sn.load_nodes(pg.env, "session_nodes", NODES)
    yield pg
    # Sessions of a test that failed may still hold their views.
    pg.psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name LIKE 'session_probe%%';")
    pg.psql("DROP SCHEMA other CASCADE; DROP VIEW IF EXISTS probe_links, probe_nodes;"
            " SELECT lo_unlink(oid) FROM pg_largeobject_metadata;")


def prepare(pg, expression):
    """Makes the views of the table paths call expression; returns the
    condition for make_subgraph."""
    pg.psql("CREATE OR REPLACE VIEW probe_links AS SELECT * FROM session_links WHERE %s;"
            " CREATE OR REPLACE VIEW probe_nodes AS SELECT * FROM session_nodes WHERE %s;" % (expression, expression))
    return expression


def read(h, path, condition):
    # (Not in the children: an eval that raises KeyboardInterrupt makes the
    # interpreter exit as if killed by SIGINT, even when it is caught.)
    return eval(READS[path], {"h": h, "CONDITION": condition})


def edge_ids(g):
    return {g.get_edge(i).id for i in range(g.edge_num)}


# The sleeping statements name no marker of their own (the sleep is in a
# view), so the helper's session carries one.
SLEEPING = ("SELECT count(*) FROM pg_stat_activity WHERE application_name = '%s' AND state = 'active'"
            " AND wait_event = 'PgSleep';")


def sleeping(pg, marker):
    return int(pg.psql(SLEEPING % marker).strip())


EFFECTS = ("lo_from_bytea(0, 'x') > 0 AND set_config('search_path', 'other, public', false) IS NOT NULL"
           " AND pg_try_advisory_lock(42)")


@pytest.mark.parametrize("path", sorted(READS))
def test_a_read_leaves_no_large_object_lock_or_setting_behind(session_tables, path):
    pg = session_tables
    h = roadmesh.Drmhelper()
    read(h, path, prepare(pg, EFFECTS))
    assert pg.psql("SELECT count(*) FROM pg_largeobject_metadata;").strip() == "0"
    assert pg.psql("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory';").strip() == "0"
    # Later builds on the helper still find the tables of schema public.
    assert edge_ids(h.make_graph("session_links", 0, 0)) == {"public_link"}
    assert edge_ids(h.make_subgraph(ORIGIN, DESTINATION, "true", RADIUS)) == {"public_link"}


@pytest.mark.parametrize("path", sorted(READS))
def test_a_read_runs_in_a_read_only_transaction(session_tables, path):
    pg = session_tables
    pg.psql("DROP SEQUENCE IF EXISTS probe_sequence; CREATE SEQUENCE probe_sequence;")
    h = roadmesh.Drmhelper()
    with pytest.raises(roadmesh.DatabaseError, match="read-only transaction"):
        read(h, path, prepare(pg, "nextval('probe_sequence') > 0"))
    # A sequence does not go back on rollback: only a refusal leaves it unused.
    assert pg.psql("SELECT is_called FROM probe_sequence;").strip() == "f"


CHILD_PRELUDE = """
import os, signal, subprocess, sys, threading, time

def sleeping(marker):
    return int(subprocess.run(["psql", "-X", "-A", "-t", "-c", %r %% marker], capture_output=True, text=True,
                              check=True).stdout)
""" % SLEEPING


@pytest.mark.parametrize("path", sorted(READS))
def test_ctrl_c_cancels_the_statement_and_raises_keyboard_interrupt(session_tables, path):
    pg = session_tables
    marker = "session_probe_interrupt_%s" % path
    condition = prepare(pg, "pg_sleep(600) IS NOT NULL")
    log_start = len(pg.server_log())
    out = run_child(CHILD_PRELUDE + textwrap.dedent("""
        h = roadmesh.Drmhelper("application_name=%(marker)s")

        def interrupt():
            while sleeping(%(marker)r) == 0:
                time.sleep(0.05)
            os.kill(os.getpid(), signal.SIGINT)

        threading.Thread(target=interrupt, daemon=True).start()
        CONDITION = %(condition)r
        try:
            %(read)s
            print("returned")
        except KeyboardInterrupt:
            print("interrupted")
        print("sleeping", sleeping(%(marker)r), "links", h.link_count)
        # The helper serves the next call on the same session.
        print("edges", h.make_graph("session_links", 0, 0).edge_num)
        """ % {"marker": marker, "read": READS[path], "condition": condition}), timeout=120)
    assert out.split() == ["interrupted", "sleeping", "0", "links", "0", "edges", "1"]
    assert "canceling statement due to user request" in pg.server_log()[log_start:]


def test_a_statement_of_a_killed_client_does_not_keep_running(session_tables):
    pg = session_tables
    marker = "session_probe_killed_client"
    code = ("import roadmesh\nh = roadmesh.Drmhelper('application_name=%s')\n"
            "h.make_subgraph(%r, %r, 'pg_sleep(600) IS NOT NULL', %d)" % (marker, ORIGIN, DESTINATION, RADIUS))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.dirname(roadmesh.__file__),
                                                        os.environ.get("PYTHONPATH", "")]))
    child = subprocess.Popen([sys.executable, "-c", code], env=env)
    try:
        deadline = time.monotonic() + 60
        while sleeping(pg, marker) == 0:
            assert child.poll() is None, "the child ended before its statement ran"
            assert time.monotonic() < deadline, "the child's statement never started"
            time.sleep(0.05)
    finally:
        child.send_signal(signal.SIGKILL)
        child.wait()
    deadline = time.monotonic() + 60
    while sleeping(pg, marker) > 0:
        assert time.monotonic() < deadline, "the statement of the killed client is still running"
        time.sleep(0.2)
