#include <boost/python.hpp>

#include "exports.h"

// The extension inside the package roadmesh (python/roadmesh/__init__.py).
BOOST_PYTHON_MODULE(_roadmesh) {
    // The written documentation only: the generated signature lines name C++
    // types; the package gives each callable its Python signature instead.
    boost::python::docstring_options documentation(true, false, false);
    register_error_translators();
    export_graph();
    export_graph_rows();
    export_search();
    export_hyperpath();
    export_hyperpath_td();
    export_database();
    export_names();
}
