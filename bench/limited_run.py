"""A child process under a time limit and a memory limit, measured from
outside: wall time, peak RSS (the kernel's, from wait4, so it is known even
for a child that was killed), and how it ended.

The memory limit is on RSS, what the machine runs out of: a watchdog polls
the RSS of the child's process group and kills the group once it passes the
limit. Address space is reserved well past what is used (thread arenas,
allocators' pools), so RLIMIT_AS is set only as a backstop at twice the
limit, where an allocation far too large for the machine fails at once in
the child, which reports its own error."""

from __future__ import annotations

import os
import resource
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass

POLL_S = 0.2
AS_FACTOR = 2           # the address space backstop, in memory limits


@dataclass
class Outcome:
    status: str             # "ok", "failed", "timeout", "memory"
    returncode: int | None
    wall_seconds: float
    peak_rss: int           # bytes: the kernel's peak for the child (ru_maxrss) or the watchdog's, the larger
    stdout: str
    stderr: str

    @property
    def ok(self) -> bool:
        return self.status == "ok"


def _group_rss(pgid: int) -> int:
    """The summed RSS (bytes) of the processes in group pgid."""
    total = 0
    page = os.sysconf("SC_PAGE_SIZE")
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.getpgid(int(entry)) != pgid:
                continue
            with open(f"/proc/{entry}/statm") as f:
                total += int(f.read().split()[1]) * page
        except (OSError, ValueError, IndexError):
            continue
    return total


def _kill_group(pgid: int) -> None:
    try:
        os.killpg(pgid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


def run_limited(argv: list[str], timeout_s: float, memory_bytes: int, env: dict | None = None) -> Outcome:
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (AS_FACTOR * memory_bytes, AS_FACTOR * memory_bytes))

    with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
        start = time.monotonic()
        proc = subprocess.Popen(argv, stdout=out, stderr=err, env=env, preexec_fn=limit, start_new_session=True)
        status, watched = None, 0
        try:
            while True:
                pid, wait_status, usage = os.wait4(proc.pid, os.WNOHANG)
                if pid:
                    break
                rss = _group_rss(proc.pid)
                watched = max(watched, rss)
                if status is None and rss > memory_bytes:
                    status = "memory"
                elif status is None and time.monotonic() - start > timeout_s:
                    status = "timeout"
                if status is not None:
                    _kill_group(proc.pid)
                time.sleep(POLL_S)
        except BaseException:       # the bench itself stopped: the child goes with it
            _kill_group(proc.pid)
            proc.wait()
            raise
        wall = time.monotonic() - start
        proc.returncode = os.waitstatus_to_exitcode(wait_status)
        _kill_group(proc.pid)      # what the step left running in its group (a psql, say)
        out.seek(0)
        err.seek(0)
        if status is None:
            status = "ok" if proc.returncode == 0 else "failed"
        return Outcome(status, proc.returncode, wall, max(usage.ru_maxrss * 1024, watched), out.read(), err.read())
