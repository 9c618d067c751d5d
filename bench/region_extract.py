"""Synthetic OpenStreetMap extracts for the import and region benchmarks,
written as .osm.pbf with pyosmium.

A town is a square grid of streets about 110 m apart, each street one way
(an OSM way) across the whole town, cut by the importer at every crossing.
The grid city of bench_import.py is one such town with residential streets
and a two-way primary road every tenth street. A region is several towns
of different sizes (seeded) with a road hierarchy: in each town primary
and secondary roads, one-way residential streets in alternating directions,
maxspeed tags and turn restrictions where primary roads cross; trunk roads
with shape points between neighbouring towns; a motorway ring round them
all (one carriageway per direction), reached from the outer towns by a
link road."""

from __future__ import annotations

import math
from dataclasses import dataclass, field

STEP = 0.001                    # degrees of latitude between streets (about 111 m)
LON_STEP = 2 * STEP             # degrees of longitude between streets (about 111 m at 60 N)
LON0, LAT0 = 24.9, 60.1
SHAPE_STEP = 0.003              # degrees between the shape points of roads outside the towns
RING_MARGIN = 0.05              # degrees from the outermost towns to the motorway ring
TOWN_GAP = 0.06                 # degrees of latitude between neighbouring towns

# Links per street crossing of a region town: two directions on four streets
# in five, one on the one-way fifth, on two street families.
LINKS_PER_CROSSING = 2 * (4 / 5 * 2 + 1 / 5)


def city_street(i):
    """bench_import's grid city: a two-way primary road every tenth street."""
    return {"highway": "primary", "maxspeed": "50"} if i % 10 == 0 else {"highway": "residential"}


def region_street(i):
    """A town street of the region: primary, secondary, one-way residential
    in alternating directions, or two-way residential."""
    if i % 10 == 0:
        return {"highway": "primary", "maxspeed": "50"}
    if i % 5 == 0:
        return {"highway": "secondary", "maxspeed": "40"}
    if i % 5 == 2:
        return {"highway": "residential", "oneway": "yes" if i % 4 < 2 else "-1", "maxspeed": "30"}
    return {"highway": "residential"} if i % 3 else {"highway": "residential", "maxspeed": "30"}


@dataclass
class Ids:
    """The next free node, way and relation ids of one extract."""
    node: int = 1
    way: int = 1
    relation: int = 1
    written: dict = field(default_factory=lambda: {"nodes": 0, "ways": 0, "relations": 0})

    def take(self, kind, count=1):
        first = getattr(self, kind)
        setattr(self, kind, first + count)
        self.written[kind + "s"] += count
        return first


def write_town(writer, ids, side, lon0, lat0, street_tags=city_street, restrictions=False):
    """A side x side grid of nodes and its 2 * side streets; returns the node
    id of (row, col) as a function. Ways are all rows, then all columns."""
    import osmium

    first = ids.take("node", side * side)

    def node_id(row, col):
        return first + row * side + col

    for row in range(side):
        for col in range(side):
            writer.add_node(osmium.osm.mutable.Node(id=node_id(row, col), version=1,
                                                    location=(lon0 + col * LON_STEP, lat0 + row * STEP)))
    way_of = {}
    for family, lines in (("row", [[node_id(r, c) for c in range(side)] for r in range(side)]),
                          ("col", [[node_id(r, c) for r in range(side)] for c in range(side)])):
        for i, refs in enumerate(lines):
            way_of[family, i] = ids.take("way")
            writer.add_way(osmium.osm.mutable.Way(id=way_of[family, i], version=1, nodes=refs, tags=street_tags(i)))
    if restrictions:
        _town_restrictions(writer, ids, side, node_id, way_of, street_tags)
    return node_id


def _town_restrictions(writer, ids, side, node_id, way_of, street_tags):
    """Where two primary roads cross: no left turn from the row road into the
    column road, or (every other crossing) no right turn."""
    import osmium

    primary = [i for i in range(side) if street_tags(i)["highway"] == "primary"]
    for r in primary:
        for c in primary:
            kind = "no_left_turn" if (r + c) % 20 == 0 else "no_right_turn"
            members = [("w", way_of["row", r], "from"), ("n", node_id(r, c), "via"), ("w", way_of["col", c], "to")]
            writer.add_relation(osmium.osm.mutable.Relation(id=ids.take("relation"), version=1, members=members,
                                                            tags={"type": "restriction", "restriction": kind}))


def write_road(writer, ids, start, end, tags):
    """A road between two (node id, lon, lat) ends with shape points every
    SHAPE_STEP degrees in between; returns the way id."""
    import osmium

    (a, lon_a, lat_a), (b, lon_b, lat_b) = start, end
    pieces = max(1, int(math.hypot((lon_b - lon_a) / 2, lat_b - lat_a) / SHAPE_STEP))
    refs = [a]
    for k in range(1, pieces):
        refs.append(ids.take("node"))
        t = k / pieces
        writer.add_node(osmium.osm.mutable.Node(id=refs[-1], version=1,
                                                location=(lon_a + t * (lon_b - lon_a), lat_a + t * (lat_b - lat_a))))
    refs.append(b)
    way = ids.take("way")
    writer.add_way(osmium.osm.mutable.Way(id=way, version=1, nodes=refs, tags=tags))
    return way


