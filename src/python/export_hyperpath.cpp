// Python classes of the static hyperpath and its results, and the seeding of
// the random walks.
#include <boost/python.hpp>
#include <boost/python/suite/indexing/vector_indexing_suite.hpp>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "exclusive_use.h"
#include "exports.h"
#include "float_sequence.h"
#include "gil.h"
#include "graph_in_use.h"
#include "hyperpath.h"
#include "hyperpath_inputs.h"
#include "path_results.h"
#include "path_walk.h"

namespace bp = boost::python;

namespace {

constexpr const char* hyperpath_busy = "Hyperpath object is in use by a search that has not ended";

struct PyHyperpath : Hyperpath {
    explicit PyHyperpath(Graph& g) : Hyperpath(&g) {}
    bool busy = false;
};

// The graph is marked as read for the whole run: the search reads it without
// the interpreter lock, or runs the inputs' Python code while reading it.
// Origin, destination and every input are checked before anything changes.
void wrapper_run(PyHyperpath& hp, std::string _oid, std::string _did, const bp::object& weights_min,
                 const bp::object& weights_max, const bp::object& h) {
    ExclusiveUse hold(hp.busy, hyperpath_busy);
    GraphInUse reading(*hp.graph);
    hp.vertex_of(_oid);
    hp.vertex_of(_did);
    const std::size_t ne = static_cast<std::size_t>(hp.graph->edge_count);
    const std::size_t nv = static_cast<std::size_t>(hp.graph->vertex_count);
    check_length(weights_min, ne, false, "weights_min", "edge");
    check_length(weights_max, ne, false, "weights_max", "edge");
    check_length(h, nv, false, "h", "vertex");
    PreparedInputs prepared;
    if (prepared.prepare(weights_min.ptr(), weights_max.ptr(), h.ptr(), *hp.graph)) {
        prepared.check();
        ReleaseGil released;
        hp.search(_oid, _did, prepared);
        return;
    }
    check_hyperpath_inputs(read_floats(weights_min, ne).data(), read_floats(weights_max, ne).data(), ne,
                           read_floats(h, nv).data(), nv);
    ProtocolInputs in(weights_min.ptr(), weights_max.ptr(), h.ptr());
    hp.search(_oid, _did, in);
}

bp::list wrapper_get_hyperpath(PyHyperpath& hp) {
    ExclusiveUse hold(hp.busy, hyperpath_busy);
    bp::list out;
    for (const Hyperpath::Pair& p : hp.hyperpath) out.append(bp::make_tuple(p.first, static_cast<double>(p.second)));
    return out;
}

bp::list wrapper_get_path_rec(PyHyperpath& hp, const std::string& origin, const std::string& destination) {
    return path_rec_list(hp, hyperpath_busy, origin, destination);
}

std::string wrapper_get_path_rec_vstring(PyHyperpath& hp, const bp::list& path, const std::string& separator) {
    return path_vertex_list_string(hp, hyperpath_busy, path, separator);
}

void seed(std::uint64_t n) { seed_path_walks(n); }

}  // namespace

void export_hyperpath() {
    using Pair = std::pair<std::string, float>;
    bp::class_<Pair>("Pair")
        .add_property("first", bp::make_getter(&Pair::first, bp::return_value_policy<bp::return_by_value>()))
        .add_property("second", bp::make_getter(&Pair::second, bp::return_value_policy<bp::return_by_value>()));
    bp::class_<std::vector<Pair>>("Hyperpath_vec").def(bp::vector_indexing_suite<std::vector<Pair>>());

    // The graph object stays alive as long as the search object.
    bp::class_<PyHyperpath, boost::noncopyable>("Hyperpath", bp::init<Graph&>()[bp::with_custodian_and_ward<1, 2>()])
        .def("run", &wrapper_run)
        .def("get_hyperpath", &wrapper_get_hyperpath)
        .def("get_path_rec", &wrapper_get_path_rec)
        .def("get_path_rec_vstring", &wrapper_get_path_rec_vstring);

    bp::def("seed", &seed);
}
