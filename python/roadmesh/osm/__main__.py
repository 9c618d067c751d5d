"""python -m roadmesh.osm EXTRACT [--out FOLDER] [--table links] [--nodes nodes]
[--replace] [--profiles FILE --dataset speeds] [--turn-restrictions FILE]
[--dsn CONNINFO] [--network drive|drive_service] [--bbox WEST,SOUTH,EAST,NORTH]
[--keep largest|all]

--out writes a network folder and needs no database; without --out the
tables links and nodes are written, as --table and --nodes name them.

A refused argument exits with 2, a failed import with 1 and an interrupted
one with 130, each with one line on standard error; in every case the
tables and files are as they were."""

import argparse
import resource
import sys

from roadmesh.osm.importer import DEFAULT_MESHCODE, DEFAULT_SEED, import_extract
from roadmesh.osm.selection import DEFAULT_KEEP
from roadmesh.osm.tags import DEFAULT_NETWORK


def parse_args(argv):
    p = argparse.ArgumentParser(prog="python -m roadmesh.osm",
                                description="Imports the drivable road network of an OpenStreetMap extract "
                                            "into a network folder (--out; no database needed) or a PostGIS "
                                            "link table and node table, with an HDF5 file of synthetic speed "
                                            "profiles and the network's turn restrictions.")
    p.add_argument("extract", help="an .osm.pbf file (or any format osmium reads)")
    p.add_argument("--out", metavar="FOLDER",
                   help="network folder to write (links.parquet, nodes.parquet, profiles.h5, "
                        "turn_restrictions.csv, network.json); with it, tables only when --table/--nodes name them")
    p.add_argument("--table", default=None, help="link table to create (default: links, none with --out)")
    p.add_argument("--nodes", default=None, help="node table to create (default: nodes, none with --out)")
    p.add_argument("--replace", action="store_true",
                   help="replace tables or a network folder of those names that exist (never tables that views, "
                        "foreign keys or other objects depend on, nor a folder that is no network folder)")
    p.add_argument("--no-database", action="store_true", help="write no tables")
    p.add_argument("--profiles", metavar="FILE", help="HDF5 file of synthetic speed profiles to write")
    p.add_argument("--dataset", default="speeds", help="dataset name in the profile file (default: speeds)")
    p.add_argument("--turn-restrictions", metavar="FILE", default=None,
                   help="a turn restrictions file to write besides the network folder's own (default: none; "
                        "name roadmesh.TURN_RESTRICTIONS_CSV_PATH here for the file a Drmhelper's searches read)")
    p.add_argument("--no-turn-restrictions", action="store_true",
                   help="write no turn restrictions file besides the network folder's own")
    p.add_argument("--dsn", default="", help="PostgreSQL connection string (default: PG* variables, "
                                             "then Drmhelper's defaults)")
    p.add_argument("--meshcode", default=DEFAULT_MESHCODE, help="mesh code of every link (default: osm)")
    p.add_argument("--seed", type=int, default=DEFAULT_SEED, help="seed of the speed-profile model")
    # Checked by the importer rather than by choices=, so that a refusal is one line like every other.
    p.add_argument("--network", default=DEFAULT_NETWORK,
                   help="drive (default): no service roads, no ways whose access is private, no or destination; "
                        "drive_service: every drivable way")
    p.add_argument("--bbox", metavar="WEST,SOUTH,EAST,NORTH", default=None,
                   help="keep only links whose two end nodes lie in this box (degrees; write --bbox=-1,50,1,51 "
                        "when west is negative)")
    p.add_argument("--keep", default=DEFAULT_KEEP,
                   help="largest (default): the largest strongly connected component; all: every link")
    p.add_argument("--quiet", action="store_true", help="no progress bars, no note of dropped links")
    return p.parse_args(argv)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    default_table, default_nodes = ("links", "nodes") if args.out is None else (None, None)
    try:
        result = import_extract(args.extract,
                                table=None if args.no_database else _given(args.table, default_table),
                                nodes_table=None if args.no_database else _given(args.nodes, default_nodes),
                                profile_file=args.profiles, dataset=args.dataset,
                                turn_restrictions=None if args.no_turn_restrictions else args.turn_restrictions,
                                conninfo=args.dsn, meshcode=args.meshcode, seed=args.seed,
                                progress=not args.quiet, replace=args.replace, out=args.out,
                                network=args.network, bbox=args.bbox, keep=args.keep)
    except KeyboardInterrupt:
        return _fail(130, "interrupted")
    except ValueError as e:
        return _fail(2, str(e))
    except (OSError, RuntimeError, MemoryError) + _database_errors() as e:
        return _fail(1, _reason(e))
    if not args.quiet:
        for line in notes(result):
            print(line, file=sys.stderr)
    print(summary(result))
    return 0


def notes(result):
    """What the import left out by the options, one line each."""
    c = result.network.counts
    lines = []
    if c.left_out_ways:
        lines.append(f"left out {c.left_out_ways} service, private or destination-only ways (--network drive)")
    if c.outside_bbox_links:
        lines.append(f"left out {c.outside_bbox_links} links with an end outside the box (--bbox)")
    if c.dropped_links or c.dropped_nodes:
        lines.append(f"dropped {c.dropped_links} links and {c.dropped_nodes} nodes outside the largest strongly "
                     f"connected component (--keep largest)")
    return lines


def _given(value, default):
    return default if value is None else value


def _database_errors():
    try:
        import psycopg
    except ImportError:         # enough for --no-database
        return ()
    return (psycopg.Error,)


def _reason(e):
    if isinstance(e, MemoryError):
        return "out of memory"
    if isinstance(e, OSError) and e.strerror:
        return "%s: %s" % (e.filename, e.strerror) if e.filename is not None else e.strerror
    return str(e) or type(e).__name__


def _fail(code, message):
    print("python -m roadmesh.osm: error: " + " ".join(message.split()), file=sys.stderr)
    return code


def summary(result):
    c = result.network.counts
    peak_mib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    restrictions = ", ".join("%s %d" % kv for kv in sorted(c.restrictions.items())) or "none"
    folder = "; network folder %s" % result.out if result.out is not None else ""
    return ("%d links and %d nodes from %d drivable ways (%d ways read); %d forbidden turns "
            "(restriction relations: %s); %d node references without a location%s; %.1f s, peak memory %.0f MiB"
            % (c.links, c.nodes, c.drivable_ways, c.ways_read, len(result.turn_pairs), restrictions,
               c.missing_locations, folder, result.seconds, peak_mib))


if __name__ == "__main__":
    sys.exit(main())
