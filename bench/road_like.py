"""A road-like test network shared by the benchmarks: a square grid whose
nodes are jittered, with two-way links between grid neighbours and a few
missing links, so degrees and lengths vary as on a real road map.

Weights are travel times in seconds (fractional), from link lengths in
metres and speeds in km/h drawn per link. Node positions (metres, a plane)
come along for networks that need geometry."""

import numpy as np


def road_like(side=500, seed=7, spacing_m=120.0, drop=0.03):
    rng = np.random.default_rng(seed)
    n = side * side
    xy = np.stack(np.meshgrid(np.arange(side), np.arange(side), indexing="ij"), -1).reshape(n, 2) * spacing_m
    xy = xy + rng.uniform(-0.3, 0.3, size=(n, 2)) * spacing_m
    idx = np.arange(n).reshape(side, side)
    pairs = np.concatenate([
        np.stack([idx[:-1, :].ravel(), idx[1:, :].ravel()], 1),
        np.stack([idx[:, :-1].ravel(), idx[:, 1:].ravel()], 1),
    ])
    pairs = pairs[rng.random(len(pairs)) >= drop]
    tails = np.concatenate([pairs[:, 0], pairs[:, 1]])
    heads = np.concatenate([pairs[:, 1], pairs[:, 0]])
    length = np.linalg.norm(xy[tails] - xy[heads], axis=1)
    speed_kmh = rng.choice([30.0, 40.0, 50.0, 60.0, 80.0], size=len(tails))
    seconds = length / (speed_kmh / 3.6)
    return {
        "xy": xy,
        "tails": tails,
        "heads": heads,
        "length_m": length,
        "speed_kmh": speed_kmh,
        "seconds": seconds,
        "vertex_count": n,
        "xy": xy,  # vertex positions, metres
    }


def rows_of(net):
    """(edge id, tail id, head id) rows as make_graph takes them."""
    return [("e%d" % i, "v%d" % t, "v%d" % h) for i, (t, h) in enumerate(zip(net["tails"].tolist(), net["heads"].tolist()))]
