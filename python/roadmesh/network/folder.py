"""The network folder: links.parquet and nodes.parquet (GeoParquet), the
profile file, turn_restrictions.csv and network.json. Written into a hidden
sibling folder and renamed into place at the end, so a reader never sees
half a folder; an existing folder is replaced only when asked."""

from __future__ import annotations

import json
import os
from collections.abc import Callable, Iterable, Sized
from contextlib import ExitStack
from typing import Any

import numpy as np

from roadmesh.network import geoparquet, wkb
from roadmesh.network.columns import LinkColumns, Lines, VertexColumns

FORMAT = "roadmesh network folder"
FORMAT_VERSION = 1
LINKS_FILE = "links.parquet"
NODES_FILE = "nodes.parquet"
PROFILES_FILE = "profiles.h5"
TURN_RESTRICTIONS_FILE = "turn_restrictions.csv"
DESCRIPTION_FILE = "network.json"
WHAT = "network folder"

LINK_COLUMNS = ("linkcode", "h5key", "basic_length", "ffspeed", "count")
OWN_COLUMNS = ("fvertex", "tvertex", "geojson")
GEOMETRY = "geom"

UNITS = {
    "basic_length": "metres",
    "ffspeed": "km/h",
    "h5key": "first of the link's 96 rows (900 s each, from midnight) in the profile dataset",
    "profiles": "m/s; column 0 the speed of the shortest, column 1 of the longest travel time",
    "coordinates": "degrees, EPSG 4326, longitude before latitude",
}
VERTEX_NAMES = ("A vertex is named by the text of its point as PostGIS's ST_AsText writes it, "
                "'POINT(<longitude> <latitude>)', in the coordinates of the table the links came from "
                "(EPSG 4326 for an OpenStreetMap extract): links that meet share the text of their ends. "
                "nodes.parquet lists the vertices in vertex index order (column vertex_id); links.parquet, "
                "whose rows are in edge index order, names a link's ends by vertex index in fvertex and tvertex.")


def description(links: Sized, vertices: Sized, turn_count: int, dataset: str | None,
                source: dict[str, Any]) -> dict[str, Any]:
    return {
        "format": FORMAT, "format_version": FORMAT_VERSION, "source": source,
        "counts": {"links": len(links), "vertices": len(vertices), "turn_restrictions": turn_count},
        "units": UNITS, "vertex_ids": VERTEX_NAMES,
        "files": {"links": LINKS_FILE, "nodes": NODES_FILE, "turn_restrictions": TURN_RESTRICTIONS_FILE,
                  "profiles": PROFILES_FILE if dataset is not None else None},
        "profiles": {"file": PROFILES_FILE, "dataset": dataset} if dataset is not None else None,
        "turn_restrictions": "one forbidden turn per line: the linkcode left, a comma, the linkcode entered",
    }


def write_contents(path: str, links: LinkColumns, vertices: VertexColumns, turn_pairs: Iterable[tuple[str, str]],
                   write_profiles: Callable[[str], None] | None, dataset: str | None,
                   source: dict[str, Any]) -> None:
    """Writes a network's files into the folder `path` (a staged one)."""
    write_links(os.path.join(path, LINKS_FILE), links)
    write_nodes(os.path.join(path, NODES_FILE), vertices)
    write_others(path, links, vertices, turn_pairs, write_profiles, dataset, source)


def write_others(path: str, links: Sized, vertices: Sized, turn_pairs: Iterable[tuple[str, str]],
                 write_profiles: Callable[[str], None] | None, dataset: str | None, source: dict[str, Any]) -> None:
    """Writes the folder's files besides links.parquet and nodes.parquet;
    of links and vertices only their numbers are read."""
    from roadmesh.osm.restrictions import write_turn_pairs

    pairs = list(turn_pairs)
    write_turn_pairs(os.path.join(path, TURN_RESTRICTIONS_FILE), pairs)
    if write_profiles is not None:
        write_profiles(os.path.join(path, PROFILES_FILE))
    with open(os.path.join(path, DESCRIPTION_FILE), "w") as f:
        json.dump(description(links, vertices, len(pairs), dataset if write_profiles is not None else None,
                              source), f, indent=2)
        f.write("\n")


