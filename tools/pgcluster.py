"""A private, throwaway PostgreSQL + PostGIS server for tests, demos and
benchmarks.

The cluster lives in a fresh temporary folder (data, log and Unix socket),
listens on no TCP address, runs with fsync off, and is removed on stop.
PostgreSQL refuses to run as root, so under root the server runs as the
``postgres`` system user. The packages come from scripts/setup.sh; nothing is
installed here.

As a context manager::

    with PgCluster() as pg:
        os.environ.update(pg.env)   # PGHOST, PGPORT, PGDATABASE, PGUSER
        pg.psql("SELECT 1")

From the shell::

    eval "$(python tools/pgcluster.py start)"   # exports PG* and ROADMESH_PGCLUSTER
    python tools/pgcluster.py stop               # stops $ROADMESH_PGCLUSTER
"""

import glob
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile

SERVER_USER = "postgres"  # system account that runs the server when we are root
DB_USER = "postgres"      # database superuser created by initdb


def server_bindir():
    """The folder of initdb and pg_ctl: pg_config's, or the newest installed."""
    candidates = []
    try:
        out = subprocess.run(["pg_config", "--bindir"], capture_output=True, text=True, check=True)
        candidates.append(out.stdout.strip())
    except (OSError, subprocess.CalledProcessError):
        pass
    versions = glob.glob("/usr/lib/postgresql/*/bin")
    versions.sort(key=lambda p: int(p.split("/")[-2]) if p.split("/")[-2].isdigit() else 0, reverse=True)
    candidates += versions
    for folder in candidates:
        if os.access(os.path.join(folder, "initdb"), os.X_OK):
            return folder
    raise RuntimeError("PostgreSQL server programs not found; run scripts/setup.sh first")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def psql(sql, env, *, database=None, check=True):
    """Runs an SQL script (it may hold COPY ... FROM STDIN data) with psql and
    returns its unaligned, tab-separated output."""
    full_env = dict(os.environ)
    full_env.update(env)
    if database is not None:
        full_env["PGDATABASE"] = database
    proc = subprocess.run(
        ["psql", "-X", "-q", "-A", "-t", "-F", "\t", "-v", "ON_ERROR_STOP=1", "-f", "-"],
        input=sql, capture_output=True, text=True, env=full_env)
    if check and proc.returncode != 0:
        raise RuntimeError("psql failed: " + proc.stderr.strip())
    return proc.stdout


class PgCluster:
    def __init__(self, database="roadmesh", settings=None):
        self.database = database
        self.settings = dict(settings or {})
        self.root = None
        self.port = None

    # Paths inside the private folder.
    @property
    def data_dir(self):
        return os.path.join(self.root, "data")

    @property
    def socket_dir(self):
        return os.path.join(self.root, "socket")

    @property
    def log_file(self):
        return os.path.join(self.root, "server.log")

    @property
    def env(self):
        return {"PGHOST": self.socket_dir, "PGPORT": str(self.port),
                "PGDATABASE": self.database, "PGUSER": DB_USER}

    def _as_server_user(self, argv):
        if os.geteuid() == 0:
            return ["runuser", "-u", SERVER_USER, "--"] + argv
        return argv

    def _run(self, argv):
        proc = subprocess.run(self._as_server_user(argv), capture_output=True, text=True)
        if proc.returncode != 0:
            raise RuntimeError(" ".join(argv[:1]) + " failed: " + (proc.stderr or proc.stdout).strip())

    def start(self):
        bindir = server_bindir()
        self.root = tempfile.mkdtemp(prefix="roadmesh-pg-")
        try:
            os.makedirs(self.socket_dir)
            open(self.log_file, "w").close()
            if os.geteuid() == 0:
                account = pwd.getpwnam(SERVER_USER)
                for path in (self.root, self.socket_dir, self.log_file):
                    os.chown(path, account.pw_uid, account.pw_gid)
            self._run([os.path.join(bindir, "initdb"), "-D", self.data_dir, "-U", DB_USER, "-A", "trust",
                       "-E", "UTF8", "--locale=C.UTF-8"])
            self.port = free_port()
            options = ["-k", self.socket_dir, "-p", str(self.port),
                       "-c", "listen_addresses=''", "-c", "fsync=off"]
            for key, value in self.settings.items():
                options += ["-c", "%s=%s" % (key, value)]
            self._run([os.path.join(bindir, "pg_ctl"), "-D", self.data_dir, "-l", self.log_file, "-w",
                       "-o", " ".join(options), "start"])
            psql("CREATE DATABASE %s;" % self.database, self.env, database="postgres")
            self.psql("CREATE EXTENSION postgis;")
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        if self.root is None:
            return
        if os.path.exists(os.path.join(self.data_dir, "postmaster.pid")):
            subprocess.run(self._as_server_user([os.path.join(server_bindir(), "pg_ctl"), "-D", self.data_dir,
                                                 "-m", "fast", "-w", "stop"]),
                           capture_output=True)
        shutil.rmtree(self.root, ignore_errors=True)
        self.root = None

    def psql(self, sql, **kwargs):
        return psql(sql, self.env, **kwargs)

    def server_log(self):
        with open(self.log_file, errors="replace") as f:
            return f.read()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def main(argv):
    if len(argv) >= 1 and argv[0] == "start":
        cluster = PgCluster(*argv[1:2]).start()
        for key, value in sorted(cluster.env.items()) + [("ROADMESH_PGCLUSTER", cluster.root)]:
            print("export %s=%s" % (key, value))
        return 0
    if len(argv) >= 1 and argv[0] == "stop":
        root = argv[1] if len(argv) > 1 else os.environ.get("ROADMESH_PGCLUSTER")
        if not root or not os.path.isdir(os.path.join(root, "data")):
            print("no cluster to stop (give its folder or set ROADMESH_PGCLUSTER)", file=sys.stderr)
            return 1
        cluster = PgCluster()
        cluster.root = root
        cluster.stop()
        return 0
    print("usage: pgcluster.py start [database] | stop [folder]", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
