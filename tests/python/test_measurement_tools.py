"""The tools that measure the tree and check what users install: the call
overhead table, lines per layer, and the README example's output check that
the wheel checks share."""

import json
import os
import subprocess
import sys

import pytest

import roadmesh

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODULE_PATH = os.path.dirname(os.path.dirname(roadmesh.__file__))


def run_tool(*args, cwd=None):
    env = dict(os.environ, PYTHONPATH=MODULE_PATH)
    return subprocess.run([sys.executable, *args], capture_output=True, text=True, env=env, cwd=cwd, timeout=300)


def test_call_overhead_reports_each_call_against_hypot():
    out = run_tool(os.path.join(ROOT, "bench", "bench_call_overhead.py"), "--loop-ms", "0.05", "--repeat", "2",
                   "--json")
    assert out.returncode == 0, out.stderr
    report = json.loads(out.stdout)
    rows = {r["call"].split("(")[0]: r for r in report["results"]}
    assert report["results"][0]["call"] == "math.hypot(1.0, 2.0)" and report["results"][0]["ratio"] == 1.0
    assert {name: r["goal"] for name, r in rows.items()} == {
        "math.hypot": None, "Dijkstra.run": 3.0, "Dijkstra.get_vlabels": 4.5, "Graph.get_edge": 3.0}
    for r in report["results"][1:]:
        assert r["ratio"] > 0 and r["met"] == (r["ratio"] <= r["goal"])
    assert report["roadmesh"] == os.path.dirname(roadmesh.__file__)


def write_tree(root, files):
    for rel, lines in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("x\n" * lines)


def lines_per_layer(root):
    out = run_tool(os.path.join(ROOT, "bench", "lines_per_layer.py"), "--root", str(root), "--json", "--files")
    assert out.returncode == 0, out.stderr
    return json.loads(out.stdout)


# The same code, flat and with a folder per layer: the same table, and what
# is not library code (tests, build output) is not counted.
FLAT = {"header/graph.h": 3, "src/adjacency.cpp": 5, "header/dijkstra_rev.h": 2, "src/fibheap.cpp": 7,
        "src/pg_session.cpp": 11, "src/python/module.cpp": 13, "python/roadmesh/_surface.py": 17,
        "header/mystery.h": 19, "tests/cpp/test_graph.cpp": 23, "build/release/gen.cpp": 29}
LAYERED = {"include/roadmesh/graph/graph.h": 3, "src/graph/adjacency.cpp": 5,
           "include/roadmesh/searches/dijkstra_rev.h": 2, "src/heaps/fibheap.cpp": 7,
           "src/database/pg_session.cpp": 11, "src/bindings/module.cpp": 13, "python/roadmesh/_surface.py": 17,
           "include/roadmesh/mystery.h": 19, "tests/cpp/graph/test_graph.cpp": 23, "build/release/gen.cpp": 29}


@pytest.mark.parametrize("files", [FLAT, LAYERED], ids=["flat", "layered"])
def test_lines_per_layer_places_files_by_name_wherever_they_sit(tmp_path, files):
    write_tree(tmp_path, files)
    report = lines_per_layer(tmp_path)
    assert report["lines"] == {"graph": 8, "heaps": 7, "searches": 2, "profiles": 0, "database": 11,
                               "profile store": 0, "network": 0, "geometry": 0, "shared": 0, "bindings": 30,
                               "unplaced": 19}
    assert [os.path.basename(rel) for rel, _ in report["files"]["unplaced"]] == ["mystery.h"]


@pytest.fixture(scope="module")
def readme_output(tmp_path_factory):
    """What the README's first example prints with the built module."""
    work = tmp_path_factory.mktemp("readme")
    example = work / "example.py"
    assert run_tool(os.path.join(ROOT, "tools", "readme_example.py"), "write", str(example)).returncode == 0
    out = run_tool(str(example), cwd=str(work))
    assert out.returncode == 0, out.stderr
    return out.stdout.splitlines()


