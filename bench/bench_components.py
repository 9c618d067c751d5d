"""What keep="largest" costs an import: the importer's strongly connected
components (roadmesh.osm.components, Tarjan in Python) against scipy's
compiled ones, side by side in one run, on the road-like grid of
road_like.py with a share of its links made one-way; and the whole choice
of links (selection.select) on the Helsinki extract against reading it.
Goal: the components take well under the time osmium takes to read an
extract of the same size, so the default costs an import little.

Run: .venv/bin/python bench/bench_components.py [--side 700] [--repeat 3]
"""

import argparse
import os
import sys

import numpy as np

import use_build  # noqa: F401
from road_like import road_like
from timing import median_seconds

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))


def one_way_grid(side, share=0.3, seed=3):
    """The grid's links, a share of its two-way pairs kept in one direction only."""
    net = road_like(side)
    tails, heads = net["tails"], net["heads"]
    half = len(tails) // 2                       # road_like lists each pair forwards, then backwards
    drop = np.random.default_rng(seed).random(half) < share
    keep = np.concatenate([np.ones(half, dtype=bool), ~drop])
    return net["vertex_count"], tails[keep], heads[keep]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--side", type=int, default=700)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    import scipy.sparse as sp
    from scipy.sparse.csgraph import connected_components

    from roadmesh.osm.components import strong_components

    n, tails, heads = one_way_grid(args.side)
    ours = median_seconds(lambda: strong_components(n, tails, heads), args.repeat)
    theirs = median_seconds(lambda: connected_components(
        sp.csr_matrix((np.ones(len(tails)), (tails, heads)), shape=(n, n)), connection="strong"), args.repeat)
    print(f"{n} vertices, {len(tails)} links: strong_components {ours:.3f} s, scipy {theirs:.3f} s, "
          f"ratio {ours / theirs:.1f}")

    from osm_extracts import extract_path

    from roadmesh.osm.network import read_extract
    from roadmesh.osm.selection import select

    path = extract_path("Helsinki.osm.pbf")
    read = read_extract(path, network="drive")
    reading = median_seconds(lambda: read_extract(path, network="drive"), args.repeat)
    choosing = median_seconds(lambda: select(read, None, "largest"), args.repeat)
    print(f"Helsinki, {len(read.links)} drive links: read {reading * 1000:.1f} ms, keep largest "
          f"{choosing * 1000:.1f} ms ({choosing / reading:.0%} of the read)")


if __name__ == "__main__":
    main()
