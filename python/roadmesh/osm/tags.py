"""What OpenStreetMap tags say about a way for a car: whether it may drive
there, in which directions, and how fast (km/h)."""

import re

# Road classes a car may use. Tracks, paths, pedestrian streets, busways and
# roads under construction are left out.
DRIVABLE_HIGHWAYS = frozenset((
    "motorway", "motorway_link", "trunk", "trunk_link", "primary", "primary_link", "secondary",
    "secondary_link", "tertiary", "tertiary_link", "unclassified", "residential", "living_street",
    "service", "road"))

# Free-flow speed by road class where the way names no usable maxspeed.
CLASS_SPEED_KMH = {
    "motorway": 110.0, "motorway_link": 60.0, "trunk": 80.0, "trunk_link": 50.0,
    "primary": 60.0, "primary_link": 40.0, "secondary": 50.0, "secondary_link": 40.0,
    "tertiary": 40.0, "tertiary_link": 30.0, "unclassified": 40.0, "residential": 30.0,
    "living_street": 20.0, "service": 20.0, "road": 30.0,
}

# Access keys from the most specific for a private car to the most general:
# the first one a way carries decides.
ACCESS_KEYS = ("motorcar", "motor_vehicle", "vehicle", "access")
NO_ACCESS = frozenset(("no",))

# The networks an import can read. "drive" is what a car's route between
# addresses uses: no service roads (driveways, parking aisles, alleys) and no
# ways closed to the public or open only to reach places on them.
# "drive_service" adds those: every way a car may physically use.
NETWORKS = ("drive", "drive_service")
DEFAULT_NETWORK = "drive"
PRIVATE_ACCESS = frozenset(("no", "private", "destination"))

NO_LIMIT_KMH = 130.0   # maxspeed=none: no posted limit
# No road sign goes higher; a value above it is a typo (or vandalism), not a limit.
MAX_SPEED_KMH = 300.0
WALK_KMH = 7.0         # maxspeed=walk
MPH = 1.609344
KNOT = 1.852

# Implicit limits written as "<country>:<zone>" (maxspeed=FI:urban): the
# general values, then the countries whose values differ.
ZONE_SPEED_KMH = {"urban": 50.0, "rural": 90.0, "trunk": 100.0, "motorway": 120.0, "living_street": 20.0,
                  "walk": WALK_KMH, "school": 30.0, "bicycle_road": 30.0}
COUNTRY_ZONE_SPEED_KMH = {
    "FI": {"rural": 80.0, "motorway": 120.0},
    "SE": {"rural": 70.0, "motorway": 110.0},
    "NO": {"rural": 80.0, "motorway": 110.0},
    "DK": {"rural": 80.0, "motorway": 130.0},
    "DE": {"rural": 100.0, "motorway": NO_LIMIT_KMH},
    "AT": {"rural": 100.0, "motorway": 130.0},
    "CH": {"rural": 80.0, "motorway": 120.0},
    "FR": {"rural": 80.0, "motorway": 130.0},
    "IT": {"rural": 90.0, "motorway": 130.0},
    "NL": {"rural": 80.0, "motorway": 100.0},
    "RU": {"urban": 60.0, "rural": 90.0, "motorway": 110.0},
    "GB": {"urban": 30 * MPH, "rural": 60 * MPH, "nsl_single": 60 * MPH, "nsl_dual": 70 * MPH,
           "motorway": 70 * MPH},
}

_NUMBER = re.compile(r"^(\d+(?:\.\d+)?)\s*(km/h|kmh|kph|mph|knots)?$")
_ZONE = re.compile(r"^([A-Za-z]{2}):([A-Za-z_:]+?)(\d+)?$")


def is_drivable(tags):
    """A way a private car may use: a drivable road class, not an area, and
    not closed to cars by its most specific access tag."""
    if tags.get("highway") not in DRIVABLE_HIGHWAYS or tags.get("area") == "yes":
        return False
    for key in ACCESS_KEYS:
        if key in tags:
            return tags[key] not in NO_ACCESS
    return True


def in_network(tags, network):
    """Whether a way belongs to the network ("drive" or "drive_service";
    see NETWORKS). For "drive", as for drivability, the most specific access
    tag decides: access=private with motorcar=yes stays."""
    if not is_drivable(tags):
        return False
    if network == "drive_service":
        return True
    if tags.get("highway") == "service":
        return False
    for key in ACCESS_KEYS:
        if key in tags:
            return tags[key] not in PRIVATE_ACCESS
    return True


def travel_directions(tags):
    """(forward, backward): whether a car may drive along the way's node
    order and against it; None for ways whose direction changes over the day
    (oneway=reversible or alternating). Roundabouts and motorways are one-way
    unless tagged otherwise."""
    value = None
    for key in ("oneway:motorcar", "oneway:motor_vehicle", "oneway"):
        if key in tags:
            value = tags[key]
            break
    if value in ("yes", "1", "true"):
        return True, False
    if value in ("-1", "reverse"):
        return False, True
    if value in ("reversible", "alternating"):
        return None
    if value in ("no", "0", "false"):
        return True, True
    implied = tags.get("junction") in ("roundabout", "circular") or tags.get("highway") == "motorway"
    return (True, False) if implied else (True, True)


def parse_maxspeed(value):
    """km/h of a maxspeed value ("50", "30 mph", "none", "walk", "FI:urban",
    "DE:zone30"; the lowest of several separated by ";"), or None when it
    names no usable speed ("signals", "variable", an unknown zone, 0, or
    anything above MAX_SPEED_KMH)."""
    if value is None:
        return None
    speeds = [s for s in (_parse_one(part.strip()) for part in value.split(";")) if _usable(s)]
    return min(speeds) if speeds else None


def _usable(kmh):
    # The comparison is false for NaN as well.
    return kmh is not None and 0 < kmh <= MAX_SPEED_KMH


def _parse_one(text):
    lowered = text.lower()
    if lowered == "none":
        return NO_LIMIT_KMH
    if lowered == "walk":
        return WALK_KMH
    m = _NUMBER.match(lowered)
    if m:
        number = float(m.group(1))
        unit = m.group(2)
        speed = number * MPH if unit == "mph" else number * KNOT if unit == "knots" else number
        return speed
    m = _ZONE.match(text)
    if m:
        country, zone, number = m.group(1).upper(), m.group(2).lower().rstrip("_:"), m.group(3)
        if number is not None and zone in ("zone", ""):
            return float(number)
        return COUNTRY_ZONE_SPEED_KMH.get(country, {}).get(zone, ZONE_SPEED_KMH.get(zone))
    return None


def free_flow_speeds(tags):
    """(forward, backward) free-flow speeds in km/h: maxspeed:forward and
    maxspeed:backward where given, else maxspeed, else the implicit limit of
    maxspeed:type / source:maxspeed / zone:maxspeed, else the road class's
    speed."""
    general = parse_maxspeed(tags.get("maxspeed"))
    if general is None:
        for key in ("maxspeed:type", "source:maxspeed", "zone:maxspeed"):
            general = parse_maxspeed(tags.get(key))
            if general is not None:
                break
    if general is None:
        general = CLASS_SPEED_KMH.get(tags.get("highway"), CLASS_SPEED_KMH["road"])
    forward = parse_maxspeed(tags.get("maxspeed:forward"))
    backward = parse_maxspeed(tags.get("maxspeed:backward"))
    return (forward if forward is not None else general, backward if backward is not None else general)
