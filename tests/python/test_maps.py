"""roadmesh.maps: the probability scale stands out from a light page at
every value; lines move to the right of travel by the distance asked, so
the two directions of a street lie side by side; chevrons point the way;
explore's page holds every record once per layer, switches results, and
loads nothing from the network."""

import io
import json
import math
import re

import numpy as np
import pytest

import roadmesh
from roadmesh.maps import colours, explore, offsets
from roadmesh.maps.controls import CREDIT
from roadmesh.maps.features import LINK_CLASS
from roadmesh.network.columns import Lines, from_link_rows

folium = pytest.importorskip("folium")

M_PER_DEG_LAT = math.radians(1) * offsets.EARTH_RADIUS_M


LON0, LAT0 = 24.9, 60.0


def metres(points):
    """lon/lat points near (LON0, LAT0) as x, y metres from there."""
    p = np.asarray(points, dtype=np.float64)
    return np.column_stack(((p[:, 0] - LON0) * M_PER_DEG_LAT * math.cos(math.radians(LAT0)),
                            (p[:, 1] - LAT0) * M_PER_DEG_LAT))


def lonlat(xy):
    p = np.asarray(xy, dtype=np.float64)
    return np.column_stack((p[:, 0] / (M_PER_DEG_LAT * math.cos(math.radians(LAT0))) + LON0,
                            p[:, 1] / M_PER_DEG_LAT + LAT0))


# ---- the colour scale -------------------------------------------------------

def test_every_probability_stands_out_from_white_and_likelier_is_darker():
    shades = [colours.probability_colour(p) for p in np.linspace(0, 1, 101)]
    assert min(colours.contrast(c, "#ffffff") for c in shades) >= 3.0
    luminance = [colours.relative_luminance(c) for c in shades]
    assert all(a > b for a, b in zip(luminance, luminance[1:]))
    # The scale it replaces started at pale yellow, which white swallows.
    assert colours.contrast("#f0f921", "#ffffff") < 1.3


@pytest.mark.parametrize("p, colour", [(0.0, colours.STOPS[0]), (1.0, colours.STOPS[-1]), (-0.5, colours.STOPS[0]),
                                       (7.0, colours.STOPS[-1]), (0.5, colours.STOPS[4])])
def test_scale_ends_and_middle_are_its_stops(p, colour):
    assert colours.probability_colour(p) == colour


def test_width_grows_with_probability_and_nan_is_refused():
    widths = [colours.probability_width(p) for p in np.linspace(0, 1, 11)]
    assert widths[0] == colours.MIN_WIDTH and widths[-1] == colours.MAX_WIDTH
    assert all(a < b for a, b in zip(widths, widths[1:]))
    with pytest.raises(ValueError, match="nan"):
        colours.probability_colour(float("nan"))


# ---- offsets and chevrons ---------------------------------------------------

@pytest.mark.parametrize("heading, right", [((1, 0), (0, -1)), ((0, 1), (1, 0)), ((-1, 0), (0, 1)), ((0, -1), (-1, 0)),
                                            ((1, 1), (1, -1))])
def test_a_straight_line_moves_to_the_right_of_travel(heading, right):
    h = np.array(heading, dtype=float) / np.hypot(*heading)
    r = np.array(right, dtype=float) / np.hypot(*right)
    line = lonlat([(0, 0), 100 * h])
    moved = metres(offsets.offset_line(line, 5.0)) - metres(line)
    np.testing.assert_allclose(moved, [5 * r, 5 * r], atol=0.05)


def test_the_two_directions_of_a_street_lie_side_by_side():
    street = lonlat([(0, 0), (80, 0), (80, 60), (150, 90)])
    there = metres(offsets.offset_line(street, 5.0))
    back = metres(offsets.offset_line(street[::-1], 5.0))[::-1]
    gaps = np.linalg.norm(there - back, axis=1)
    assert gaps.min() > 9.9 and gaps.max() < 2 * 10 + 0.1


@pytest.mark.parametrize("turn", [(80, 60), (80, -60), (60, 60), (160, 5)])
def test_each_moved_segment_keeps_its_distance_from_its_own(turn):
    street = np.array([(0.0, 0.0), (80.0, 0.0), turn])
    moved = metres(offsets.offset_line(lonlat(street), 5.0))
    for (a, b), (c, d) in zip(zip(street, street[1:]), zip(moved, moved[1:])):
        direction = (b - a) / np.linalg.norm(b - a)
        normal = np.array([direction[1], -direction[0]])
        np.testing.assert_allclose([np.dot(c - a, normal), np.dot(d - a, normal)], [5.0, 5.0], atol=0.05)