def _texts(values: Any) -> Any:
    """The items as str (or a pyarrow array of Texts, or of a list of
    them). Not astype(str): a numpy text array is as wide as its longest
    item for every row, and one long link would make the column of millions
    of links tens of gigabytes."""
    from roadmesh.network.byte_texts import Texts

    if isinstance(values, Texts):
        return values.to_arrow()
    if isinstance(values, list) and values and all(isinstance(v, Texts) for v in values):
        pa, _ = geoparquet.pyarrow_modules()
        return pa.chunked_array([v.to_arrow() for v in values])
    return [str(v) for v in values.tolist()]


def _is_texts(values: Any) -> bool:
    from roadmesh.network.byte_texts import Texts

    return isinstance(values, Texts)


def write_links(path: str, links: LinkColumns) -> None:
    clash = set(links.extra) & set(LINK_COLUMNS + OWN_COLUMNS + (GEOMETRY,))
    if clash:
        raise ValueError(f"link columns {sorted(clash)}: names the network folder keeps for its own columns")
    columns: dict[str, Any] = {"linkcode": _texts(links.linkcode), "h5key": links.h5key,
                               "basic_length": links.basic_length, "ffspeed": links.ffspeed, "count": links.count}
    columns.update({name: _texts(v) if _is_texts(v) else v for name, v in links.extra.items()})
    columns.update({"fvertex": links.fvertex, "tvertex": links.tvertex,
                    "geojson": _texts(links.geojson)})
    offsets, data = wkb.encode_lines(links.geometry.offsets, links.geometry.points)
    geoparquet.write(path, columns, GEOMETRY, geoparquet.binary_array(offsets, data), "LineString",
                     geoparquet.bbox_of(links.geometry.points))


def write_nodes(path: str, vertices: VertexColumns) -> None:
    offsets, data = wkb.encode_points(vertices.coordinates)
    pa, _ = geoparquet.pyarrow_modules()
    nodecode = (_texts(vertices.nodecode) if _is_texts(vertices.nodecode)
                else pa.array(vertices.nodecode.tolist(), type=pa.string()))
    geoparquet.write(path, {"vertex_id": _texts(vertices.vertex_id), "nodecode": nodecode},
                     GEOMETRY, geoparquet.binary_array(offsets, data), "Point",
                     geoparquet.bbox_of(vertices.coordinates))


def save(folder: str | os.PathLike[str], replace: bool, links: LinkColumns, vertices: VertexColumns,
         turn_pairs: Iterable[tuple[str, str]], write_profiles: Callable[[str], None] | None, dataset: str | None,
         source: dict[str, Any]) -> str:
    """Writes a network folder all or nothing; returns its path."""
    from roadmesh.osm.output_files import StagedFolder, check_folder_target, folder_locks, remove_leftovers

    check_folder_target(folder, WHAT, replace)
    with ExitStack() as stack:
        stack.enter_context(folder_locks([folder]))
        check_folder_target(folder, WHAT, replace)      # again, now that no other import writes there
        remove_leftovers(folder)
        staged = StagedFolder(folder, WHAT)
        stack.callback(staged.discard)
        write_contents(staged.path, links, vertices, turn_pairs, write_profiles, dataset, source)
        staged.publish()
        return staged.target


