"""A small random network with speed profiles and forbidden turns, and a
plain reference for what an origin reaches: edge labels relaxed again and
again until none changes (no queue, no order), with the link times of the
literal search model (td_reference) or the free-flow times, and the reached
share of each link per budget."""

import math
from dataclasses import dataclass

import numpy as np

import roadmesh
import td_reference as ref
from roadmesh.network.columns import Lines, from_link_rows
from roadmesh.osm.geodesy import polyline_length
from roadmesh.osm.profiles import write_profiles

F, D = np.float32, np.float64
STEP = 0.002  # degrees between neighbouring grid points: about 110 m north, 220 m east


@dataclass
class Scene:
    network: "roadmesh.Network"
    model: ref.Network          # the same links for td_reference.link_time
    tail: list
    head: list
    forbidden: set              # (from edge, to edge)


def grid_scene(path, seed, size=5, turns=30):
    """A size x size grid of two-way streets, some bent through a third
    point, profile speeds at most the free-flow speed (some slots without
    data), and `turns` forbidden turns among links that meet."""
    rng = np.random.default_rng(seed)
    point = {(i, j): (24.9 + STEP * i, 60.2 + STEP * j) for i in range(size) for j in range(size)}
    pairs = [((i, j), (i + di, j + dj)) for i in range(size) for j in range(size) for di, dj in ((1, 0), (0, 1))
             if i + di < size and j + dj < size]
    lines, ends = [], []
    for a, b in pairs:
        for u, v in ((a, b), (b, a)):
            line = [point[u], point[v]]
            if rng.random() < 0.3:
                mid = ((line[0][0] + line[1][0]) / 2 + 0.0004, (line[0][1] + line[1][1]) / 2 + 0.0003)
                line = [line[0], mid, line[1]]
            lines.append(line)
            ends.append((u, v))
    m = len(lines)
    lengths = [polyline_length(np.array(ln)[:, 0], np.array(ln)[:, 1]) for ln in lines]
    ffspeed = rng.uniform(20.0, 60.0, m)
    profile = np.empty((96 * m, 2), dtype=np.float32)
    for k in range(m):
        block = (ffspeed[k] / 3.6) * rng.uniform(0.2, 1.0, (96, 2))
        block[rng.random(96) < 0.1, 0] = 0.0  # no data: the free-flow speed
        profile[96 * k:96 * (k + 1)] = block
    links, vertices = from_link_rows([f"l{k}" for k in range(m)], [96 * k for k in range(m)], lengths, ffspeed,
                                     [1] * m, Lines.of(lines))
    file = str(path / f"speeds_{seed}.h5")
    write_profiles(file, "speeds", profile)
    network = roadmesh.Network(links, vertices, profile_file=file, dataset="speeds")
    tail, head = links.fvertex.tolist(), links.tvertex.tolist()
    forbidden = set()
    while len(forbidden) < turns:
        a, b = (int(x) for x in rng.integers(0, m, 2))
        if head[a] == tail[b]:
            forbidden.add((a, b))
    network.restrict_turns([(f"l{a}", f"l{b}") for a, b in sorted(forbidden)])
    ids = network.vertex_ids.tolist()
    model = ref.Network([{"linkcode": f"l{k}", "fid": ids[tail[k]], "tid": ids[head[k]], "h5key": 96 * k,
                          "length": network.length[k], "ffspeed": network.ffspeed[k], "geojson": ""}
                         for k in range(m)], profile)
    return Scene(network, model, tail, head, forbidden)


def edge_labels(scene, origin, departure, turns=True):
    """(entered, left) by edge as float32 clock times (inf: never entered),
    the departure None for free-flow times from 0."""
    m = len(scene.tail)
    start = F(0 if departure is None else departure)
    free = ref.free_flow_times(scene.model)

    def time(b, clock):
        return free[b] if departure is None else ref.link_time(scene.model, f"l{b}", 0, clock)

    entered, left = [F(math.inf)] * m, [F(math.inf)] * m
    changed = True
    while changed:
        changed = False
        for b in range(m):
            offers = [start] if scene.tail[b] == origin else []
            offers += [left[a] for a in range(m) if scene.head[a] == scene.tail[b] and left[a] < math.inf
                       and not (turns and (a, b) in scene.forbidden)]
            for clock in offers:
                arrival = F(clock + time(b, clock))
                if arrival < left[b]:
                    entered[b], left[b], changed = clock, arrival, True
    return np.array(entered, dtype=np.float64) - D(start), np.array(left, dtype=np.float64) - D(start)


def reached(entered, left, budget):
    """{edge: share of the link reached within budget}."""
    out = {}
    for b, (t, u) in enumerate(zip(entered.tolist(), left.tolist())):
        if u <= budget:
            out[b] = 1.0
        elif t < budget:
            out[b] = (budget - t) / (u - t)
    return out
