#!/usr/bin/env bash
# Installs what roadmesh needs on a Debian 12/13 machine, idempotently:
# system packages with apt-get, then a virtual environment in .venv made
# from the distribution's interpreter.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VENV="$ROOT/.venv"

PACKAGES=(build-essential cmake pkg-config libpqxx-dev
          libhdf5-dev libgtest-dev postgresql postgis python3-venv python3-dev valgrind)
# The tests open the demo's map in a real headless browser.
for req in "$@"; do
  [[ "$req" == requirements/test.txt ]] && PACKAGES+=(chromium chromium-driver)
done

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# postgis ships the extension files in a versioned package; check the extension itself too.
if ! ls /usr/share/postgresql/*/extension/postgis.control >/dev/null 2>&1; then
  missing+=(postgis)
fi
if ((${#missing[@]})); then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [[ ! -x "$VENV/bin/python" ]]; then
  /usr/bin/python3 -m venv "$VENV"
fi
# Requirement files are installed only when they changed since the last run.
for req in "$@"; do
  stamp="$VENV/.$(basename "$req").sha"
  sum="$(sha256sum "$ROOT/$req" | cut -d' ' -f1)"
  if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$sum" ]]; then
    "$VENV/bin/pip" install -q --disable-pip-version-check -r "$ROOT/$req"
    echo "$sum" > "$stamp"
  fi
done
