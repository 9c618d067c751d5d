#!/usr/bin/env bash
# Runs every test: the C++ core tests (under AddressSanitizer and UBSan) and
# the Python tests against the module built in place. Tests that need
# PostgreSQL start a private throwaway server themselves.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh" requirements/test.txt requirements/osm.txt requirements/batch.txt
"$ROOT/scripts/build.sh" --tests
(cd "$ROOT/build/sanitize" && /usr/bin/ctest --output-on-failure -j "$(nproc)")
PYTHONPATH="$ROOT/build/release/python" "$ROOT/.venv/bin/python" -m pytest -q "$ROOT/tests/python" "$@"
