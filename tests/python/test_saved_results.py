"""Results of the searches on seeded random graphs compared, value for value,
with the ones saved in data/saved_results.json: labels, paths, static and
time-dependent hyperpaths with their records, walks under roadmesh.seed and
the texts of the refusals. A change of layout or speed must leave every one
of them as it was.

    ROADMESH_SAVE_RESULTS=1 pytest tests/python/test_saved_results.py

writes the file anew from the build under test (only ever from a build whose
results are the ones to keep)."""

import json
import os
import random

import h5py
import numpy as np
import pytest

import roadmesh
from db_tables import link, load, point_texts

SAVED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "saved_results.json")
SAVING = os.environ.get("ROADMESH_SAVE_RESULTS") == "1"
DEP = 8 * 3600


def exact(x):
    """A float as a text that reads back to the same bits (inf and NaN included)."""
    return float(x).hex()


def outcome(call):
    try:
        return ["ok", call()]
    except Exception as e:  # the type and text of a refusal are results too
        return ["error", type(e).__name__, str(e)]


def random_graph(seed):
    """Vertices v0..vn-1 (some without edges), edges with a few repeated
    identifiers, loops and parallel edges; float32 weights with zeros."""
    r = random.Random(seed)
    n = r.randint(6, 18)
    names = ["v%d" % i for i in range(n)]
    g = roadmesh.Graph(n, 0)
    for v in names:
        g.add_vertex(v)
    m = r.randint(n, 4 * n)
    for k in range(m):
        eid = "e%d" % (k if r.random() > 0.1 else r.randrange(max(k, 1)))
        g.add_edge(eid, r.choice(names), r.choice(names))
    w = [0.0 if r.random() < 0.1 else r.uniform(0.0, 10.0) for _ in range(m)]
    w = np.array(w, dtype=np.float32)
    spread = np.array([r.uniform(0.0, 5.0) for _ in range(m)], dtype=np.float32)
    return r, g, names, w, spread


