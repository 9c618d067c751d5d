// Python class of the one-to-all time-dependent shortest-path search.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "departure.h"
#include "docstrings.h"
#include "exclusive_use.h"
#include "exports.h"
#include "float_arrays.h"
#include "gil.h"
#include "graph_in_use.h"
#include "py_drmhelper.h"
#include "py_network_links.h"
#include "roadmesh/searches/dijkstra_td.h"
#include "roadmesh/searches/link_source_runs.h"

namespace roadmesh::bindings {

namespace {

constexpr const char* dijkstra_td_busy = "Dijkstra_TD object is in use by a search that has not ended";

struct PyDijkstra_TD : Dijkstra_TD {
    explicit PyDijkstra_TD(Graph& g) : Dijkstra_TD(&g) {}
    bool busy = false;
};

// A horizon that is not given: no end.
double horizon_of(const std::optional<Real>& horizon) {
    const double seconds = horizon ? horizon->value : std::numeric_limits<double>::infinity();
    Dijkstra_TD::check_horizon(seconds);
    return seconds;
}

// As for the hyperpath: the graph, the source's tables and its profile store
// are only read, and changes to any of them are refused while the search
// runs, so it runs without the interpreter lock. No departure: free-flow
// times from clock 0.
template <class Source>
void run_on(PyDijkstra_TD& d, const std::string& origin, const std::optional<long long>& departure, Source& source,
            double horizon) {
    SourceReading reading(source);
    GraphInUse graph_read(*d.graph);
    // Reads the turn restrictions and the profile store.
    without_gil(blocking_work, [&] {
        if (departure)
            run_dijkstra_td(d, origin, static_cast<int>(*departure), source, horizon);
        else
            run_dijkstra_td_free_flow(d, origin, source, horizon);
    });
}

template <class Source>
void run(PyDijkstra_TD& d, const std::string& origin, const nb::int_& departure, Source& source,
         std::optional<Real> horizon) {
    ExclusiveUse hold(d.busy, dijkstra_td_busy);
    const long long seconds = departure_seconds(departure);
    check_td_arguments(seconds, 0.0f);
    run_on(d, origin, seconds, source, horizon_of(horizon));
}

template <class Source>
void run_free_flow(PyDijkstra_TD& d, const std::string& origin, Source& source, std::optional<Real> horizon) {
    ExclusiveUse hold(d.busy, dijkstra_td_busy);
    run_on(d, origin, std::nullopt, source, horizon_of(horizon));
}

template <std::vector<float> Dijkstra_TD::*Labels>
nb::object labels(PyDijkstra_TD& d, std::optional<Int> numpy) {
    ExclusiveUse hold(d.busy, dijkstra_td_busy);
    const std::vector<float>& values = d.*Labels;
    return labels_as(values.data(), values.size(), numpy);
}

}  // namespace

void export_dijkstra_td(nb::module_& m) {
    nb::class_<PyDijkstra_TD> cls = define_class<PyDijkstra_TD>(m, "Dijkstra_TD", doc::dijkstra_td::cls);
    // The graph object stays alive as long as the search object.
    def(cls, doc::dijkstra_td::init, nb::init<Graph&>(), nb::keep_alive<1, 2>());
    def(cls, doc::dijkstra_td::run, &run<PyDrmhelper>);
    def(cls, doc::dijkstra_td::run, &run<PyNetworkLinks>);
    def(cls, doc::dijkstra_td::run_free_flow, &run_free_flow<PyDrmhelper>);
    def(cls, doc::dijkstra_td::run_free_flow, &run_free_flow<PyNetworkLinks>);
    def(cls, doc::dijkstra_td::get_vlabels, &labels<&Dijkstra_TD::vlabels>);
    def(cls, doc::dijkstra_td::get_elabels, &labels<&Dijkstra_TD::elabels>);
    def(cls, doc::dijkstra_td::get_entries, &labels<&Dijkstra_TD::entries>);
}

}  // namespace roadmesh::bindings
