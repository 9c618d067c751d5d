"""The tables an import writes: their names read by the rule Drmhelper
uses (the database layer's own), resolved on the server to the relation
they denote, checked, and locked against other imports for as long as the
import runs."""

import re
import sys
from dataclasses import dataclass

from psycopg import sql

from roadmesh import _roadmesh

# What the server calls each kind of relation that is not a plain table.
RELATION_KINDS = {"v": "view", "m": "materialized view", "p": "partitioned table", "f": "foreign table",
                  "S": "sequence", "i": "index", "I": "partitioned index", "c": "composite type",
                  "t": "TOAST table"}


def split_table_name(name: object) -> list[str]:
    """The parts of a table name, unquoted, as Drmhelper reads it (the
    database layer's rule, through the extension): table or schema.table;
    a part that starts with a double quote runs to the closing quote (""
    stands for one quote) and must end there; any other part runs to the
    next dot as written, case and quotes kept. Anything else is a
    ValueError naming the fault."""
    if not isinstance(name, str):
        raise ValueError(f"table name {name!r}: expected text")
    try:
        return list(_roadmesh._split_table_name(name))
    except _roadmesh.DatabaseError as e:
        raise ValueError(str(e)) from None
    except UnicodeError as e:
        raise ValueError(f"table name {name!r}: {e}") from None


def table_identifier(name: object) -> sql.Identifier:
    """An SQL identifier for a table name (see split_table_name) outside the
    server's own schemas (pg_temp, pg_catalog, ...)."""
    parts = split_table_name(name)
    if len(parts) == 2 and parts[0].startswith("pg_"):
        raise ValueError("table name %r: schema %s is the server's own (pg_temp would be dropped at the end of "
                         "the import); expected a schema of your database" % (name, parts[0]))
    return sql.Identifier(*parts)


@dataclass(frozen=True)
class Target:
    """A table an import writes, resolved: schema and table as the server
    names them."""
    what: str          # "link table" or "node table"
    name: str          # as given
    schema: str
    table: str

    @property
    def identifier(self):
        return sql.Identifier(self.schema, self.table)

    def __str__(self):
        return "%s %s" % (self.what, _shown(self.schema, self.table))

    @property
    def lock_text(self):
        return "roadmesh.osm %s" % _shown(self.schema, self.table)


_PLAIN = re.compile(r"^[a-z_][a-z0-9_]*$")


def _shown(schema, table):
    """schema.table as SQL text, parts quoted where SQL needs it."""
    return ".".join(p if _PLAIN.match(p) else '"%s"' % p.replace('"', '""') for p in (schema, table))


def _existing(cur, name):
    """(oid, schema, table, relkind, is partition) of the relation that name
    denotes under the session's search_path, or None."""
    cur.execute("SELECT c.oid, n.nspname, c.relname, c.relkind, c.relispartition FROM pg_class c"
                " JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = to_regclass(%s)",
                (table_identifier(name).as_string(cur),))
    return cur.fetchone()


def resolve(conn, what, name):
    """The Target that name denotes: the existing relation it finds on the
    session's search_path, else the table CREATE TABLE would make."""
    parts = split_table_name(name)
    with conn.cursor() as cur:
        found = _existing(cur, name)
        if found is not None:
            schema, table = found[1], found[2]
        elif len(parts) == 2:
            cur.execute("SELECT nspname FROM pg_namespace WHERE nspname = %s", (parts[0],))
            if cur.fetchone() is None:
                raise ValueError("%s %r: schema %s does not exist" % (what, name, parts[0]))
            schema, table = parts
        else:
            cur.execute("SELECT current_schema()")
            schema = cur.fetchone()[0]
            if schema is None:
                raise ValueError("%s %r: no schema on the search_path exists to create it in" % (what, name))
            table = parts[0]
    if schema.startswith("pg_") or schema == "information_schema":
        raise ValueError("%s %r is %s: a table of the server's own; expected a table of your database"
                         % (what, name, _shown(schema, table)))
    return Target(what, name, schema, table)


