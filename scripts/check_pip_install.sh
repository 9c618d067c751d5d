#!/usr/bin/env bash
# Checks that `pip install <this tree>` works for each of several CPython
# interpreters: for each, a throwaway virtual environment outside the tree,
# a normal isolated build (its build requirements from the package index), and
# a small graph with a Dijkstra search from a folder outside the tree.
#
# Usage: scripts/check_pip_install.sh [--keep] [PYTHON ...]
#   PYTHON   interpreters to try (default: every /root/.pyenv/versions/3.9* to 3.13*)
#   --keep   keep each environment and build folder (default: only the logs stay)
# Environment:
#   ROADMESH_PIP_CHECK_DIR  where the environments, builds and logs go
#                           (default: a new folder under ${TMPDIR:-/tmp})
#
# Each interpreter builds in a folder of its own outside the tree, so the
# builds neither share a CMake cache nor write into build/. Prints one line per
# interpreter (with the end of its log when it fails) and exits non-zero when
# any fails.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

KEEP=0
PYTHONS=()
for arg in "$@"; do
  case "$arg" in
    --keep) KEEP=1 ;;
    -h | --help) sed -n '2,17p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "check_pip_install: unknown option $arg" >&2; exit 2 ;;
    *) PYTHONS+=("$arg") ;;
  esac
done
if [[ ${#PYTHONS[@]} == 0 ]]; then
  for minor in 9 10 11 12 13; do
    for dir in /root/.pyenv/versions/3."$minor"*; do
      [[ -x "$dir/bin/python" ]] && PYTHONS+=("$dir/bin/python")
    done
  done
fi
if [[ ${#PYTHONS[@]} == 0 ]]; then
  echo "check_pip_install: no interpreter given and none found under /root/.pyenv/versions" >&2
  exit 2
fi

WORK="${ROADMESH_PIP_CHECK_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/roadmesh-pip-check.XXXXXX")}"
mkdir -p "$WORK"
case "$WORK/" in
  "$ROOT"/*) echo "check_pip_install: $WORK is inside the tree; pick a folder outside it" >&2; exit 2 ;;
esac

# The README's first graph, a search, and where the module came from.
PROBE='
import sys
import roadmesh
rows = [("ab", "A", "B"), ("bd", "B", "D"), ("ac", "A", "C"), ("cd", "C", "D")]
g = roadmesh.make_graph(rows, *roadmesh.summarize(rows))
d = roadmesh.Dijkstra(g)
d.run("A", [60.0, 30.0, 40.0, 45.0])
path, labels = d.get_path("A", "D"), list(d.get_vlabels())
assert path == ["A", "C", "D"], path
assert labels == [0.0, 60.0, 85.0, 40.0], labels
assert roadmesh.__file__.startswith(sys.prefix), roadmesh.__file__
print(f"roadmesh {roadmesh.__version__} from {roadmesh.__file__}: path {path}, labels {labels}")
'

check_one() {
  local python="$1" version name log
  version="$("$python" -c 'import platform; print(platform.python_version())' 2>/dev/null)" || {
    echo "$python: FAIL, not a working interpreter"
    return 1
  }
  name="cpython-$version"
  log="$WORK/$name.log"
  local venv="$WORK/$name-venv" build="$WORK/$name-build"
  rm -rf "$venv" "$build"
  local status=0
  {
    echo "== $python (CPython $version)"
    "$python" -m venv "$venv" &&
      "$venv/bin/python" -m pip install --upgrade pip &&
      "$venv/bin/python" -m pip install -v --config-settings=build-dir="$build" "$ROOT" &&
      (cd "$WORK" && env -u PYTHONPATH "$venv/bin/python" -c "$PROBE")
  } >"$log" 2>&1 || status=$?
  [[ $KEEP == 1 ]] || rm -rf "$venv" "$build"
  if [[ $status == 0 ]]; then
    echo "CPython $version ($python): pass - $(tail -n 1 "$log")"
  else
    echo "CPython $version ($python): FAIL (log: $log)"
    # pip's own last words on a failed build say little; the first errors say why.
    echo "  first errors:"
    grep -E 'CMake Error|[Ee]rror:|ERROR:|Traceback' "$log" | head -n 6 | sed 's/^ */    /'
    echo "  last lines:"
    tail -n 6 "$log" | sed 's/^ */    /'
  fi
  return $status
}

echo "check_pip_install: ${#PYTHONS[@]} interpreter(s); logs in $WORK"
failed=0
for python in "${PYTHONS[@]}"; do
  check_one "$python" || failed=1
done
exit $failed
