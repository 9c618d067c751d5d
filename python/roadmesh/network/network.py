"""roadmesh.Network: a road network that needs no server. It is the link
attributes a search reads (a NetworkLinks), and beside them its graph, its
link table as numpy arrays by edge index, its vertices' coordinates, its
profile store and its own turn restrictions."""

from __future__ import annotations

import os
import tempfile
import threading
from collections.abc import Iterable
from typing import Any, Union

import numpy as np

from roadmesh import _roadmesh
from roadmesh.network import folder as folder_files
from roadmesh.network.columns import LinkColumns, Lines, VertexColumns
from roadmesh.network.isochrone import DEFAULT_BUFFER_METRES, Budgets

PathLike = Union[str, "os.PathLike[str]"]
TurnRestrictions = Union[None, PathLike, Iterable[tuple[str, str]]]


class Network(_roadmesh.NetworkLinks):
    """A road network in memory, opened from a network folder
    (Network.open), read from an OpenStreetMap extract (Network.from_extract)
    or wrapped around what a Drmhelper builds (Network.from_database).
    Searches take it wherever they take a Drmhelper:

        network = roadmesh.Network.open("helsinki")
        search = roadmesh.Hyperpath_TD(network.graph)
        arrival = search.run(origin, destination, 8 * 3600, network, 1.0)

    Arrays by edge index: length (metres, float32), ffspeed (km/h, float32),
    h5key (the link's first profile row), count, geometry (Lines: the
    points of each link, longitude and latitude), link_ids. By vertex index:
    vertex_ids (the text of the vertex's point, 'POINT(lon lat)', as the
    road database names it) and vertex_coordinates()."""

    graph: Any

    def __init__(self, links: LinkColumns, vertices: VertexColumns, *, graph: Any = None,
                 profile_file: str | None = None, dataset: str | None = None,
                 source: dict[str, Any] | None = None) -> None:
        if graph is None:
            graph = _graph_of(links, vertices)
        length = links.basic_length.astype(np.float32)
        ffspeed = links.ffspeed.astype(np.float32)
        h5key = links.h5key.astype(np.uint64)
        super().__init__(graph, length, ffspeed, h5key, links.geojson.tolist())
        self.link_table = links
        self.vertices = vertices
        self.length, self.ffspeed, self.h5key = length, ffspeed, h5key
        self.count = links.count
        self.geometry: Lines = links.geometry
        self.link_ids = links.linkcode
        self.vertex_ids = vertices.vertex_id
        self.source = dict(source or {})
        self.profile_file: str | None = None
        self.dataset: str | None = None
        self._nearest: Any = None
        self._nearest_lock = threading.Lock()
        self._temporary: Any = None
        self.folder: str | None = None       # the folder it was opened from
        if profile_file is not None:
            self.open_profiles(profile_file, dataset or "speeds")

    # ---- ways to make one ------------------------------------------------

    @classmethod
    def open(cls, folder: PathLike) -> Network:
        """Reads a network folder (as save or the importer's --out write it)."""
        path = os.path.abspath(os.fspath(folder))
        found = folder_files.read_description(path)
        links = folder_files.read_links(os.path.join(path, folder_files.LINKS_FILE))
        vertices = folder_files.read_nodes(os.path.join(path, folder_files.NODES_FILE))
        folder_files.check_consistent(path, found, links, vertices)
        profiles = found.get("profiles")
        network = cls(links, vertices, source=found.get("source"),
                      profile_file=os.path.join(path, profiles["file"]) if profiles else None,
                      dataset=profiles["dataset"] if profiles else None)
        network.read_turn_restrictions(os.path.join(path, folder_files.TURN_RESTRICTIONS_FILE))
        network.folder = path
        return network

    @classmethod
    def from_extract(cls, path: PathLike, profile_file: PathLike | None = None, dataset: str = "speeds", *,
                     seed: int | None = None, meshcode: str | None = None, turn_restrictions: bool = True,
                     progress: bool = False, network: str = "drive", bbox: Any = None,
                     keep: str = "largest") -> Network:
        """The drivable network of an OpenStreetMap extract, read as the
        importer reads it (roadmesh.osm), with its turn restrictions unless
        turn_restrictions is False. The synthetic speed profiles go to
        profile_file (replaced all or nothing), or to a temporary file that
        lives as long as the network. network ("drive" or "drive_service"),
        bbox ((west, south, east, north) or None) and keep ("largest" or
        "all") choose the links as import_extract's do."""
        from roadmesh.network.extract import columns_of_extract
        from roadmesh.osm.arguments import check_dataset, check_extract, check_seed, check_selection, check_text
        from roadmesh.osm.importer import (DEFAULT_MESHCODE, DEFAULT_SEED, link_speeds_and_classes, read_network,
                                           source_record)
        from roadmesh.osm.output_files import StagedFile
        from roadmesh.osm.profiles import write_profile_file

        seed = DEFAULT_SEED if seed is None else seed
        meshcode = DEFAULT_MESHCODE if meshcode is None else meshcode
        extract = check_extract(path)
        check_dataset(dataset)
        check_seed(seed)
        check_text("meshcode", meshcode)
        bbox = check_selection(network, bbox, keep)
        osm, pairs = read_network(extract, progress, network, bbox, keep)
        links, vertices = columns_of_extract(osm, meshcode)
        attributes = {"seed": seed, "source": os.path.basename(extract)}
        _, highways = link_speeds_and_classes(osm.links)
        temporary = None
        if profile_file is None:
            temporary = tempfile.TemporaryDirectory(prefix="roadmesh-network-")
            target = os.path.join(temporary.name, folder_files.PROFILES_FILE)
            write_profile_file(target, dataset, links.ffspeed, highways, seed, attributes, draws=osm.profile_draws())
        else:
            target = os.path.abspath(os.fspath(profile_file))
            staged = StagedFile(target, "profile file")
            try:
                write_profile_file(staged.path, dataset, links.ffspeed, highways, seed, attributes,
                                   draws=osm.profile_draws())
                staged.publish()
            finally:
                staged.discard()
        source = source_record(extract, seed, meshcode, osm, bbox, keep)
        made = cls(links, vertices, profile_file=target, dataset=dataset, source=source)
        made._temporary = temporary
        made.restrict_turns(pairs if turn_restrictions else [])
        return made

    @classmethod
    def from_database(cls, drmhelper: Any, table: str, profile_file: PathLike, dataset: str,
                      turn_restrictions: TurnRestrictions = None, *, conninfo: str = "") -> Network:
        """The links of a PostGIS link table: the graph is the one
        drmhelper.make_graph(table, 0, 0) builds (so vertices and edges are
        named and numbered as the helper's), the link rows are read with the
        connection settings the importer uses (conninfo, the PG* variables,
        then Drmhelper's defaults). turn_restrictions: a file of today's
        format ('linkA,linkB' lines; roadmesh.TURN_RESTRICTIONS_CSV_PATH
        gives what the helper's searches read), pairs of link codes, or None
        for none."""
        from roadmesh.network.database import columns_of_table

        graph = drmhelper.make_graph(table, 0, 0)
        links, vertices = columns_of_table(graph, table, conninfo)
        network = cls(links, vertices, graph=graph, profile_file=os.fspath(profile_file), dataset=dataset,
                      source={"kind": "postgis", "table": table})
        network.restrict_turns(turn_restrictions)
        return network

    # ---- what it holds ---------------------------------------------------

    def open_profiles(self, profile_file: PathLike, dataset: str) -> None:
        """Opens the profile store the time-dependent search reads."""
        path = os.path.abspath(os.fspath(profile_file))
        if not os.path.isfile(path):
            raise FileNotFoundError(f"profile file {path}: no such file")
        self.open_hdf(path, dataset)
        self.profile_file, self.dataset = path, dataset

    def restrict_turns(self, turn_restrictions: TurnRestrictions) -> None:
        """Replaces the network's forbidden turns: a file of 'linkA,linkB'
        lines, pairs of link codes, or None for none."""
        if turn_restrictions is None:
            pairs: list[tuple[str, str]] = []
        elif isinstance(turn_restrictions, (str, os.PathLike)):
            self.read_turn_restrictions(os.fspath(turn_restrictions))
            return
        else:
            pairs = [tuple(pair) for pair in turn_restrictions]  # type: ignore[misc]
        index = {code: i for i, code in enumerate(self.link_ids.tolist())}
        unknown = [p for p in pairs if p[0] not in index or p[1] not in index]
        if unknown:
            raise ValueError(f"turn restriction {unknown[0][0]},{unknown[0][1]}: expected two link codes "
                             f"of the network")
        self.set_turn_restrictions(np.array([index[a] for a, _ in pairs], dtype=np.int32),
                                   np.array([index[b] for _, b in pairs], dtype=np.int32))

    def turn_pairs(self) -> list[tuple[str, str]]:
        """The forbidden turns as (link left, link entered) link codes, sorted."""
        from_edges, to_edges = self.turn_restrictions()
        return sorted(zip(self.link_ids[np.asarray(from_edges)].tolist(), self.link_ids[np.asarray(to_edges)].tolist()))

    def vertex_coordinates(self) -> np.ndarray:
        """n x 2 float64 (longitude, latitude) by vertex index."""
        return self.vertices.coordinates.copy()

    def nearest_vertices(self, lons: Any, lats: Any) -> tuple[Any, Any]:
        """The vertices nearest to points on the WGS 84 ellipsoid: for
        scalars (vertex identifier, metres); for arrays, an array of
        identifiers and one of metres, shaped as the points."""
        lon = np.asarray(lons, dtype=np.float64)
        lat = np.asarray(lats, dtype=np.float64)
        if lon.shape != lat.shape:
            raise ValueError(f"lons and lats: expected one shape, got {lon.shape} and {lat.shape}")
        for name, values, limit in (("lons", lon, 180.0), ("lats", lat, 90.0)):
            bad = np.flatnonzero(~(np.abs(values) <= limit))
            if len(bad):
                raise ValueError(f"{name}: {float(values.reshape(-1)[bad[0]])!r} at index {int(bad[0])}, expected "
                                 f"degrees from -{limit:g} to {limit:g}")
        if len(self.vertex_ids) == 0:
            raise ValueError("nearest_vertices: the network has no vertices")
        index, metres = self._nearest_index().query(np.ascontiguousarray(lon.reshape(-1)),
                                                    np.ascontiguousarray(lat.reshape(-1)))
        ids = self.vertex_ids[np.asarray(index)]
        if lon.ndim == 0:
            return str(ids[0]), float(metres[0])
        return ids.reshape(lon.shape), np.asarray(metres, dtype=np.float64).reshape(lon.shape)

    def _nearest_index(self) -> Any:
        with self._nearest_lock:
            if self._nearest is None:
                xy = self.vertices.coordinates
                self._nearest = _roadmesh.NearestIndex(np.ascontiguousarray(xy[:, 0]), np.ascontiguousarray(xy[:, 1]))
            return self._nearest

    def isochrone(self, origin: str, budgets_seconds: Budgets, departure: int | None = None, *,
                  polygons: bool = False, buffer_metres: float = DEFAULT_BUFFER_METRES) -> Any:
        """The links origin reaches within each budget (seconds; one number
        or a sequence), as a GeoDataFrame of lines in EPSG 4326, one row per
        (budget, link): budget, link_id, edge (index), fraction (1 for a
        whole link, else the share of its time spent within the budget),
        length (metres reached), entered (seconds after the departure) and
        geometry (the line, or its reached part cut along its length).
        departure: seconds after midnight for the links' fastest profile
        times at the clock each is entered (Dijkstra_TD.run); None for
        free-flow times. Forbidden turns are never taken. With polygons=True
        the pair (lines, areas): areas has one row per budget, its geometry
        the reached lines buffered by buffer_metres. Needs roadmesh[geo]."""
        from roadmesh.network.isochrone import isochrone

        return isochrone(self, origin, budgets_seconds, departure, polygons=polygons, buffer_metres=buffer_metres)

    def save(self, folder: PathLike, replace: bool = False) -> str:
        """Writes the network folder, all or nothing: links.parquet,
        nodes.parquet, the profile file, turn_restrictions.csv and
        network.json. An existing network folder is replaced only with
        replace=True. Returns the folder's path."""
        import shutil

        profile, dataset = self.profile_file, self.dataset
        copy = (lambda target: shutil.copyfile(profile, target)) if profile is not None else None
        return folder_files.save(folder, replace, self.link_table, self.vertices, self.turn_pairs(), copy, dataset,
                                 self.source)

    def __repr__(self) -> str:
        return (f"<roadmesh.Network of {len(self.link_ids)} links, {len(self.vertex_ids)} vertices, "
                f"{len(self.turn_restrictions()[0])} forbidden turns>")


