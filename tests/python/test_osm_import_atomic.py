"""An import changes everything or nothing: refused arguments, unreadable
extracts, failures half-way (out of memory, a killed process, a failing
database) leave the tables and files of the previous import as they were,
and concurrent imports to one target take turns."""

import os
import signal
import subprocess
import sys
import textwrap
import threading

import psycopg
import pytest

import osm_fixtures as fx
from child import default_sigint
from osm_import_state import previous_import, state, town_extract
from roadmesh.osm import import_extract
from roadmesh.osm.output_files import folder_locks
from roadmesh.osm.targets import Target


@pytest.fixture
def previous(pg, tmp_path):
    """(keyword arguments of the earlier import's targets, a function giving
    the state of its tables and folder)."""
    targets = previous_import(tmp_path)
    return targets, lambda: state(pg, [targets["table"], targets["nodes_table"]], [tmp_path])


def footways_only(folder):
    return town_extract(folder, [(w, refs, {"highway": "footway"}) for w, refs, _ in fx.TOWN_WAYS], "footways.osm")


def truncated(folder):
    data = open(fx.helsinki(), "rb").read()
    (folder / "truncated.osm.pbf").write_bytes(data[:len(data) // 2])
    return str(folder / "truncated.osm.pbf")


def town(folder):
    return town_extract(folder)


@pytest.mark.parametrize("extract, change, error, message", [
    (town, {"dataset": ""}, ValueError, "dataset ''"),
    (town, {"dataset": "/"}, ValueError, "dataset '/'"),
    (town, {"seed": -1}, ValueError, "seed -1: expected an integer >= 0"),
    (town, {"seed": 1.5}, ValueError, "seed 1.5"),
    (town, {"profile_file": "{tmp}/missing/speeds.h5"}, FileNotFoundError, "folder {tmp}/missing does not exist"),
    (town, {"turn_restrictions": "{tmp}/town.osm/turns.csv"}, FileNotFoundError, "does not exist"),
    (town, {"profile_file": "{tmp}"}, IsADirectoryError, "profile file {tmp}: is a directory"),
    (town, {"turn_restrictions": "/proc/roadmesh_turns.csv"}, OSError, "cannot write in folder /proc"),
    (town, {"profile_file": "{tmp}/town.osm"}, ValueError, "profile file {tmp}/town.osm is the OpenStreetMap extract"),
    (town, {"turn_restrictions": "{tmp}/town.osm"}, ValueError, "is the OpenStreetMap extract"),
    (town, {"turn_restrictions": "{tmp}/speeds.h5"}, ValueError, "turn restrictions file {tmp}/speeds.h5 is the "
                                                                 "profile file"),
    (town, {"meshcode": "a\0b"}, ValueError, "meshcode"),
    (footways_only, {}, ValueError, "holds no drivable links"),
    (truncated, {}, RuntimeError, "truncated.osm.pbf: PBF error"),
    (lambda folder: str(folder), {}, IsADirectoryError, "is a directory"),
])
def test_refused_import_changes_nothing(pg, tmp_path, previous, extract, change, error, message):
    targets, now = previous
    path = extract(tmp_path)
    kwargs = dict(targets, **{k: v.format(tmp=tmp_path) if isinstance(v, str) else v for k, v in change.items()})
    before = now()
    with pytest.raises(error, match=message.format(tmp=tmp_path).replace("(", "\\(")):
        import_extract(path, replace=True, progress=False, **kwargs)
    assert now() == before


def test_output_linked_to_the_extract_is_refused(pg, tmp_path, previous):
    targets, now = previous
    extract = town_extract(tmp_path)
    os.symlink(extract, tmp_path / "alias.h5")
    os.link(extract, tmp_path / "hard.csv")
    before = now()
    for change in ({"profile_file": str(tmp_path / "alias.h5")}, {"turn_restrictions": str(tmp_path / "hard.csv")}):
        with pytest.raises(ValueError, match="is the OpenStreetMap extract"):
            import_extract(extract, replace=True, progress=False, **dict(targets, **change))
        assert now() == before


def _fail_in_profile_model(monkeypatch):
    import roadmesh.osm.profiles as profiles
    real = profiles.speed_profile_blocks

    def blocks(*args, **kwargs):
        yield next(real(*args, **kwargs))
        raise MemoryError

    monkeypatch.setattr(profiles, "speed_profile_blocks", blocks)
    return MemoryError


def _fail_in_turn_file(monkeypatch):
    import roadmesh.osm.importer as importer

    def write(path, pairs):
        open(path, "w").write("half,")
        raise OSError(28, "No space left on device")

    monkeypatch.setattr(importer, "write_turn_pairs", write)
    return OSError


def _fail_in_node_table(monkeypatch):
    import roadmesh.osm.postgis as postgis

    def load(conn, *args, **kwargs):
        conn.execute("SELECT 1/0")

    monkeypatch.setattr(postgis, "load_nodes", load)
    return psycopg.errors.DivisionByZero


@pytest.mark.parametrize("fail", [_fail_in_profile_model, _fail_in_turn_file, _fail_in_node_table])
def test_failure_half_way_changes_nothing(pg, tmp_path, previous, monkeypatch, fail):
    targets, now = previous
    extract = town_extract(tmp_path)
    before = now()
    with pytest.raises(fail(monkeypatch)):
        import_extract(extract, replace=True, progress=False, **targets)
    assert now() == before


def signalled_while_writing_profiles(signum, call, timeout=120):
    """Runs call (Python source) in a child whose profile model sends it
    signum once the first block of profiles is made."""
    code = textwrap.dedent("""
        import os, sys
        import roadmesh.osm.profiles as profiles
        real = profiles.speed_profile_blocks
        def blocks(*args, **kwargs):
            yield next(real(*args, **kwargs))
            os.kill(os.getpid(), %d)
            yield from real(*args, **kwargs)
        profiles.speed_profile_blocks = blocks
        """) % signum + textwrap.dedent(call)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=timeout,
                          preexec_fn=default_sigint)


def test_import_killed_while_writing_profiles_changes_nothing(pg, tmp_path, previous):
    targets, now = previous
    extract = town_extract(tmp_path)
    before = now()
    killed = signalled_while_writing_profiles(signal.SIGKILL, """
        from roadmesh.osm import import_extract
        import_extract(%r, replace=True, progress=False, **%r)
        """ % (extract, targets))
    assert killed.returncode == -signal.SIGKILL, killed.stderr
    tables, folders = now()
    assert tables == before[0]
    # The half-written files lie beside their targets; the targets are untouched.
    left = {name for name in folders[str(tmp_path)] if name not in before[1][str(tmp_path)]}
    assert left and all(name.startswith((".speeds.h5.", ".turns.csv.")) for name in left)
    assert {k: v for k, v in folders[str(tmp_path)].items() if k not in left} == before[1][str(tmp_path)]

    import_extract(extract, replace=True, progress=False, **targets)     # the next import clears it away
    assert not any(name.startswith(".") for name in os.listdir(tmp_path))


def test_interrupted_import_exits_nonzero_and_changes_nothing(pg, tmp_path, previous):
    targets, now = previous
    extract = town_extract(tmp_path)
    before = now()
    out = signalled_while_writing_profiles(signal.SIGINT, """
        from roadmesh.osm.__main__ import main
        sys.exit(main([%r, "--replace", "--quiet", "--table", %r, "--nodes", %r, "--profiles", %r,
                       "--turn-restrictions", %r]))
        """ % (extract, targets["table"], targets["nodes_table"], targets["profile_file"],
               targets["turn_restrictions"]))
    assert out.returncode == 130
    assert out.stderr.splitlines() == ["python -m roadmesh.osm: error: interrupted"]
    assert now() == before


def _hold_folder(tmp_path, targets):
    return folder_locks([targets["profile_file"]], wait_note=open(os.devnull, "w"))


class _HeldTable:
    def __init__(self, tmp_path, targets):
        self.lock_text = Target("link table", targets["table"], "public", targets["table"]).lock_text

    def __enter__(self):
        self.conn = psycopg.connect("", autocommit=True)
        self.conn.execute("SELECT pg_advisory_lock(hashtextextended(%s, 0))", (self.lock_text,))

    def __exit__(self, *exc):
        self.conn.close()


@pytest.mark.parametrize("hold, waits_for", [
    (_hold_folder, "writing into {tmp}"),
    (_HeldTable, "writing link table public.prev_links"),
])
def test_concurrent_import_waits_for_the_one_running(pg, tmp_path, previous, hold, waits_for):
    targets, now = previous
    extract = town_extract(tmp_path)
    before = now()
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    with hold(tmp_path, targets):
        waiting = subprocess.Popen(
            [sys.executable, "-m", "roadmesh.osm", extract, "--replace", "--quiet", "--table", targets["table"],
             "--nodes", targets["nodes_table"], "--profiles", targets["profile_file"], "--turn-restrictions",
             targets["turn_restrictions"], *fx.WHOLE_TOWN_ARGS], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        guard = threading.Timer(120, waiting.kill)      # only against a hang
        guard.start()
        line = waiting.stderr.readline()
        assert line.startswith("waiting for another import " + waits_for.format(tmp=tmp_path)), line
        assert now() == before
    try:
        out, err = waiting.communicate()
    finally:
        guard.cancel()
    assert waiting.returncode == 0, err
    assert out.startswith("12 links")
    tables, folders = now()
    assert tables != before[0] and all(folders[str(tmp_path)][name] != before[1][str(tmp_path)][name]
                                       for name in ("speeds.h5", "turns.csv"))
