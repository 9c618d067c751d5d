"""An OpenStreetMap extract into the road database: link table, node table,
speed-profile file and turn restrictions file."""

import os
import time
from dataclasses import dataclass

from roadmesh.osm.network import read_extract
from roadmesh.osm.profiles import speed_profiles, write_profiles
from roadmesh.osm.restrictions import forbidden_turns, write_turn_restrictions

DEFAULT_MESHCODE = "osm"
DEFAULT_SEED = 2026


@dataclass
class ImportResult:
    network: object          # the Network read (links in h5key order)
    turn_pairs: list         # forbidden (from linkcode, to linkcode) pairs
    seconds: float


def _bar(enabled, description, total=None, unit="rows"):
    """A wrapper giving a tqdm progress bar over an iterable, or nothing."""
    if not enabled:
        return lambda rows: rows
    from tqdm import tqdm
    return lambda rows: tqdm(rows, desc=description, total=total, unit=unit, leave=False)


def import_extract(extract, table="links", nodes_table="nodes", profile_file=None, dataset="speeds",
                   turn_restrictions=None, conninfo="", meshcode=DEFAULT_MESHCODE, seed=DEFAULT_SEED,
                   progress=True):
    """Imports the drivable road network of an OpenStreetMap extract.

    - table: the link table (re)created with the columns of the road
      database (linkcode, h5key, basic_length, ffspeed, geom, count,
      meshcode, fnodecode, tnodecode) plus wayid, highway and name; None
      skips it.
    - nodes_table: the links' end points (nodecode, geom in EPSG 4301) for
      get_nearest_node; None skips it.
    - profile_file, dataset: the synthetic speed profiles (HDF5); None skips.
    - turn_restrictions: the file of forbidden link pairs; None skips.
    - conninfo: a PostgreSQL connection string; where it and the PG*
      variables name nothing, Drmhelper's defaults apply.
    - meshcode: written in every row; OSM node ids are unique, so one mesh
      code keeps meshcode || nodecode a unique node key.
    - count: each link's count is its way's version number.
    Everything in the database is written in one transaction."""
    started = time.monotonic()
    if not os.path.isfile(extract):
        raise FileNotFoundError("OpenStreetMap extract %s: no such file" % extract)
    if table is not None or nodes_table is not None:
        from roadmesh.osm.postgis import table_identifier
        for name in (table, nodes_table):
            if name is not None:
                table_identifier(name)          # refuses a malformed name before any work
        if table is not None and table == nodes_table:
            raise ValueError("link table and node table are both %r: expected two tables" % table)
    reading = None
    if progress:
        from tqdm import tqdm
        reading = tqdm(desc="reading " + os.path.basename(str(extract)), unit=" objects", leave=False)
    try:
        network = read_extract(extract, None if reading is None else reading.update)
    finally:
        if reading is not None:
            reading.close()
    links = network.links
    pairs, outcome = forbidden_turns(network.restrictions, links)
    network.counts.restrictions = dict(outcome)

    if table is not None or nodes_table is not None:
        import psycopg

        from roadmesh.osm.postgis import connection_settings, load_links, load_nodes
        with psycopg.connect(connection_settings(conninfo)) as conn:
            if table is not None:
                load_links(conn, table, links, meshcode,
                           _bar(progress, "copying links into " + table, len(links), " links"))
            if nodes_table is not None:
                load_nodes(conn, nodes_table, network.nodes,
                           _bar(progress, "copying nodes into " + nodes_table, len(network.nodes), " nodes"))
    if profile_file is not None:
        profiles = speed_profiles([link.ffspeed for link in links], [link.highway for link in links], seed)
        write_profiles(profile_file, dataset, profiles, {"seed": seed, "source": os.path.basename(str(extract))})
    if turn_restrictions is not None:
        write_turn_restrictions(turn_restrictions, pairs)
    return ImportResult(network, pairs, time.monotonic() - started)
