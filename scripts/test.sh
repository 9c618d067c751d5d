#!/usr/bin/env bash
# Runs every test: the C++ core tests (under AddressSanitizer and UBSan), the
# Python tests against the module built in place, the self-contained wheel in
# a fresh environment (scripts/wheel.sh, tools/check_wheel.py), and the
# Python tests of the graph, the searches and pickling once more under
# valgrind's memcheck, which must report no error in roadmesh. Tests that need PostgreSQL start a
# private throwaway server themselves.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh" requirements/test.txt requirements/osm.txt requirements/batch.txt requirements/geo.txt \
  requirements/maps.txt
"$ROOT/scripts/build.sh" --tests
(cd "$ROOT/build/sanitize" && /usr/bin/ctest --output-on-failure -j "$(nproc)")
PYTHONPATH="$ROOT/build/release/python" "$ROOT/.venv/bin/python" -m pytest -q "$ROOT/tests/python" "$@"

# The self-contained wheel, installed into a fresh environment, runs the
# README example with its own copies of the libraries (tools/check_wheel.py).
"$ROOT/scripts/wheel.sh" >/dev/null
"$ROOT/.venv/bin/python" "$ROOT/tools/check_wheel.py" "$ROOT"/dist/roadmesh-*.whl

# The interpreter's own allocator hides use of freed memory from memcheck.
# Memcheck runs one thread at a time, so the test that watches another thread
# run during a search is left to the run above.
LOG="$ROOT/build/memcheck.log"
PYTHONMALLOC=malloc PYTHONPATH="$ROOT/build/release/python" valgrind --tool=memcheck --leak-check=no \
  --num-callers=40 --log-file="$LOG" "$ROOT/.venv/bin/python" -m pytest -q -p no:cacheprovider \
  -k "not runs_without_the_interpreter_lock" \
  "$ROOT/tests/python/test_graph.py" "$ROOT/tests/python/test_graph_rows.py" \
  "$ROOT/tests/python/test_dijkstra.py" "$ROOT/tests/python/test_hyperpath.py" \
  "$ROOT/tests/python/test_hyperpath_td.py::test_records_describe_the_attractive_links" \
  "$ROOT/tests/python/test_hyperpath_td.py::test_con_and_turn_are_written_on_the_returned_copy_only" \
  "$ROOT/tests/python/test_hyperpath_td.py::test_unreachable_destination_is_not_accessible_and_leaves_no_records" \
  "$ROOT/tests/python/test_hyperpath_td.py::test_walks_and_path_strings" \
  "$ROOT/tests/python/test_hyperpath_td.py::test_keeps_its_graph_alive"
"$ROOT/.venv/bin/python" "$ROOT/tools/valgrind_errors.py" "$LOG"
