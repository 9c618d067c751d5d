"""Compact digests of everything an OpenStreetMap import gives: the links
read (codes, ends, lengths, speeds, counts, points), the turn pairs, the
network folder's files (column by column, not file bytes: row groups may
differ), the profile file's dataset and the rows the link and node tables
are filled with. Run as a script, it prints the digests of an extract."""

from __future__ import annotations

import hashlib
import json
import os
import sys

import numpy as np


def _h(*parts) -> str:
    h = hashlib.sha256()
    for part in parts:
        if isinstance(part, np.ndarray):
            h.update(np.ascontiguousarray(part).tobytes())
        elif isinstance(part, bytes):
            h.update(part)
        else:
            h.update(str(part).encode())
        h.update(b"\x00")
    return h.hexdigest()[:16]


def links_digest(network) -> dict:
    links = network.links
    points = [p for link in links for p in link.points]
    return {
        "links": len(links), "nodes": len(network.nodes),
        "codes": _h("\n".join(link.linkcode for link in links)),
        "ends": _h(np.array([(link.fnode, link.tnode, link.way_id) for link in links], dtype=np.int64)),
        "length": _h(np.array([link.length for link in links], dtype=np.float64)),
        "ffspeed": _h(np.array([link.ffspeed for link in links], dtype=np.float64)),
        "count": _h(np.array([link.count for link in links], dtype=np.int64)),
        "text": _h("\n".join(f"{link.highway}\t{link.name}" for link in links)),
        "points": _h(np.array(points, dtype=np.float64), np.array([len(link.points) for link in links])),
        "node_map": _h(np.array(list(network.nodes), dtype=np.int64),
                       np.array(list(network.nodes.values()), dtype=np.float64)),
        "positions": _h(np.array(network.positions if network.positions is not None else [-1], dtype=np.int64),
                        network.links_read),
        "counts": _h(json.dumps({k: v for k, v in vars(network.counts).items()}, sort_keys=True)),
    }


def pairs_digest(pairs) -> str:
    return _h("\n".join(f"{a},{b}" for a, b in pairs))


def _table_digest(path: str) -> dict:
    import pyarrow.parquet as pq

    table = pq.read_table(path)
    out = {"rows": table.num_rows, "columns": ",".join(table.column_names)}
    for name in table.column_names:
        values = table.column(name).combine_chunks()
        if values.type in ("string", "large_string", "binary", "large_binary"):
            out[name] = _h(b"\x01".join(v if isinstance(v, bytes) else (v or "\x02").encode()
                                        for v in values.to_pylist()))
        else:
            out[name] = _h(values.to_numpy(zero_copy_only=False))
    geo = json.loads(table.schema.metadata[b"geo"])
    out["geo"] = _h(json.dumps(geo, sort_keys=True))
    return out


def folder_digest(folder: str) -> dict:
    import h5py

    with open(os.path.join(folder, "network.json")) as f:
        description = json.load(f)
    with h5py.File(os.path.join(folder, "profiles.h5"), "r") as f:
        d = f["speeds"]
        profiles = _h(d[...], json.dumps({k: str(v) for k, v in d.attrs.items()}, sort_keys=True))
    with open(os.path.join(folder, "turn_restrictions.csv"), "rb") as f:
        turns = _h(f.read())
    return {"description": _h(json.dumps(description, sort_keys=True)), "profiles": profiles, "turns": turns,
            "links": _table_digest(os.path.join(folder, "links.parquet")),
            "nodes": _table_digest(os.path.join(folder, "nodes.parquet"))}


def _value_text(value) -> str:
    return repr(value) if isinstance(value, float) else str(value)


class _Sink:
    """A stand-in for a psycopg context manager that keeps lines in sink."""

    def __init__(self, sink):
        self.sink = sink

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


class _Copy(_Sink):
    """Stands in for psycopg's COPY: keeps what a COPY in text format holds,
    row by row as values or as the text written."""

    def write_row(self, row):
        self.sink.append("\t".join(_value_text(v) for v in row))

    def write(self, data):
        text = bytes(data).decode() if isinstance(data, (bytes, bytearray, memoryview)) else data
        self.sink.extend(_as_ewkt(line) for line in text.split("\n") if line)


EWKB_LINE_4326 = "0102000020E6100000"


def _as_ewkt(row: str) -> str:
    """A COPY row with its hexadecimal EWKB lines written as the EWKT of
    the same points: both give the server the same geometry."""
    fields = row.split("\t")
    for k, value in enumerate(fields):
        if value.startswith(EWKB_LINE_4326):
            raw = bytes.fromhex(value)
            count = int.from_bytes(raw[9:13], "little")
            xy = np.frombuffer(raw[13:], dtype="<f8").reshape(count, 2).tolist()
            fields[k] = "SRID=4326;LINESTRING(%s)" % ",".join("%r %r" % (x, y) for x, y in xy)
    return "\t".join(fields)


class _Cursor(_Sink):
    def execute(self, *a, **k):
        pass

    def copy(self, statement, writer=None):
        self.sink.append(f"-- {statement!r}")
        return _Copy(self.sink)


class _Conn:
    def __init__(self):
        self.lines = []

    def cursor(self):
        return _Cursor(self.lines)


def table_rows_digest(network, monkeypatch_fresh=True) -> dict:
    """The COPY text of the link and node tables of `network`."""
    from psycopg import sql

    from roadmesh.osm import postgis

    fresh, writer = postgis._fresh_table, getattr(postgis, "_writer", None)
    postgis._fresh_table = lambda cur, conn, what, table, replace: sql.Identifier(table)
    postgis._writer = lambda cur, *rows: None  # the earlier importer passed its rows too
    try:
        out = {}
        for what, load, rows in (("link_rows", postgis.load_links, network.links),
                                 ("node_rows", postgis.load_nodes, network.nodes)):
            conn = _Conn()
            if load is postgis.load_links:
                load(conn, "t", rows, "osm")
            else:
                load(conn, "t", rows)
            out[what] = _h("\n".join(line for line in conn.lines if not line.startswith("-- ")))
            out[what + "_count"] = sum(1 for line in conn.lines if not line.startswith("-- "))
        return out
    finally:
        postgis._fresh_table, postgis._writer = fresh, writer


def extract_digest(extract: str, work: str) -> dict:
    from roadmesh.osm import import_extract
    from roadmesh.osm.importer import read_network

    every, pairs = read_network(extract, False, "drive_service", None, "all")
    folder = os.path.join(work, "network")
    result = import_extract(extract, out=folder, replace=True, progress=False)
    return {"every": dict(links_digest(every), pairs=pairs_digest(pairs)),
            "imported": dict(links_digest(result.network), pairs=pairs_digest(result.turn_pairs),
                             **table_rows_digest(result.network)),
            "folder": folder_digest(folder)}


if __name__ == "__main__":
    import tempfile

    with tempfile.TemporaryDirectory() as work:
        print(json.dumps(extract_digest(sys.argv[1], work), indent=1, sort_keys=True))
