"""Per-call overhead of roadmesh calls from Python, each as a ratio to a C
builtin called the same way: `math.hypot(1.0, 2.0)` through a local name.
The graph has two vertices and one edge, so what is timed is the crossing
into the module and back (argument conversion, the result's conversion, the
checks at the boundary), not the work behind it.

The calls:
- `Dijkstra.run(origin, weights)`, again and again on one Dijkstra object: a
  search object keeps its arrays and starts every run from a clean state, so
  a program with many queries makes it once and calls `run` per query. The
  weights are a list of one float, and, on its own row, a float32 numpy
  array (read in place).
- `Dijkstra.get_vlabels()` after a run (a list of two floats).
- `Graph.get_edge(key)` by edge index and by edge id.

Each call is timed as `timeit` does: a loop of calls through a name bound
locally in the timing function (no attribute lookup is timed), with the
loop's own cost left in, as it is in hypot's. Every call's loop lasts about
--loop-ms (the number of calls is found first): short enough to fit between
other processes' turns on a busy machine, and the same for every call, so
none is likelier than another to fall in a quiet moment. Rounds run every
call in turn, hypot first, --repeat times; each call's figure is its best
(least) round, the one least disturbed by other work on the machine, which
is shared: read the ratios rather than the nanoseconds. The goals are ratios
to hypot; the table says whether each is met, and the exit status is 0
either way.

    PYTHONPATH=build/release/python .venv/bin/python bench/bench_call_overhead.py \
        [--loop-ms 1] [--repeat 400] [--json]
"""

import argparse
import json
import math
import os
import timeit
from typing import Any

import numpy as np

import use_build  # noqa: E402,F401  (before roadmesh)
import roadmesh  # noqa: E402

BASELINE = "math.hypot(1.0, 2.0)"


def timers() -> list[tuple[str, float | None, timeit.Timer]]:
    """(what is called, goal as a ratio to hypot or None, its timer); the
    baseline first. Each statement calls `f`, bound in the timer's setup,
    which timeit runs inside the timing function: `f` is a local there."""
    rows = [("ab", "A", "B")]
    g = roadmesh.make_graph(rows, *roadmesh.summarize(rows))
    d = roadmesh.Dijkstra(g)
    weights_list = [30.0]
    weights_array = np.array(weights_list, dtype=np.float32)
    d.run("A", weights_list)
    names = {"hypot": math.hypot, "run": d.run, "get_vlabels": d.get_vlabels, "get_edge": g.get_edge,
             "weights_list": weights_list, "weights_array": weights_array}

    def timer(statement: str, setup: str) -> timeit.Timer:
        return timeit.Timer(statement, setup=setup, globals=names)

    return [
        (BASELINE, None, timer("f(1.0, 2.0)", "f = hypot")),
        ("Dijkstra.run('A', [30.0])", 3.0, timer("f('A', w)", "f = run; w = weights_list")),
        ("Dijkstra.run('A', float32 array)", 3.0, timer("f('A', w)", "f = run; w = weights_array")),
        ("Dijkstra.get_vlabels()", 4.5, timer("f()", "f = get_vlabels")),
        ("Graph.get_edge(0)", 3.0, timer("f(0)", "f = get_edge")),
        ("Graph.get_edge('ab')", 3.0, timer("f('ab')", "f = get_edge")),
    ]


def calls_per_loop(timer: timeit.Timer, loop_seconds: float) -> int:
    """Calls that take at least loop_seconds: every call gets loops of about
    the same length, so none is likelier than another to fit in a quiet
    moment of the machine."""
    number = 100
    while True:
        seconds = min(timer.repeat(repeat=3, number=number))
        if seconds >= loop_seconds:
            return number
        number = max(number * 2, int(number * loop_seconds / max(seconds, 1e-9) * 1.1))


def measure(loop_seconds: float, repeat: int) -> list[dict[str, Any]]:
    table = timers()
    numbers = [calls_per_loop(t, loop_seconds) for _, _, t in table]
    best = [math.inf] * len(table)
    for _ in range(repeat):
        for k, (_, _, t) in enumerate(table):
            best[k] = min(best[k], t.timeit(numbers[k]) / numbers[k])
    base = best[0]
    return [{"call": call, "ns": seconds * 1e9, "ratio": seconds / base, "goal": goal,
             "met": None if goal is None else seconds / base <= goal, "calls_per_loop": number}
            for (call, goal, _), seconds, number in zip(table, best, numbers)]


def print_table(results: list[dict[str, Any]], loop_seconds: float, repeat: int) -> None:
    print(f"best of {repeat} rounds of loops of {loop_seconds * 1e3:g} ms; ratio = call time / {BASELINE} time")
    print(f"{'call':<34} {'ns/call':>8} {'ratio':>7} {'goal':>6}  met")
    for r in results:
        goal = "" if r["goal"] is None else f"<={r['goal']:g}x"
        met = "" if r["met"] is None else ("yes" if r["met"] else "no")
        print(f"{r['call']:<34} {r['ns']:>8.1f} {r['ratio']:>6.2f}x {goal:>6}  {met}")


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--loop-ms", type=float, default=1.0, help="length of one timed loop of calls")
    ap.add_argument("--repeat", type=int, default=400, help="rounds; the best of them counts")
    ap.add_argument("--json", action="store_true", help="print the results as JSON")
    args = ap.parse_args()
    loop_seconds = args.loop_ms / 1e3
    results = measure(loop_seconds, args.repeat)
    if args.json:
        print(json.dumps({"loop_ms": args.loop_ms, "repeat": args.repeat, "baseline": BASELINE,
                          "roadmesh": os.path.dirname(roadmesh.__file__), "results": results}, indent=1))
    else:
        print_table(results, loop_seconds, args.repeat)


if __name__ == "__main__":
    main()
