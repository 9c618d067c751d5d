// Python class of the road database helper. Its failures are
// roadmesh.DatabaseError (translate_errors.cpp); Ctrl-C during a call that
// waits for the server cancels the statement and raises KeyboardInterrupt.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "docstrings.h"
#include "exclusive_use.h"
#include "exports.h"
#include "gil.h"
#include "py_drmhelper.h"

namespace roadmesh::bindings {

namespace {

using GraphPtr = std::shared_ptr<Graph>;

// The caller picks the exception type and words what was found, as in "origin: expected a pair of
// numbers (longitude, latitude), got 3 items".
[[noreturn]] void refuse_point(PyObject* type, const char* name, const std::string& got) {
    const std::string message = std::string(name) + ": expected a pair of numbers (longitude, latitude), got " + got;
    raise_python(type, message);
}

// Longitude and latitude, from any sequence of two numbers (int or float).
std::pair<float, float> lon_lat(nb::handle point, const char* name) {
    PyObject* p = point.ptr();
    // Text and bytes are sequences too, so without this test a two-character string would pass the
    // length check and be refused only for its first item.
    if (!PySequence_Check(p) || PyUnicode_Check(p) || PyBytes_Check(p))
        refuse_point(PyExc_TypeError, name, type_name_of(p));
    const Py_ssize_t n = PySequence_Size(p);
    if (n < 0) throw nb::python_error();
    // Too few keeps the IndexError that reading the missing item gave.
    if (n != 2)
        refuse_point(n < 2 ? PyExc_IndexError : PyExc_ValueError, name,
                     std::to_string(n) + (n == 1 ? " item" : " items"));
    float xy[2];
    for (int i = 0; i < 2; ++i) {
        // PySequence_GetItem returns a new reference, which steal takes over; null means that the
        // sequence raised an error, which is passed on.
        const nb::object v = nb::steal(PySequence_GetItem(p, i));
        if (!v.is_valid()) throw nb::python_error();
        Real number;
        if (!nb::try_cast(v, number, false))
            refuse_point(PyExc_TypeError, name,
                         type_name_of(v) + " at item " + std::to_string(i));
        // Narrowed to single precision: from 128 to 180 degrees, neighbouring values lie 2^-16,
        // about 0.000015 degrees, apart.
        xy[i] = number;
    }
    return {xy[0], xy[1]};
}

void new_drmhelper(PyDrmhelper* self, std::optional<std::string> conninfo) {
    if (conninfo)
        new (self) PyDrmhelper(*conninfo);
    else
        new (self) PyDrmhelper();
}

// length_limit and count_threshold come together or not at all.
GraphPtr make_graph(PyDrmhelper& h, const std::string& table, Int vertex_capacity, Int edge_capacity,
                    std::optional<Int> length_limit, std::optional<Int> count_threshold) {
    // Giving just one of the two counts as a call that matches no signature, so Python gets
    // nanobind's TypeError for incompatible arguments.
    if (length_limit.has_value() != count_threshold.has_value()) throw nb::next_overload();
    const int vertices = vertex_capacity, edges = edge_capacity;
    // The zeros are mere fillers: limit and threshold are used only in the make_graph2 branch,
    // where both were given.
    const int limit = length_limit ? int(*length_limit) : 0, threshold = count_threshold ? int(*count_threshold) : 0;
    // Made before without_gil and destroyed after it returns, so the guard covers the whole time
    // in which the call works without the interpreter lock.
    SourceChange change(h);
    return without_gil(blocking_work, [&] {
        return length_limit ? h.make_graph2(table, vertices, edges, limit, threshold)
                            : h.make_graph(table, vertices, edges);
    });
}

GraphPtr make_subgraph(PyDrmhelper& h, nb::handle origin, nb::handle destination, const std::string& condition,
                       Int radius, const std::string& table) {
    // Both points are read before the guard is made, since reading a sequence can run Python code.
    // A bad point is thus refused before the helper is touched, and origin is reported first if
    // both are bad.
    const auto [x_o, y_o] = lon_lat(origin, "origin");
    const auto [x_d, y_d] = lon_lat(destination, "destination");
    const int metres = radius;
    SourceChange change(h);
    return without_gil(blocking_work, [&] { return h.make_subgraph(x_o, y_o, x_d, y_d, condition, metres, table); });
}

nb::tuple get_nearest_node(PyDrmhelper& h, nb::handle point, const std::string& node_table) {
    const auto [x, y] = lon_lat(point, "point");
    SourceHeld hold(h);
    // The result is a plain C++ value; the Python tuple (wkt, (lon, lat)) is built only after the
    // interpreter lock is held again.
    const NearestNode node = without_gil(blocking_work, [&] { return h.get_nearest_nodecode(x, y, node_table); });
    return nb::make_tuple(node.wkt, nb::make_tuple(node.lon, node.lat));
}

std::size_t link_count(PyDrmhelper& h) {
    // Needed although this call keeps the interpreter lock: another thread may be in the middle of
    // make_graph or make_subgraph on the same helper with the lock released.
    SourceHeld hold(h);
    return h.link_tables().size();
}

}  // namespace

void export_database(nb::module_& m) {
    nb::class_<PyDrmhelper> cls =
        define_class<PyDrmhelper>(m, "Drmhelper", doc::drmhelper::cls);
    // A bare pointer that adds no reference to the class object.
    drmhelper_type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    def(cls, doc::drmhelper::init, &new_drmhelper);
    def(cls, doc::drmhelper::get_nearest_node, &get_nearest_node);
    def(cls, doc::drmhelper::make_subgraph, &make_subgraph);
    def(cls, doc::drmhelper::make_graph, &make_graph);
    // The functions bound with <PyDrmhelper> are templates over the source class, so each needs
    // its type spelled out to have an address to bind.
    def(cls, doc::drmhelper::open_hdf, &open_hdf<PyDrmhelper>);
    def(cls, doc::drmhelper::close_hdf, &close_hdf<PyDrmhelper>);
    def(cls, doc::drmhelper::link_attributes, &link_attributes<PyDrmhelper>);
    def_prop_ro(cls, "link_count", &link_count, doc::drmhelper::link_count);
    def_prop_ro(cls, "profile_reads", &profile_reads<PyDrmhelper>, doc::drmhelper::profile_reads);
}

}  // namespace roadmesh::bindings
