"""`pip install .` into a fresh virtual environment gives an importable module."""

import os
import pathlib
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def test_pip_install_into_a_fresh_venv(tmp_path):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True)
    python = str(venv / "bin" / "python")
    # The installed package, not the in-place build the suite runs on.
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "ROADMESH_TURN_RESTRICTIONS")}
    subprocess.run([python, "-m", "pip", "install", "-q", "--disable-pip-version-check", ROOT],
                   check=True, capture_output=True)
    out = subprocess.run(
        [python, "-c", "import roadmesh; print(roadmesh.make_graph([('e', 'a', 'b')], 2, 1).edge_num)"],
        check=True, capture_output=True, text=True, cwd=str(tmp_path), env=env)
    assert out.stdout.strip() == "1"
    # The package carries its Python parts and the turn restrictions file the
    # searches read, inside itself: nothing of it names the checkout it was
    # built from.
    out = subprocess.run(
        [python, "-c", "import os, pickle, roadmesh; print(type(roadmesh.Graph(1, 1)).__module__,"
                       " os.path.isfile(os.path.join(os.path.dirname(roadmesh.__file__), 'osm', 'network.py')),"
                       " os.path.isfile(roadmesh.TURN_RESTRICTIONS_CSV_PATH), roadmesh.TURN_RESTRICTIONS_CSV_PATH,"
                       " os.path.dirname(roadmesh.__file__))"],
        check=True, capture_output=True, text=True, cwd=str(tmp_path), env=env)
    module, has_osm, has_file, path, package = out.stdout.split()
    assert (module, has_osm, has_file) == ("roadmesh", "True", "True")
    assert path == os.path.join(package, "data", "turn_restrictions.csv")
    naming_the_checkout = [str(f) for f in pathlib.Path(package).rglob("*")
                           if f.is_file() and ROOT.encode() in f.read_bytes()]
    assert naming_the_checkout == []
