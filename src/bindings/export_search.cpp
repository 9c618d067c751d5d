// Python class of the forward shortest-path search.
#include <boost/python.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "roadmesh/searches/dijkstra.h"
#include "docstrings.h"
#include "exclusive_use.h"
#include "exports.h"
#include "float_sequence.h"
#include "gil.h"
#include "heap_held.h"
#include "roadmesh/searches/label_setting.h"
#include "py_drmhelper.h"

using namespace roadmesh;

namespace bp = boost::python;

namespace {

constexpr const char* dijkstra_busy = "Dijkstra object is in use by a search that has not ended";

// Taken by reference, so None is refused by the argument conversion.
struct PyDijkstra : Dijkstra {
    explicit PyDijkstra(Graph& g) : Dijkstra(&g) {}
    bool busy = false;
};

// The weights and the origin's index are taken up front, so the search
// itself touches no Python object and no graph table, and runs without the
// interpreter lock. A float32 array is read in place, by the search's own
// copy into slot order; anything else is converted once.
void run_with_weights(PyDijkstra& d, const std::string& origin, const bp::object& weights) {
    ExclusiveUse hold(d.busy, dijkstra_busy);
    d.follow_graph();
    const std::size_t needed = static_cast<std::size_t>(d.weights_needed());
    check_length(weights, needed, true, "weights", "edge");
    const Float32View in_place(weights.ptr());
    std::vector<float> values;
    const float* w = in_place.size() == needed ? in_place.data() : nullptr;
    if (w == nullptr) {
        values = read_floats(weights, needed);
        w = values.data();
    }
    const int s = start_vertex(*d.graph, d.vertices_seen(), origin);
    ReleaseGil unlocked;
    d.run_from_index(s, w);
}

// Free-flow travel times of the graph's links as the helper holds them. The
// lock stays held: the tables belong to a Python object that another thread
// could rebuild.
void run_with_drmhelper(PyDijkstra& d, const std::string& origin, PyDrmhelper& drm) {
    ExclusiveUse hold(d.busy, dijkstra_busy);
    ExclusiveUse tables(drm.busy, drmhelper_busy);
    drm.search_links(*d.graph, [&](const LinkTables& links) { d.run(origin, links); });
}

bp::list get_path(PyDijkstra& d, const std::string& origin, const std::string& destination) {
    ExclusiveUse hold(d.busy, dijkstra_busy);
    const std::vector<std::string> path = d.get_path(origin, destination);
    bp::list result;
    for (const std::string& id : path) result.append(id);
    return result;
}

bp::list get_vlabels(PyDijkstra& d) {
    ExclusiveUse hold(d.busy, dijkstra_busy);
    const float* labels = d.get_vlabels();
    bp::list result;
    for (int v = 0; v < d.vertices_seen(); ++v) result.append(static_cast<double>(labels[v]));
    return result;
}

// The same values as a numpy float32 array, copied in one block.
bp::object get_vlabels_array(PyDijkstra& d, bool as_numpy) {
    if (!as_numpy) return get_vlabels(d);
    ExclusiveUse hold(d.busy, dijkstra_busy);
    const bp::object numpy = bp::import("numpy");
    bp::object array = numpy.attr("empty")(d.vertices_seen(), "float32");
    Py_buffer view;
    if (PyObject_GetBuffer(array.ptr(), &view, PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE) < 0)
        bp::throw_error_already_set();
    std::memcpy(view.buf, d.get_vlabels(), sizeof(float) * static_cast<std::size_t>(d.vertices_seen()));
    PyBuffer_Release(&view);
    return array;
}

}  // namespace

void export_search() {
    bp::class_<PyDijkstra, HeapHeld<PyDijkstra>, boost::noncopyable>(
        "Dijkstra", doc::dijkstra::cls,
        bp::init<Graph&>(bp::args("graph"), doc::dijkstra::init)[bp::with_custodian_and_ward<1, 2>()])
        .def("run", &run_with_weights, bp::args("origin", "weights"), doc::dijkstra::run)
        .def("run", &run_with_drmhelper, bp::args("origin", "weights"))
        .def("get_path", &get_path, bp::args("origin", "destination"), doc::dijkstra::get_path)
        .def("get_vlabels", &get_vlabels, doc::dijkstra::get_vlabels)
        .def("get_vlabels", &get_vlabels_array, bp::args("self", "numpy"), doc::dijkstra::get_vlabels);
}
