"""What an import may change, captured so a test can check that a refused
or failed import changed none of it: the rows of tables (or their absence)
and every entry of output folders (bytes, mode, link target)."""

import os

import osm_fixtures as fx
from roadmesh.osm import import_extract


def table_state(pg, table_sql):
    """None for no such table, else a digest of its rows."""
    exists = pg.psql("SELECT to_regclass('%s') IS NOT NULL" % table_sql.replace("'", "''")).strip() == "t"
    if not exists:
        return None
    return pg.psql("SELECT count(*), md5(coalesce(string_agg(t::text, '|' ORDER BY t::text), '')) FROM %s t"
                   % table_sql).strip()


def folder_state(folder):
    out = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.islink(path):
            out[name] = ("link", os.readlink(path))
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                out[name] = ("file", f.read(), oct(os.stat(path).st_mode & 0o7777))
        else:
            out[name] = ("other",)
    return out


def state(pg, tables, folders):
    return ({t: table_state(pg, t) for t in tables}, {str(f): folder_state(f) for f in folders})


def town_extract(folder, ways=fx.TOWN_WAYS, name="town.osm"):
    return fx.write_osm(folder / name, fx.TOWN_NODES, ways)


def previous_import(folder, links="prev_links", nodes="prev_nodes", ways=fx.TOWN_WAYS[:3]):
    """An earlier import of part of the town: tables, a profile file and a
    turn restrictions file that a later import must keep or replace whole.
    Returns the keyword arguments that write the same targets."""
    extract = town_extract(folder, ways, "previous.osm")
    targets = dict(table=links, nodes_table=nodes, profile_file=str(folder / "speeds.h5"),
                   turn_restrictions=str(folder / "turns.csv"))
    import_extract(extract, progress=False, replace=True, **fx.WHOLE_TOWN, **targets)
    os.remove(extract)
    with open(targets["turn_restrictions"], "w") as f:      # an empty file would hide a truncation
        f.write("w100_0_f,w101_0_f\n")
    return targets
