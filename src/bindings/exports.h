// One registration function per area of the Python module; module.cpp calls
// them in the order the classes must be registered (a class before the
// callables that name it).
#pragma once

#include "binding_support.h"

namespace roadmesh::bindings {

void register_error_translators(nb::module_& m);
void export_graph(nb::module_& m);
void export_graph_rows(nb::module_& m);
void export_network_links(nb::module_& m);
void export_search(nb::module_& m);
void export_hyperpath(nb::module_& m);
void export_hyperpath_td(nb::module_& m);
void export_dijkstra_td(nb::module_& m);
void export_database(nb::module_& m);
void export_geometry(nb::module_& m);
void export_names(nb::module_& m);

}  // namespace roadmesh::bindings
