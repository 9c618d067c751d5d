// Python classes of the time-dependent hyperpath and its result records.
#include <boost/python.hpp>
#include <boost/python/suite/indexing/vector_indexing_suite.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "docstrings.h"
#include "exclusive_use.h"
#include "exports.h"
#include "gil.h"
#include "graph_in_use.h"
#include "heap_held.h"
#include "roadmesh/searches/hyperpath.h"
#include "roadmesh/database/hyperpath_td_run.h"
#include "roadmesh/searches/hyperpath_td.h"
#include "path_results.h"
#include "py_drmhelper.h"
#include "python_forms.h"

using namespace roadmesh;

namespace bp = boost::python;

namespace {

constexpr const char* hyperpath_td_busy = "Hyperpath_TD object is in use by a search that has not ended";

struct PyHyperpath_TD : Hyperpath_TD {
    explicit PyHyperpath_TD(Graph& g) : Hyperpath_TD(&g) {}
    bool busy = false;
};

// Any Python int is taken whole, so that one too large for a C integer meets
// the same refusal, naming it, as any other departure out of range.
long long departure_seconds(const bp::long_& departure) {
    int overflow = 0;
    const long long seconds = PyLong_AsLongLongAndOverflow(departure.ptr(), &overflow);
    if (overflow != 0) throw departure_refusal(bp::extract<std::string>(bp::str(departure))());
    return seconds;
}

// The graph, the helper's tables and its profile store are only read, and
// changes to any of them are refused while the search runs, so the search
// runs without the interpreter lock.
float wrapper_run(PyHyperpath_TD& hp, const std::string& origin, const std::string& destination,
                  const bp::long_& departure, PyDrmhelper& drm, float spread) {
    ExclusiveUse hold(hp.busy, hyperpath_td_busy);
    const long long seconds = departure_seconds(departure);
    check_td_arguments(seconds, spread);
    DrmhelperReading reading(drm);
    GraphInUse graph_read(*hp.graph);
    ReleaseGil unlocked;
    return run_hyperpath_td(hp, origin, destination, static_cast<int>(seconds), drm, spread);
}

std::vector<ResEdge> get_hyperpath(PyHyperpath_TD& hp) {
    ExclusiveUse hold(hp.busy, hyperpath_td_busy);
    return hp.get_hyperpath();
}

bp::list wrapper_get_path_rec(PyHyperpath_TD& hp, const std::string& origin, const std::string& destination) {
    return path_rec_list(hp, hyperpath_td_busy, origin, destination);
}

std::string wrapper_get_path_rec_vstring(PyHyperpath_TD& hp, const bp::list& path, const std::string& separator) {
    return path_vertex_list_string(hp, hyperpath_td_busy, path, separator);
}

// The state is the nine fields in their declared order; a record made with
// ResEdge() and given that state is equal field for field.
struct resedge_pickle_suite : bp::pickle_suite {
    static bp::tuple getstate(const ResEdge& r) {
        return bp::make_tuple(r.id, r.p, r.geojson, r.con, r.turn, r.od_flg, r.len, r.fid, r.tid);
    }
    static void setstate(ResEdge& r, const bp::tuple& state) {
        if (bp::len(state) != 9)
            throw std::invalid_argument("ResEdge state: expected 9 fields (id, p, geojson, con, turn, od_flg, len, "
                                        "fid, tid), got " + std::to_string(bp::len(state)));
        ResEdge read;
        read.id = bp::extract<std::string>(state[0]);
        read.p = bp::extract<float>(state[1]);
        read.geojson = bp::extract<std::string>(state[2]);
        read.con = bp::extract<std::string>(state[3]);
        read.turn = bp::extract<std::string>(state[4]);
        read.od_flg = bp::extract<int>(state[5]);
        read.len = bp::extract<float>(state[6]);
        read.fid = bp::extract<std::string>(state[7]);
        read.tid = bp::extract<std::string>(state[8]);
        r = std::move(read);
    }
};

template <class Member>
auto by_value(Member member) {
    return bp::make_getter(member, bp::return_value_policy<bp::return_by_value>());
}

}  // namespace

void export_hyperpath_td() {
    const bp::object records = bp::class_<std::vector<ResEdge>>("ResEdge_vec", doc::resedge_vec::cls,
                                                                bp::init<>(doc::resedge_vec::init))
                                   .def(bp::vector_indexing_suite<std::vector<ResEdge>>());
    document(records, "append", doc::resedge_vec::append);
    document(records, "extend", doc::resedge_vec::extend);

    bp::class_<ResEdge>("ResEdge", doc::resedge::cls, bp::init<>(doc::resedge::init))
        .add_property("id", by_value(&ResEdge::id), doc::resedge::id)
        .add_property("p", by_value(&ResEdge::p), doc::resedge::p)
        .add_property("geojson", by_value(&ResEdge::geojson), doc::resedge::geojson)
        .add_property("con", by_value(&ResEdge::con), bp::make_setter(&ResEdge::con), doc::resedge::con)
        .add_property("turn", by_value(&ResEdge::turn), bp::make_setter(&ResEdge::turn), doc::resedge::turn)
        .add_property("od_flg", by_value(&ResEdge::od_flg), doc::resedge::od_flg)
        .add_property("len", by_value(&ResEdge::len), doc::resedge::len)
        .add_property("fid", by_value(&ResEdge::fid), doc::resedge::fid)
        .add_property("tid", by_value(&ResEdge::tid), doc::resedge::tid)
        .def("__repr__", &resedge_repr, doc::resedge::repr)
        .def_pickle(resedge_pickle_suite());

    // The graph object stays alive as long as the search object.
    bp::class_<PyHyperpath_TD, HeapHeld<PyHyperpath_TD>, boost::noncopyable>(
        "Hyperpath_TD", doc::hyperpath_td::cls,
        bp::init<Graph&>(bp::args("graph"), doc::hyperpath_td::init)[bp::with_custodian_and_ward<1, 2>()])
        .def("run", &wrapper_run, bp::args("origin", "destination", "departure", "drmhelper", "spread"),
             doc::hyperpath_td::run)
        .def("get_path_rec", &wrapper_get_path_rec, bp::args("origin", "destination"), doc::hyperpath_td::get_path_rec)
        .def("get_path_rec_vstring", &wrapper_get_path_rec_vstring, bp::args("path", "separator"),
             doc::hyperpath_td::get_path_rec_vstring)
        .def("get_hyperpath", &get_hyperpath, doc::hyperpath_td::get_hyperpath);
}
