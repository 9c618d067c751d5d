"""Where the time-dependent search reads the turn restrictions file: a
setting, resolved when the package is imported, not a path fixed by the
build. The in-place build's data folder is the project's data/."""

import os
import subprocess
import sys

import pytest

import roadmesh
from conftest import ROOT, TURN_RESTRICTIONS


def test_default_is_the_packages_data_folder_which_in_place_is_the_projects():
    package_data = os.path.join(os.path.dirname(roadmesh.__file__), "data")
    assert os.path.samefile(package_data, os.path.join(ROOT, "data"))
    assert roadmesh.TURN_RESTRICTIONS_CSV_PATH == TURN_RESTRICTIONS
    assert roadmesh._roadmesh._turn_restrictions_path() == TURN_RESTRICTIONS


@pytest.mark.parametrize("given, expected", [
    ("", TURN_RESTRICTIONS),
    ("/somewhere/else/turns.csv", "/somewhere/else/turns.csv"),
    ("relative/turns.csv", "{cwd}/relative/turns.csv"),
])
def test_environment_variable_overrides_the_default(tmp_path, given, expected):
    env = dict(os.environ, ROADMESH_TURN_RESTRICTIONS=given)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    out = subprocess.run([sys.executable, "-c", "import roadmesh; print(roadmesh.TURN_RESTRICTIONS_CSV_PATH);"
                          " print(roadmesh._roadmesh._turn_restrictions_path())"],
                         capture_output=True, text=True, env=env, cwd=str(tmp_path), timeout=120)
    assert out.returncode == 0, out.stderr
    expected = expected.format(cwd=str(tmp_path))
    assert out.stdout.splitlines() == [expected, expected]
