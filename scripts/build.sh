#!/usr/bin/env bash
# Builds the Python module in place (build/release/python) for the project's
# virtual environment, and with --tests the C++ tests under AddressSanitizer
# and UBSan (build/sanitize).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CMAKE=/usr/bin/cmake
JOBS="$(nproc)"
# The build runs without pip's isolation: its requirements go into .venv.
"$ROOT/scripts/setup.sh" requirements/build.txt

"$CMAKE" -S "$ROOT" -B "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release \
  -DPython_EXECUTABLE="$ROOT/.venv/bin/python" >/dev/null
"$CMAKE" --build "$ROOT/build/release" -j "$JOBS"

if [[ "${1:-}" == "--tests" ]]; then
  "$CMAKE" -S "$ROOT" -B "$ROOT/build/sanitize" -DCMAKE_BUILD_TYPE=Debug \
    -DROADMESH_PYTHON=OFF -DROADMESH_TESTS=ON -DROADMESH_SANITIZE=ON >/dev/null
  "$CMAKE" --build "$ROOT/build/sanitize" -j "$JOBS"
fi
