"""An OpenStreetMap extract into a network folder (roadmesh.Network's) and
or the road database: link table, node table, speed-profile file and turn
restrictions file.

An import changes everything or nothing. Arguments, paths and tables are
checked before the extract is read; the files and the network folder are
written beside their targets; the tables are written in one transaction,
and only once it has committed are the files and the folder renamed into
place. Imports that share a table or an output folder take turns."""

import os
import signal
import threading
import time
from contextlib import ExitStack, contextmanager
from dataclasses import dataclass

import numpy as np

from roadmesh.osm.arguments import (check_dataset, check_extract, check_outputs, check_seed, check_selection,
                                    check_text)
from roadmesh.osm.network import read_extract
from roadmesh.osm.output_files import StagedFile, StagedFolder, check_folder_target, folder_locks, remove_leftovers
from roadmesh.osm.profiles import write_profile_file
from roadmesh.osm.restrictions import forbidden_turn_indices, write_turn_pairs
from roadmesh.osm.selection import DEFAULT_KEEP, select
from roadmesh.osm.tags import DEFAULT_NETWORK

DEFAULT_MESHCODE = "osm"
DEFAULT_SEED = 2026
NETWORK_FOLDER = "network folder"


class _Default:
    """The default table names: "links" and "nodes" unless a network folder is
    the import's output."""

    def __repr__(self):
        return "<'links'/'nodes' unless out is given>"


DEFAULT = _Default()


@dataclass
class ImportResult:
    network: object          # the Network read (links in h5key order)
    turn_pairs: list         # forbidden (from linkcode, to linkcode) pairs
    seconds: float
    out: object = None       # the network folder written, or None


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


def import_extract(extract, table=DEFAULT, nodes_table=DEFAULT, profile_file=None, dataset="speeds",
                   turn_restrictions=None, conninfo="", meshcode=DEFAULT_MESHCODE, seed=DEFAULT_SEED,
                   progress=True, replace=False, out=None, network=DEFAULT_NETWORK, bbox=None, keep=DEFAULT_KEEP):
    """Imports the drivable road network of an OpenStreetMap extract.

    - out: a network folder to write (roadmesh.Network.open reads it): the
      links and nodes as GeoParquet, the profile file, the network's own
      turn restrictions and network.json; it needs no database. With out,
      tables are written only when named.
    - table: the link table created with the columns of the road database
      (linkcode, h5key, basic_length, ffspeed, geom, count, meshcode,
      fnodecode, tnodecode) plus wayid, highway and name; None skips it
      (default "links", or none with out).
    - nodes_table: the links' end points (nodecode, geom in EPSG 4301) for
      get_nearest_node; None skips it.
    - replace: an existing table of either name, or network folder, is
      replaced only when set; never a table that other objects (views,
      foreign keys, ...) depend on, nor a folder that is no network folder.
    - profile_file, dataset: the synthetic speed profiles (HDF5); None skips.
    - turn_restrictions: a file of forbidden link pairs besides the
      network folder's own (the searches' global file only when named
      here); None skips.
    - conninfo: a PostgreSQL connection string; where it and the PG*
      variables name nothing, Drmhelper's defaults apply.
    - meshcode: written in every row; OSM node ids are unique, so one mesh
      code keeps meshcode || nodecode a unique node key.
    - count: each link's count is its way's version number.
    - network: "drive" leaves out service roads and ways closed to the
      public (access, motor_vehicle, motorcar or vehicle = private or no,
      the most specific of them deciding) or open only to reach places on
      them (destination); "drive_service" keeps every drivable way. Ways
      are cut at the junctions among the network's own ways.
    - bbox: (west, south, east, north) in degrees, or that text
      "west,south,east,north": only links whose two end nodes lie inside
      are kept (their geometry is not cut). None: the whole extract.
    - keep: "largest" keeps the largest strongly connected component of
      the directed links (every kept node reaches every other) and counts
      what it drops (result.network.counts.dropped_links, dropped_nodes);
      "all" keeps every link.
    Turn restrictions, profiles and nodes are those of the kept links.
    Table names follow Drmhelper's rule (table or schema.table, a part in
    double quotes keeps dots and quotes). Bad arguments raise ValueError
    (OSError for paths) before anything is read or written; an extract
    without drivable links is refused; a failure at any point leaves the
    tables and files as they were."""
    started = time.monotonic()
    extract = check_extract(extract)
    if table is DEFAULT:
        table = "links" if out is None else None
    if nodes_table is DEFAULT:
        nodes_table = "nodes" if out is None else None
    tables = {what: name for what, name in (("link table", table), ("node table", nodes_table)) if name is not None}
    outputs = {what: path for what, path in (("profile file", profile_file),
                                             ("turn restrictions file", turn_restrictions)) if path is not None}
    _check_arguments(extract, tables, outputs, dataset if profile_file is not None or out is not None else "speeds",
                     seed, meshcode, out, replace)
    bbox = check_selection(network, bbox, keep)
    with ExitStack() as stack:
        conn, targets, staged = _claim(stack, tables, outputs, conninfo, replace, out)
        read, pairs = read_network(extract, progress, network, bbox, keep)
        profiles = None
        if "profile file" in staged or out is not None:
            profiles = (os.path.join(staged[NETWORK_FOLDER].path, "profiles.h5") if out is not None
                        else staged["profile file"].path)
            ffspeeds, highways = link_speeds_and_classes(read.links)
            with _counter(progress, "writing speed profiles", len(ffspeeds), " links") as counted:
                write_profile_file(profiles, dataset, ffspeeds, highways, seed,
                                   {"seed": seed, "source": os.path.basename(extract)}, counted,
                                   read.profile_draws())
            if "profile file" in staged and out is not None:
                import shutil
                shutil.copyfile(profiles, staged["profile file"].path)
        if "turn restrictions file" in staged:
            write_turn_pairs(staged["turn restrictions file"].path, pairs)
        if out is not None:
            _write_folder(staged[NETWORK_FOLDER].path, read, pairs, dataset,
                          source_record(extract, seed, meshcode, read, bbox, keep), progress)
        with _InterruptHold() as hold:
            if conn is None:
                hold.start()
            else:
                _write_tables(conn, targets, read, meshcode, replace, progress, hold)
            for file in staged.values():
                file.publish()
    folder = staged[NETWORK_FOLDER].target if out is not None else None
    return ImportResult(read, pairs, time.monotonic() - started, folder)


