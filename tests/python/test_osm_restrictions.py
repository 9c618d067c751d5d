"""Turn-restriction relations into forbidden pairs of link codes, and the
file the time-dependent search reads."""

import os

import pytest

import osm_fixtures as fx
from roadmesh.osm import read_extract
from roadmesh.osm.restrictions import forbidden_turns, write_turn_restrictions

ALL_DAY = {"type": "restriction"}


def town_with(tmp_path, relations):
    return read_extract(fx.write_osm(tmp_path / "town.osm", fx.TOWN_NODES, fx.TOWN_WAYS, relations))


@pytest.mark.parametrize("members, tags, pairs", [
    # from the two-way street at node 2 into the one-way street leaving it southwards
    ([("w", 100, "from"), ("n", 2, "via"), ("w", 101, "to")], {"restriction": "no_left_turn"},
     {("w100_0_f", "w101_1_f"), ("w100_1_b", "w101_1_f")}),
    # coming down the one-way street: every other way out of node 2 is forbidden
    ([("w", 101, "from"), ("n", 2, "via"), ("w", 101, "to")], {"restriction": "only_straight_on"},
     {("w101_0_f", "w100_1_f"), ("w101_0_f", "w100_0_b")}),
    # a U-turn at the end of a two-way road
    ([("w", 107, "from"), ("n", 9, "via"), ("w", 107, "to")], {"restriction": "no_u_turn"},
     {("w107_0_b", "w107_0_f")}),
    # the car-specific key wins
    ([("w", 100, "from"), ("n", 2, "via"), ("w", 101, "to")],
     {"restriction:motorcar": "no_left_turn", "restriction:hgv": "only_straight_on"},
     {("w100_0_f", "w101_1_f"), ("w100_1_b", "w101_1_f")}),
])
def test_town_restrictions(tmp_path, members, tags, pairs):
    town = town_with(tmp_path, [(1, members, dict(ALL_DAY, **tags))])
    found, outcome = forbidden_turns(town.restrictions, town.links)
    assert set(found) == pairs
    assert outcome == {"used": 1}


@pytest.mark.parametrize("members, tags, reason", [
    ([("w", 100, "from"), ("w", 101, "via"), ("w", 102, "to")], {"restriction": "no_left_turn"}, "via_way"),
    ([("w", 100, "from"), ("n", 2, "via"), ("w", 101, "to")],
     {"restriction": "no_left_turn", "hour_on": "7", "hour_off": "9"}, "time_limited"),
    ([("w", 100, "from"), ("n", 2, "via"), ("w", 101, "to")],
     {"restriction:conditional": "no_left_turn @ (Mo-Fr 07:00-09:00)"}, "time_limited"),
    ([("w", 100, "from"), ("n", 2, "via"), ("w", 101, "to")], {"restriction:hgv": "no_left_turn"}, "not_for_cars"),
    ([("w", 100, "from"), ("n", 2, "via"), ("w", 101, "to")],
     {"restriction": "no_left_turn", "except": "bus;motorcar"}, "not_for_cars"),
    ([("w", 999, "from"), ("n", 2, "via"), ("w", 101, "to")], {"restriction": "no_left_turn"}, "not_in_network"),
    # node 3 lies inside a piece of way 100, so no link of it ends there
    ([("w", 100, "from"), ("n", 3, "via"), ("w", 106, "to")], {"restriction": "no_left_turn"}, "not_in_network"),
    ([("w", 100, "from"), ("n", 2, "via"), ("w", 101, "to")], {"restriction": "give_way"}, "unknown_kind"),
])
def test_town_restrictions_skipped_by_reason(tmp_path, members, tags, reason):
    town = town_with(tmp_path, [(1, members, dict(ALL_DAY, **tags))])
    found, outcome = forbidden_turns(town.restrictions, town.links)
    assert found == [] and outcome == {reason: 1}


@pytest.mark.parametrize("relation, kind, pairs", [
    # Kaivokatu (one-way, way 30471502) may not turn left into Keskuskatu
    # (way 15466245, which ends at the via node: its link out is backward).
    (54365, "no_left_turn", {("w30471502_2_f", "w15466245_0_b")}),
    # Arkadiankatu (one-way, way 26428941) must go on into Arkadiankatu (way
    # 30260137): the turn into Mannerheimintie is forbidden.
    (9833, "only_straight_on", {("w26428941_0_f", "w28408148_1_f")}),
])
def test_helsinki_restrictions(relation, kind, pairs):
    network = read_extract(fx.helsinki())
    chosen = [r for r in network.restrictions if r.id == relation]
    assert [r.kind for r in chosen] == [kind]
    found, _ = forbidden_turns(chosen, network.links)
    assert set(found) == pairs


def test_helsinki_via_node_restrictions_are_used_or_counted():
    network = read_extract(fx.helsinki())
    found, outcome = forbidden_turns(network.restrictions, network.links)
    assert sum(outcome.values()) == len(network.restrictions) == 45
    assert outcome["used"] >= 30 and "via_way" not in outcome
    codes = {link.linkcode: link for link in network.links}
    for a, b in found:                                  # every pair is a turn at a node
        assert codes[a].tnode == codes[b].fnode


def test_written_file_is_one_pair_a_line(tmp_path):
    path = tmp_path / "data" / "turn_restrictions.csv"
    write_turn_restrictions(str(path), [("a", "b"), ("c", "d")])
    assert path.read_bytes() == b"a,b\nc,d\n"
    write_turn_restrictions(str(path), [])
    assert path.read_bytes() == b""
    assert [p.name for p in path.parent.iterdir()] == ["turn_restrictions.csv"]


@pytest.mark.parametrize("mode", [0o644, 0o600, 0o664])
@pytest.mark.parametrize("through_link", [False, True])
def test_rewritten_file_keeps_its_mode_and_its_link(tmp_path, mode, through_link):
    real = tmp_path / "shared" / "turns.csv"
    real.parent.mkdir()
    real.write_text("old,pair\n")
    real.chmod(mode)
    path = tmp_path / "link.csv" if through_link else real
    if through_link:
        path.symlink_to(real)
    write_turn_restrictions(str(path), [("a", "b")])
    assert path.is_symlink() is through_link
    assert real.read_text() == "a,b\n" and real.stat().st_mode & 0o777 == mode
    assert sorted(p.name for p in real.parent.iterdir()) == ["turns.csv"]


def test_new_file_gets_the_mode_of_the_umask(tmp_path):
    old = os.umask(0o027)
    try:
        write_turn_restrictions(str(tmp_path / "turns.csv"), [])
    finally:
        os.umask(old)
    assert (tmp_path / "turns.csv").stat().st_mode & 0o777 == 0o640
