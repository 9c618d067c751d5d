// The database layer's names and paths for the package's own Python code:
// connection defaults, connection settings and table names (the
// OpenStreetMap importer), and the turn restrictions file the package sets
// when imported. Private: plain functions of str and tuples.
#include <boost/python.hpp>
#include <string>

#include "exports.h"
#include "roadmesh/database/pg_session.h"
#include "roadmesh/database/turn_restrictions_path.h"

namespace bp = boost::python;

using namespace roadmesh;

namespace {

bp::tuple strings(const std::vector<const char*>& items) {
    bp::list out;
    for (const char* item : items) out.append(std::string(item));
    return bp::tuple(out);
}

// ((keyword, keywords, variables, value), ...) as connection_defaults() has them.
bp::tuple defaults() {
    bp::list out;
    for (const ConnectionDefault& d : connection_defaults())
        out.append(bp::make_tuple(std::string(d.keyword), strings(d.keywords), strings(d.variables),
                                  std::string(d.value)));
    return bp::tuple(out);
}

bp::tuple table_name_parts(const std::string& name) {
    bp::list out;
    for (const std::string& part : split_table_name(name)) out.append(part);
    return bp::tuple(out);
}

}  // namespace

void export_names() {
    bp::def("_connection_defaults", &defaults,
            "The connection settings Drmhelper fills in where neither the connection string nor the\n"
            "environment names them: ((keyword, keywords, variables, value), ...).");
    bp::def("_connection_settings", &resolve_connection_settings, bp::args("conninfo"),
            "The connection string Drmhelper(conninfo) connects with: conninfo completed with the\n"
            "defaults. A malformed one is a DatabaseError that does not repeat it.");
    bp::def("_split_table_name", &table_name_parts, bp::args("name"),
            "The parts of a table name as Drmhelper reads it, unquoted: (table,) or (schema, table).\n"
            "A malformed name is a DatabaseError naming the fault.");
    bp::def("_set_turn_restrictions_path", &set_turn_restrictions_path, bp::args("path"),
            "Makes path the turn restrictions file every time-dependent search of the process reads\n"
            "from its next run on (roadmesh._paths resolves it when the package is imported).");
    bp::def("_turn_restrictions_path", &turn_restrictions_path,
            "The turn restrictions file the time-dependent searches read; '' while none is set.");
}
