// Placeholder until the searches and the database helper are ported to
// nanobind: delete it then, and list their files in CMakeLists.txt.
#include "exports.h"

namespace roadmesh::bindings {

void export_search(nb::module_&) {}
void export_hyperpath(nb::module_&) {}
void export_hyperpath_td(nb::module_&) {}
void export_database(nb::module_&) {}

}  // namespace roadmesh::bindings
