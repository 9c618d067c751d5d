/*
 * Builds the Python module roadmesh, registering the error translators before the classes.
 */
#include <boost/python.hpp>

#include "exports.h"

BOOST_PYTHON_MODULE(roadmesh) {
    register_error_translators();
    export_graph();
    export_graph_rows();
    export_search();
    export_hyperpath();
    export_hyperpath_td();
    export_database();
}
