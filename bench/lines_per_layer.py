"""Lines of code per layer (header and source lines together, as `wc -l`
counts them), so the tree can be compared before and after it moves.

C++ files are placed by their name, wherever they sit outside tests, tools,
benchmarks and build output, so the same table comes out of the flat tree and
the one with a folder per layer. Every C++ file under a `python` or
`bindings` folder is the bindings layer, with the Python glue and the stub of
the package; a file the table does not know is listed as unplaced rather than
left out.

    .venv/bin/python bench/lines_per_layer.py [--files] [--json]
"""

import argparse
import json
import os
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# Folders of the tree that hold no library code.
SKIPPED = {"build", "dist", "tests", "bench", "tools", "docs", "data", "scripts", "requirements"}
BINDING_FOLDERS = {"python", "bindings"}
BINDING_GLUE = ("python/roadmesh/_surface.py", "python/roadmesh/_roadmesh.pyi")
CODE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}

# File name stems by layer; a stem ending in "*" covers every name it starts.
LAYERS: dict[str, tuple[str, ...]] = {
    "graph": ("graph", "id_index", "keyed_lookup", "adjacency", "change_stamp",
              "touched_indices", "merge_sort", "link_tables", "link_text", "length_prefix"),
    "heaps": ("heap", "fibheap", "radixheap"),
    "searches": ("algorithm", "label_setting", "shortest_path_search", "dijkstra*", "pass_order",
                 "hyperpath", "hyperpath_td", "hyperpath_state", "followed_lists", "path_walk", "free_flow", "free_flow_bounds",
                 "edge_links", "edge_profiles", "link_source_runs", "turn_restrictions", "turn_restrictions_file", "turn_table",
                 "PREDEFINE"),
    "profiles": ("link_time", "profile_source"),
    "database": ("pg_session", "drmhelper", "sql_condition", "hyperpath_td_run", "line_relay",
                 "turn_restrictions_path"),
    "profile store": ("profile_store", "page_directory", "mapped_rows", "hdf5_handles"),
    "network": ("network_links",),
    "geometry": ("wgs84", "chord_geodesic", "point_tree", "query_order", "nearest_index"),
    # What every layer shares: the failure classes and the prefetch hint.
    "shared": ("errors", "cache_hint"),
}


def layer_of(stem: str) -> str | None:
    for layer, stems in LAYERS.items():
        for s in stems:
            if stem == s or (s.endswith("*") and stem.startswith(s[:-1])):
                return layer
    return None


def line_count(path: Path) -> int:
    with open(path, "rb") as f:
        return f.read().count(b"\n")


def count(root: Path) -> tuple[dict[str, int], dict[str, list[tuple[str, int]]]]:
    totals = {layer: 0 for layer in (*LAYERS, "bindings", "unplaced")}
    files: dict[str, list[tuple[str, int]]] = {layer: [] for layer in totals}
    for dirpath, dirnames, names in os.walk(root):
        if Path(dirpath) == root:
            dirnames[:] = [d for d in dirnames if d not in SKIPPED]
        dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
        for name in sorted(names):
            path = Path(dirpath) / name
            if path.suffix not in CODE_SUFFIXES:
                continue
            rel = path.relative_to(root)
            in_bindings = BINDING_FOLDERS & set(rel.parts[:-1])
            layer = "bindings" if in_bindings else layer_of(path.stem) or "unplaced"
            n = line_count(path)
            totals[layer] += n
            files[layer].append((str(rel), n))
    for rel in BINDING_GLUE:
        if (root / rel).is_file():
            n = line_count(root / rel)
            totals["bindings"] += n
            files["bindings"].append((rel, n))
    return totals, files


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--files", action="store_true", help="list each layer's files")
    ap.add_argument("--json", action="store_true", help="print JSON instead of a table")
    ap.add_argument("--root", type=Path, default=ROOT, help="the tree to count (default: this one)")
    args = ap.parse_args()
    totals, files = count(args.root)
    if args.json:
        print(json.dumps({"lines": totals, "files": files} if args.files else {"lines": totals}, indent=1))
        return
    print(f"{'layer':<15} {'lines':>7} {'files':>6}")
    for layer, n in totals.items():
        if n or layer != "unplaced":
            print(f"{layer:<15} {n:>7} {len(files[layer]):>6}")
    if args.files:
        for layer, listed in files.items():
            if listed:
                print(f"\n{layer}: " + ", ".join(f"{rel} ({n})" for rel, n in listed))


if __name__ == "__main__":
    main()
