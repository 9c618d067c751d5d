"""Where the time-dependent search reads the turn restrictions file: the
file named by the environment variable ROADMESH_TURN_RESTRICTIONS when it is
set and not empty, else data/turn_restrictions.csv inside this package. The
package resolves the path once, when it is imported, and hands it to the
extension; the importer (roadmesh.osm) writes there unless told otherwise."""

import os
from collections.abc import Mapping

ENVIRONMENT_VARIABLE = "ROADMESH_TURN_RESTRICTIONS"
FILE_NAME = "turn_restrictions.csv"


def turn_restrictions_path(environ: Mapping[str, str] = os.environ) -> str:
    """The file the searches read, as an absolute path. A data folder that is
    a symbolic link (the in-place build links it to the project's data/)
    is named by the link's target."""
    given = environ.get(ENVIRONMENT_VARIABLE, "")
    if given:
        return os.path.abspath(given)
    package = os.path.dirname(os.path.abspath(__file__))
    data = os.path.join(package, "data")
    if os.path.islink(data):
        data = os.path.normpath(os.path.join(package, os.readlink(data)))
    return os.path.join(data, FILE_NAME)


TURN_RESTRICTIONS_CSV_PATH = turn_restrictions_path()
