// Python class of a road network's links held in memory. Python code builds
// roadmesh.Network on it as a subclass, so its instances take attributes and
// its constructor may be called from a subclass's own.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nanobind/ndarray.h>

#include "docstrings.h"
#include "exclusive_use.h"
#include "exports.h"
#include "py_network_links.h"

namespace roadmesh::bindings {

namespace {

using GraphPtr = std::shared_ptr<Graph>;

// str(obj), as Python writes it.
std::string text(nb::handle obj) {
    // PyObject_Str returns a new reference, or null with a Python exception pending when the
    // object's own __str__ fails. steal takes that reference over, and python_error carries the
    // pending exception on to the caller.
    const nb::object written = nb::steal(PyObject_Str(obj.ptr()));
    if (!written.is_valid()) throw nb::python_error();
    return nb::cast<std::string>(written);
}

// obj as a one-dimensional numpy array of n items; ValueError naming the
// argument otherwise.
nb::object numpy_array(nb::handle obj, std::size_t n, const char* name) {
    // asarray hands back an existing array as it is and builds one from a list or other sequence,
    // so the later dtype checks see the type numpy chose: [1, 2] gives integers, [1, 2.5] floats.
    nb::object array = nb::module_::import_("numpy").attr("asarray")(obj);
    const std::size_t ndim = nb::cast<std::size_t>(array.attr("ndim"));
    const std::size_t size = nb::cast<std::size_t>(array.attr("size"));
    // Size alone would not do: an array of shape (n, 1) also has n items, but is refused here.
    if (ndim != 1 || size != n)
        throw InvalidInput(std::string(name) + ": expected a one-dimensional array of graph.edge_num (" +
                           std::to_string(n) + ") items, got shape " +
                           text(array.attr("shape")));
    return array;
}

// numpy's one-letter class of a dtype: 'f' floating point, 'i' signed and 'u' unsigned integer,
// whatever the width. Booleans are 'b', which the callers below refuse.
std::string kind_of(const nb::object& array) { return text(array.attr("dtype").attr("kind")); }

[[noreturn]] void refuse_dtype(const nb::object& array, const char* name, const char* expected) {
    const std::string message = std::string(name) + ": expected " + expected + ", got dtype " +
                                text(array.attr("dtype"));
    raise_python(PyExc_TypeError, message);
}

// dtype must be numpy's name for T, as "float32" is for float. astype converts without refusing
// values (-1 would become 18446744073709551615 as uint64), so callers check kind, and range where
// it matters, before they come here. The result is a copy that no longer depends on the Python
// object.
template <class T>
std::vector<T> values_as(const nb::object& array, const char* dtype) {
    const nb::object typed = array.attr("astype")(dtype);
    const auto view = nb::cast<nb::ndarray<const T, nb::ndim<1>, nb::device::cpu>>(typed);
    std::vector<T> out(view.shape(0));
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = view(k);
    return out;
}

// Lengths and speeds: any integer or floating-point array, as float32.
std::vector<float> float_values(nb::handle obj, std::size_t n, const char* name) {
    const nb::object array = numpy_array(obj, n, name);
    const std::string kind = kind_of(array);
    // Integers pass as well, but float32 holds them exactly only up to 16777216: 16777217 is
    // stored as 16777216.
    if (kind != "f" && kind != "i" && kind != "u") refuse_dtype(array, name, "an array of numbers");
    return values_as<float>(array, "float32");
}

// Profile rows: any integer array without negative values, as uint64.
std::vector<std::uint64_t> row_values(nb::handle obj, std::size_t n, const char* name) {
    const nb::object array = numpy_array(obj, n, name);
    const std::string kind = kind_of(array);
    if (kind != "i" && kind != "u") refuse_dtype(array, name, "an array of integers");
    // The order of the tests matters: numpy's min() raises on an empty array, hence n > 0 first,
    // and an unsigned array needs no test for negative values.
    if (kind == "i" && n > 0 && nb::cast<long long>(array.attr("min")()) < 0)
        throw InvalidInput(std::string(name) + ": expected profile rows, 0 or more, got " +
                           text(array.attr("min")()));
    return values_as<std::uint64_t>(array, "uint64");
}

// Edge indices: any integer array; one out of range is refused before it is
// narrowed, so that a value past int cannot wrap into range.
std::vector<int> edge_values(nb::handle obj, const char* name, int edge_count) {
    nb::object array = nb::module_::import_("numpy").attr("asarray")(obj);
    if (nb::cast<std::size_t>(array.attr("ndim")) != 1)
        throw InvalidInput(std::string(name) + ": expected a one-dimensional array of edge indices, got shape " +
                           text(array.attr("shape")));
    // numpy makes a float64 array of an empty list, so this comes before the kind test; otherwise
    // [] would be refused as not being integers. It also keeps min() and max() from being called
    // on no items.
    if (nb::cast<std::size_t>(array.attr("size")) == 0) return {};
    const std::string kind = kind_of(array);
    if (kind != "i" && kind != "u") refuse_dtype(array, name, "an array of edge indices (integers)");
    // Compared as double because a uint64 value can exceed long long, while every int is exact in
    // a double. With 5 edges, 4 passes and 5 is refused, and so is 4294967296, which would turn
    // into 0 as int32. With no edges, any item is refused.
    const double low = nb::cast<double>(array.attr("min")()), high = nb::cast<double>(array.attr("max")());
    if (low < 0 || high >= edge_count) {
        // The text is taken from the array again rather than from the double, so a large value is
        // shown with all its digits. If both ends are out of range, the lowest is reported.
        const std::string bad = text(low < 0 ? array.attr("min")() : array.attr("max")());
        throw InvalidInput(std::string(name) + ": expected edge indices from 0 to " + std::to_string(edge_count - 1) +
                           ", got " + bad);
    }
    return values_as<int>(array, "int32");
}

// self is raw storage in which no object exists yet. Everything that can be refused is checked
// first and the object is built by the last statement, so a refused argument leaves nothing half
// made.
void new_network_links(PyNetworkLinks* self, GraphPtr graph, nb::handle length, nb::handle ffspeed, nb::handle h5key,
                       std::vector<std::string> geojson) {
    // Has to come first, as the edge count that all the other checks use is read through this
    // pointer.
    if (!graph) {
        raise_python(PyExc_TypeError, "NetworkLinks.__init__(): argument 'graph' must be Graph, not None");
    }
    const std::size_t n = static_cast<std::size_t>(graph->edge_count);
    std::vector<float> lengths = float_values(length, n, "length");
    std::vector<float> speeds = float_values(ffspeed, n, "ffspeed");
    std::vector<std::uint64_t> rows = row_values(h5key, n, "h5key");
    if (geojson.size() != n)
        throw InvalidInput("geojson: expected graph.edge_num (" + std::to_string(n) + ") texts, got " +
                           std::to_string(geojson.size()));
    new (self) PyNetworkLinks(std::move(graph), lengths, speeds, rows, std::move(geojson));
}

GraphPtr graph(PyNetworkLinks& n) { return n.graph(); }

// Both arguments are converted and range-checked before the change begins, so a bad second array
// leaves the present restrictions as they were. The numpy calls, which may run Python code, are
// over by then too.
void set_turn_restrictions(PyNetworkLinks& n, nb::handle from_edges, nb::handle to_edges) {
    const int edges = n.graph()->edge_count;
    const std::vector<int> from = edge_values(from_edges, "from_edges", edges);
    const std::vector<int> to = edge_values(to_edges, "to_edges", edges);
    SourceChange change(n);
    n.set_turn_restrictions(from, to);
}

void read_turn_restrictions(PyNetworkLinks& n, const std::string& path) {
    SourceChange change(n);
    n.read_turn_restrictions(path);
}

using IndexArray = nb::ndarray<nb::numpy, std::int32_t, nb::ndim<1>>;

// Gives numpy the vector's own buffer without copying it. The vector moves to the heap so that it
// outlives this call, and the capsule, which the array holds as its owner, deletes it once the
// array no longer needs it.
IndexArray index_array(std::vector<std::int32_t> values) {
    auto* owned = new std::vector<std::int32_t>(std::move(values));
    nb::capsule owner(owned, [](void* p) noexcept { delete static_cast<std::vector<std::int32_t>*>(p); });
    return IndexArray(owned->data(), {owned->size()}, owner);
}

// Splits the pairs into two parallel arrays, the form set_turn_restrictions takes: pairs (3, 7)
// and (3, 9) give [3, 3] and [7, 9]. Both are filled from local copies, so writing to them in
// Python leaves the table unchanged.
std::pair<IndexArray, IndexArray> turn_restrictions(PyNetworkLinks& n) {
    std::vector<std::int32_t> from, to;
    for (const auto& [x, y] : n.turn_table().pairs()) {
        from.push_back(x);
        to.push_back(y);
    }
    return {index_array(std::move(from)), index_array(std::move(to))};
}

}  // namespace

void export_network_links(nb::module_& m) {
    nb::class_<PyNetworkLinks> cls =
        define_class<PyNetworkLinks>(m, "NetworkLinks", doc::network_links::cls);
    // The type object exists only once define_class has returned, so the pointer is set here. It
    // is stored without taking a reference of its own.
    network_links_type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    def(cls, doc::network_links::init, &new_network_links);
    def_prop_ro(cls, "graph", &graph, doc::network_links::graph);
    def(cls, doc::network_links::open_hdf, &open_hdf<PyNetworkLinks>);
    def(cls, doc::network_links::close_hdf, &close_hdf<PyNetworkLinks>);
    def_prop_ro(cls, "profile_reads", &profile_reads<PyNetworkLinks>, doc::network_links::profile_reads);
    def(cls, doc::network_links::link_attributes, &link_attributes<PyNetworkLinks>);
    def(cls, doc::network_links::set_turn_restrictions, &set_turn_restrictions);
    def(cls, doc::network_links::read_turn_restrictions, &read_turn_restrictions);
    def(cls, doc::network_links::turn_restrictions, &turn_restrictions);
}

}  // namespace roadmesh::bindings
