"""Reads a memcheck log and reports the errors whose stack passes through
roadmesh; exits 1 when there is one. The interpreter's own reports (its
vectorised string compares read past allocations on purpose) are left out."""

import re
import sys


def error_blocks(text):
    block = []
    for line in text.splitlines():
        body = re.sub(r"^==\d+== ?", "", line)
        if body.strip():
            block.append(body)
        elif block:
            yield block
            block = []
    if block:
        yield block


def main(path):
    with open(path, errors="replace") as f:
        text = f.read()
    ours = [b for b in error_blocks(text)
            if re.match(r"(Invalid|Conditional|Use of uninit|Syscall param|Mismatched|Source and dest|Argument)", b[0])
            and any("roadmesh" in line for line in b)]
    for b in ours:
        print("\n".join(b) + "\n")
    print("memcheck: %d error(s) in roadmesh" % len(ours))
    return 1 if ours else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
