"""Every figure of the graph-and-search cost table in one run, each beside
its peer: memory of a graph with one Dijkstra, the cost of making a search
object, run with the database helper against run with weights, the static
hyperpath's fixed cost and its 95th-percentile query, two threads against
one (beside two processes with the same work and the host's own ceiling),
make_graph against a raw COPY, a graph from Python rows against dict + scipy
CSR, labels back to Python, and the one-to-all search itself against scipy
and edsger.

    PYTHONPATH=build/release/python .venv/bin/python bench/bench_figures.py \
        [--no-db | --db-only | --search-only | --scaling-only]

Times are medians (of --repeat rounds); memory is the growth of the resident
set after gc and malloc_trim, in a fresh child process per library. The
machine is shared: read the ratios, which come from one run."""

import argparse
import ctypes
import gc
import hashlib
import json
import os
import subprocess
import sys
import threading
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path[:0] = [HERE, os.path.join(ROOT, "tools")]
from timing import median_seconds  # noqa: E402
from road_like import road_like, rows_of  # noqa: E402

import use_build  # noqa: E402,F401  (before roadmesh)
import roadmesh  # noqa: E402

# What a child process needs on its path: this folder, the tools, and the
# roadmesh under test.
CHILD_PATH = [HERE, os.path.join(ROOT, "tools"), os.path.dirname(os.path.dirname(os.path.abspath(roadmesh.__file__)))]



def rss_after_trim():
    gc.collect()
    ctypes.CDLL("libc.so.6").malloc_trim(0)
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


# --- memory: one library per child process ---------------------------------

def memory_child(kind, side):
    net = road_like(side=side)
    n, tails, heads = net["vertex_count"], net["tails"], net["heads"]
    m = len(tails)
    w64 = net["seconds"]
    keep = []
    if kind == "roadmesh":
        # The rows are the caller's input, not the graph: the baseline is
        # taken after everything is freed again, rows included.
        rows = rows_of(net)
        g = roadmesh.make_graph(rows, n, m)
        del rows
        w = w64.astype(np.float32)
        d = roadmesh.Dijkstra(g)
        d.run("v0", w)
        after = rss_after_trim()
        del g, d, w
        base = rss_after_trim()
        return {"bytes_per_edge": (after - base) / m, "edges": m}
    base = rss_after_trim()
    if kind == "networkit":
        import networkit as nk
        nk.setNumberOfThreads(1)
        g = nk.Graph(n, weighted=True, directed=True)
        g.addEdges((w64, (tails.astype(np.uint64), heads.astype(np.uint64))))
        s = nk.distance.Dijkstra(g, 0, storePaths=False)
        s.run()
        keep = [g, s]
    elif kind == "igraph_names":
        import igraph
        g = igraph.Graph(n=n, edges=np.stack([tails, heads], 1).tolist(), directed=True)
        g.vs["name"] = ["v%d" % v for v in range(n)]
        g.es["weight"] = w64.tolist()
        g.distances(source=0, weights="weight", mode="out")
        keep = [g]
    elif kind == "scipy_csr":
        from scipy.sparse import csr_matrix
        from scipy.sparse.csgraph import dijkstra
        g = csr_matrix((w64, (tails, heads)), shape=(n, n))
        dijkstra(g, directed=True, indices=0)
        keep = [g]
    after = rss_after_trim()
    assert keep
    return {"bytes_per_edge": (after - base) / m, "edges": m}


def in_child(function, *args):
    code = ("import json, sys; sys.path[:0] = %r; import bench_figures as b; print(json.dumps(b.%s(*%r)))"
            % (CHILD_PATH, function, list(args)))
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True, cwd=HERE,
                         env=dict(os.environ, PYTHONPATH=os.pathsep.join(CHILD_PATH)))
    return json.loads(out.stdout.strip().splitlines()[-1])


# --- threads and processes ---------------------------------------------------

