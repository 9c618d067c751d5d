"""The importer's connection to PostgreSQL: the settings Drmhelper would
use (the database layer's defaults and rule, through the extension), and
errors that never repeat the settings (a connection string may hold a
password, and its host and user are nobody else's business)."""

import os
import re

import psycopg

from roadmesh import _roadmesh

# Where the connection settings name nothing, the same place Drmhelper() uses:
# ((keyword, keywords, variables, value), ...), the database layer's table.
DEFAULTS = _roadmesh._connection_defaults()

MALFORMED = "the connection string (--dsn, conninfo) is malformed: expected libpq's keyword=value or URI form"


def connection_settings(conninfo: str = "") -> str:
    """The connection string Drmhelper(conninfo) connects with: conninfo
    with DEFAULTS added for host, port, database and user where neither it
    nor the PG* variables name them (a service names everything itself). A
    malformed one is a ValueError that does not repeat it."""
    try:
        return _roadmesh._connection_settings(conninfo)
    except _roadmesh.DatabaseError:
        raise ValueError(MALFORMED) from None


def connect(conninfo=""):
    """An autocommit connection. A malformed connection string is a
    ValueError; a failed connection an OperationalError whose text keeps
    the server's reason but none of the settings."""
    try:
        settings = connection_settings(conninfo)
        values = psycopg.conninfo.conninfo_to_dict(settings)
    except (ValueError, psycopg.Error):
        raise ValueError(MALFORMED) from None
    try:
        return psycopg.connect(settings, autocommit=True)
    except psycopg.Error as e:
        secrets = [str(v) for v in values.values()] + [v for k, v in os.environ.items() if k.startswith("PG")]
        raise psycopg.OperationalError("cannot connect to the database that the connection settings (--dsn, "
                                       "conninfo, PG* variables) name: " + masked_reason(str(e), secrets)) from None


def masked_reason(message, secrets):
    """libpq's reason for a failed connection on one line, without the
    socket or host it tried, quoted names, or any of the secrets."""
    reason = message.rsplit(" failed: ", 1)[-1]
    reason = re.sub(r"^(connection is bad|connection failed):\s*", "", reason)
    reason = re.sub(r"(FATAL|ERROR):\s+", "", reason)
    reason = re.sub(r'"[^"]*"|\'[^\']*\'', "…", reason)
    for secret in sorted(secrets, key=len, reverse=True):
        if len(secret) >= 3:
            reason = reason.replace(secret, "…")
    return " ".join(reason.split())
