"""The synthetic speed profiles: layout, determinism and the shape of the
congestion model."""

import numpy as np
import pytest

from roadmesh.osm.profiles import SLOTS, speed_profiles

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