def refuse_same(targets):
    for i, t in enumerate(targets):
        for other in targets[:i]:
            if (t.schema, t.table) == (other.schema, other.table):
                raise ValueError("%s %r and %s %r are both %s: expected two tables"
                                 % (other.what, other.name, t.what, t.name, _shown(t.schema, t.table)))


def check(conn, target, replace):
    """Refuses to write target where an existing relation is in the way:
    one that is not a plain table, a table unless replace is set, and a
    table that other objects depend on (views, foreign keys, ...), which
    are named. Returns whether the table exists. Also checks that the name
    still denotes the same table."""
    with conn.cursor() as cur:
        found = _existing(cur, target.name)
        if found is None:
            return False
        oid, schema, table, kind, is_partition = found
        if (schema, table) != (target.schema, target.table):
            raise ValueError("%s %r now denotes %s: another session changed the database during the import"
                             % (target.what, target.name, _shown(schema, table)))
        if kind != "r" or is_partition:
            raise ValueError("%s exists as a %s, not a table: choose another name"
                             % (target, "partition" if is_partition else RELATION_KINDS.get(kind, "relation")))
        if not replace:
            raise ValueError("%s exists: pass --replace (replace=True) to replace it" % target)
        dependents = _dependents(cur, oid)
        if dependents:
            raise ValueError("%s cannot be replaced: %s depend%s on it; drop or change %s first"
                             % (target, ", ".join(dependents), "s" if len(dependents) == 1 else "",
                                "it" if len(dependents) == 1 else "them"))
    return True


def _dependents(cur, oid):
    """The objects that keep the table from being dropped without CASCADE:
    those that depend on it and do not belong to it (its own indexes,
    constraints, triggers and row type go with it), views named as views,
    and an extension the table belongs to."""
    cur.execute("""
        SELECT DISTINCT coalesce((SELECT pg_describe_object('pg_class'::regclass, r.ev_class, 0)
                                  FROM pg_rewrite r WHERE d.classid = 'pg_rewrite'::regclass AND r.oid = d.objid),
                                 pg_describe_object(d.classid, d.objid, 0))
        FROM pg_depend d
        WHERE d.refclassid = 'pg_class'::regclass AND d.refobjid = %(oid)s AND d.deptype = 'n'
          AND NOT EXISTS (SELECT 1 FROM pg_depend own
                          WHERE own.classid = d.classid AND own.objid = d.objid
                            AND own.refclassid = 'pg_class'::regclass AND own.refobjid = %(oid)s
                            AND own.deptype IN ('a', 'i'))
        UNION
        SELECT pg_describe_object(d.refclassid, d.refobjid, 0)
        FROM pg_depend d
        WHERE d.classid = 'pg_class'::regclass AND d.objid = %(oid)s AND d.deptype = 'e'
        ORDER BY 1""", {"oid": oid})
    return [row[0] for row in cur.fetchall()]


def lock(conn, targets, wait_note=sys.stderr):
    """Takes a session advisory lock for each target (sorted, so imports
    that share several never deadlock), held until unlock() or the
    connection closes; says on wait_note when it has to wait."""
    with conn.cursor() as cur:
        for target in sorted(targets, key=lambda t: t.lock_text):
            cur.execute("SELECT pg_try_advisory_lock(hashtextextended(%s, 0))", (target.lock_text,))
            if not cur.fetchone()[0]:
                print("waiting for another import writing %s" % target, file=wait_note, flush=True)
                cur.execute("SELECT pg_advisory_lock(hashtextextended(%s, 0))", (target.lock_text,))


def unlock(conn, targets):
    with conn.cursor() as cur:
        for target in targets:
            cur.execute("SELECT pg_advisory_unlock(hashtextextended(%s, 0))", (target.lock_text,))
