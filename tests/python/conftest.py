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


TURN_RESTRICTIONS = os.path.join(ROOT, "data", "turn_restrictions.csv")


@pytest.fixture
def turn_restrictions():
    """Writes the turn restrictions file the module reads at every search:
    call it with a list of lines (str or bytes, joined by line feeds, one
    after the last) or with the file's bytes as they stand. The previous
    content (or the file's absence) is restored afterwards."""
    try:
        with open(TURN_RESTRICTIONS, "rb") as f:
            saved = f.read()
    except FileNotFoundError:
        saved = None
    made_folder = not os.path.isdir(os.path.dirname(TURN_RESTRICTIONS))

    def write(content):
        if not isinstance(content, bytes):
            content = b"".join((line if isinstance(line, bytes) else line.encode()) + b"\n" for line in content)
        os.makedirs(os.path.dirname(TURN_RESTRICTIONS), exist_ok=True)
        with open(TURN_RESTRICTIONS, "wb") as f:
            f.write(content)
        return content

    yield write
    if saved is not None:
        with open(TURN_RESTRICTIONS, "wb") as f:
            f.write(saved)
    elif os.path.exists(TURN_RESTRICTIONS):
        os.remove(TURN_RESTRICTIONS)
        if made_folder:
            os.rmdir(os.path.dirname(TURN_RESTRICTIONS))
