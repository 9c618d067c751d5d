"""Checks the self-contained wheel of scripts/wheel.sh as a user without the
library packages would meet it.

Usage: check_wheel.py WHEEL

The wheel goes into a fresh virtual environment (build/wheel-check). Then, in
a private mount namespace where every system copy of a library the wheel
bundles reads as an empty file (so that a load from the system fails), the
README's first example runs from a folder outside the source tree and must
print what its comments say; the same process lists the shared objects it
has mapped, and libpqxx, libpq and HDF5 must each come from the
wheel's own roadmesh.libs. The installed metadata must carry the version of
roadmesh.__version__ and the MIT licence, and the package its type stubs.
Without the rights for a mount namespace the hiding is left out and said so;
the check of the mapped files still runs.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import textwrap

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "wheel-check")
# The libraries that must come from the wheel, by the start of their names.
REQUIRED = ("libpqxx", "libpq", "libhdf5")
# auditwheel's copies carry an 8-digit hash after a dash: libpq-f632a8e2.so.5.15.
BUNDLED_HASH = re.compile(r"-[0-9a-f]{8}")

PROBE = textwrap.dedent("""
    import importlib.metadata, json, os, runpy, sys
    runpy.run_path(sys.argv[1], run_name="__main__")
    import roadmesh
    package = os.path.dirname(roadmesh.__file__)
    meta = importlib.metadata.metadata("roadmesh")
    mapped = sorted({line.split()[-1] for line in open("/proc/self/maps") if ".so" in line.split()[-1]})
    print(json.dumps({"package": package, "mapped": mapped, "version": roadmesh.__version__,
                      "dist_version": meta["Version"], "license": meta.get("License", ""),
                      "classifiers": meta.get_all("Classifier") or [],
                      "typed": [os.path.isfile(os.path.join(package, f)) for f in ("py.typed", "_roadmesh.pyi")]}))
""")


def is_library(file_name, name):
    """Whether file_name is a copy of the library name (libpq, not libpqxx)."""
    return re.match(re.escape(name) + r"[-._0-9]", os.path.basename(file_name)) is not None


def fail(message):
    sys.exit("wheel check: " + message)


def readme_example():
    """The README's first Python block, and the output its comments promise
    (one line per print: the comment's text, or its start up to a space; a
    comment starting with "e.g." promises nothing)."""
    text = open(os.path.join(ROOT, "README.md")).read()
    code = re.search(r"```python\n(.*?)```", text, re.S).group(1)
    expected = []
    for line in code.splitlines():
        if line.lstrip().startswith("print("):
            comment = line.split("#", 1)[1].strip() if "#" in line else None
            expected.append(None if comment is None or comment.startswith("e.g.") else comment)
    return code, expected


def output_mismatch(printed, expected):
    """What differs between the example's printed lines and what its comments
    promise, or None when they agree."""
    if len(printed) != len(expected):
        return f"the README example printed {printed}, its comments promise {expected}"
    for got, promised in zip(printed, expected):
        # A comment gives the printed value, then maybe a word on it.
        if promised is not None and got != promised and not promised.startswith(got + " "):
            return f"the README example printed {got!r} where its comment says {promised!r}"
    return None


def fresh_venv():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    venv = os.path.join(WORK, "venv")
    # The interpreter the wheel was built for: the distribution's, as the
    # project's own environment is made from it.
    base = os.path.realpath(os.path.join(ROOT, ".venv", "bin", "python"))
    subprocess.run([base, "-m", "venv", venv], check=True)
    return os.path.join(venv, "bin", "python")


def system_copies(bundled):
    """The system files that the bundled libraries were copied from, found
    through the dynamic linker's cache."""
    originals = {BUNDLED_HASH.sub("", name, count=1) for name in bundled}
    listing = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True, check=True).stdout
    found = set()
    for line in listing.splitlines():
        if "=>" in line:
            path = os.path.realpath(line.split("=>", 1)[1].strip())
            if os.path.basename(path) in originals:
                found.add(path)
    return sorted(found)


def hiding_command(files, python, args):
    """The command that runs python with files hidden, or None when this
    process may not make a mount namespace."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return None
    if subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
        return None
    mounts = "".join(f"mount --bind /dev/null '{f}' && " for f in files)
    return ["unshare", "-m", "sh", "-c", mounts + 'exec "$0" "$@"', python] + args


def main():
    if len(sys.argv) != 2:
        fail("usage: check_wheel.py WHEEL")
    wheel = os.path.abspath(sys.argv[1])
    python = fresh_venv()
    subprocess.run([python, "-m", "pip", "install", "-q", "--disable-pip-version-check", "--no-index", "--no-deps",
                    wheel], check=True)
    bundled = [n.split("/", 1)[1] for n in subprocess.run(
        [python, "-c", "import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))", wheel],
        capture_output=True, text=True, check=True).stdout.split() if n.startswith("roadmesh.libs/") and n[14:]]
    for name in REQUIRED:
        if not any(is_library(b, name) for b in bundled):
            fail(f"the wheel bundles no {name}: {bundled}")

    code, expected = readme_example()
    example = os.path.join(WORK, "readme_example.py")
    probe = os.path.join(WORK, "probe.py")
    with open(example, "w") as f:
        f.write(code)
    with open(probe, "w") as f:
        f.write(PROBE)

    hidden = system_copies(bundled)
    command = hiding_command(hidden, python, [probe, example])
    if command is None:
        print("wheel check: no mount namespace here; the system copies stay visible")
        command = [python, probe, example]
    env = {k: v for k, v in os.environ.items() if not k.startswith("PYTHON") and k != "LD_LIBRARY_PATH"}
    run = subprocess.run(command, capture_output=True, text=True, cwd=WORK, env=env)
    if run.returncode != 0:
        fail(f"the README example failed in the fresh environment:\n{run.stdout}{run.stderr}")
    lines = run.stdout.splitlines()
    facts = json.loads(lines[-1])
    printed = lines[:-1]
    mismatch = output_mismatch(printed, expected)
    if mismatch:
        fail(mismatch)

    libs = os.path.join(os.path.dirname(facts["package"]), "roadmesh.libs") + os.sep
    if not facts["package"].startswith(os.path.join(WORK, "venv")):
        fail(f"roadmesh was imported from {facts['package']}, not from the fresh environment")
    for name in REQUIRED:
        loaded = [m for m in facts["mapped"] if is_library(m, name)]
        if not loaded or any(not m.startswith(libs) for m in loaded):
            fail(f"{name} is loaded from {loaded}, not from {libs}")
    if facts["version"] != facts["dist_version"]:
        fail(f"roadmesh.__version__ {facts['version']} differs from the wheel's {facts['dist_version']}")
    if "MIT" not in facts["license"] + " ".join(facts["classifiers"]):
        fail("the wheel's metadata names no MIT licence")
    if not all(facts["typed"]):
        fail("the installed package lacks py.typed or _roadmesh.pyi")
    print(f"wheel check: {os.path.basename(wheel)} runs the README example with its own "
          f"{', '.join(REQUIRED)} ({len(bundled)} bundled libraries; {len(hidden)} system copies hidden)")


if __name__ == "__main__":
    main()
