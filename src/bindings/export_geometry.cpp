// Python class of the nearest-point index. Coordinates come in as numpy
// float64 arrays (anything else is converted once, by numpy); the searches
// run without the interpreter lock and write into arrays made beforehand.
#include <nanobind/ndarray.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>

#include "docstrings.h"
#include "exports.h"
#include "gil.h"
#include "roadmesh/errors.h"
#include "roadmesh/geometry/nearest_index.h"

namespace roadmesh::bindings {

namespace {

using Coordinates = nb::ndarray<const double, nb::ndim<1>, nb::c_contig, nb::device::cpu>;

// Most threads one query uses: the searches share nothing but the tree, so
// they scale with the cores a machine has.
constexpr unsigned most_threads = 8;

// obj as a contiguous one-dimensional float64 array: as it is when it is
// one, else as numpy converts it.
Coordinates coordinates(nb::handle obj, const char* name) {
    Coordinates array;
    if (nb::try_cast(obj, array, false)) return array;
    const std::string expected = std::string(name) + ": expected a one-dimensional array of degrees (float64), got ";
    nb::object converted;
    try {
        converted = nb::module_::import_("numpy").attr("ascontiguousarray")(obj, nb::arg("dtype") = "float64");
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_TypeError) && !e.matches(PyExc_ValueError)) throw;
        raise_python(PyExc_TypeError, expected + type_name_of(obj));
    }
    const std::size_t dimensions = nb::cast<std::size_t>(converted.attr("ndim"));
    if (dimensions != 1) raise_python(PyExc_ValueError, expected + std::to_string(dimensions) + " dimensions");
    if (!nb::try_cast(converted, array, false)) raise_python(PyExc_TypeError, expected + type_name_of(obj));
    return array;
}

void check_pair(const Coordinates& lons, const Coordinates& lats) {
    if (lats.shape(0) != lons.shape(0))
        throw InvalidInput("lats: expected as many values as lons (" + std::to_string(lons.shape(0)) + "), got " +
                           std::to_string(lats.shape(0)));
}

// A new numpy array of n values of dtype, and where its values go.
template <class T>
nb::object numpy_empty(std::size_t n, const char* dtype, T*& data) {
    nb::object array = nb::module_::import_("numpy").attr("empty")(n, nb::arg("dtype") = dtype);
    data = nb::cast<nb::ndarray<T, nb::ndim<1>, nb::c_contig, nb::device::cpu>>(array).data();
    return array;
}

void new_index(NearestIndex* self, nb::handle lons, nb::handle lats) {
    const Coordinates x = coordinates(lons, "lons"), y = coordinates(lats, "lats");
    check_pair(x, y);
    const std::size_t n = x.shape(0);
    without_gil(n, [&] { new (self) NearestIndex(x.data(), y.data(), n); });
}

nb::tuple query(const NearestIndex& index, nb::handle lons, nb::handle lats) {
    const Coordinates x = coordinates(lons, "lons"), y = coordinates(lats, "lats");
    check_pair(x, y);
    const std::size_t n = x.shape(0);
    std::int64_t* found = nullptr;
    double* metres = nullptr;
    nb::object found_array = numpy_empty(n, "int64", found);
    nb::object metres_array = numpy_empty(n, "float64", metres);
    const unsigned threads = std::min(most_threads, std::max(1u, std::thread::hardware_concurrency()));
    without_gil(n, [&] { index.query(x.data(), y.data(), n, found, metres, threads); });
    return nb::make_tuple(found_array, metres_array);
}

std::size_t index_len(const NearestIndex& index) { return index.size(); }

}  // namespace

void export_geometry(nb::module_& m) {
    nb::class_<NearestIndex> cls = define_class<NearestIndex>(m, "NearestIndex", doc::nearest_index::cls);
    def(cls, doc::nearest_index::init, &new_index);
    def(cls, doc::nearest_index::query, &query);
    def(cls, doc::nearest_index::len, &index_len);
}

}  // namespace roadmesh::bindings