def read_description(folder: str) -> dict[str, Any]:
    path = os.path.join(folder, DESCRIPTION_FILE)
    if not os.path.isdir(folder):
        raise FileNotFoundError(f"{WHAT} {folder}: no such folder")
    try:
        with open(path) as f:
            found = json.load(f)
    except FileNotFoundError:
        raise FileNotFoundError(f"{WHAT} {folder}: no {DESCRIPTION_FILE}, so not a network folder") from None
    except json.JSONDecodeError as e:
        raise ValueError(f"{WHAT} {folder}: {DESCRIPTION_FILE} is not JSON ({e})") from None
    if not isinstance(found, dict) or found.get("format") != FORMAT:
        raise ValueError(f"{WHAT} {folder}: {DESCRIPTION_FILE} does not describe a {FORMAT}")
    version = found.get("format_version")
    if not isinstance(version, int) or version > FORMAT_VERSION:
        raise ValueError(f"{WHAT} {folder}: format version {version!r}; this roadmesh reads up to {FORMAT_VERSION}")
    return found


def read_links(path: str) -> LinkColumns:
    what = f"link file {path}"
    table, column = geoparquet.read(path, what)
    missing = [c for c in LINK_COLUMNS + OWN_COLUMNS if c not in table.column_names]
    if missing:
        raise ValueError(f"{what}: no column {', '.join(missing)}")
    offsets, data = geoparquet.wkb_buffers(table, column, what)
    line_offsets, points = wkb.decode_lines(offsets, data, what)

    def numbers(name: str, dtype: Any) -> np.ndarray:
        values = table.column(name)
        if values.null_count:
            raise ValueError(f"{what}: column {name} has {values.null_count} empty values")
        return values.to_numpy().astype(dtype, copy=False)

    def texts(name: str) -> np.ndarray:
        return table.column(name).to_numpy(zero_copy_only=False).astype(object)

    kept = set(LINK_COLUMNS + OWN_COLUMNS + (column,))
    columns = LinkColumns(linkcode=texts("linkcode"), h5key=numbers("h5key", np.int64),
                          basic_length=numbers("basic_length", np.float64), ffspeed=numbers("ffspeed", np.float64),
                          count=numbers("count", np.int64), fvertex=numbers("fvertex", np.int32),
                          tvertex=numbers("tvertex", np.int32), geometry=Lines(line_offsets, points),
                          geojson=texts("geojson"))
    # The further columns stay Arrow arrays: a Python object per row of
    # each would be most of the memory of a large network.
    columns.extra = {name: table.column(name) for name in table.column_names if name not in kept}
    del table, offsets, data
    _release_arrow_memory()
    return columns


def _release_arrow_memory() -> None:
    """Hands the memory of the Arrow tables read back to the system: what
    the network builds next (its graph, its texts in C++) is not allocated
    by Arrow and cannot reuse it."""
    pa, _ = geoparquet.pyarrow_modules()
    pa.default_memory_pool().release_unused()


def read_nodes(path: str) -> VertexColumns:
    what = f"node file {path}"
    table, column = geoparquet.read(path, what)
    if "vertex_id" not in table.column_names:
        raise ValueError(f"{what}: no column vertex_id")
    offsets, data = geoparquet.wkb_buffers(table, column, what)
    nodecode = (table.column("nodecode").to_numpy(zero_copy_only=False).astype(object)
                if "nodecode" in table.column_names else np.full(table.num_rows, None, dtype=object))
    vertices = VertexColumns(table.column("vertex_id").to_numpy(zero_copy_only=False).astype(object),
                             wkb.decode_points(offsets, data, what), nodecode)
    del table, offsets, data
    _release_arrow_memory()
    return vertices


def check_consistent(folder: str, found: dict[str, Any], links: LinkColumns, vertices: VertexColumns) -> None:
    counts = found.get("counts", {})
    for name, count in (("links", len(links)), ("vertices", len(vertices))):
        if counts.get(name) != count:
            raise ValueError(f"{WHAT} {folder}: {DESCRIPTION_FILE} counts {counts.get(name)} {name}, "
                             f"the files hold {count}")
    for name, ends in (("fvertex", links.fvertex), ("tvertex", links.tvertex)):
        bad = np.flatnonzero((ends < 0) | (ends >= len(vertices)))
        if len(bad):
            raise ValueError(f"{WHAT} {folder}: link {links.linkcode[bad[0]]} has {name} {ends[bad[0]]}, "
                             f"expected a vertex index below {len(vertices)}")
