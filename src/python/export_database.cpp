// Python class of the road database helper, and roadmesh.DatabaseError.
#include <boost/python.hpp>
#include <string>

#include "docstrings.h"
#include "exclusive_use.h"
#include "exports.h"
#include "gil.h"
#include "py_drmhelper.h"

namespace bp = boost::python;

namespace {

using GraphPtr = boost::shared_ptr<Graph>;

// Set once by export_database and never released, so the translator can use it for the life of the
// module.
PyObject* database_error_type = nullptr;

void translate_database_error(const DatabaseError& e) { PyErr_SetString(database_error_type, e.what()); }

// Indexing and converting can run Python code and raise, so this needs the interpreter lock.
float item(const bp::object& point, int i) { return bp::extract<float>(point[i]); }

// The order of the guards matters: refusals raise Python errors and so come before the lock is
// released. unlocked is declared last and destroyed first, so hold clears the busy flag with the
// lock held again, as ExclusiveUse requires.
GraphPtr make_graph(PyDrmhelper& h, const std::string& table, int vertex_capacity, int edge_capacity) {
    refuse_while_read(h);
    ExclusiveUse hold(h.busy, drmhelper_busy);
    ReleaseGil unlocked;
    return h.make_graph(table, vertex_capacity, edge_capacity);
}

GraphPtr make_graph2(PyDrmhelper& h, const std::string& table, int vertex_capacity, int edge_capacity, int length_limit,
                     int count_threshold) {
    refuse_while_read(h);
    ExclusiveUse hold(h.busy, drmhelper_busy);
    ReleaseGil unlocked;
    return h.make_graph2(table, vertex_capacity, edge_capacity, length_limit, count_threshold);
}

GraphPtr make_subgraph(PyDrmhelper& h, const bp::object& origin, const bp::object& destination,
                       const std::string& condition, int radius) {
    // The points are read before the busy flag is set and the lock released: reading them may call
    // back into Python, and a bad point then fails with nothing to undo.
    const float x_o = item(origin, 0), y_o = item(origin, 1);
    const float x_d = item(destination, 0), y_d = item(destination, 1);
    refuse_while_read(h);
    ExclusiveUse hold(h.busy, drmhelper_busy);
    ReleaseGil unlocked;
    return h.make_subgraph(x_o, y_o, x_d, y_d, condition, radius);
}

bp::tuple get_nearest_node(PyDrmhelper& h, const bp::object& point, const std::string& node_table) {
    const float x = item(point, 0), y = item(point, 1);
    ExclusiveUse hold(h.busy, drmhelper_busy);
    NearestNode node;
    {
        // The inner scope ends the unlocked stretch before the result tuple is built, because
        // Python objects may be made only with the lock held. node is declared outside so that it
        // outlives the scope.
        ReleaseGil unlocked;
        node = h.get_nearest_nodecode(x, y, node_table);
    }
    return bp::make_tuple(node.wkt, bp::make_tuple(node.lon, node.lat));
}

// Read-only look at the attribute tables: (h5key, length, ffspeed, geojson).
bp::tuple link_attributes(PyDrmhelper& h, const std::string& id) {
    ExclusiveUse hold(h.busy, drmhelper_busy);
    // link refers into the helper's tables, so the lock and the busy flag are kept until its
    // values are in the tuple.
    const LinkRecord& link = h.link_tables().at(id);
    return bp::make_tuple(link.h5key, link.length, link.ffspeed, link.geojson);
}

// Unlike the graph builders, this keeps the interpreter lock throughout, so other Python threads
// wait until the file is open.
void open_hdf(PyDrmhelper& h, const std::string& file_name, const std::string& dataset_name) {
    refuse_while_read(h);
    ExclusiveUse hold(h.busy, drmhelper_busy);
    h.open_hdf(file_name, dataset_name);
}

void close_hdf(PyDrmhelper& h) {
    refuse_while_read(h);
    ExclusiveUse hold(h.busy, drmhelper_busy);
    h.close_hdf();
}

// Profile blocks the helper's store has read from its file.
unsigned long long profile_reads(PyDrmhelper& h) { return h.profile_store().reads(); }

// Reading the count while another call holds the helper raises RuntimeError instead of looking at
// tables in use.
std::size_t link_count(PyDrmhelper& h) {
    ExclusiveUse hold(h.busy, drmhelper_busy);
    return h.link_tables().size();
}

}  // namespace

void export_database() {
    // Deriving from RuntimeError lets callers that catch RuntimeError catch database failures too.
    database_error_type = PyErr_NewExceptionWithDoc("roadmesh.DatabaseError", doc::drmhelper::database_error,
                                                    PyExc_RuntimeError, nullptr);
    if (database_error_type == nullptr) bp::throw_error_already_set();
    // borrowed adds a reference for the module attribute, so deleting that attribute from Python
    // leaves database_error_type valid.
    bp::scope().attr("DatabaseError") = bp::object(bp::handle<>(bp::borrowed(database_error_type)));
    // Registered only once the type exists, as the translator passes it straight to
    // PyErr_SetString.
    bp::register_exception_translator<DatabaseError>(&translate_database_error);

    // The two make_graph overloads take five and three arguments, so the number of arguments
    // decides which one runs.
    bp::class_<PyDrmhelper, boost::noncopyable>("Drmhelper", doc::drmhelper::cls, bp::init<>(doc::drmhelper::init))
        .def(bp::init<std::string>(bp::args("conninfo")))
        .def("get_nearest_node", &get_nearest_node, bp::args("point", "node_table"), doc::drmhelper::get_nearest_node)
        .def("make_subgraph", &make_subgraph, bp::args("origin", "destination", "condition", "radius"),
             doc::drmhelper::make_subgraph)
        .def("make_graph", &make_graph2,
             bp::args("table", "vertex_capacity", "edge_capacity", "length_limit", "count_threshold"),
             doc::drmhelper::make_graph)
        .def("make_graph", &make_graph, bp::args("table", "vertex_capacity", "edge_capacity"))
        .def("open_hdf", &open_hdf, bp::args("file_name", "dataset_name"), doc::drmhelper::open_hdf)
        .def("close_hdf", &close_hdf, doc::drmhelper::close_hdf)
        .def("link_attributes", &link_attributes, bp::args("id"), doc::drmhelper::link_attributes)
        .add_property("link_count", &link_count, doc::drmhelper::link_count)
        .add_property("profile_reads", &profile_reads, doc::drmhelper::profile_reads);
}
