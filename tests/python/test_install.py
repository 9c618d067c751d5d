"""`pip install .` into a fresh virtual environment gives an importable module."""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def test_pip_install_into_a_fresh_venv(tmp_path):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True)
    python = str(venv / "bin" / "python")
    subprocess.run([python, "-m", "pip", "install", "-q", "--disable-pip-version-check", ROOT],
                   check=True, capture_output=True)
    out = subprocess.run(
        [python, "-c", "import roadmesh; print(roadmesh.make_graph([('e', 'a', 'b')], 2, 1).edge_num)"],
        check=True, capture_output=True, text=True, cwd=str(tmp_path))
    assert out.stdout.strip() == "1"
    # The package carries its Python parts and the path the searches read.
    out = subprocess.run(
        [python, "-c", "import os, pickle, roadmesh; print(type(roadmesh.Graph(1, 1)).__module__,"
                       " os.path.isfile(os.path.join(os.path.dirname(roadmesh.__file__), 'osm', 'network.py')),"
                       " roadmesh.TURN_RESTRICTIONS_CSV_PATH)"],
        check=True, capture_output=True, text=True, cwd=str(tmp_path))
    assert out.stdout.split() == ["roadmesh", "True", os.path.join(ROOT, "data", "turn_restrictions.csv")]
