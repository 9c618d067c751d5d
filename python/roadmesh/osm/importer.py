"""An OpenStreetMap extract into the road database: link table, node table,
speed-profile file and turn restrictions file.

An import changes everything or nothing. Arguments, paths and tables are
checked before the extract is read; the files are written beside their
targets; the tables are written in one transaction, and only once it has
committed are the files renamed into place. Imports that share a table or
an output folder take turns."""

import os
import signal
import threading
import time
from contextlib import ExitStack, contextmanager
from dataclasses import dataclass

from roadmesh.osm.arguments import check_dataset, check_extract, check_outputs, check_seed, check_text
from roadmesh.osm.network import read_extract
from roadmesh.osm.output_files import StagedFile, folder_locks, remove_leftovers
from roadmesh.osm.profiles import write_profile_file
from roadmesh.osm.restrictions import forbidden_turns, write_turn_pairs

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


@contextmanager
def _counter(enabled, description, total=None, unit=" objects"):
    """A callable taking counts for a tqdm bar, or None."""
    if not enabled:
        yield None
        return
    from tqdm import tqdm
    bar = tqdm(desc=description, total=total, unit=unit, leave=False)
    try:
        yield bar.update
    finally:
        bar.close()


def import_extract(extract, table="links", nodes_table="nodes", profile_file=None, dataset="speeds",
                   turn_restrictions=None, conninfo="", meshcode=DEFAULT_MESHCODE, seed=DEFAULT_SEED,
                   progress=True, replace=False):
    """Imports the drivable road network of an OpenStreetMap extract.

    - table: the link table created with the columns of the road database
      (linkcode, h5key, basic_length, ffspeed, geom, count, meshcode,
      fnodecode, tnodecode) plus wayid, highway and name; None skips it.
    - nodes_table: the links' end points (nodecode, geom in EPSG 4301) for
      get_nearest_node; None skips it.
    - replace: an existing table of either name is replaced only when set,
      and never when other objects (views, foreign keys, ...) depend on it.
    - profile_file, dataset: the synthetic speed profiles (HDF5); None skips.
    - turn_restrictions: the file of forbidden link pairs; None skips.
    - conninfo: a PostgreSQL connection string; where it and the PG*
      variables name nothing, Drmhelper's defaults apply.
    - meshcode: written in every row; OSM node ids are unique, so one mesh
      code keeps meshcode || nodecode a unique node key.
    - count: each link's count is its way's version number.
    Table names follow Drmhelper's rule (table or schema.table, a part in
    double quotes keeps dots and quotes). Bad arguments raise ValueError
    (OSError for paths) before anything is read or written; an extract
    without drivable links is refused; a failure at any point leaves the
    tables and files as they were."""
    started = time.monotonic()
    extract = check_extract(extract)
    tables = {what: name for what, name in (("link table", table), ("node table", nodes_table)) if name is not None}
    outputs = {what: path for what, path in (("profile file", profile_file),
                                             ("turn restrictions file", turn_restrictions)) if path is not None}
    _check_arguments(extract, tables, outputs, dataset if profile_file is not None else "speeds", seed, meshcode)
    with ExitStack() as stack:
        conn, targets, staged = _claim(stack, tables, outputs, conninfo, replace)
        network, pairs = _read(extract, progress)
        if "profile file" in staged:
            links = network.links
            with _counter(progress, "writing speed profiles", len(links), " links") as counted:
                write_profile_file(staged["profile file"].path, dataset, [link.ffspeed for link in links],
                                   [link.highway for link in links], seed,
                                   {"seed": seed, "source": os.path.basename(extract)}, counted)
        if "turn restrictions file" in staged:
            write_turn_pairs(staged["turn restrictions file"].path, pairs)
        with _InterruptHold() as hold:
            if conn is None:
                hold.start()
            else:
                _write_tables(conn, targets, network, meshcode, replace, progress, hold)
            for file in staged.values():
                file.publish()
    return ImportResult(network, pairs, time.monotonic() - started)


def _check_arguments(extract, tables, outputs, dataset, seed, meshcode):
    if tables:
        from roadmesh.osm.targets import table_identifier
        for name in tables.values():
            table_identifier(name)
    check_dataset(dataset)
    check_seed(seed)
    check_text("meshcode", meshcode)
    check_outputs(extract, outputs)


def _claim(stack, tables, outputs, conninfo, replace):
    """Connects, resolves and locks the tables and the output folders (for
    as long as stack lasts), refuses tables in the way, and stages the output
    files. Returns (connection or None, {what: Target}, {what: StagedFile})."""
    conn, targets = None, {}
    if tables:
        from roadmesh.osm import targets as tg
        from roadmesh.osm.connection import connect
        conn = stack.enter_context(connect(conninfo))
        targets = {what: tg.resolve(conn, what, name) for what, name in tables.items()}
        tg.refuse_same(list(targets.values()))
    # Folders before tables, each in sorted order: one order for every import.
    stack.enter_context(folder_locks(outputs.values()))
    if conn is not None:
        tg.lock(conn, targets.values())
        for target in targets.values():
            tg.check(conn, target, replace)
    staged = {}
    for what, path in outputs.items():
        remove_leftovers(path)
        staged[what] = StagedFile(path, what)
        stack.callback(staged[what].discard)
    return conn, targets, staged


def _read(extract, progress):
    """The network of the extract and its forbidden turns; an extract without
    drivable links is refused."""
    with _counter(progress, "reading " + os.path.basename(extract)) as counted:
        try:
            network = read_extract(extract, counted)
        except RuntimeError as e:   # osmium's word for a file it cannot read
            raise RuntimeError("OpenStreetMap extract %s: %s" % (extract, e)) from None
    if not network.links:
        raise ValueError("OpenStreetMap extract %s holds no drivable links (%d ways read, %d drivable): "
                         "nothing imported" % (extract, network.counts.ways_read, network.counts.drivable_ways))
    pairs, outcome = forbidden_turns(network.restrictions, network.links)
    network.counts.restrictions = dict(outcome)
    return network, pairs


def _write_tables(conn, targets, network, meshcode, replace, progress, hold):
    from roadmesh.osm.postgis import load_links, load_nodes

    with conn.transaction():
        if "link table" in targets:
            t = targets["link table"]
            load_links(conn, t, network.links, meshcode,
                       _bar(progress, "copying links into " + t.table, len(network.links), " links"), replace)
        if "node table" in targets:
            t = targets["node table"]
            load_nodes(conn, t, network.nodes,
                       _bar(progress, "copying nodes into " + t.table, len(network.nodes), " nodes"), replace)
        hold.start()


class _InterruptHold:
    """From start() on, holds Ctrl-C back until the block ends, so that an
    interrupt cannot fall between the commit of the tables and the renames
    of the files; a held interrupt is delivered then. Only the main thread
    receives SIGINT, so elsewhere this does nothing."""

    def __enter__(self):
        self.previous, self.held = None, False
        return self

    def start(self):
        if threading.current_thread() is threading.main_thread():
            self.previous = signal.signal(signal.SIGINT, self._hold)

    def _hold(self, signum, frame):
        self.held = True

    def __exit__(self, *exc):
        if self.previous is not None:
            signal.signal(signal.SIGINT, self.previous)
            if self.held:
                signal.raise_signal(signal.SIGINT)
        return False
