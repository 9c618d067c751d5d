// Placeholder until the graph model is ported to nanobind.
#include "exports.h"

namespace roadmesh::bindings {

void export_graph(nb::module_&) {}
void export_graph_rows(nb::module_&) {}

}  // namespace roadmesh::bindings
