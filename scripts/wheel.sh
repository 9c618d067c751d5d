#!/usr/bin/env bash
# Builds the self-contained wheel dist/roadmesh-<version>-<python>-manylinux_*.whl:
# the wheel that `pip wheel .` gives, with the shared libraries it needs
# (libpqxx, libpq, HDF5 and theirs) copied into roadmesh.libs by auditwheel,
# so that it installs where only a CPython the tag admits (3.12 or newer for
# the stable-ABI wheel a 3.12+ interpreter builds) and a glibc at least as
# new as the tag are present. The wheel is built without pip's
# isolated build environment (whose path changes every time and sends CMake
# back to a full build) in a build directory of its own (build/wheel-dist),
# so a second run only compiles what changed.
#
# ROADMESH_WHEEL_PYTHON=/path/to/python3.12 builds with that interpreter
# instead of the project's (the stable-ABI wheel from a Debian 12 machine,
# whose own CPython is 3.11), in a virtual environment of its own under build/.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh" requirements/build.txt requirements/wheel.txt
VENV="$ROOT/.venv"
BUILD_DIR="$ROOT/build/wheel-dist"
if [[ -n "${ROADMESH_WHEEL_PYTHON:-}" ]]; then
  version="$("$ROADMESH_WHEEL_PYTHON" -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
  VENV="$ROOT/build/wheel-venv-$version"
  BUILD_DIR="$ROOT/build/wheel-dist-$version"
  [[ -x "$VENV/bin/python" ]] || "$ROADMESH_WHEEL_PYTHON" -m venv "$VENV"
  "$VENV/bin/pip" install -q --disable-pip-version-check -r "$ROOT/requirements/build.txt" \
    -r "$ROOT/requirements/wheel.txt"
fi
RAW="$ROOT/build/wheel-raw"

rm -rf "$RAW"
"$VENV/bin/pip" wheel -q --disable-pip-version-check --no-deps --no-build-isolation \
  --config-settings=build-dir="$BUILD_DIR" -w "$RAW" "$ROOT"
mkdir -p "$ROOT/dist"
rm -f "$ROOT"/dist/roadmesh-*.whl
# auditwheel finds patchelf on PATH; its report is shown when it fails.
LOG="$ROOT/build/wheel-repair.log"
PATH="$VENV/bin:$PATH" auditwheel repair -w "$ROOT/dist" "$RAW"/roadmesh-*.whl >"$LOG" 2>&1 || {
  cat "$LOG"
  exit 1
}
ls "$ROOT"/dist/roadmesh-*.whl
