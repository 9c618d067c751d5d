"""The README's first example, for checks that run it somewhere else (a
chroot, another interpreter) and read its output back here.

Usage: readme_example.py write FILE    the example's code into FILE
       readme_example.py check OUTPUT  OUTPUT (what the example printed) must
                                       be what its comments say; exit 1 if not
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_wheel import output_mismatch, readme_example  # noqa: E402


def main() -> None:
    if len(sys.argv) != 3 or sys.argv[1] not in ("write", "check"):
        sys.exit(__doc__)
    command, path = sys.argv[1:]
    code, expected = readme_example()
    if command == "write":
        with open(path, "w") as f:
            f.write(code)
        return
    with open(path) as f:
        printed = f.read().splitlines()
    mismatch = output_mismatch(printed, expected)
    if mismatch:
        sys.exit(f"readme example: {mismatch}")
    print(f"readme example: the {len(printed)} printed lines are what the comments say")


if __name__ == "__main__":
    main()
