"""OpenStreetMap extracts into roadmesh's road database.

    from roadmesh.osm import import_extract
    import_extract("city.osm.pbf", table="links", nodes_table="nodes", replace=True,
                   profile_file="speeds.h5", turn_restrictions="data/turn_restrictions.csv")

or from the shell: python -m roadmesh.osm city.osm.pbf --table links --replace ...
An import changes everything or nothing; existing tables are replaced only
with replace=True (--replace).
Needs the packages osmium, numpy, h5py, psycopg and tqdm
(pip install "roadmesh[osm]")."""

from roadmesh.osm.importer import DEFAULT_MESHCODE, DEFAULT_SEED, ImportResult, import_extract
from roadmesh.osm.network import Link, Network, read_extract

__all__ = ["import_extract", "read_extract", "ImportResult", "Link", "Network", "DEFAULT_MESHCODE",
           "DEFAULT_SEED"]
