#!/usr/bin/env bash
# The demo: installs what is needed, builds the module, and runs tools/demo.py
# on a private PostGIS server that it starts and removes (or on the server the
# PG* settings name, when they are set).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh" requirements/test.txt requirements/osm.txt
"$ROOT/scripts/build.sh"
exec "$ROOT/.venv/bin/python" "$ROOT/tools/demo.py" "$@"
