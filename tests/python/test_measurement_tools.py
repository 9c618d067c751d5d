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
