"""Writes the stub generator's patterns for the callables of
roadmesh._roadmesh: the module's own callable objects (binding_support.h)
are not nanobind functions, so the generator is told each one's stub line,
made from its Python signature.

Usage: callable_stubs.py OUTPUT   (with roadmesh._roadmesh importable)
"""

import inspect
import re
import sys
import types


def stub_lines(module: types.ModuleType) -> list[tuple[str, str]]:
    """(dotted path, stub line) of every callable of the module and of its
    classes, in definition order."""
    kind = type(module.seed)
    owners: list[tuple[str, object]] = [(module.__name__, module)]
    owners += [(f"{module.__name__}.{name}", value) for name, value in vars(module).items()
               if isinstance(value, type) and value.__module__ == module.__name__]
    return [(f"{path}.{name}", f"def {name}{inspect.signature(value)}: ...")
            for path, owner in owners for name, value in vars(owner).items() if type(value) is kind]


def main() -> None:
    from roadmesh import _roadmesh

    with open(sys.argv[1], "w", encoding="utf-8") as out:
        for path, line in stub_lines(_roadmesh):
            out.write(f"^{re.escape(path)}$:\n    {line}\n\n")


if __name__ == "__main__":
    main()