def dijkstra_results(seed):
    r, g, names, w, _ = random_graph(seed)
    out = {}
    for o in r.sample(names, 3):
        d = roadmesh.Dijkstra(g)
        d.run(o, w)
        out[o] = {"labels": [exact(x) for x in d.get_vlabels()],
                  "paths": {t: outcome(lambda t=t: d.get_path(o, t)) for t in names + ["zz"]}}
    d = roadmesh.Dijkstra(g)
    bad = w.copy()
    bad[len(bad) // 2] = -1.0
    nan = w.copy()
    nan[0] = np.nan
    out["refusals"] = [outcome(lambda: d.run("zz", w)), outcome(lambda: d.run(names[0], bad)),
                       outcome(lambda: d.run(names[0], nan)), outcome(lambda: d.run(names[0], list(w)[:-1])),
                       outcome(lambda: d.get_path(names[0], names[1]))]
    return out


def hyperpath_results(seed):
    r, g, names, w, spread = random_graph(seed)
    wmax = w + spread
    out = []
    for _ in range(4):
        o, dest = r.choice(names), r.choice(names)
        h = [r.uniform(0.0, 2.0) if r.random() < 0.5 else 0.0 for _ in names]
        hp = roadmesh.Hyperpath(g)
        case = {"od": [o, dest], "run": outcome(lambda: hp.run(o, dest, w, wmax, h))}
        if case["run"][0] == "ok":
            case["hyperpath"] = [[i, exact(p)] for i, p in hp.get_hyperpath()]
            walks = []
            for s in (1, 7, 42):
                roadmesh.seed(s)
                walks.append(outcome(lambda: hp.get_path_rec(o, dest)))
            case["walks"] = walks
        out.append(case)
    return out


def test_dijkstra_and_hyperpath_results_are_the_saved_ones(saved):
    got = {"dijkstra": {str(s): dijkstra_results(s) for s in range(8)},
           "hyperpath": {str(s): hyperpath_results(s) for s in range(8)}}
    compare_or_save(saved, got)


GRID = 4  # points of the time-dependent network: GRID by GRID, 0.001 degrees apart


def random_links(seed):
    r = random.Random(seed)
    pts = [(round(139.70 + 0.001 * i, 6), round(35.60 + 0.001 * j, 6)) for i in range(GRID) for j in range(GRID)]
    links, blocks = [], []
    for k in range(r.randint(40, 60)):
        a, b = r.sample(range(len(pts)), 2)
        links.append(link("s%dl%d" % (seed, k), [pts[a], pts[b]], length=round(r.uniform(20, 300), 1),
                          ffspeed=r.choice([20.0, 36.0, 50.0]), h5key=96 * k))
        blocks.append(np.array([[r.uniform(2.0, 15.0), r.uniform(2.0, 15.0)] for _ in range(96)]))
    return r, links, np.concatenate(blocks).astype(np.float32)


def test_time_dependent_results_are_the_saved_ones(saved, pg, tmp_path, turn_restrictions):
    got = {}
    for seed in range(3):
        r, links, speeds = random_links(seed)
        table = "saved_td%d" % seed
        load(pg, table, links)
        profile = str(tmp_path / ("%s.h5" % table))
        with h5py.File(profile, "w") as f:
            f.create_dataset("speeds", data=speeds)
        turn_restrictions(["%s,%s" % (links[k]["linkcode"], links[k + 1]["linkcode"]) for k in range(0, 6, 2)])
        helper = roadmesh.Drmhelper()
        g = helper.make_graph(table, 0, 0)
        helper.open_hdf(profile, "speeds")
        ends = sorted({p for pair in point_texts(pg, table).values() for p in pair})
        cases = []
        d = roadmesh.Dijkstra(g)
        for o in r.sample(ends, 3):
            runs = outcome(lambda: d.run(o, helper))
            cases.append({"dijkstra": o, "run": runs,
                          "labels": [exact(x) for x in d.get_vlabels()] if runs[0] == "ok" else None})
        for _ in range(6):
            o, dest = r.choice(ends), r.choice(ends)
            departure = DEP + r.randrange(0, 4 * 3600)
            spread = r.choice([0.0, 0.5, 1.0])
            hp = roadmesh.Hyperpath_TD(g)
            case = {"od": [o, dest], "run": outcome(lambda: exact(hp.run(o, dest, departure, helper, spread)))}
            if case["run"][0] == "ok":
                case["records"] = [[e.id, exact(e.p), e.geojson, e.con, e.turn, e.od_flg, exact(e.len), e.fid, e.tid]
                                   for e in hp.get_hyperpath()]
                walks = []
                for s in (3, 11):
                    roadmesh.seed(s)
                    walks.append(outcome(lambda: hp.get_path_rec(o, dest)))
                case["walks"] = walks
            cases.append(case)
        got[str(seed)] = cases
    compare_or_save(saved, {"time_dependent": got})


@pytest.fixture(scope="module")
def saved():
    if SAVING:
        data = {}
        yield data
        os.makedirs(os.path.dirname(SAVED), exist_ok=True)
        with open(SAVED, "w") as f:
            json.dump(data, f, separators=(",", ":"), sort_keys=True)
    else:
        with open(SAVED) as f:
            yield json.load(f)


def compare_or_save(saved, got):
    got = json.loads(json.dumps(got))  # tuples to lists, as they read back
    if SAVING:
        saved.update(got)
        return
    for key, value in got.items():
        assert_same(saved[key], value, key)


def assert_same(want, got, where):
    """Equal, reporting the first place that differs."""
    if isinstance(want, dict) and isinstance(got, dict):
        assert sorted(want) == sorted(got), where
        for k in want:
            assert_same(want[k], got[k], "%s/%s" % (where, k))
    elif isinstance(want, list) and isinstance(got, list):
        assert len(want) == len(got), "%s: %d items saved, %d now" % (where, len(want), len(got))
        for k, (a, b) in enumerate(zip(want, got)):
            assert_same(a, b, "%s[%d]" % (where, k))
    else:
        assert want == got, "%s: saved %r, now %r" % (where, want, got)