@pytest.mark.parametrize("change, complaint", [
    (lambda lines: lines, None),
    # The sampled path's comment says "e.g.": any path passes.
    (lambda lines: lines[:-1] + ["['ac', 'cd']"], None),
    (lambda lines: ["['A', 'B', 'D']"] + lines[1:], "printed \"['A', 'B', 'D']\" where its comment says"),
    (lambda lines: lines[:-1], "its comments promise"),
], ids=["as printed", "another sampled path", "wrong path", "line missing"])
def test_readme_example_check_compares_printed_lines_with_the_comments(tmp_path, readme_output, change, complaint):
    output = tmp_path / "output.txt"
    output.write_text("\n".join(change(readme_output)) + "\n")
    out = run_tool(os.path.join(ROOT, "tools", "readme_example.py"), "check", str(output))
    if complaint is None:
        assert out.returncode == 0, out.stderr
    else:
        assert out.returncode != 0 and complaint in out.stderr


def test_region_bench_takes_two_tiny_extracts_through_every_step():
    out = run_tool(os.path.join(ROOT, "bench", "bench_region.py"), "--sizes", "tiny,small", "--queries", "40",
                   "--matrix", "8", "--json")
    assert out.returncode == 0, out.stderr
    report = json.loads(out.stdout)
    for run in report["runs"]:
        steps = run["steps"]
        assert {step: r["status"] for step, r in steps.items()} == dict.fromkeys(steps, "ok")
        links = run["links"]
        assert links == steps["import_postgis"]["links"] == steps["open_folder"]["edges"]
        assert steps["make_graph_dijkstra"]["edges"] == steps["dijkstra"]["edges"] == links
        assert steps["dijkstra"]["reached"] == steps["dijkstra"]["vertices"]
        assert steps["batch_td"]["failed"] == 0 and steps["batch_td"]["queries"] == 40
        assert steps["matrix"]["pairs"] == steps["matrix"]["finite"] == 64
        for r in steps.values():
            assert r["peak_rss"] >= r["baseline_rss"] > 0
        per_link = {g["goal"]: g for g in report["goals"][run["size"]]}["<= 800 B per link"]
        assert per_link["met"] == (steps["import_folder"]["peak_rss"] / links <= 800)
    small, large = report["runs"]
    assert large["links"] > 2 * small["links"]
    assert [g["label"] for g in report["growth"]][:2] == ["write the extract (.osm.pbf)",
                                                         "import to a folder, with profiles, second run"]
    # One row a step, on its second run where it ran twice, then the peer's.
    own = [g for g in report["growth"] if g["seconds_key"] != "edsger_seconds"]
    assert [g["step"] for g in own] == list(small["steps"])
    assert {g["step"] for g in own if g["seconds_key"] == "again_seconds"} == {"import_folder", "import_postgis",
                                                                              "open_folder"}
    for g in report["growth"]:
        assert g["met"] == (g["k"] <= g["k_limit"]) and 1 < g["k_limit"] < 1.5
        step, key = g["step"], g["seconds_key"]
        ratio = large["steps"][step][key] / small["steps"][step][key]
        assert abs(ratio - (large["links"] / small["links"]) ** g["k"]) < 1e-6 * ratio


@pytest.fixture(scope="module")
def limited_run():
    sys.path.insert(0, os.path.join(ROOT, "bench"))
    try:
        import limited_run
    finally:
        sys.path.remove(os.path.join(ROOT, "bench"))
    return limited_run


MIB = 2**20
# Children that touch 64 MiB, then end in each of the ways a step can end.
HOLD = "b = bytearray(64 * 2**20)\n"


@pytest.mark.parametrize("code, status, message", [
    (HOLD + "print('done')", "ok", None),
    (HOLD + "raise SystemExit(3)", "failed", None),
    (HOLD + "b2 = bytearray(1024 * 2**20)", "failed", "MemoryError"),
    (HOLD + "import time\ntime.sleep(60)", "timeout", None),
    # Each process stays below the limit; the group they make does not.
    (HOLD + "import os, time\nfor _ in range(5):\n    os.fork() or time.sleep(60)\ntime.sleep(60)", "memory", None),
], ids=["ok", "exit code", "address space", "time limit", "group RSS"])
def test_limited_run_tells_how_a_child_ended_and_its_peak(limited_run, code, status, message):
    outcome = limited_run.run_limited([sys.executable, "-c", code], timeout_s=3, memory_bytes=400 * MIB)
    assert outcome.status == status, outcome.stderr
    assert outcome.peak_rss >= 64 * MIB
    assert (outcome.stdout == "done\n") == (status == "ok")
    if message is not None:
        assert message in outcome.stderr
    assert outcome.wall_seconds < 30