def _write_folder(path, network, pairs, dataset, source, progress):
    """The network folder's files, into the staged folder (the profile file
    is there already)."""
    with _counter(progress, "writing the network folder", None, " files"):
        _write_folder_of_arrays(path, network.links.arrays, pairs, dataset, source)


def _write_folder_of_arrays(path, arrays, pairs, dataset, source):
    from roadmesh.network import extract_folder as ef
    from roadmesh.network import folder as folder_files

    vertex_id, fvertex, tvertex = ef.vertices_of_links(arrays)
    ef.write_extract_links(os.path.join(path, folder_files.LINKS_FILE), arrays, fvertex, tvertex, source["meshcode"])
    folder_files.write_nodes(os.path.join(path, folder_files.NODES_FILE),
                             ef.vertex_columns(arrays, vertex_id, fvertex, tvertex))
    # Only the numbers of links and vertices are read.
    folder_files.write_others(path, range(len(arrays)), range(len(vertex_id)), pairs, lambda target: None, dataset,
                              source)


def link_speeds_and_classes(links):
    """(free-flow speeds, road classes) of the links, by link."""
    a = links.arrays
    return a.ffspeed, np.array(a.ways.highway, dtype=object)[a.way]


def source_record(extract, seed, meshcode, network, bbox, keep):
    """What network.json says of where a network read from an extract came
    from. network: the Network read, whose network option is given too."""
    c = network.counts
    return {"kind": "openstreetmap", "extract": os.path.basename(extract), "seed": seed, "meshcode": meshcode,
            "network": network.kind, "bbox": list(bbox) if bbox is not None else None, "keep": keep,
            "outside_bbox_links": c.outside_bbox_links, "dropped_links": c.dropped_links,
            "dropped_nodes": c.dropped_nodes}