def test_a_line_that_turns_back_stays_within_the_miter_limit_and_repeats_are_harmless():
    street = lonlat([(0, 0), (100, 0), (100, 0), (0, 1)])
    moved = metres(offsets.offset_line(street, 5.0))
    assert np.all(np.isfinite(moved)) and len(moved) == 3
    shift = np.linalg.norm(moved - metres(street)[[0, 1, 3]], axis=1)
    assert shift.max() <= offsets.MITER_LIMIT * 5.0 + 1e-6


def test_chevron_points_along_travel_halfway_and_short_lines_carry_none():
    line = lonlat([(0, 0), (100, 0)])
    wing, tip, other = metres(offsets.arrowhead(line, 12.0))
    assert tip[0] == pytest.approx(56.0, abs=0.05) and tip[1] == pytest.approx(0.0, abs=0.05)
    assert wing[0] == pytest.approx(44.0, abs=0.05) and wing[1] * other[1] < 0
    assert offsets.arrowhead(lonlat([(0, 0), (20, 0)]), 12.0).shape == (0, 2)


@pytest.mark.parametrize("f, t, expected", [([0, 1, 1], [1, 0, 2], [True, True, False]),
                                            ([0, 0], [1, 1], [False, False]),
                                            ([3], [3], [False])])
def test_two_way_links_are_those_with_a_link_back(f, t, expected):
    assert offsets.two_way(f, t).tolist() == expected


# ---- explore ----------------------------------------------------------------

# A block: a-b two-way, then b-c, a-d, d-c one way each (about 111 m a side).
A, B, C, D = (24.0, 60.0), (24.002, 60.0), (24.002, 60.001), (24.0, 60.001)
LINES = {"ab": [A, B], "ba": [B, A], "bc": [B, C], "ad": [A, D], "dc": [D, C]}


@pytest.fixture(scope="module")
def block():
    ids = list(LINES)
    links, vertices = from_link_rows(ids, [0] * len(ids), [111.0] * len(ids), [36.0] * len(ids), [1] * len(ids),
                                     Lines.of([LINES[i] for i in ids]))
    return roadmesh.Network(links, vertices)


def vertex(point):
    return f"POINT({point[0]:g} {point[1]:g})"


PEAK = [("ab", 0.7), ("bc", 0.7), ("ad", 0.3), ("dc", 0.3)]
NIGHT = [("ab", 1.0), ("bc", 1.0)]
ISOCHRONE = {"type": "FeatureCollection", "features": [
    {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [list(A), list(B)]},
     "properties": {"budget": 60.0}},
    {"type": "Feature", "geometry": {"type": "LineString", "coordinates": [list(B), list(C)]},
     "properties": {"budget": 120.0}}]}


def page(m):
    out = io.BytesIO()
    m.save(out, close_file=False)
    return out.getvalue().decode("utf-8")


def layers(m):
    """{layer name: (base layer?, shown?, features)} of explore's layers."""
    out = {}
    for child in m._children.values():
        if isinstance(child, folium.FeatureGroup):
            drawn = [f for g in child._children.values() if isinstance(g, folium.GeoJson) for f in g.data["features"]]
            out[child.layer_name] = (not child.overlay, child.show, drawn)
    return out


@pytest.fixture(scope="module")
def two_results(block):
    m = explore(PEAK, block, name="peak", origin=vertex(A), destination=C)
    assert explore(NIGHT, block, name="night", m=m) is m
    explore(ISOCHRONE, block, name="reach", m=m)
    return m


def test_saved_page_loads_nothing_from_the_network(two_results):
    html = page(two_results)
    tags = re.findall(r"<(?:script|link)\b[^>]*>", html)
    assert not [t for t in tags if re.search(r"(src|href)\s*=\s*[\"']?(https?:)?//", t)], tags
    assert "window.L=t" in html and ".leaflet-control-layers-toggle" in html and "data:image/png;base64," in html
    assert "url(images/" not in html and "jsdelivr" not in html and "glyphicons" not in html


