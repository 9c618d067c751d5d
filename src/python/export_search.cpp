// Python class of the forward shortest-path search.
#include <string>
#include <vector>

#include <boost/python.hpp>

#include "dijkstra.h"
#include "exports.h"
#include "float_sequence.h"
#include "gil.h"

namespace bp = boost::python;

namespace {

// Weights are taken up front, so the search itself touches no Python object
// and runs without the interpreter lock.
void run_with_weights(Dijkstra& d, const std::string& origin, const bp::object& weights) {
    const std::vector<float> values = read_floats(weights);
    if (values.size() != static_cast<size_t>(d.weights_needed()))
        throw std::invalid_argument("weights: expected " + std::to_string(d.weights_needed()) +
                                    " values, one per edge index, got " + std::to_string(values.size()));
    ReleaseGil unlocked;
    d.run(origin, values.data());
}

bp::list get_path(const Dijkstra& d, const std::string& origin, const std::string& destination) {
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

bp::list get_vlabels(const Dijkstra& d) {
    const float* labels = d.get_vlabels();
    bp::list result;
    for (int v = 0; v < d.vertices_seen(); ++v) result.append(static_cast<double>(labels[v]));
    return result;
}

}  // namespace

void export_search() {
    bp::class_<Dijkstra, boost::noncopyable>("Dijkstra", bp::init<Graph*>()[bp::with_custodian_and_ward<1, 2>()])
        .def("run", &run_with_weights)
        .def("get_path", &get_path)
        .def("get_vlabels", &get_vlabels);
}
