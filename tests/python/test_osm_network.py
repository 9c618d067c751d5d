"""Reading an OpenStreetMap extract into directed links: which ways, where
they are cut, which directions, lengths and link codes."""

from collections import Counter

import osmium
import pytest
from geographiclib.geodesic import Geodesic

import osm_fixtures as fx
from roadmesh.osm import read_extract
from roadmesh.osm.tags import is_drivable, travel_directions


@pytest.fixture
def town(tmp_path):
    return read_extract(fx.write_osm(tmp_path / "town.osm", fx.TOWN_NODES, fx.TOWN_WAYS))


def ends(network):
    return {link.linkcode: (link.fnode, link.tnode) for link in network.links}


def test_town_links_cut_at_junctions_one_per_direction_of_travel(town):
    assert ends(town) == {
        # two-way street cut at node 2 (way 101 crosses); node 3 meets only a closed service road
        "w100_0_f": (1, 2), "w100_0_b": (2, 1), "w100_1_f": (2, 8), "w100_1_b": (8, 2),
        "w101_0_f": (4, 2), "w101_1_f": (2, 5),        # oneway=yes, cut at 2
        "w102_0_b": (6, 5),                              # oneway=-1: against the node order only
        "w103_0_f": (7, 11), "w103_1_f": (11, 7),       # roundabout met only at 7: cut at its middle node
        "w104_0_f": (8, 12),                             # motorway: one-way without a tag
        "w107_0_f": (9, 7), "w107_0_b": (7, 9),         # access=no but motor_vehicle=yes
    }


def test_town_geometry_follows_the_direction_of_travel(town):
    for link in town.links:
        assert link.points[0] == pytest.approx(fx.TOWN_NODES[link.fnode])
        assert link.points[-1] == pytest.approx(fx.TOWN_NODES[link.tnode])
    by_code = {link.linkcode: link for link in town.links}
    assert [c for p in by_code["w100_1_b"].points for c in p] == pytest.approx(
        [c for n in (8, 3, 2) for c in fx.TOWN_NODES[n]])
    assert by_code["w100_1_f"].length == pytest.approx(by_code["w100_1_b"].length)


def test_town_nodes_are_the_link_ends(town):
    assert set(town.nodes) == {n for link in town.links for n in (link.fnode, link.tnode)}
    assert set(town.nodes) == {1, 2, 4, 5, 6, 7, 8, 9, 11, 12}


def test_town_speeds_and_counts(town):
    by_code = {link.linkcode: link for link in town.links}
    assert by_code["w100_0_f"].ffspeed == 30.0                   # maxspeed
    assert by_code["w104_0_f"].ffspeed == 110.0                  # motorway class speed
    assert {link.count for link in town.links} == {3}            # the ways' version


def test_missing_locations_end_pieces(tmp_path):
    nodes = {1: (24.0, 60.0), 2: (24.001, 60.0), 4: (24.003, 60.0), 5: (24.004, 60.0)}   # node 3 absent
    network = read_extract(fx.write_osm(tmp_path / "cut.osm", nodes,
                                        [(1, [1, 2, 3, 4, 5], {"highway": "residential", "oneway": "yes"})]))
    assert ends(network) == {"w1_0_f": (1, 2), "w1_1_f": (4, 5)}
    assert network.counts.missing_locations == 1


def independent_counts(path):
    """Links per way counted straight from osmium: a way's pieces are the
    runs between nodes that drivable ways use more than once, its ends and
    nodes without a location; a closed piece counts twice."""
    ways = []
    for w in osmium.FileProcessor(path).with_locations().with_filter(osmium.filter.EntityFilter(osmium.osm.WAY)):
        if is_drivable(w.tags) and travel_directions(w.tags) is not None:
            refs = [(n.ref, n.location.valid()) for n in w.nodes]
            refs = [r for k, r in enumerate(refs) if k == 0 or refs[k - 1][0] != r[0]]
            ways.append((w.id, refs, sum(travel_directions(w.tags))))
    uses = Counter(ref for _, refs, _ in ways for ref, _ in refs)
    counts = {}
    for wid, refs, directions in ways:
        pieces, run = 0, []
        for ref, located in refs + [(None, False)]:
            if not located:
                pieces += len(run) > 1 and (1 + (len(run) > 2 and run[0] == run[-1]))
                run = []
                continue
            run.append(ref)
            if len(run) > 1 and uses[ref] > 1:
                pieces += 1 + (len(run) > 2 and run[0] == run[-1])
                run = [ref]
        if pieces:
            counts[wid] = pieces * directions
    return counts


@pytest.mark.parametrize("extract", [fx.helsinki, fx.test_extract], ids=["Helsinki", "test"])
def test_link_counts_match_an_independent_count(extract):
    path = extract()
    network = read_extract(path)
    assert Counter(link.way_id for link in network.links) == independent_counts(path)
    assert network.counts.links == len(network.links)


def test_helsinki_one_way_streets_have_one_link_per_piece():
    network = read_extract(fx.helsinki())
    directions = {}
    for w in osmium.FileProcessor(fx.helsinki(), osmium.osm.WAY):
        if is_drivable(w.tags):
            implied = any(k.startswith("oneway:") or k == "junction" for k, _ in w.tags)
            directions[w.id] = w.tags.get("oneway", "implied" if implied else None)
    kinds = Counter((directions[link.way_id], link.linkcode[-1]) for link in network.links)
    assert kinds[("yes", "b")] == 0 and kinds[("yes", "f")] > 100
    assert kinds[("-1", "f")] == 0
    pieces = Counter((link.way_id, link.linkcode.rsplit("_", 2)[1]) for link in network.links)
    assert all(n == 2 for (way, _), n in pieces.items() if directions[way] in (None, "no"))


def test_lengths_agree_with_geodesics():
    network = read_extract(fx.helsinki())
    worst = 0.0
    for link in network.links:
        reference = sum(Geodesic.WGS84.Inverse(a[1], a[0], b[1], b[0])["s12"]
                        for a, b in zip(link.points, link.points[1:]))
        worst = max(worst, abs(link.length - reference) / reference)
    assert worst < 0.005
    assert worst < 1e-6          # the tangent-plane formula is far better than required on street pieces


def test_link_codes_are_stable_across_runs():
    first, second = read_extract(fx.helsinki()), read_extract(fx.helsinki())
    assert [link.linkcode for link in first.links] == [link.linkcode for link in second.links]
    assert len({link.linkcode for link in first.links}) == len(first.links)
