// The database layer's names and paths for the package's own Python code:
// connection defaults, connection settings and table names (the
// OpenStreetMap importer), and the turn restrictions file the package sets
// when imported. Private: plain functions of str and tuples.
#include <string>
#include <vector>

#include "exports.h"
#include "roadmesh/database/pg_session.h"
#include "roadmesh/database/turn_restrictions_path.h"

namespace roadmesh::bindings {

namespace {

nb::tuple strings(const std::vector<const char*>& items) {
    nb::list out;
    for (const char* item : items) out.append(nb::str(item));
    return nb::tuple(out);
}

// ((keyword, keywords, variables, value), ...) as connection_defaults() has them.
nb::tuple defaults() {
    nb::list out;
    for (const ConnectionDefault& d : connection_defaults())
        out.append(nb::make_tuple(nb::str(d.keyword), strings(d.keywords), strings(d.variables), nb::str(d.value)));
    return nb::tuple(out);
}

nb::tuple table_name_parts(const std::string& name) {
    nb::list out;
    for (const std::string& part : split_table_name(name)) out.append(nb::str(part.c_str(), part.size()));
    return nb::tuple(out);
}

}  // namespace

void export_names(nb::module_& m) {
    m.def("_connection_defaults", &defaults,
          "The connection settings Drmhelper fills in where neither the connection string nor the\n"
          "environment names them: ((keyword, keywords, variables, value), ...).");
    m.def("_connection_settings", &resolve_connection_settings, nb::arg("conninfo"),
          "The connection string Drmhelper(conninfo) connects with: conninfo completed with the\n"
          "defaults. A malformed one is a DatabaseError that does not repeat it.");
    m.def("_split_table_name", &table_name_parts, nb::arg("name"),
          "The parts of a table name as Drmhelper reads it, unquoted: (table,) or (schema, table).\n"
          "A malformed name is a DatabaseError naming the fault.");
    m.def("_set_turn_restrictions_path", &set_turn_restrictions_path, nb::arg("path"),
          "Makes path the turn restrictions file every time-dependent search of the process reads\n"
          "from its next run on (roadmesh._paths resolves it when the package is imported).");
    m.def("_turn_restrictions_path", &turn_restrictions_path,
          "The turn restrictions file the time-dependent searches read; '' while none is set.");
}

}  // namespace roadmesh::bindings