def _graph_of(links: LinkColumns, vertices: VertexColumns) -> Any:
    """The graph with vertices in vertex index order and edges in edge
    index order."""
    ids = vertices.vertex_id
    ends = (links.fvertex, links.tvertex)
    if all(len(e) == 0 or (int(e.min()) >= 0 and int(e.max()) < len(ids)) for e in ends):
        # By index: no vertex identifier hashed per edge. None: an identifier
        # is listed twice, which only the rows below merge as before.
        graph = _roadmesh.graph_of_ends(ids.tolist(), links.linkcode.tolist(), *ends)
        if graph is not None:
            return graph
    rows = list(zip(links.linkcode.tolist(), ids[links.fvertex].tolist(), ids[links.tvertex].tolist()))
    if _numbered_as_named(links, len(ids)):
        # Rows alone number the vertices as they first name them: the quicker build.
        return _roadmesh.make_graph(rows, len(ids), len(rows))
    graph = _roadmesh.Graph(len(ids), len(rows))
    graph.__setstate__((ids.tolist(), rows))
    return graph


def _numbered_as_named(links: LinkColumns, n: int) -> bool:
    """Whether every vertex is a link end and the vertices are numbered in
    the order the links first name them, start before end."""
    ends = np.empty(2 * len(links), dtype=np.int64)
    ends[0::2], ends[1::2] = links.fvertex, links.tvertex
    named, first = np.unique(ends, return_index=True)
    return len(named) == n and bool(np.all(np.diff(first) > 0))