@dataclass
class Town:
    side: int
    lon0: float
    lat0: float
    node_id: object = None

    def point(self, row, col):
        return self.node_id(row, col), self.lon0 + col * LON_STEP, self.lat0 + row * STEP


def town_sides(links, towns, seed):
    """Town sides whose links add up to about `links`: sizes fall with rank
    (the largest town about four times the smallest), in a seeded order."""
    import random

    weights = [1.0 / (k + 1) ** 0.6 for k in range(towns)]
    random.Random(seed).shuffle(weights)
    return [max(3, round(math.sqrt(links * w / sum(weights) / LINKS_PER_CROSSING))) for w in weights]


def write_region(path, links, towns, seed=1):
    """Writes a region of `towns` towns and about `links` links to path
    (.osm.pbf); returns counts of what was written and the towns' layout."""
    import osmium

    sides = town_sides(links, towns, seed)
    columns = math.ceil(math.sqrt(towns))
    rows = math.ceil(towns / columns)
    cell = max(sides) * STEP + TOWN_GAP              # degrees of latitude per layout cell
    layout = {}
    ids = Ids()
    writer = osmium.SimpleWriter(path)
    try:
        for k, side in enumerate(sides):
            r, c = divmod(k, columns)
            town = Town(side, LON0 + c * cell * 2, LAT0 + r * cell)
            town.node_id = write_town(writer, ids, side, town.lon0, town.lat0, region_street, restrictions=True)
            layout[r, c] = town
        trunk = {"highway": "trunk", "maxspeed": "100", "ref": "E1"}
        for (r, c), town in layout.items():
            mid = town.side // 2
            east = layout.get((r, c + 1))
            if east is not None:
                write_road(writer, ids, town.point(mid, town.side - 1), east.point(east.side // 2, 0), trunk)
            north = layout.get((r + 1, c))
            if north is not None:
                write_road(writer, ids, town.point(town.side - 1, mid), north.point(0, north.side // 2), trunk)
        if towns > 1:
            _write_ring(writer, ids, layout, rows, columns, cell)
    finally:
        writer.close()
    return {"towns": towns, "sides": sides, **ids.written}


def _write_ring(writer, ids, layout, rows, columns, cell):
    """Two motorway carriageways round the layout (clockwise and counter-
    clockwise, 0.0003 degrees apart) and a link road from the middle of each
    outer town's outer edge to both carriageways."""
    import osmium

    lo_lat, hi_lat = LAT0 - RING_MARGIN, LAT0 + rows * cell - TOWN_GAP + RING_MARGIN
    lo_lon, hi_lon = LON0 - 2 * RING_MARGIN, LON0 + 2 * (columns * cell - TOWN_GAP + RING_MARGIN)
    exits = []          # (position along the ring in [0, 4), town end point)
    for (r, c), town in layout.items():
        mid = town.side // 2
        if r == 0:
            exits.append((0 + (town.lon0 + mid * LON_STEP - lo_lon) / (hi_lon - lo_lon), town.point(0, mid)))
        if r == rows - 1 or (r + 1, c) not in layout:
            exits.append((2 + (hi_lon - town.lon0 - mid * LON_STEP) / (hi_lon - lo_lon),
                          town.point(town.side - 1, mid)))
        if c == 0:
            exits.append((3 + (hi_lat - town.lat0 - mid * STEP) / (hi_lat - lo_lat), town.point(mid, 0)))
        if c == columns - 1 or (r, c + 1) not in layout:
            exits.append((1 + (town.lat0 + mid * STEP - lo_lat) / (hi_lat - lo_lat), town.point(mid, town.side - 1)))
    exits.sort(key=lambda e: e[0])

    def at(s, inset):
        """The point at position s along the ring, `inset` degrees of
        latitude inside it."""
        west, east, south, north = lo_lon + 2 * inset, hi_lon - 2 * inset, lo_lat + inset, hi_lat - inset
        side, t = int(s) % 4, s - int(s)
        return [(west + t * (east - west), south), (east, south + t * (north - south)),
                (east - t * (east - west), north), (west, north - t * (north - south))][side]

    motorway = {"highway": "motorway", "maxspeed": "120", "ref": "R1"}
    link = {"highway": "motorway_link", "oneway": "no", "maxspeed": "60"}
    for offset, forward in ((0.0, True), (0.0003, False)):
        stops = [s for s, _ in exits] + [float(k) for k in range(4)]
        stops = sorted(set(stops))
        points = []
        for s in stops:
            node = ids.take("node")
            lon, lat = at(s, offset)
            writer.add_node(osmium.osm.mutable.Node(id=node, version=1, location=(lon, lat)))
            points.append((s, (node, lon, lat)))
        junction = {s: p for s, p in points}
        ring = [p for _, p in points] + [points[0][1]]
        if not forward:
            ring.reverse()
        for a, b in zip(ring, ring[1:]):
            write_road(writer, ids, a, b, motorway)
        for s, end in exits:
            write_road(writer, ids, end, junction[s], link)
