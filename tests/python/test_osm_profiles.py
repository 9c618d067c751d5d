"""The synthetic speed profiles: layout, determinism and the shape of the
congestion model."""

import numpy as np
import pytest

from child import SMALL_ADDRESS_SPACE, run_child
from roadmesh.osm.profiles import (BLOCK_LINKS, SLOTS, speed_profile_blocks, speed_profiles, write_profile_file,
                                   write_profiles)

HOUR = 4    # slots per hour


@pytest.fixture
def profiles():
    return speed_profiles([50.0, 50.0, 100.0, 30.0], ["residential", "primary", "motorway", "primary_link"], 7)


def block(profiles, i):
    return profiles[SLOTS * i:SLOTS * (i + 1)]


def test_layout(profiles):
    assert profiles.shape == (4 * SLOTS, 2) and profiles.dtype == np.float32


def test_column_1_always_slower_and_positive(profiles):
    assert (profiles[:, 1] > 0).all() and (profiles[:, 1] < profiles[:, 0]).all()


def test_night_near_free_flow_and_peaks_slower(profiles):
    for i, ff in enumerate([50.0, 50.0, 100.0, 30.0]):
        b = block(profiles, i)
        night, morning, evening = b[3 * HOUR, 0], b[8 * HOUR, 0], b[16 * HOUR + 3, 0]
        assert night == pytest.approx(ff / 3.6, rel=0.04)
        assert morning < night and evening < night


def test_bigger_roads_dip_deeper_on_average():
    n = 400
    p = speed_profiles([50.0] * (2 * n), ["residential"] * n + ["primary"] * n, 1)
    peak = p[8 * HOUR::SLOTS, 0] / (50 / 3.6)
    assert peak[n:].mean() < peak[:n].mean() - 0.2


def test_spread_widens_in_the_peak(profiles):
    b = block(profiles, 1)
    assert b[8 * HOUR, 0] / b[8 * HOUR, 1] > b[3 * HOUR, 0] / b[3 * HOUR, 1]


def test_seeded(profiles):
    again = speed_profiles([50.0, 50.0, 100.0, 30.0], ["residential", "primary", "motorway", "primary_link"], 7)
    other = speed_profiles([50.0, 50.0, 100.0, 30.0], ["residential", "primary", "motorway", "primary_link"], 8)
    assert np.array_equal(profiles, again) and not np.array_equal(profiles, other)


@pytest.mark.parametrize("block_links", [1, 7, 400, 4096])
def test_blocks_of_any_size_give_the_values_of_one_pass(block_links):
    n = 1000
    speeds, classes = [30.0 + i % 90 for i in range(n)], [["primary", "residential", "motorway_link"][i % 3]
                                                          for i in range(n)]
    one_pass = np.concatenate([b for _, b in speed_profile_blocks(speeds, classes, 11, block_links=n)])
    blocks = list(speed_profile_blocks(speeds, classes, 11, block_links=block_links))
    assert [first for first, _ in blocks] == list(range(0, n, block_links))
    assert np.array_equal(np.concatenate([b for _, b in blocks]), one_pass)
    assert np.array_equal(speed_profiles(speeds, classes, 11), one_pass)


def test_file_written_in_blocks_is_the_file_of_the_whole_array(tmp_path):
    n = 3 * BLOCK_LINKS + 5
    speeds, classes = [50.0 + i % 7 for i in range(n)], ["secondary"] * n
    write_profiles(str(tmp_path / "whole.h5"), "speeds", speed_profiles(speeds, classes, 3), {"seed": 3})
    write_profile_file(str(tmp_path / "blocks.h5"), "speeds", speeds, classes, 3, {"seed": 3})
    assert (tmp_path / "blocks.h5").read_bytes() == (tmp_path / "whole.h5").read_bytes()


def test_profiles_of_a_city_are_written_in_little_memory(tmp_path):
    # 300,000 links: the whole-network model took about 1.6 GB; blocks need a few tens of MB.
    out = run_child("""
        from roadmesh.osm.profiles import write_profile_file
        n = 300000
        write_profile_file(%r, "speeds", [50.0] * n, ["primary"] * n, 1)
        print("written")
        """ % str(tmp_path / "city.h5"), timeout=300, address_space=SMALL_ADDRESS_SPACE)
    assert out.split() == ["written"]