def search_queries(side):
    """The network of the search figures and its queries: the graph, the
    origin at its centre, float32 weights, and the hyperpath's destination
    at the 95th percentile of the origin's labels with its upper bounds and
    h = 0. The parent and the scaling children make the same ones."""
    net = road_like(side=side)
    n, m = net["vertex_count"], len(net["tails"])
    w32 = net["seconds"].astype(np.float32)
    g = roadmesh.make_graph(rows_of(net), n, m)
    origin_index = (side // 2) * side + side // 2
    origin = "v%d" % origin_index
    d = roadmesh.Dijkstra(g)
    d.run(origin, w32)
    labels = np.array(d.get_vlabels())
    finite = np.where(np.isfinite(labels))[0]
    dest_index = finite[np.argsort(labels[finite])[int(0.95 * (len(finite) - 1))]]
    return {"net": net, "g": g, "origin": origin, "origin_index": origin_index, "w32": w32, "dest": g.get_vertex(int(dest_index)).id,
            "wmax": (w32 * 1.5).astype(np.float32), "h0": np.zeros(g.vertex_num, dtype=np.float32)}


def scaling_works(q):
    """name -> a maker of one search object's work on the queries q."""
    def dijkstra():
        obj = roadmesh.Dijkstra(q["g"])
        return lambda: obj.run(q["origin"], q["w32"])

    def hyperpath():
        obj = roadmesh.Hyperpath(q["g"])
        return lambda: obj.run(q["origin"], q["dest"], q["w32"], q["wmax"], q["h0"])

    def scipy():
        from scipy.sparse import csr_matrix
        from scipy.sparse.csgraph import dijkstra as sp_dijkstra
        net, n = q["net"], q["net"]["vertex_count"]
        m = csr_matrix((net["seconds"], (net["tails"], net["heads"])), shape=(n, n))
        return lambda: sp_dijkstra(m, directed=True, indices=q["origin_index"])

    return {"dijkstra": dijkstra, "hyperpath": hyperpath, "scipy": scipy}


def scaling_child(side):
    """A child of ProcessPair: makes the queries as the parent does, says
    "ready", then for each line "name rounds" runs that work so many times
    and prints the seconds."""
    works = {name: make() for name, make in scaling_works(search_queries(side)).items()}
    for work in works.values():
        work()
    print("ready", flush=True)
    for line in sys.stdin:
        name, rounds = line.split()
        work = works[name]
        t0 = time.perf_counter()
        for _ in range(int(rounds)):
            work()
        print(time.perf_counter() - t0, flush=True)


class ProcessPair:
    """Two child processes with the same works, sharing nothing but the
    machine: how far two of them get when nothing of theirs is shared."""

    def __init__(self, side):
        code = "import sys; sys.path[:0] = %r; import bench_figures as b; b.scaling_child(%d)" % (CHILD_PATH, side)
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(CHILD_PATH))
        self.children = [subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                          text=True, cwd=HERE, env=env) for _ in range(2)]
        for c in self.children:
            if c.stdout.readline().strip() != "ready":
                raise RuntimeError("a scaling child did not start")

    def seconds(self, name, rounds, count):
        """Time of `rounds` works in each of the first `count` children at
        once: the slower child's."""
        busy = self.children[:count]
        for c in busy:
            c.stdin.write("%s %d\n" % (name, rounds))
            c.stdin.flush()
        return max(float(c.stdout.readline()) for c in busy)

    def close(self):
        for c in self.children:
            c.stdin.close()
            c.wait()


def scaling(thread_works, process_works, side, repeats):
    """Throughput of two over one, of threads each with its own search object
    (thread_works: name -> (make_work, rounds)) and of a ProcessPair
    (process_works: name of a scaling_works work -> rounds). Within every
    repeat each is timed with one and then with two, one after another, so
    that a passing change in the machine's load falls on both of a pair and
    on all works alike. Returns name -> {"threads": ratio, "processes":
    ratio}, None where not measured: the median over the repeats of each
    pair's ratio, which neither a slow drift of the host's speed nor a
    single disturbed repeat moves."""
    made = {name: ([make() for _ in range(2)], rounds) for name, (make, rounds) in thread_works.items()}
    for objs, _ in made.values():
        objs[0]()  # warm
        objs[1]()

    def loop(work, rounds):
        for _ in range(rounds):
            work()

    ones, twos = {}, {}

    def note(key, one, two):
        ones.setdefault(key, []).append(one)
        twos.setdefault(key, []).append(two)

    pair = ProcessPair(side)
    try:
        for _ in range(repeats):
            for name, (objs, rounds) in made.items():
                t0 = time.perf_counter()
                loop(objs[0], rounds)
                one = time.perf_counter() - t0
                threads = [threading.Thread(target=loop, args=(w, rounds)) for w in objs]
                t0 = time.perf_counter()
                for t in threads:
                    t.start()
                for t in threads:
                    t.join()
                note(("threads", name), one, time.perf_counter() - t0)
            for name, rounds in process_works.items():
                note(("processes", name), pair.seconds(name, rounds, 1), pair.seconds(name, rounds, 2))
    finally:
        pair.close()

    def ratios(key):
        if key not in ones:
            return None
        return float(np.median([2 * one / two for one, two in zip(ones[key], twos[key])]))

    return {name: {kind: ratios((kind, name)) for kind in ("threads", "processes")}
            for name in {*thread_works, *process_works}}


