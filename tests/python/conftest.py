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
