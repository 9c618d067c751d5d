// Python class of the forward shortest-path search.
#include <boost/python.hpp>
#include <string>
#include <unordered_set>
#include <vector>

#include "dijkstra.h"
#include "drmhelper.h"
#include "exports.h"
#include "float_sequence.h"
#include "gil.h"
#include "label_setting.h"

namespace bp = boost::python;

namespace {

// Searches running without the interpreter lock. The set is only touched
// with the lock held; a call on an object in it would read or write arrays
// that the running search is changing, so it is refused.
std::unordered_set<const Dijkstra*> running;

void refuse_if_running(const Dijkstra& d) {
    if (running.count(&d) != 0)
        throw std::runtime_error("Dijkstra: a search on this object is running in another thread");
}

class RunningMark {
public:
    explicit RunningMark(const Dijkstra& d) : d_(&d) { running.insert(d_); }
    ~RunningMark() { running.erase(d_); }  // runs after the lock is taken back
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

private:
    const Dijkstra* d_;
};

// The weights and the origin's index are taken up front, so the search
// itself touches no Python object and no graph table, and runs without the
// interpreter lock.
void run_with_weights(Dijkstra& d, const std::string& origin, const bp::object& weights) {
    refuse_if_running(d);
    const std::vector<float> values = read_floats(weights);
    if (values.size() != static_cast<size_t>(d.weights_needed()))
        throw std::invalid_argument("weights: expected " + std::to_string(d.weights_needed()) +
                                    " values, one per edge index, got " + std::to_string(values.size()));
    const int s = start_vertex(*d.graph, d.vertices_seen(), origin);
    RunningMark mark(d);
    ReleaseGil unlocked;
    d.run_from_index(s, values.data());
}

// Free-flow travel times from the helper's link tables. The lock stays held:
// the tables belong to a Python object that another thread could rebuild.
void run_with_drmhelper(Dijkstra& d, const std::string& origin, const Drmhelper& drm) {
    refuse_if_running(d);
    d.run(origin, drm.link_tables());
}

bp::list get_path(const Dijkstra& d, const std::string& origin, const std::string& destination) {
    refuse_if_running(d);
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
    refuse_if_running(d);
    const float* labels = d.get_vlabels();
    bp::list result;
    for (int v = 0; v < d.vertices_seen(); ++v) result.append(static_cast<double>(labels[v]));
    return result;
}

}  // namespace

void export_search() {
    bp::class_<Dijkstra, boost::noncopyable>("Dijkstra", bp::init<Graph*>()[bp::with_custodian_and_ward<1, 2>()])
        .def("run", &run_with_weights)
        .def("run", &run_with_drmhelper)
        .def("get_path", &get_path)
        .def("get_vlabels", &get_vlabels);
}