def _check_arguments(extract, tables, outputs, dataset, seed, meshcode, out=None, replace=False):
    if tables:
        from roadmesh.osm.targets import table_identifier
        for name in tables.values():
            table_identifier(name)
    check_dataset(dataset)
    check_seed(seed)
    check_text("meshcode", meshcode)
    check_outputs(extract, outputs)
    if out is not None:
        check_folder_target(out, NETWORK_FOLDER, replace)
        for what, path in outputs.items():
            if os.path.realpath(os.fspath(path)).startswith(os.path.join(os.path.realpath(os.fspath(out)), "")):
                raise ValueError("%s %s lies inside the network folder %s, which the import replaces: expected "
                                 "a file outside it" % (what, path, out))


def _claim(stack, tables, outputs, conninfo, replace, out=None):
    """Connects, resolves and locks the tables and the output folders (for
    as long as stack lasts), refuses tables in the way, and stages the output
    files and the network folder. Returns (connection or None, {what:
    Target}, {what: StagedFile or StagedFolder})."""
    conn, targets = None, {}
    if tables:
        from roadmesh.osm import targets as tg
        from roadmesh.osm.connection import connect
        conn = stack.enter_context(connect(conninfo))
        targets = {what: tg.resolve(conn, what, name) for what, name in tables.items()}
        tg.refuse_same(list(targets.values()))
    # Folders before tables, each in sorted order: one order for every import.
    stack.enter_context(folder_locks(list(outputs.values()) + ([out] if out is not None else [])))
    if conn is not None:
        tg.lock(conn, targets.values())
        for target in targets.values():
            tg.check(conn, target, replace)
    staged = {}
    for what, path in outputs.items():
        remove_leftovers(path)
        staged[what] = StagedFile(path, what)
        stack.callback(staged[what].discard)
    if out is not None:
        check_folder_target(out, NETWORK_FOLDER, replace)     # again, now that no other import writes there
        remove_leftovers(out)
        staged[NETWORK_FOLDER] = StagedFolder(out, NETWORK_FOLDER)
        stack.callback(staged[NETWORK_FOLDER].discard)
    return conn, targets, staged


def read_network(extract, progress=False, network=DEFAULT_NETWORK, bbox=None, keep=DEFAULT_KEEP):
    """The network of the extract and its forbidden turns; an extract without
    drivable links, or without any inside bbox, is refused. network, bbox
    and keep: as import_extract takes them."""
    bbox = check_selection(network, bbox, keep)
    with _counter(progress, "reading " + os.path.basename(extract)) as counted:
        try:
            read = read_extract(extract, counted, network)
        except RuntimeError as e:   # osmium's word for a file it cannot read
            raise RuntimeError("OpenStreetMap extract %s: %s" % (extract, e)) from None
    if not read.links:
        raise ValueError("OpenStreetMap extract %s holds no drivable links (%d ways read, %d drivable): "
                         "nothing imported" % (extract, read.counts.ways_read, read.counts.drivable_ways))
    # Restrictions are read on every link of the network's ways, then kept
    # where both links are: a turn that only_* forbids towards a link the box
    # or the component drops stays forbidden.
    arrays = read.links.arrays
    index_pairs, outcome = forbidden_turn_indices(read.restrictions, arrays)
    pairs = [(arrays.linkcode(a), arrays.linkcode(b)) for a, b in index_pairs]
    read.counts.restrictions = dict(outcome)
    if bbox is None and keep == "all":
        return read, pairs
    kept = select(read, bbox, keep)
    c = kept.counts
    if c.outside_bbox_links == len(read.links):
        raise ValueError(f"OpenStreetMap extract {extract}: none of its {len(read.links)} drivable links lies "
                         f"inside bbox {','.join(map(repr, bbox))}: nothing imported")
    if not kept.links:
        raise ValueError(f"OpenStreetMap extract {extract}: none of its {c.dropped_links} drivable links lies on a "
                         f"round trip (no strongly connected component has a link), so keep='largest' (--keep "
                         f"largest) keeps none; keep='all' keeps them: nothing imported")
    chosen = np.zeros(len(arrays), dtype=bool)
    chosen[np.asarray(kept.positions, dtype=np.int64)] = True
    return kept, [pair for pair, (a, b) in zip(pairs, index_pairs) if chosen[a] and chosen[b]]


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
