"""GeoParquet 1.0 files of one geometry column, WKB in EPSG 4326 (longitude,
latitude), with pyarrow: what GIS tools open as they are."""

from __future__ import annotations

import json
import os
from typing import Any

import numpy as np

from roadmesh.network import wkb

GEOPARQUET_VERSION = "1.0.0"

# EPSG 4326 as PROJJSON. Coordinates stay (longitude, latitude): GeoParquet
# stores x first whatever axis order the CRS names.
EPSG_4326: dict[str, Any] = {
    "$schema": "https://proj.org/schemas/v0.7/projjson.schema.json",
    "type": "GeographicCRS",
    "name": "WGS 84",
    "datum": {"type": "GeodeticReferenceFrame", "name": "World Geodetic System 1984",
              "ellipsoid": {"name": "WGS 84", "semi_major_axis": 6378137, "inverse_flattening": 298.257223563}},
    "coordinate_system": {"subtype": "ellipsoidal", "axis": [
        {"name": "Geodetic latitude", "abbreviation": "Lat", "direction": "north", "unit": "degree"},
        {"name": "Geodetic longitude", "abbreviation": "Lon", "direction": "east", "unit": "degree"}]},
    "id": {"authority": "EPSG", "code": 4326},
}


def pyarrow_modules() -> tuple[Any, Any]:
    """(pyarrow, pyarrow.parquet), or an ImportError that says what to install."""
    try:
        import pyarrow
        import pyarrow.parquet
    except ImportError as e:
        raise ImportError("network folders need pyarrow: pip install 'roadmesh[network]'") from e
    return pyarrow, pyarrow.parquet


def binary_array(offsets: np.ndarray, data: np.ndarray) -> Any:
    """A pyarrow binary array over WKB bytes (large_binary past 2 GiB)."""
    pa, _ = pyarrow_modules()
    large = int(offsets[-1]) >= 2 ** 31
    kind, width = (pa.large_binary(), np.int64) if large else (pa.binary(), np.int32)
    return pa.Array.from_buffers(kind, len(offsets) - 1,
                                 [None, pa.py_buffer(offsets.astype(width)), pa.py_buffer(data)])


def write(path: str | os.PathLike[str], columns: dict[str, Any], geometry_column: str, geometry: Any,
          geometry_type: str, bbox: list[float]) -> None:
    """Writes the columns (pyarrow arrays or anything pyarrow.array takes)
    and the geometry (a binary array of WKB) as a GeoParquet file."""
    pa, pq = pyarrow_modules()
    arrays = {name: values if isinstance(values, (pa.Array, pa.ChunkedArray)) else pa.array(values)
              for name, values in columns.items()}
    arrays[geometry_column] = geometry
    geo = {"version": GEOPARQUET_VERSION, "primary_column": geometry_column,
           "columns": {geometry_column: {"encoding": "WKB", "geometry_types": [geometry_type], "crs": EPSG_4326,
                                         "bbox": [float(v) for v in bbox]}}}
    table = pa.table(arrays).replace_schema_metadata({b"geo": json.dumps(geo).encode()})
    pq.write_table(table, os.fspath(path), compression="zstd")


def read(path: str | os.PathLike[str], what: str) -> tuple[Any, str]:
    """(pyarrow table, geometry column name) of a GeoParquet file whose
    primary geometry is WKB."""
    pa, pq = pyarrow_modules()
    try:
        table = pq.read_table(os.fspath(path))
    except FileNotFoundError:
        raise FileNotFoundError(f"{what}: no such file") from None
    except pa.ArrowException as e:
        raise ValueError(f"{what}: not a Parquet file pyarrow reads ({e})") from None
    raw = (table.schema.metadata or {}).get(b"geo")
    if raw is None:
        raise ValueError(f"{what}: no GeoParquet 'geo' metadata")
    geo = json.loads(raw)
    column = geo.get("primary_column")
    if geo.get("columns", {}).get(column, {}).get("encoding") != "WKB" or column not in table.column_names:
        raise ValueError(f"{what}: expected a WKB geometry column named by 'primary_column'")
    return table, column


def wkb_buffers(table: Any, column: str, what: str) -> tuple[np.ndarray, np.ndarray]:
    """(offsets int64[n + 1], bytes uint8[]) of a table's WKB column."""
    pa, _ = pyarrow_modules()
    array = table.column(column).combine_chunks()
    if array.null_count:
        raise ValueError(f"{what}: {array.null_count} rows without a geometry")
    if pa.types.is_binary(array.type):
        width: type = np.int32
    elif pa.types.is_large_binary(array.type):
        width = np.int64
    else:
        raise ValueError(f"{what}: geometry column {column} holds {array.type}, expected WKB bytes")
    _, offsets_buffer, data_buffer = array.buffers()
    offsets: np.ndarray = np.frombuffer(offsets_buffer, dtype=width)[array.offset:array.offset + len(array) + 1]
    data = np.frombuffer(data_buffer, dtype=np.uint8) if data_buffer is not None else np.zeros(0, np.uint8)
    return offsets.astype(np.int64), data


def bbox_of(points: np.ndarray) -> list[float]:
    if len(points) == 0:
        return [0.0, 0.0, 0.0, 0.0]
    low, high = points.min(axis=0), points.max(axis=0)
    return [float(low[0]), float(low[1]), float(high[0]), float(high[1])]


__all__ = ["EPSG_4326", "binary_array", "bbox_of", "pyarrow_modules", "read", "wkb_buffers", "write"]