@pytest.mark.parametrize("piece", [json.dumps(CREDIT), "L.control.scale()", "roadmesh-legend",
                                   colours.LABEL, "reached within", "origin", "destination"])
def test_page_has_credit_scale_bar_and_legend(two_results, piece):
    assert piece in page(two_results)


def test_results_are_switched_base_layers_each_link_once(two_results):
    drawn = layers(two_results)
    assert (drawn["peak"][0], drawn["peak"][1], drawn["night"][0], drawn["night"][1]) == (True, True, True, False)
    assert sorted(f["properties"]["id"] for f in drawn["peak"][2]) == sorted(link for link, _ in PEAK)
    assert sorted(f["properties"]["id"] for f in drawn["night"][2]) == sorted(link for link, _ in NIGHT)
    assert drawn["reach"][:2] == (False, False) and len(drawn["reach"][2]) == 2
    assert drawn["streets"][:2] == (False, True)
    # The layer control comes after every layer it names.
    assert isinstance(list(two_results._children.values())[-1], folium.LayerControl)


def test_link_features_carry_tooltip_texts_style_and_direction(two_results):
    features = {f["properties"]["id"]: f for f in layers(two_results)["peak"][2]}
    ab = features["ab"]
    assert ab["properties"]["probability"] == "0.7" and ab["properties"]["seconds"] == "11.1 s"
    assert ab["properties"]["style"]["color"] == colours.probability_colour(0.7)
    assert LINK_CLASS in ab["properties"]["style"]["className"]
    line, chevron = ab["geometry"]["coordinates"]
    # a-b is two-way: drawn 5 m to the south of the street (right of east); a-d is one way: on it.
    assert (np.array(line)[:, 1] - A[1]) * M_PER_DEG_LAT == pytest.approx([-offsets.OFFSET_M] * 2, abs=0.05)
    assert np.array(features["ad"]["geometry"]["coordinates"][0])[:, 0] == pytest.approx([A[0], A[0]])
    assert len(chevron) == 3 and chevron[1][0] > chevron[0][0]
    # Likeliest last, so on top.
    assert [f["properties"]["p"] for f in layers(two_results)["peak"][2]] == sorted(p for _, p in PEAK)


def test_a_dict_of_results_and_a_dijkstra_path(block):
    path = [vertex(A), vertex(B), vertex(C)]
    m = explore({"path": path, "hyperpath": PEAK}, block, tiles=False)
    drawn = layers(m)
    assert [f["properties"]["p"] for f in drawn["path"][2]] == [1.0, 1.0]
    assert drawn["path"][1] and not drawn["hyperpath"][1]
    assert "tile.openstreetmap.org" not in page(m)
    assert "tile.openstreetmap.org" in page(explore(PEAK, block))
    # The layer control knows layers by name: a second "hyperpath" stays a layer of its own.
    explore(NIGHT, block, name="hyperpath", m=m)
    assert [len(layers(m)[n][2]) for n in ("hyperpath", "hyperpath (2)")] == [len(PEAK), len(NIGHT)]


def test_an_unknown_result_is_refused_naming_what_is_taken(block):
    with pytest.raises(TypeError, match="Dijkstra path"):
        explore(42, block)


def test_an_isochrone_frame_is_an_overlay_in_greens_under_the_results(block):
    pytest.importorskip("geopandas")
    frame = block.isochrone(vertex(A), [5.0, 20.0])   # 111 m links at 10 m/s: cut at 5 s, whole or cut at 20 s
    m = explore(frame, block, name="reach")
    overlay, shown, drawn = layers(m)["reach"]
    assert (overlay, shown) == (False, False) and len(drawn) == int(frame.geometry.notna().sum()) > 0
    by_budget = {f["properties"]["budget"]: f["properties"]["style"] for f in drawn}
    assert by_budget[5.0]["color"] == colours.REACH_STOPS[0] and by_budget[20.0]["color"] == colours.REACH_STOPS[-1]
    assert {s["pane"] for s in by_budget.values()} == {"roadmeshIsochrones"}
    assert not set(colours.REACH_STOPS) & {colours.probability_colour(p) for p in np.linspace(0, 1, 101)}
    html = page(m)
    assert re.search(r'createPane\(\s*"roadmeshIsochrones"', html) and "reached within" in html and "0.333 min" in html
