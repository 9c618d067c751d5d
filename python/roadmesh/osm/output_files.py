"""The importer's output files: each is written to a temporary file beside
its target and put in place by one rename only after everything else has
succeeded, so a failed or killed import never leaves a target half-written.
A target reached through a symbolic link is replaced at the link's end (the
link stays) and keeps its permission bits. Imports that write into one
folder take turns."""

import errno
import fcntl
import glob
import os
import shutil
import stat
import sys
import tempfile
from contextlib import contextmanager

PART_SUFFIX = ".roadmesh-part"
OLD_SUFFIX = ".roadmesh-old"
DESCRIPTION_FILE = "network.json"     # what marks a folder as a network folder


def target_path(path):
    """The file that writing `path` replaces: the end of its symbolic links."""
    return os.path.realpath(os.fspath(path))


def _umask():
    """The process's umask, read from /proc where it can be, as setting it to
    read it back is not safe while other threads create files."""
    try:
        with open("/proc/self/status") as f:
            return next(int(line.split()[1], 8) for line in f if line.startswith("Umask:"))
    except (OSError, StopIteration):
        umask = os.umask(0)
        os.umask(umask)
        return umask


def _default_mode():
    """The mode open() gives a new file: 0666 less the umask."""
    return 0o666 & ~_umask()


def _default_folder_mode():
    """The mode mkdir gives a new folder: 0777 less the umask (mkdtemp's is 0700)."""
    return 0o777 & ~_umask()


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
    """Removes the temporary files or folders of earlier imports of `target`
    that were killed before they could clean up. Call it only while holding
    the lock of the target's folder."""
    folder, name = os.path.split(target_path(target))
    for suffix in (PART_SUFFIX, OLD_SUFFIX):
        for path in glob.glob(os.path.join(glob.escape(folder), ".%s.*%s" % (glob.escape(name), suffix))):
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
                continue
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass


def check_folder_target(folder, what, replace):
    """Refuses a network folder that cannot be written: its parent must
    exist; an existing one is replaced only when replace is set, and only
    when it is a network folder (or empty), so that no other folder is ever
    removed. Returns whether it exists."""
    path = os.fspath(folder)
    target = target_path(path)
    parent = os.path.dirname(target)
    if not os.path.isdir(parent):
        raise FileNotFoundError(errno.ENOENT, "%s %s: folder %s does not exist" % (what, path, parent))
    if not os.path.lexists(target):
        return False
    if not os.path.isdir(target):
        raise ValueError("%s %s: exists and is not a folder" % (what, path))
    if not replace:
        raise ValueError("%s %s exists: pass --replace (replace=True) to replace it" % (what, path))
    if os.listdir(target) and not os.path.isfile(os.path.join(target, DESCRIPTION_FILE)):
        raise ValueError("%s %s holds files but no %s: not a network folder, so it is not replaced"
                         % (what, path, DESCRIPTION_FILE))
    return True


def _fsync_path(path, flags=os.O_RDONLY):
    fd = os.open(path, flags)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


class StagedFolder:
    """A new version of the folder `target` under construction, as a hidden
    sibling folder: write into `path`, then publish() puts it in place (the
    old folder, if any, goes only once the new one is there); discard()
    removes it. The parent folder must exist; check_folder_target decides
    whether an existing folder may go."""

    def __init__(self, target, what):
        self.what = what
        self.target = target_path(target)
        parent, name = os.path.split(self.target)
        try:
            self.path = tempfile.mkdtemp(dir=parent, prefix=".%s." % name, suffix=PART_SUFFIX)
        except OSError as e:
            raise type(e)(e.errno, "%s %s: cannot write in folder %s: %s" % (what, target, parent, e.strerror)) from None
        os.chmod(self.path, _default_folder_mode())

    def publish(self):
        for name in os.listdir(self.path):
            _fsync_path(os.path.join(self.path, name))
        _fsync_path(self.path, os.O_RDONLY | os.O_DIRECTORY)
        parent, name = os.path.split(self.target)
        old = None
        if os.path.lexists(self.target):
            old = tempfile.mkdtemp(dir=parent, prefix=".%s." % name, suffix=OLD_SUFFIX)
            os.rename(self.target, old)         # onto the empty folder mkdtemp made
        try:
            os.rename(self.path, self.target)
        except BaseException:
            if old is not None:
                os.rename(old, self.target)
            raise
        self.path = None
        _fsync_path(parent, os.O_RDONLY | os.O_DIRECTORY)
        if old is not None:
            shutil.rmtree(old, ignore_errors=True)

    def discard(self):
        if self.path is not None:
            shutil.rmtree(self.path, ignore_errors=True)
            self.path = None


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