# --- database -------------------------------------------------------------------

def database_figures(side, repeat):
    import sample_network as sn
    from pgcluster import PgCluster

    query = ("SELECT linkcode, h5key, basic_length AS length, ffspeed, ST_AsText(ST_StartPoint(geom)) AS fnode, "
             "ST_AsText(ST_EndPoint(geom)) AS tnode, ST_AsGeojson(ST_Transform(geom, 4326)) AS geojson "
             "FROM \"links\"")
    out = {}
    with PgCluster(database="bench") as pg:
        os.environ.update(pg.env)
        links = sn.grid_links(side, side)
        sn.load_links(pg.env, "links", links)
        pg.psql("VACUUM ANALYZE links;")
        count = len(links)
        del links

        def raw():
            with open(os.devnull, "w") as sink:
                subprocess.run(["psql", "-X", "-q", "-c", "COPY (%s) TO STDOUT" % query], stdout=sink, check=True,
                               env=dict(os.environ, **pg.env))

        raw()
        holder = {}

        def fresh_helper():
            holder["helper"] = roadmesh.Drmhelper()

        def build():
            holder["g"] = holder["helper"].make_graph("links", side * side, count)

        # Each build is the first on its helper, as a program's usually is (a
        # later one also merges its links into the tables the helper holds).
        # The two are timed in turn, so that a change in the machine's load
        # falls on both.
        raw_s, build_s = [], []
        for _ in range(max(5, repeat // 2)):
            raw_s.append(median_seconds(raw, 1))
            build_s.append(median_seconds(build, 1, setup=fresh_helper))
        out["raw_copy_s"] = float(np.median(raw_s))
        out["make_graph_s"] = float(np.median(build_s))
        helper = holder["helper"]
        g = holder["g"]
        out["links"] = count
        d = roadmesh.Dijkstra(g)
        origin = g.get_vertex(g.vertex_num // 2).id
        w = np.empty(g.edge_num, dtype=np.float32)
        d.run(origin, helper)
        labels = np.array(d.get_vlabels())
        # Weights that give the same labels: the free-flow time of each edge's link.
        link_time = dict(sn_free_flow(pg))
        for k in range(g.edge_num):
            w[k] = link_time[g.get_edge(k).id]
        d.run(origin, w)
        assert np.allclose(np.array(d.get_vlabels()), labels, rtol=1e-5), "weights do not match the helper's"
        # Timed in turn, so that a change in the machine's load falls on both.
        weights_s, helper_s = [], []
        for _ in range(2 * repeat):
            weights_s.append(median_seconds(lambda: d.run(origin, w), 1))
            helper_s.append(median_seconds(lambda: d.run(origin, helper), 1))
        out["run_weights_s"] = float(np.median(weights_s))
        out["run_helper_s"] = float(np.median(helper_s))
    return out


def sn_free_flow(pg):
    text = pg.psql("SELECT linkcode, basic_length / (ffspeed / 3.6) FROM links;")
    for line in text.splitlines():
        code, t = line.split("\t")
        yield code, float(t)


# --- the search itself ------------------------------------------------------

def search_itself(side, repeat):
    """A full one-to-all search minus the same call from an isolated vertex
    (argument conversion, the weights' gather), against scipy and edsger."""
    big = road_like(side=side)
    bn, bt, bh = big["vertex_count"], big["tails"], big["heads"]
    bw = big["seconds"].astype(np.float32)
    gb = roadmesh.make_graph(rows_of(big), bn, len(bt))
    gb.add_vertex("isolated")
    db = roadmesh.Dijkstra(gb)
    bo = (side // 2) * side + side // 2
    from scipy.sparse import csr_matrix
    from scipy.sparse.csgraph import dijkstra as sp_dijkstra
    csr = csr_matrix((bw.astype(np.float64), (bt, bh)), shape=(bn, bn))
    calls = {"full": lambda: db.run("v%d" % bo, bw), "isolated": lambda: db.run("isolated", bw),
             "scipy": lambda: sp_dijkstra(csr, directed=True, indices=bo)}
    try:
        from edsger_peer import edsger_one_to_all

        ed = edsger_one_to_all(bt, bh, bw)
        calls["edsger"] = lambda: ed(bo)
    except ImportError as e:
        print("edsger not available: %s" % e)
    # Every call once per round, in turn, so that a change in the machine's
    # load falls on all of them; medians over the rounds.
    times = {k: [] for k in calls}
    for call in calls.values():
        call()  # warm
    for _ in range(repeat):
        for k, call in calls.items():
            times[k].append(median_seconds(call, 1))
    med = {k: float(np.median(v)) for k, v in times.items()}
    t_ours = med["full"] - med["isolated"]
    t_sp = med["scipy"]
    t_ed = med.get("edsger", float("nan"))
    return ("one-to-all search itself, %d edges (x peer)" % len(bt),
            "%.1f ms: %.2f x scipy, %.2f x edsger" % (t_ours * 1e3, t_ours / t_sp, t_ours / t_ed),
            "scipy %.1f ms, edsger %.1f ms" % (t_sp * 1e3, t_ed * 1e3),
            "<= 0.8 x edsger: %s" % ok(t_ours <= 0.8 * t_ed))


# --- main ------------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--side", type=int, default=500, help="grid side of the ~1M-edge network")
    ap.add_argument("--search-side", type=int, default=700, help="grid side of the ~1.9M-edge network")
    ap.add_argument("--db-side", type=int, default=500, help="grid side of the link table (~1M links)")
    ap.add_argument("--repeat", type=int, default=11)
    ap.add_argument("--no-db", action="store_true")
    ap.add_argument("--search-only", action="store_true", help="only the one-to-all search itself")
    ap.add_argument("--db-only", action="store_true", help="only the figures that need the database")
    ap.add_argument("--scaling-only", action="store_true", help="only two threads and two processes against one")
    args = ap.parse_args()
    rows = []  # (figure, roadmesh value, peer value, peer name, goal)
    if args.search_only:
        rows.append(search_itself(args.search_side, args.repeat))
        print_rows(rows)
        return
    if args.scaling_only:
        scaling_rows(args, search_queries(args.side), rows)
        print_rows(rows)
        return
    if not args.db_only:
        in_memory_figures(args, rows)
    if not args.no_db:
        database_rows(args, rows)
    print_rows(rows)


def in_memory_figures(args, rows):

    mem = {k: in_child("memory_child", k, args.side)["bytes_per_edge"]
           for k in ("roadmesh", "networkit", "igraph_names", "scipy_csr")}
    rows.append(("memory, graph + one Dijkstra (B/edge)", "%.0f" % mem["roadmesh"],
                 "NetworKit %.0f, igraph names %.0f, scipy CSR %.0f" % (mem["networkit"], mem["igraph_names"],
                                                                       mem["scipy_csr"]),
                 "<= 64 and < NetworKit: %s" % ok(mem["roadmesh"] <= 64 and mem["roadmesh"] < mem["networkit"])))

    q = search_queries(args.side)
    net, w32 = q["net"], q["w32"]
    g, origin, dest, wmax, h0 = q["g"], q["origin"], q["dest"], q["wmax"], q["h0"]
    n, tails, heads = net["vertex_count"], net["tails"], net["heads"]
    m = len(tails)
    rows_py = rows_of(net)

    def from_rows():
        return roadmesh.make_graph(rows_py, n, m)

    def dict_csr():
        from scipy.sparse import csr_matrix
        index = {}
        t = [index.setdefault(r[1], len(index)) for r in rows_py]
        h = [index.setdefault(r[2], len(index)) for r in rows_py]
        eid = {r[0]: k for k, r in enumerate(rows_py)}
        return csr_matrix((w32, (t, h)), shape=(len(index), len(index))), eid

    rounds = max(3, args.repeat // 3)
    t_rows = median_seconds(from_rows, rounds)
    t_dict = median_seconds(dict_csr, rounds)
    rows.append(("graph from %d Python rows (ms)" % m, "%.0f" % (t_rows * 1e3), "dict + scipy CSR %.0f" % (t_dict * 1e3),
                 "ratio %.2f, goal <= 1.2: %s" % (t_rows / t_dict, ok(t_rows <= 1.2 * t_dict))))
    del rows_py

    t_make = median_seconds(lambda: roadmesh.Dijkstra(g), args.repeat)
    rows.append(("Dijkstra(g) at %d edges (ms)" % m, "%.2f" % (t_make * 1e3), "scipy: no object",
                 "< 2 ms: %s" % ok(t_make < 2e-3)))

    d = roadmesh.Dijkstra(g)
    t_dij = median_seconds(lambda: d.run(origin, w32), args.repeat)
    d.run(origin, w32)
    t_list = median_seconds(lambda: d.get_vlabels(), args.repeat)
    numpy_form = None
    try:
        d.get_vlabels(numpy=True)
        numpy_form = median_seconds(lambda: d.get_vlabels(numpy=True), args.repeat)
    except TypeError:
        pass
    rows.append(("labels back to Python (ms)", "list %.1f, numpy %s" % (
        t_list * 1e3, "%.3f" % (numpy_form * 1e3) if numpy_form is not None else "n/a"), "a numpy view",
        "numpy form: %s" % ok(numpy_form is not None)))

    # static hyperpath: fixed cost and the 95th-percentile destination, h = 0
    hp = roadmesh.Hyperpath(g)
    t_fixed = median_seconds(lambda: hp.run(origin, origin, w32, wmax, h0), args.repeat)
    # The hyperpath and its Dijkstra are timed in turn, so that a change in
    # the machine's load falls on both.
    hp_s, dij_s = [], []
    for _ in range(args.repeat):
        hp_s.append(median_seconds(lambda: hp.run(origin, dest, w32, wmax, h0), 1))
        dij_s.append(median_seconds(lambda: d.run(origin, w32), 1))
    hp95_ratio = float(np.median(hp_s)) / float(np.median(dij_s))
    rows.append(("static hyperpath, destination = origin (ms)", "%.2f" % (t_fixed * 1e3), "~0",
                 "< 1 ms: %s" % ok(t_fixed < 1e-3)))
    rows.append(("static hyperpath, 95th-pct destination, h = 0 (x one Dijkstra)",
                 "%.2f (%.0f / %.1f ms)" % (hp95_ratio, np.median(hp_s) * 1e3, np.median(dij_s) * 1e3), "-",
                 "< 5: %s" % ok(hp95_ratio < 5)))

    scaling_rows(args, q, rows)
    rows.append(search_itself(args.search_side, args.repeat))


def scaling_rows(args, q, rows):
    """Two threads, each with its own search object, beside two processes
    with the same work: how far the machine lets two of them get at all."""
    import networkit as nk
    net, w32 = q["net"], q["w32"]
    n, tails, heads = net["vertex_count"], net["tails"], net["heads"]
    nk.setNumberOfThreads(1)
    nkg = nk.Graph(n, weighted=True, directed=True)
    nkg.addEdges((w32.astype(np.float64), (tails.astype(np.uint64), heads.astype(np.uint64))))

    def nk_work():
        def run():
            s = nk.distance.Dijkstra(nkg, q["origin_index"], storePaths=False)
            s.run()
        return run

    # The host's own ceiling: a loop that only computes, on data that stays
    # in the core's cache, and lets other threads run (hashlib does for
    # large inputs). What it gives is what the machine gives two threads now.
    block = bytes(256 * 1024)

    def compute_work():
        return lambda: hashlib.sha256(block).digest()

    works = scaling_works(q)
    repeats = 11
    s = scaling({"dijkstra": (works["dijkstra"], 10), "hyperpath": (works["hyperpath"], 6), "networkit": (nk_work, 10),
                 "compute": (compute_work, 1500)},
                {"dijkstra": 10, "hyperpath": 6, "scipy": 10}, args.side, repeats)
    t = {name: r["threads"] for name, r in s.items()}
    p = {name: r["processes"] for name, r in s.items()}
    rows.append(("two threads / one thread, Dijkstra | Hyperpath", "%.2f | %.2f" % (t["dijkstra"], t["hyperpath"]),
                 "NetworKit %.2f; two processes: ours %.2f | %.2f, scipy %.2f; host, compute only %.2f" % (
                     t["networkit"], p["dijkstra"], p["hyperpath"], p["scipy"], t["compute"]),
                 ">= 1.7: %s" % ok(t["dijkstra"] >= 1.7 and t["hyperpath"] >= 1.7)))


def print_rows(rows):
    print("\n%-62s | %-34s | %-44s | %s" % ("figure", "roadmesh", "peer or limit", "goal"))
    print("-" * 170)
    for r in rows:
        print("%-62s | %-34s | %-44s | %s" % r)


def database_rows(args, rows):
    f = database_figures(args.db_side, args.repeat)
    # In the full table these sit beside their in-memory peers.
    rows.insert(min(2, len(rows)), ("run(origin, drmhelper) / run(origin, weights)",
                                    "%.2f" % (f["run_helper_s"] / f["run_weights_s"]), "same work: 1",
                                    "<= 1.2: %s" % ok(f["run_helper_s"] <= 1.2 * f["run_weights_s"])))
    rows.insert(min(6, len(rows)), ("Drmhelper.make_graph, %d links / raw COPY" % f["links"],
                                    "%.2f (%.2f s)" % (f["make_graph_s"] / f["raw_copy_s"], f["make_graph_s"]),
                                    "raw COPY %.2f s" % f["raw_copy_s"],
                                    "<= 1.3: %s" % ok(f["make_graph_s"] <= 1.3 * f["raw_copy_s"])))


def ok(flag):
    return "met" if flag else "NOT met"


if __name__ == "__main__":
    main()
