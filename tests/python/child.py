"""Runs a piece of Python in a fresh interpreter that imports the module
under test: for faults that would crash or hang the test process itself."""

import os
import signal
import subprocess
import sys
import textwrap

import roadmesh

# Address space for children that check memory use: a 3 GiB reservation
# fails under it, while the interpreter, numpy and the module fit easily.
SMALL_ADDRESS_SPACE = 1 << 30

PRELUDE = """
import resource, sys
if {limit}:
    resource.setrlimit(resource.RLIMIT_AS, ({limit}, {limit}))
import roadmesh
"""


def default_sigint() -> None:
    """For subprocess's preexec_fn: a child that interrupts itself needs
    SIGINT's default action, which a shell's background job does not pass
    on (it starts with SIGINT ignored, and so would the interpreter)."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def run_child(code, timeout=60, address_space=0):
    """Runs code; returns its standard output. A crash, a non-zero exit or
    a run past the timeout fails the calling test with the child's output."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([os.path.dirname(roadmesh.__file__), env.get("PYTHONPATH", "")])
    source = PRELUDE.format(limit=address_space) + textwrap.dedent(code)
    try:
        proc = subprocess.run([sys.executable, "-c", source], capture_output=True, text=True, timeout=timeout,
                              env=env, preexec_fn=default_sigint)
    except subprocess.TimeoutExpired as hung:
        raise AssertionError("child still running after %d s:\n%s" % (timeout, hung.stdout or "")) from None
    assert proc.returncode == 0, "child ended with %d:\n%s\n%s" % (proc.returncode, proc.stdout, proc.stderr)
    return proc.stdout
