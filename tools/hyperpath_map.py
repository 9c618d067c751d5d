"""Maps of hyperpaths on a street network (matplotlib, no display needed)."""

import math

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.collections import LineCollection  # noqa: E402


def draw(path, streets, panels, title=None):
    """Writes a PNG: side by side, one panel per (caption, hyperpath, origin,
    destination), each with the streets (lists of (lon, lat)) in grey and the
    hyperpath's links (a FeatureCollection of roadmesh.geo.to_geojson, with
    probabilities p) coloured and widened by their probability."""
    lons = [p[0] for s in streets for p in s]
    lats = [p[1] for s in streets for p in s]
    aspect = 1 / math.cos(math.radians((min(lats) + max(lats)) / 2))
    pad_x, pad_y = 0.03 * (max(lons) - min(lons)), 0.03 * (max(lats) - min(lats))
    x_range, y_range = (min(lons) - pad_x, max(lons) + pad_x), (min(lats) - pad_y, max(lats) + pad_y)
    shape = (x_range[1] - x_range[0]) / ((y_range[1] - y_range[0]) * aspect)  # width / height on paper
    height = 8.0
    fig, axes = plt.subplots(1, len(panels), figsize=(len(panels) * height * shape + 1.6, height + 0.8),
                             squeeze=False, layout="constrained")
    cmap, norm = plt.get_cmap("plasma_r"), matplotlib.colors.Normalize(0, 1)
    for ax, (caption, hyperpath, origin, destination) in zip(axes[0], panels):
        ax.add_collection(LineCollection(streets, colors="#b8b8b8", linewidths=0.8, zorder=1))
        ordered = sorted((f for f in hyperpath["features"] if f["geometry"]), key=lambda f: f["properties"]["p"])
        p = [f["properties"]["p"] for f in ordered]
        ax.add_collection(LineCollection([f["geometry"]["coordinates"] for f in ordered],
                                         colors=[cmap(norm(x)) for x in p],
                                         linewidths=[1.2 + 5.0 * x for x in p],
                                         capstyle="round", zorder=2))
        ax.plot(*origin, marker="o", markersize=11, color="#1a9850", markeredgecolor="black", zorder=3,
                label="origin")
        ax.plot(*destination, marker="s", markersize=11, color="#d73027", markeredgecolor="black", zorder=3,
                label="destination")
        ax.set_xlim(*x_range)
        ax.set_ylim(*y_range)
        ax.set_aspect(aspect)
        ax.set_title(caption, fontsize=11)
        ax.set_xlabel("longitude")
        ax.set_ylabel("latitude")
        ax.tick_params(labelsize=8)
        ax.legend(loc="lower right", fontsize=9)
    fig.colorbar(matplotlib.cm.ScalarMappable(norm=norm, cmap=cmap), ax=axes[0].tolist(), shrink=0.6,
                 label="probability of using the link")
    if title:
        fig.suptitle(title, fontsize=13)
    fig.savefig(path, dpi=130, bbox_inches="tight")
    plt.close(fig)
