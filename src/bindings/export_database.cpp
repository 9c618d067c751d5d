// Python class of the road database helper (roadmesh.DatabaseError is made
// with the other error translations, in translate_errors.cpp).
#include <boost/python.hpp>
#include <string>

#include "docstrings.h"
#include "exclusive_use.h"
#include "exports.h"
#include "gil.h"
#include "py_drmhelper.h"

namespace bp = boost::python;

namespace {

using GraphPtr = std::shared_ptr<Graph>;

[[noreturn]] void refuse_point(PyObject* type, const char* name, const std::string& got) {
    const std::string message = std::string(name) + ": expected a pair of numbers (longitude, latitude), got " + got;
    PyErr_SetString(type, message.c_str());
    throw bp::error_already_set();
}

// Longitude and latitude, from any sequence of two numbers.
std::pair<float, float> lon_lat(const bp::object& point, const char* name) {
    PyObject* p = point.ptr();
    if (!PySequence_Check(p) || PyUnicode_Check(p) || PyBytes_Check(p))
        refuse_point(PyExc_TypeError, name, Py_TYPE(p)->tp_name);
    const Py_ssize_t n = PySequence_Size(p);
    if (n < 0) bp::throw_error_already_set();
    // Too few keeps the IndexError that reading the missing item gave.
    if (n != 2)
        refuse_point(n < 2 ? PyExc_IndexError : PyExc_ValueError, name,
                     std::to_string(n) + (n == 1 ? " item" : " items"));
    float xy[2];
    for (int i = 0; i < 2; ++i) {
        const bp::object v = point[i];
        bp::extract<float> number(v);
        if (!number.check())
            refuse_point(PyExc_TypeError, name,
                         std::string(Py_TYPE(v.ptr())->tp_name) + " at item " + std::to_string(i));
        xy[i] = number();
    }
    return {xy[0], xy[1]};
}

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
                       const std::string& condition, int radius, const std::string& table) {
    const auto [x_o, y_o] = lon_lat(origin, "origin");
    const auto [x_d, y_d] = lon_lat(destination, "destination");
    refuse_while_read(h);
    ExclusiveUse hold(h.busy, drmhelper_busy);
    ReleaseGil unlocked;
    return h.make_subgraph(x_o, y_o, x_d, y_d, condition, radius, table);
}

bp::tuple get_nearest_node(PyDrmhelper& h, const bp::object& point, const std::string& node_table) {
    const auto [x, y] = lon_lat(point, "point");
    ExclusiveUse hold(h.busy, drmhelper_busy);
    NearestNode node;
    {
        ReleaseGil unlocked;
        node = h.get_nearest_nodecode(x, y, node_table);
    }
    return bp::make_tuple(node.wkt, bp::make_tuple(node.lon, node.lat));
}

// Read-only look at the attribute tables: (h5key, length, ffspeed, geojson).
bp::tuple link_attributes(PyDrmhelper& h, const std::string& id) {
    ExclusiveUse hold(h.busy, drmhelper_busy);
    const LinkRecord& link = h.link_tables().at(id);
    return bp::make_tuple(link.h5key, link.length, link.ffspeed, link.geojson);
}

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

std::size_t link_count(PyDrmhelper& h) {
    ExclusiveUse hold(h.busy, drmhelper_busy);
    return h.link_tables().size();
}

}  // namespace

void export_database() {
    bp::class_<PyDrmhelper, boost::noncopyable>("Drmhelper", doc::drmhelper::cls, bp::init<>(doc::drmhelper::init))
        .def(bp::init<std::string>(bp::args("conninfo")))
        .def("get_nearest_node", &get_nearest_node, bp::args("point", "node_table"), doc::drmhelper::get_nearest_node)
        .def("make_subgraph", &make_subgraph,
             (bp::arg("origin"), bp::arg("destination"), bp::arg("condition"), bp::arg("radius"),
              bp::arg("table") = "links"),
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
