"""Maps of hyperpaths on a street network (matplotlib, no display needed),
on the interactive maps' probability scale (roadmesh.maps.colours)."""

import math

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.collections import LineCollection  # noqa: E402
from matplotlib.colors import LinearSegmentedColormap  # noqa: E402

from roadmesh.maps.colours import LABEL, STOPS, probability_width  # noqa: E402
from roadmesh.maps.controls import CREDIT, DESTINATION_COLOUR, ORIGIN_COLOUR  # noqa: E402
from roadmesh.maps.offsets import offset_line  # noqa: E402

OFFSET_M = 6.0       # each direction of a two-way street this far to the right of its centre line
POINTS_PER_PIXEL = 0.45   # line widths: the page's pixels in points at this size


def scale_bar(ax, x_range, y_range):
    """A bar of a round length in metres at the upper left of the panel."""
    lat = (y_range[0] + y_range[1]) / 2
    metres_per_degree = math.radians(1) * 6371008.8 * math.cos(math.radians(lat))
    width_m = (x_range[1] - x_range[0]) * metres_per_degree
    metres = max(m for m in (50, 100, 200, 250, 500, 1000, 2000, 5000) if m <= width_m / 4)
    x0 = x_range[0] + 0.04 * (x_range[1] - x_range[0])
    y0 = y_range[1] - 0.04 * (y_range[1] - y_range[0])
    x1 = x0 + metres / metres_per_degree
    tick = 0.008 * (y_range[1] - y_range[0])
    ax.plot([x0, x0, x1, x1], [y0 - tick, y0, y0, y0 - tick], color="black", linewidth=1.5, zorder=4)
    ax.text((x0 + x1) / 2, y0 + 0.5 * tick, f"{metres} m", ha="center", va="bottom", fontsize=9, zorder=4)


def draw(path, streets, panels, title=None, two_way=frozenset()):
    """Writes a PNG: side by side, one panel per (caption, hyperpath, origin,
    destination), each with the streets (lists of (lon, lat)) in grey and the
    hyperpath's links (a FeatureCollection of roadmesh.geo.to_geojson, with
    probabilities p) coloured and widened by their probability; a link whose
    id is in two_way is drawn to the right of its street, beside the other
    direction. A scale bar on each panel, the OpenStreetMap credit below."""
    lons = [p[0] for s in streets for p in s]
    lats = [p[1] for s in streets for p in s]
    aspect = 1 / math.cos(math.radians((min(lats) + max(lats)) / 2))
    pad_x, pad_y = 0.03 * (max(lons) - min(lons)), 0.03 * (max(lats) - min(lats))
    x_range, y_range = (min(lons) - pad_x, max(lons) + pad_x), (min(lats) - pad_y, max(lats) + pad_y)
    shape = (x_range[1] - x_range[0]) / ((y_range[1] - y_range[0]) * aspect)  # width / height on paper
    height = 8.0
    fig, axes = plt.subplots(1, len(panels), figsize=(len(panels) * height * shape + 1.6, height + 0.8),
                             squeeze=False, layout="constrained")
    cmap, norm = LinearSegmentedColormap.from_list("probability", STOPS), matplotlib.colors.Normalize(0, 1)
    for ax, (caption, hyperpath, origin, destination) in zip(axes[0], panels):
        ax.add_collection(LineCollection(streets, colors="#b8b8b8", linewidths=0.8, zorder=1))
        ordered = sorted((f for f in hyperpath["features"] if f["geometry"]), key=lambda f: f["properties"]["p"])
        p = [f["properties"]["p"] for f in ordered]
        lines = [offset_line(f["geometry"]["coordinates"], OFFSET_M if f["properties"]["id"] in two_way else 0.0)
                 for f in ordered]
        ax.add_collection(LineCollection(lines, colors=[cmap(norm(x)) for x in p],
                                         linewidths=[POINTS_PER_PIXEL * probability_width(x) for x in p],
                                         capstyle="round", zorder=2))
        ax.plot(*origin, marker="o", markersize=11, color=ORIGIN_COLOUR, markeredgecolor="black", zorder=3,
                label="origin")
        ax.plot(*destination, marker="s", markersize=11, color=DESTINATION_COLOUR, markeredgecolor="black", zorder=3,
                label="destination")
        scale_bar(ax, x_range, y_range)

        ax.set_xlim(*x_range)
        ax.set_ylim(*y_range)
        ax.set_aspect(aspect)
        ax.set_title(caption, fontsize=11)
        ax.set_xlabel("longitude")
        ax.set_ylabel("latitude")
        ax.tick_params(labelsize=8)
        ax.legend(loc="lower right", fontsize=9)
    fig.colorbar(matplotlib.cm.ScalarMappable(norm=norm, cmap=cmap), ax=axes[0].tolist(), shrink=0.6,
                 label=LABEL)
    if title:
        fig.suptitle(title, fontsize=13)
    fig.supxlabel("streets: " + CREDIT, x=0.99, ha="right", fontsize=9, color="#333")
    fig.savefig(path, dpi=130, bbox_inches="tight")
    plt.close(fig)
