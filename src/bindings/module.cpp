/*
 * Builds the extension module from the export functions in turn; finish_surface comes last because
 * it wraps the functions that earlier calls defined and remembered.
 */
#include "exports.h"

// The extension inside the package roadmesh (python/roadmesh/__init__.py).
NB_MODULE(_roadmesh, m) {
    using namespace roadmesh::bindings;
    register_error_translators(m);
    export_graph(m);
    export_graph_rows(m);
    export_network_links(m);
    export_search(m);
    export_hyperpath(m);
    export_hyperpath_td(m);
    export_dijkstra_td(m);
    export_database(m);
    export_geometry(m);
    export_names(m);
    finish_surface(m);
}
