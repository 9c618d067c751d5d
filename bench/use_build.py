"""Imported before roadmesh by the benchmarks: `import roadmesh` then finds
the build named by PYTHONPATH (another build to compare with), else the
in-place one, build/release/python."""

import os
import sys

if not os.environ.get("PYTHONPATH"):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "release", "python"))
