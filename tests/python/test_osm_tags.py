"""What tags say to the importer: drivable or not, directions, speeds."""

import pytest

from roadmesh.osm.tags import CLASS_SPEED_KMH, free_flow_speeds, is_drivable, parse_maxspeed, travel_directions


@pytest.mark.parametrize("tags, drivable", [
    ({"highway": "residential"}, True),
    ({"highway": "motorway_link"}, True),
    ({"highway": "service"}, True),
    ({"highway": "footway"}, False),
    ({"highway": "cycleway"}, False),
    ({"highway": "track"}, False),
    ({"highway": "construction"}, False),
    ({"building": "yes"}, False),
    ({"highway": "residential", "access": "no"}, False),
    ({"highway": "residential", "motor_vehicle": "no"}, False),
    ({"highway": "residential", "motorcar": "no"}, False),
    ({"highway": "residential", "access": "no", "motor_vehicle": "yes"}, True),
    ({"highway": "residential", "access": "private"}, True),
    ({"highway": "residential", "vehicle": "no", "motorcar": "destination"}, True),
    ({"highway": "service", "area": "yes"}, False),
])
def test_drivable(tags, drivable):
    assert is_drivable(tags) is drivable


@pytest.mark.parametrize("tags, directions", [
    ({"highway": "residential"}, (True, True)),
    ({"highway": "residential", "oneway": "yes"}, (True, False)),
    ({"highway": "residential", "oneway": "1"}, (True, False)),
    ({"highway": "residential", "oneway": "true"}, (True, False)),
    ({"highway": "residential", "oneway": "-1"}, (False, True)),
    ({"highway": "residential", "oneway": "no"}, (True, True)),
    ({"highway": "primary", "junction": "roundabout"}, (True, False)),
    ({"highway": "primary", "junction": "roundabout", "oneway": "no"}, (True, True)),
    ({"highway": "motorway"}, (True, False)),
    ({"highway": "motorway", "oneway": "no"}, (True, True)),
    ({"highway": "motorway_link"}, (True, True)),
    ({"highway": "residential", "oneway": "yes", "oneway:motor_vehicle": "no"}, (True, True)),
    ({"highway": "residential", "oneway": "reversible"}, None),
])
def test_directions(tags, directions):
    assert travel_directions(tags) == directions


@pytest.mark.parametrize("value, kmh", [
    ("50", 50.0), ("30 mph", 48.28032), ("30mph", 48.28032), ("60 km/h", 60.0), ("none", 130.0),
    ("walk", 7.0), ("FI:urban", 50.0), ("FI:rural", 80.0), ("FI:motorway", 120.0), ("DE:rural", 100.0),
    ("RU:urban", 60.0), ("GB:nsl_single", 96.56064), ("DE:zone30", 30.0), ("DE:zone:30", 30.0),
    ("XX:urban", 50.0), ("50;30", 30.0), ("signals", None), ("variable", None), ("FI:nowhere", None),
    ("0", None), ("", None), (None, None),
    # Absurd values name no speed: past the ceiling, past float range, or a zone number as large.
    ("300", 300.0), ("301", None), ("200 mph", None), ("1" * 40, None), ("9" * 400, None),
    ("DE:zone" + "9" * 400, None), ("50;" + "9" * 40, 50.0),
])
def test_maxspeed(value, kmh):
    assert parse_maxspeed(value) == pytest.approx(kmh) if kmh is not None else parse_maxspeed(value) is None


@pytest.mark.parametrize("tags, speeds", [
    ({"highway": "primary"}, (CLASS_SPEED_KMH["primary"],) * 2),
    ({"highway": "primary", "maxspeed": "signals"}, (CLASS_SPEED_KMH["primary"],) * 2),
    ({"highway": "primary", "maxspeed": "40"}, (40.0, 40.0)),
    ({"highway": "primary", "maxspeed:type": "FI:urban"}, (50.0, 50.0)),
    ({"highway": "primary", "source:maxspeed": "FI:rural"}, (80.0, 80.0)),
    ({"highway": "primary", "maxspeed": "50", "maxspeed:backward": "30"}, (50.0, 30.0)),
    ({"highway": "primary", "maxspeed:forward": "70"}, (70.0, CLASS_SPEED_KMH["primary"])),
    ({"highway": "unknown_class"}, (CLASS_SPEED_KMH["road"],) * 2),
    ({"highway": "primary", "maxspeed": "1" * 40}, (CLASS_SPEED_KMH["primary"],) * 2),
    ({"highway": "primary", "maxspeed": "9" * 400}, (CLASS_SPEED_KMH["primary"],) * 2),
    ({"highway": "primary", "maxspeed": "50", "maxspeed:forward": "9" * 40}, (50.0, 50.0)),
])
def test_free_flow_speeds(tags, speeds):
    assert free_flow_speeds(tags) == pytest.approx(speeds)
