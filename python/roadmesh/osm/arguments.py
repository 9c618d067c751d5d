"""Checks of the importer's arguments and paths, made before anything is
read or written: each error names the argument and what was expected."""

import errno
import operator
import os
import stat

from roadmesh.osm.output_files import target_path
from roadmesh.osm.selection import KEEPS
from roadmesh.osm.tags import NETWORKS


def check_extract(extract):
    """The extract's path, once it is known to be a readable file."""
    path = os.fspath(extract)
    if os.path.isdir(path):
        raise IsADirectoryError(errno.EISDIR, "OpenStreetMap extract %s: is a directory, expected a file such as "
                                              "city.osm.pbf" % path)
    if not os.path.exists(path):
        raise FileNotFoundError(errno.ENOENT, "OpenStreetMap extract %s: no such file" % path)
    if not os.path.isfile(path):
        raise ValueError("OpenStreetMap extract %s: not a regular file" % path)
    if not os.access(path, os.R_OK):
        raise PermissionError(errno.EACCES, "OpenStreetMap extract %s: not readable" % path)
    return path


def check_dataset(dataset):
    """A dataset name HDF5 can create: parts separated by '/' (one leading
    '/' allowed), none empty or '.'."""
    parts = dataset.split("/") if isinstance(dataset, str) else None
    if parts and parts[0] == "" and len(parts) > 1:
        parts = parts[1:]
    if not parts or any(p in ("", ".") or "\0" in p for p in parts):
        raise ValueError("dataset %r: expected a dataset name such as 'speeds' (parts separated by '/', "
                         "none empty)" % (dataset,))


def check_seed(seed):
    try:
        value = operator.index(seed)
    except TypeError:
        value = -1
    if value < 0 or isinstance(seed, bool):
        raise ValueError("seed %r: expected an integer >= 0" % (seed,))


def check_text(what, value):
    if not isinstance(value, str) or "\0" in value:
        raise ValueError("%s %r: expected text without NUL characters" % (what, value))


def check_outputs(extract, outputs):
    """outputs: {what: path or None}. Each output must be a new or regular
    file in an existing folder, and no two of the extract and the outputs
    may be one file (through links, hard or symbolic)."""
    named = [(what, os.fspath(path)) for what, path in outputs.items() if path is not None]
    for what, path in named:
        target = target_path(path)
        folder = os.path.dirname(target)
        if os.path.isdir(target):
            raise IsADirectoryError(errno.EISDIR, "%s %s: is a directory, expected a file" % (what, path))
        if not os.path.isdir(folder):
            raise FileNotFoundError(errno.ENOENT, "%s %s: folder %s does not exist" % (what, path, folder))
        if os.path.exists(target) and not stat.S_ISREG(os.stat(target).st_mode):
            raise ValueError("%s %s: not a regular file" % (what, path))
    files = [("OpenStreetMap extract", extract)] + named
    for i, (what, path) in enumerate(files):
        for other, other_path in files[:i]:
            if _same_file(path, other_path):
                raise ValueError("%s %s is the %s %s: expected a file of its own" % (what, path, other, other_path))


def _same_file(a, b):
    if target_path(a) == target_path(b):
        return True
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def check_choice(what, value, choices):
    if not isinstance(value, str) or value not in choices:
        raise ValueError(f"{what} {value!r}: expected one of {', '.join(choices)}")


def check_selection(network, bbox, keep):
    """Checks the importer's network, bbox and keep arguments; returns the
    bbox as (west, south, east, north) or None."""
    check_choice("network", network, NETWORKS)
    check_choice("keep", keep, KEEPS)
    return check_bbox(bbox)


def check_bbox(bbox):
    """The bounding box as (west, south, east, north) floats, or None. bbox:
    None, text "west,south,east,north" or four numbers, in degrees
    (longitudes -180 to 180, latitudes -90 to 90), west < east and south <
    north."""
    if bbox is None:
        return None
    shown = bbox if isinstance(bbox, str) else ",".join(map(str, bbox)) if _is_sequence(bbox) else repr(bbox)
    parts = bbox.split(",") if isinstance(bbox, str) else list(bbox) if _is_sequence(bbox) else []
    expected = "expected west,south,east,north in degrees"
    if len(parts) != 4:
        raise ValueError(f"bbox {shown}: {expected} (four numbers)")
    values = []
    for name, part in zip(("west", "south", "east", "north"), parts):
        try:
            value = float(part.strip() if isinstance(part, str) else part)
        except (TypeError, ValueError):
            raise ValueError(f"bbox {shown}: {name} {part!r} is not a number; {expected}") from None
        if isinstance(part, bool) or value != value:
            raise ValueError(f"bbox {shown}: {name} {part!r} is not a number; {expected}")
        limit = 180.0 if name in ("west", "east") else 90.0
        if not -limit <= value <= limit:
            raise ValueError(f"bbox {shown}: {name} {value:g} lies outside -{limit:g} to {limit:g}; {expected}")
        values.append(value)
    west, south, east, north = values
    if west >= east:
        raise ValueError(f"bbox {shown}: west {west:g} is not less than east {east:g}; {expected}")
    if south >= north:
        raise ValueError(f"bbox {shown}: south {south:g} is not less than north {north:g}; {expected}")
    return west, south, east, north


def _is_sequence(value):
    return isinstance(value, (list, tuple)) or (hasattr(value, "__len__") and hasattr(value, "__getitem__")
                                                and not isinstance(value, (str, bytes, dict)))
