"""The drivable road network of an OpenStreetMap extract as directed links.

A drivable way is cut at every node it shares with another drivable way (or
meets twice itself) and where the extract lacks a node's location; each piece
becomes one link per direction a car may travel. Link codes are
"w<way id>_<piece>_f" (along the way's node order) and "w<way id>_<piece>_b"
(against it), pieces numbered 0, 1, 2, ... along the way, so the same extract
always gives the same codes.

Which ways count is the network's choice (tags.NETWORKS): the junctions are
those among its ways only, so a node where a street meets a service road cuts
the street under "drive_service" and not under "drive". A bounding box and
the choice of the largest strongly connected component (selection.py) then
drop whole links and never change the codes of the links they keep."""

from array import array
from dataclasses import dataclass, field
from typing import Any, Mapping, Sequence

import numpy as np
import osmium

from roadmesh.osm.link_arrays import LinkList, NodeMap, links_of_ways, ways_in_id_order
from roadmesh.osm.restrictions import RestrictionRelation
from roadmesh.osm.tags import free_flow_speeds, in_network, is_drivable, travel_directions


NAN = float("nan")


@dataclass
class Link:
    linkcode: str
    way_id: int
    highway: str
    fnode: int                 # OSM node id at the start (direction of travel)
    tnode: int                 # OSM node id at the end
    points: list               # [(lon, lat), ...] in the direction of travel
    length: float              # metres along the points
    ffspeed: float             # km/h
    count: int                 # the way's version: how often mappers have revised it
    name: str = ""             # the street's name, if tagged


@dataclass
class ImportCounts:
    ways_read: int = 0
    drivable_ways: int = 0
    reversible_ways: int = 0        # direction changes over the day: left out
    missing_locations: int = 0      # node references of drivable ways without a location
    degenerate_pieces: int = 0      # pieces whose ends lie on one point: left out
    left_out_ways: int = 0          # drivable ways the network leaves out (service, private, destination)
    outside_bbox_links: int = 0     # links with an end outside the bounding box: left out
    dropped_links: int = 0          # links outside the largest strongly connected component
    dropped_nodes: int = 0          # their end nodes that no kept link has
    links: int = 0
    nodes: int = 0
    restrictions: dict = field(default_factory=dict)


@dataclass
class Network:
    # Link, in (way id, piece, forward before backward) order: read_extract
    # gives a LinkList, whose arrays hold the links and which makes each
    # Link when asked.
    links: Sequence[Any]
    nodes: Mapping[int, Any]       # OSM node id -> (lon, lat): the links' end points (a NodeMap from read_extract)
    restrictions: list             # RestrictionRelation
    counts: ImportCounts
    # Each link's index among the links the network's ways gave before the
    # bounding box and the component choice (the order of the profile
    # model's draws), and how many those were; None: the links are all.
    positions: Any = None          # an int64 array from read_extract
    links_read: int = 0
    kind: str = "drive_service"    # the ways read (tags.NETWORKS)

    def profile_draws(self):
        """(links read, positions) for the profile model, or None."""
        return None if self.positions is None else (self.links_read, self.positions)


def read_extract(path, progress=None, network="drive_service", bbox=None, keep="all"):
    """Reads the drivable ways and the turn-restriction relations of an
    .osm.pbf (or any format osmium reads) and returns the Network.
    progress: a callable taking a count of objects read, or None. network:
    "drive_service" (every drivable way) or "drive" (see tags.NETWORKS);
    bbox: (west, south, east, north) in degrees, keeping the links whose two
    ends lie inside, or None; keep: "all" or "largest" (the largest strongly
    connected component). The defaults read every drivable link; the
    importer's (roadmesh.osm.import_extract) are "drive" and "largest"."""
    from roadmesh.osm.arguments import check_selection

    bbox = check_selection(network, bbox, keep)
    counts = ImportCounts()
    read = _WaysRead()
    relations = []
    processor = (osmium.FileProcessor(str(path)).with_locations()
                 .with_filter(osmium.filter.EntityFilter(osmium.osm.WAY | osmium.osm.RELATION)))
    for obj in processor:
        if progress is not None:
            progress(1)
        if obj.is_way():
            counts.ways_read += 1
            read.add(obj, counts, network)
        elif obj.tags.get("type") == "restriction":
            relations.append(RestrictionRelation.from_osm(obj))
    arrays = links_of_ways(read.ways(), counts)
    links = LinkList(arrays)
    nodes = NodeMap.of_links(arrays)
    counts.links, counts.nodes = len(links), len(nodes)
    read = Network(links, nodes, relations, counts, kind=network)
    if bbox is None and keep == "all":
        return read
    from roadmesh.osm.selection import select

    return select(read, bbox, keep)


class _WaysRead:
    """The drivable ways as they are read: flat arrays of their node
    references and one entry per way."""

    def __init__(self):
        self.ids, self.versions, self.forward, self.backward = array("q"), array("q"), array("b"), array("b")
        self.speeds, self.highways, self.names = array("d"), [], []
        self.starts, self.refs, self.lons, self.lats = array("q", [0]), array("q"), array("d"), array("d")

    def add(self, obj, counts, network):
        tags = obj.tags
        if not is_drivable(tags):
            return
        if not in_network(tags, network):
            counts.left_out_ways += 1
            return
        directions = travel_directions(tags)
        if directions is None:
            counts.reversible_ways += 1
            return
        counts.drivable_ways += 1
        refs, lons, lats = self.refs, self.lons, self.lats
        for n in obj.nodes:
            refs.append(n.ref)
            location = n.location
            if location.valid():
                lons.append(location.lon)
                lats.append(location.lat)
            else:
                lons.append(NAN)
                lats.append(NAN)
                counts.missing_locations += 1
        self.starts.append(len(refs))
        self.ids.append(obj.id)
        self.versions.append(obj.version)
        self.forward.append(bool(directions[0]))
        self.backward.append(bool(directions[1]))
        self.speeds.extend(free_flow_speeds(tags))
        self.highways.append(tags.get("highway"))
        self.names.append(tags.get("name", ""))

    def ways(self):
        arrays = [np.frombuffer(a, dtype=d) if len(a) else np.zeros(0, d) for a, d in (
            (self.ids, np.int64), (self.versions, np.int64), (self.forward, np.int8), (self.backward, np.int8),
            (self.speeds, np.float64))]
        return ways_in_id_order(*arrays, self.highways, self.names, np.frombuffer(self.starts, dtype=np.int64),
                                np.frombuffer(self.refs, dtype=np.int64) if len(self.refs) else np.zeros(0, np.int64),
                                np.frombuffer(self.lons, dtype=np.float64) if len(self.lons) else np.zeros(0),
                                np.frombuffer(self.lats, dtype=np.float64) if len(self.lats) else np.zeros(0))
