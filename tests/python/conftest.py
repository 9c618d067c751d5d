import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The in-place build, unless PYTHONPATH names another (a sanitizer build, say).
BUILT = os.path.join(ROOT, "build", "release", "python")
if BUILT not in sys.path:
    sys.path.append(BUILT)

import pytest

TOOLS = os.path.join(ROOT, "tools")
if TOOLS not in sys.path:
    sys.path.insert(0, TOOLS)

PG_VARIABLES = ("PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE", "PGUSER", "PGPASSWORD", "PGSERVICE",
                "PGSERVICEFILE")


@pytest.fixture(scope="session")
def pg():
    """One private PostgreSQL + PostGIS server for the whole test session,
    named by the PG* variables of the process while it runs. Every statement
    is logged, so tests can read the SQL the library sent."""
    from pgcluster import PgCluster

    saved = {k: os.environ.pop(k) for k in PG_VARIABLES if k in os.environ}
    with PgCluster(settings={"log_statement": "all"}) as cluster:
        os.environ.update(cluster.env)
        try:
            yield cluster
        finally:
            for k in PG_VARIABLES:
                os.environ.pop(k, None)
            os.environ.update(saved)


@pytest.fixture(scope="module")
def dask_client():
    """A Dask LocalCluster of two worker processes with one thread each, and
    its client. The workers import the package as this process does, and
    these tests (they unpickle the tests' own search classes from here)."""
    distributed = pytest.importorskip("distributed")
    import logging

    import dask

    import roadmesh

    here = os.path.dirname(os.path.abspath(__file__))
    worker_path = os.pathsep.join([os.path.dirname(os.path.dirname(roadmesh.__file__)), here, TOOLS])
    with dask.config.set({"distributed.nanny.pre-spawn-environ.PYTHONPATH": worker_path}):
        cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                           dashboard_address=None, silence_logs=logging.CRITICAL)
    c = distributed.Client(cluster)
    try:
        yield c
    finally:
        c.close()
        cluster.close()


TURN_RESTRICTIONS = os.path.join(ROOT, "data", "turn_restrictions.csv")


@pytest.fixture
def turn_restrictions():
    """Writes the turn restrictions file that the time-dependent search reads
    (a list of lines, str or bytes, each given a line feed, or bytes as they
    stand), returns the bytes written, and puts the previous file back
    afterwards."""
    saved = open(TURN_RESTRICTIONS, "rb").read() if os.path.exists(TURN_RESTRICTIONS) else None

    def write(content):
        if not isinstance(content, bytes):
            content = b"".join((line if isinstance(line, bytes) else line.encode()) + b"\n" for line in content)
        with open(TURN_RESTRICTIONS, "wb") as f:
            f.write(content)
        return content

    try:
        yield write
    finally:
        if saved is None:
            if os.path.exists(TURN_RESTRICTIONS):
                os.remove(TURN_RESTRICTIONS)
        else:
            with open(TURN_RESTRICTIONS, "wb") as f:
                f.write(saved)
