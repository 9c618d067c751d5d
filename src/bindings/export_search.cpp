// Python class of the forward shortest-path search.
#include <optional>
#include <string>
#include <vector>

#include "docstrings.h"
#include "exclusive_use.h"
#include "exports.h"
#include "float_arrays.h"
#include "float_sequence.h"
#include "gil.h"
#include "py_drmhelper.h"
#include "py_network_links.h"
#include "roadmesh/searches/link_source_runs.h"
#include "roadmesh/searches/dijkstra.h"
#include "roadmesh/searches/label_setting.h"

namespace roadmesh::bindings {

namespace {

constexpr const char* dijkstra_busy = "Dijkstra object is in use by a search that has not ended";

struct PyDijkstra : Dijkstra {
    explicit PyDijkstra(Graph& g) : Dijkstra(&g) {}
    bool busy = false;
    // Weights that cannot be read in place, kept between runs so that a run
    // with a short list allocates nothing.
    std::vector<float> weights;
};

// Free-flow travel times of the graph's links as the helper holds them. The
// lock stays held: the tables belong to a Python object that another thread
// could rebuild.
void run_with_drmhelper(PyDijkstra& d, const std::string& origin, PyDrmhelper& drm) {
    SourceHeld tables(drm);
    run_dijkstra(d, origin, drm);
}

// The same with a network's links.
void run_with_network_links(PyDijkstra& d, const std::string& origin, PyNetworkLinks& links) {
    SourceHeld tables(links);
    run_dijkstra(d, origin, links);
}

// w: one weight per edge index, valid until the run ends. The origin's index
// is taken up front, so the search itself touches no Python object and no
// graph table.
void run_with_weights(PyDijkstra& d, const std::string& origin, const float* w, std::size_t edges) {
    const int s = start_vertex(*d.graph, d.vertices_seen(), origin);
    without_gil(edges, [&] { d.run_from_index(s, w); });
}

// The weights are read once: a float32 array in place, anything else into
// d.weights.
void run(PyDijkstra& d, const std::string& origin, nb::handle weights) {
    ExclusiveUse hold(d.busy, dijkstra_busy);
    d.follow_graph();
    const std::size_t edges = static_cast<std::size_t>(d.weights_needed());
    if (exact_float_list(weights, edges, d.weights)) return run_with_weights(d, origin, d.weights.data(), edges);
    if (PyDrmhelper* drm = drmhelper_or_null(weights)) return run_with_drmhelper(d, origin, *drm);
    if (PyNetworkLinks* links = network_links_or_null(weights)) return run_with_network_links(d, origin, *links);
    check_length(weights, edges, true, "weights", "edge");
    // With the lock held throughout, numpy's array is read in place as it is.
    if (keeps_lock(edges))
        if (const float* in_place = numpy_float32_data(weights, edges))
            return run_with_weights(d, origin, in_place, edges);
    FloatArray array;
    if (take_array(weights, array)) {
        if (const float* in_place = float32_in_place(array, edges)) return run_with_weights(d, origin, in_place, edges);
        if (array_floats(array, edges, d.weights)) return run_with_weights(d, origin, d.weights.data(), edges);
    }
    d.weights = read_floats(weights, edges, "weights");
    run_with_weights(d, origin, d.weights.data(), edges);
}

std::vector<std::string> get_path(PyDijkstra& d, const std::string& origin, const std::string& destination) {
    ExclusiveUse hold(d.busy, dijkstra_busy);
    return d.get_path(origin, destination);
}

nb::object get_vlabels(PyDijkstra& d, std::optional<Int> numpy) {
    ExclusiveUse hold(d.busy, dijkstra_busy);
    return labels_as(d.get_vlabels(), static_cast<std::size_t>(d.vertices_seen()), numpy);
}

}  // namespace

void export_search(nb::module_& m) {
    nb::class_<PyDijkstra> cls =
        define_class<PyDijkstra>(m, "Dijkstra", doc::dijkstra::cls);
    // The graph object stays alive as long as the search object.
    def(cls, doc::dijkstra::init, nb::init<Graph&>(), nb::keep_alive<1, 2>());
    def(cls, doc::dijkstra::run, &run);
    def(cls, doc::dijkstra::get_path, &get_path);
    def(cls, doc::dijkstra::get_vlabels, &get_vlabels);
}

}  // namespace roadmesh::bindings
