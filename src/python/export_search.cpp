// Python class of the forward shortest-path search.
#include <boost/python.hpp>
#include <string>
#include <vector>

#include "dijkstra.h"
#include "docstrings.h"
#include "exclusive_use.h"
#include "exports.h"
#include "float_sequence.h"
#include "gil.h"
#include "label_setting.h"
#include "py_drmhelper.h"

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
// interpreter lock.
void run_with_weights(PyDijkstra& d, const std::string& origin, const bp::object& weights) {
    ExclusiveUse hold(d.busy, dijkstra_busy);
    const std::size_t needed = static_cast<std::size_t>(d.weights_needed());
    check_length(weights, needed, true, "weights", "edge");
    const std::vector<float> values = read_floats(weights, needed);
    const int s = start_vertex(*d.graph, d.vertices_seen(), origin);
    ReleaseGil unlocked;
    d.run_from_index(s, values.data());
}

// Free-flow travel times from the helper's link tables. The lock stays held:
// the tables belong to a Python object that another thread could rebuild.
void run_with_drmhelper(PyDijkstra& d, const std::string& origin, PyDrmhelper& drm) {
    ExclusiveUse hold(d.busy, dijkstra_busy);
    ExclusiveUse tables(drm.busy, drmhelper_busy);
    d.run(origin, drm.link_tables());
}

bp::list get_path(PyDijkstra& d, const std::string& origin, const std::string& destination) {
    ExclusiveUse hold(d.busy, dijkstra_busy);
    std::vector<std::string> path;
    try {
        path = d.get_path(origin, destination);
    } catch (const std::runtime_error& unaccessible) {
        PyErr_SetString(PyExc_Exception, unaccessible.what());
        bp::throw_error_already_set();
    }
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

}  // namespace

void export_search() {
    bp::class_<PyDijkstra, boost::noncopyable>(
        "Dijkstra", doc::dijkstra::cls,
        bp::init<Graph&>(bp::args("graph"), doc::dijkstra::init)[bp::with_custodian_and_ward<1, 2>()])
        .def("run", &run_with_weights, bp::args("origin", "weights"), doc::dijkstra::run)
        .def("run", &run_with_drmhelper, bp::args("origin", "weights"))
        .def("get_path", &get_path, bp::args("origin", "destination"), doc::dijkstra::get_path)
        .def("get_vlabels", &get_vlabels, doc::dijkstra::get_vlabels);
}
