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
