#!/usr/bin/env bash
# The demo: installs what is needed, builds the module, and runs tools/demo.py
# on a network folder of Helsinki's streets (no database).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh" requirements/test.txt requirements/osm.txt requirements/geo.txt \
  requirements/maps.txt
"$ROOT/scripts/build.sh"
exec "$ROOT/.venv/bin/python" "$ROOT/tools/demo.py" "$@"
