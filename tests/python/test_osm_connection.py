"""The importer connects where Drmhelper connects: the connection defaults
and the completion of a connection string are the database layer's, taken
through the extension, not a copy of them."""

import psycopg
import pytest

import roadmesh
from roadmesh.osm import connection

PG_VARIABLES = ("PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE", "PGUSER", "PGSERVICE")


@pytest.mark.parametrize("environment", [{}, {"PGHOST": "elsewhere"}, {"PGDATABASE": ""}, {"PGSERVICE": "s"}])
@pytest.mark.parametrize("conninfo", ["", "host=h port=6000", "hostaddr=10.0.0.1", "postgresql://u@h:5433/db",
                                      "service=s", "dbname='it\\'s' password=p"])
def test_settings_are_drmhelpers(monkeypatch, environment, conninfo):
    for name in PG_VARIABLES:
        monkeypatch.delenv(name, raising=False)
    for name, value in environment.items():
        monkeypatch.setenv(name, value)
    settings = connection.connection_settings(conninfo)
    assert settings == roadmesh._roadmesh._connection_settings(conninfo)
    given = psycopg.conninfo.conninfo_to_dict(conninfo)
    completed = psycopg.conninfo.conninfo_to_dict(settings)
    assert {k: v for k, v in completed.items() if k in given} == given


def test_defaults_are_the_database_layers():
    assert connection.DEFAULTS == roadmesh._roadmesh._connection_defaults()
    assert {keyword: value for keyword, _, _, value in connection.DEFAULTS} == {
        "host": "localhost", "port": "5432", "dbname": "testdb", "user": "postgres"}


def test_malformed_string_is_a_value_error_that_keeps_its_secrets():
    with pytest.raises(ValueError, match="is malformed") as refused:
        connection.connection_settings("password=hunter2 nonsense")
    assert "hunter2" not in str(refused.value)
