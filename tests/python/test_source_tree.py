"""The C++ sources use one cache hint (include/roadmesh/cache_hint.h), whose
form the compiler keeps in loops that do nothing else; a raw builtin beside
it may be dropped there."""

import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
HINT = ROOT / "include" / "roadmesh" / "cache_hint.h"


def test_every_cache_hint_goes_through_cache_hint_h():
    raw = [f"{path.relative_to(ROOT)}:{number}"
           for folder in ("include", "src")
           for path in sorted((ROOT / folder).rglob("*"))
           if path.suffix in (".h", ".cpp") and path != HINT
           for number, line in enumerate(path.read_text().splitlines(), 1)
           if "__builtin_prefetch" in line]
    assert raw == []
