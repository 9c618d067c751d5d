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

from dataclasses import dataclass, field

import osmium

from roadmesh.osm.geodesy import polyline_length
from roadmesh.osm.restrictions import RestrictionRelation
from roadmesh.osm.tags import free_flow_speeds, in_network, is_drivable, travel_directions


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
    links: list                    # Link, in (way id, piece, forward before backward) order
    nodes: dict                    # OSM node id -> (lon, lat): the links' end points
    restrictions: list             # RestrictionRelation
    counts: ImportCounts
    # Each link's index among the links the network's ways gave before the
    # bounding box and the component choice (the order of the profile
    # model's draws), and how many those were; None: the links are all.
    positions: list = None
    links_read: int = 0
    kind: str = "drive_service"    # the ways read (tags.NETWORKS)

    def profile_draws(self):
        """(links read, positions) for the profile model, or None."""
        return None if self.positions is None else (self.links_read, self.positions)


@dataclass
class _Way:
    id: int
    version: int
    highway: str
    directions: tuple
    speeds: tuple
    refs: list                     # [(node id, lon, lat) or (node id, None, None)]
    name: str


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
    ways, relations = [], []
    processor = (osmium.FileProcessor(str(path)).with_locations()
                 .with_filter(osmium.filter.EntityFilter(osmium.osm.WAY | osmium.osm.RELATION)))
    for obj in processor:
        if progress is not None:
            progress(1)
        if obj.is_way():
            counts.ways_read += 1
            way = _drivable_way(obj, counts, network)
            if way is not None:
                ways.append(way)
        elif obj.tags.get("type") == "restriction":
            relations.append(RestrictionRelation.from_osm(obj))
    ways.sort(key=lambda w: w.id)
    links = _links_of(ways, counts)
    nodes = end_nodes(links)
    counts.links, counts.nodes = len(links), len(nodes)
    read = Network(links, nodes, relations, counts, kind=network)
    if bbox is None and keep == "all":
        return read
    from roadmesh.osm.selection import select

    return select(read, bbox, keep)


def end_nodes(links):
    """OSM node id -> (lon, lat) of the links' ends, in link order."""
    nodes = {}
    for link in links:
        nodes.setdefault(link.fnode, link.points[0])
        nodes.setdefault(link.tnode, link.points[-1])
    return nodes


def _drivable_way(obj, counts, network):
    tags = obj.tags
    if not is_drivable(tags):
        return None
    if not in_network(tags, network):
        counts.left_out_ways += 1
        return None
    directions = travel_directions(tags)
    if directions is None:
        counts.reversible_ways += 1
        return None
    counts.drivable_ways += 1
    refs = []
    for n in obj.nodes:
        if n.location.valid():
            refs.append((n.ref, n.lon, n.lat))
        else:
            refs.append((n.ref, None, None))
            counts.missing_locations += 1
    return _Way(obj.id, obj.version, tags.get("highway"), directions, free_flow_speeds(tags), refs,
                tags.get("name", ""))


def _links_of(ways, counts):
    # How often each node occurs in the drivable ways: more than once makes it a junction.
    uses = {}
    for way in ways:
        for ref, _, _ in _without_repeats(way.refs):
            uses[ref] = uses.get(ref, 0) + 1
    links = []
    for way in ways:
        for piece, nodes in enumerate(_pieces(way.refs, uses)):
            points = [(lon, lat) for _, lon, lat in nodes]
            if points[0] == points[-1]:
                counts.degenerate_pieces += 1
                continue
            length = polyline_length([p[0] for p in points], [p[1] for p in points])
            ids = [ref for ref, _, _ in nodes]
            if way.directions[0]:
                links.append(Link("w%d_%d_f" % (way.id, piece), way.id, way.highway, ids[0], ids[-1], points,
                                  length, way.speeds[0], way.version, way.name))
            if way.directions[1]:
                links.append(Link("w%d_%d_b" % (way.id, piece), way.id, way.highway, ids[-1], ids[0],
                                  points[::-1], length, way.speeds[1], way.version, way.name))
    return links


def _without_repeats(refs):
    """The node references without immediate repeats of one node."""
    out = []
    for r in refs:
        if not out or out[-1][0] != r[0]:
            out.append(r)
    return out


def _pieces(refs, uses):
    """The way's node runs between junctions, ends and nodes without a
    location. A piece that would start and end at one node (a closed way
    with no junction on it) is cut at its middle node."""
    pieces, current = [], []
    for ref in _without_repeats(refs):
        if ref[1] is None:                          # no location: the piece ends before it
            if len(current) > 1:
                pieces.append(current)
            current = []
            continue
        current.append(ref)
        if len(current) > 1 and uses[ref[0]] > 1:
            pieces.append(current)
            current = [ref]
    if len(current) > 1:
        pieces.append(current)
    out = []
    for piece in pieces:
        if piece[0][0] == piece[-1][0] and len(piece) > 2:
            middle = len(piece) // 2
            out += [piece[:middle + 1], piece[middle:]]
        else:
            out.append(piece)
    return out
