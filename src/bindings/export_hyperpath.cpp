// Python classes of the static hyperpath and its results, and the seeding of
// the random walks.
#include <boost/python.hpp>
#include <boost/python/suite/indexing/vector_indexing_suite.hpp>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "docstrings.h"
#include "exclusive_use.h"
#include "exports.h"
#include "float_sequence.h"
#include "gil.h"
#include "graph_in_use.h"
#include "heap_held.h"
#include "roadmesh/searches/hyperpath.h"
#include "hyperpath_inputs.h"
#include "path_results.h"
#include "roadmesh/searches/path_walk.h"
#include "python_forms.h"

using namespace roadmesh;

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
        // The check reads only the prepared values, so other threads run
        // during it too; its refusal is raised once the lock is back.
        ReleaseGil released;
        prepared.check();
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
    bp::class_<Pair>("Pair", doc::pair::cls, bp::init<>(doc::pair::init))
        .add_property("first", bp::make_getter(&Pair::first, bp::return_value_policy<bp::return_by_value>()),
                      doc::pair::first)
        .add_property("second", bp::make_getter(&Pair::second, bp::return_value_policy<bp::return_by_value>()),
                      doc::pair::second)
        .def("__repr__", &pair_repr, doc::pair::repr);
    const bp::object pairs = bp::class_<std::vector<Pair>>("Hyperpath_vec", doc::hyperpath_vec::cls,
                                                              bp::init<>(doc::hyperpath_vec::init))
                                 .def(bp::vector_indexing_suite<std::vector<Pair>>());
    document(pairs, "append", doc::hyperpath_vec::append);
    document(pairs, "extend", doc::hyperpath_vec::extend);

    // The graph object stays alive as long as the search object.
    bp::class_<PyHyperpath, HeapHeld<PyHyperpath>, boost::noncopyable>(
        "Hyperpath", doc::hyperpath::cls,
        bp::init<Graph&>(bp::args("graph"), doc::hyperpath::init)[bp::with_custodian_and_ward<1, 2>()])
        .def("run", &wrapper_run, bp::args("origin", "destination", "weights_min", "weights_max", "h"),
             doc::hyperpath::run)
        .def("get_hyperpath", &wrapper_get_hyperpath, doc::hyperpath::get_hyperpath)
        .def("get_path_rec", &wrapper_get_path_rec, bp::args("origin", "destination"), doc::hyperpath::get_path_rec)
        .def("get_path_rec_vstring", &wrapper_get_path_rec_vstring, bp::args("path", "separator"),
             doc::hyperpath::get_path_rec_vstring);

    bp::def("seed", &seed, bp::args("n"), doc::seed::fn);
}
