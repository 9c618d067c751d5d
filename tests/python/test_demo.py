"""The demo on Helsinki's streets runs start to finish on a network folder,
with no database to be found, and leaves its GeoJSON and PNG; the turn
restrictions file the searches read is as it was before."""

import json
import os
import subprocess
import sys

import roadmesh

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def test_demo_writes_hyperpaths_and_map(tmp_path):
    turns = roadmesh.TURN_RESTRICTIONS_CSV_PATH
    before = open(turns, "rb").read() if os.path.exists(turns) else None
    # No server anywhere: a connection attempt would fail the demo.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), PGHOST=str(tmp_path / "no-server"), PGPORT="1")
    out = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "demo.py"), "--out", str(tmp_path)],
                         capture_output=True, text=True, env=env, timeout=600)
    assert out.returncode == 0, out.stderr
    assert (open(turns, "rb").read() if os.path.exists(turns) else None) == before
    assert "expected arrival 08:" in out.stdout and "expected arrival 03:" in out.stdout
    for name in ("hyperpath_peak.geojson", "hyperpath_night.geojson"):
        collection = json.loads((tmp_path / name).read_text())
        assert collection["type"] == "FeatureCollection" and len(collection["features"]) > 10
        probabilities = [f["properties"]["probability"] for f in collection["features"]]
        assert all(0 < p <= 1 for p in probabilities) and min(probabilities) < 0.9   # more than one route
        assert {f["geometry"]["type"] for f in collection["features"]} == {"LineString"}
    assert sorted(os.listdir(tmp_path / "helsinki")) == ["links.parquet", "network.json", "nodes.parquet",
                                                         "profiles.h5", "turn_restrictions.csv"]
    png = (tmp_path / "hyperpaths.png").read_bytes()
    assert png[:8] == b"\x89PNG\r\n\x1a\n" and len(png) > 50000
