"""The importer's output files: each is written to a temporary file beside
its target and put in place by one rename only after everything else has
succeeded, so a failed or killed import never leaves a target half-written.
A target reached through a symbolic link is replaced at the link's end (the
link stays) and keeps its permission bits. Imports that write into one
folder take turns."""

import fcntl
import glob
import os
import stat
import sys
import tempfile
from contextlib import contextmanager

PART_SUFFIX = ".roadmesh-part"


def target_path(path):
    """The file that writing `path` replaces: the end of its symbolic links."""
    return os.path.realpath(os.fspath(path))


def _default_mode():
    """The mode open() gives a new file: 0666 less the umask. The umask is
    read from /proc where it can be, as setting it to read it back is not
    safe while other threads create files."""
    try:
        with open("/proc/self/status") as f:
            umask = next(int(line.split()[1], 8) for line in f if line.startswith("Umask:"))
    except (OSError, StopIteration):
        umask = os.umask(0)
        os.umask(umask)
    return 0o666 & ~umask


class StagedFile:
    """A new version of `target` under construction. Write to `path`, then
    publish() puts it in place; discard() removes it. The folder must exist."""

    def __init__(self, target, what):
        self.what = what
        self.target = target_path(target)
        folder, name = os.path.split(self.target)
        try:
            self.mode = stat.S_IMODE(os.stat(self.target).st_mode)
        except FileNotFoundError:
            self.mode = _default_mode()
        try:
            fd, self.path = tempfile.mkstemp(dir=folder, prefix=".%s." % name, suffix=PART_SUFFIX)
        except OSError as e:
            raise type(e)(e.errno, "%s %s: cannot write in folder %s: %s" % (what, target, folder, e.strerror)) from None
        os.close(fd)

    def publish(self):
        with open(self.path, "rb+") as f:
            os.fchmod(f.fileno(), self.mode)
            os.fsync(f.fileno())
        os.replace(self.path, self.target)
        self.path = None

    def discard(self):
        if self.path is not None:
            try:
                os.unlink(self.path)
            except FileNotFoundError:
                pass
            self.path = None


def remove_leftovers(target):
    """Removes the temporary files of earlier imports of `target` that were
    killed before they could clean up. Call it only while holding the lock
    of the target's folder."""
    folder, name = os.path.split(target_path(target))
    for path in glob.glob(os.path.join(glob.escape(folder), ".%s.*%s" % (glob.escape(name), PART_SUFFIX))):
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass


@contextmanager
def folder_locks(targets, wait_note=sys.stderr):
    """Holds an exclusive lock on each target's folder (an flock on the
    folder itself: the targets are replaced by rename, so a lock on a file
    would not outlive it). Folders are locked in sorted order, so imports
    that share several never deadlock. Says on wait_note when it waits."""
    folders = sorted({os.path.dirname(target_path(t)) for t in targets})
    fds = []
    try:
        for folder in folders:
            fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
            fds.append(fd)
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                print("waiting for another import writing into %s" % folder, file=wait_note, flush=True)
                fcntl.flock(fd, fcntl.LOCK_EX)
        yield
    finally:
        for fd in fds:
            os.close(fd)
