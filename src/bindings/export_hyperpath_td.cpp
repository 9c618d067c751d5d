// Python classes of the time-dependent hyperpath and its result records.
#include <string>
#include <utility>
#include <vector>

#include "departure.h"
#include "docstrings.h"
#include "exclusive_use.h"
#include "exports.h"
#include "gil.h"
#include "graph_in_use.h"
#include "path_results.h"
#include "py_drmhelper.h"
#include "py_network_links.h"
#include "python_forms.h"
#include "record_list.h"
#include "roadmesh/database/hyperpath_td_run.h"
#include "roadmesh/errors.h"
#include "roadmesh/searches/hyperpath_td.h"

namespace roadmesh::bindings {

namespace {

constexpr const char* hyperpath_td_busy = "Hyperpath_TD object is in use by a search that has not ended";

struct PyHyperpath_TD : Hyperpath_TD {
    explicit PyHyperpath_TD(Graph& g) : Hyperpath_TD(&g) {}
    bool busy = false;
};

// The graph, the source's tables and its profile store are only read, and
// changes to any of them are refused while the search runs (Reading), so the
// search runs without the interpreter lock.
template <class Reading, class Source>
float run_on(PyHyperpath_TD& hp, const std::string& origin, const std::string& destination,
             const nb::int_& departure, Source& source, Real spread) {
    ExclusiveUse hold(hp.busy, hyperpath_td_busy);
    const long long seconds = departure_seconds(departure);
    check_td_arguments(seconds, spread);
    Reading reading(source);
    GraphInUse graph_read(*hp.graph);
    // Reads the turn restrictions and the profile store.
    return without_gil(blocking_work, [&] {
        return run_hyperpath_td(hp, origin, destination, static_cast<int>(seconds), source, spread);
    });
}

float run(PyHyperpath_TD& hp, const std::string& origin, const std::string& destination, const nb::int_& departure,
          PyDrmhelper& drm, Real spread) {
    return run_on<SourceReading>(hp, origin, destination, departure, drm, spread);
}

float run_network(PyHyperpath_TD& hp, const std::string& origin, const std::string& destination,
                  const nb::int_& departure, PyNetworkLinks& links, Real spread) {
    return run_on<SourceReading>(hp, origin, destination, departure, links, spread);
}

RecordList<ResEdge> get_hyperpath(PyHyperpath_TD& hp) {
    ExclusiveUse hold(hp.busy, hyperpath_td_busy);
    return RecordList<ResEdge>::from(hp.get_hyperpath());
}

std::vector<std::string> get_path_rec(PyHyperpath_TD& hp, const std::string& origin, const std::string& destination) {
    return path_rec_list(hp, hyperpath_td_busy, origin, destination);
}

std::string get_path_rec_vstring(PyHyperpath_TD& hp, const nb::list& path, const std::string& separator) {
    return path_vertex_list_string(hp, hyperpath_td_busy, path, separator);
}

// ---- ResEdge records pickle as (ResEdge, (), state) ----------------------
// The state is the nine fields in their declared order; a record made with
// ResEdge() and given that state is equal field for field.

nb::tuple getstate(const ResEdge& r) {
    return nb::make_tuple(r.id, r.p, r.geojson, r.con, r.turn, r.od_flg, r.len, r.fid, r.tid);
}

template <class T>
T state_field(const nb::tuple& state, std::size_t k) {
    T value;
    if (!nb::try_cast(state[k], value, false))
        throw nb::type_error(("ResEdge state: field " + std::to_string(k) + " is of the wrong type (" +
                              type_name_of(state[k]) + ")")
                                 .c_str());
    return value;
}

// Taken as a handle: nanobind treats a __setstate__ whose first parameter is
// the class as a constructor, and this one fills a made record.
void setstate(nb::handle self, const nb::tuple& state) {
    if (state.size() != 9)
        throw InvalidInput("ResEdge state: expected 9 fields (id, p, geojson, con, turn, od_flg, len, fid, tid), got " +
                           std::to_string(state.size()));
    ResEdge read;
    read.id = state_field<std::string>(state, 0);
    read.p = state_field<Real>(state, 1);
    read.geojson = state_field<std::string>(state, 2);
    read.con = state_field<std::string>(state, 3);
    read.turn = state_field<std::string>(state, 4);
    read.od_flg = state_field<Int>(state, 5);
    read.len = state_field<Real>(state, 6);
    read.fid = state_field<std::string>(state, 7);
    read.tid = state_field<std::string>(state, 8);
    nb::cast<ResEdge&>(self) = std::move(read);
}

// Attributes set on a record from Python are not part of its state; such a
// record does not pickle rather than losing them.
nb::tuple reduce(nb::handle self) {
    nb::object attributes = nb::getattr(self, "__dict__", nb::none());
    if (!attributes.is_none() && nb::len(attributes) > 0)
        throw Error("Incomplete pickle support (__getstate_manages_dict__ not set)");
    return nb::make_tuple(self.type(), nb::tuple(), getstate(nb::cast<const ResEdge&>(self)));
}

// A record's fields are read as copies.
template <auto Member>
auto field(const ResEdge& r) {
    return r.*Member;
}

template <std::string ResEdge::*Member>
void set_text(ResEdge& r, std::string text) {
    r.*Member = std::move(text);
}

void export_resedge(nb::module_& m) {
    nb::class_<ResEdge> cls = define_class<ResEdge>(m, "ResEdge", doc::resedge::cls);
    def(cls, doc::resedge::init, nb::init<>());
    def_prop_ro(cls, "id", &field<&ResEdge::id>, doc::resedge::id);
    def_prop_ro(cls, "p", &field<&ResEdge::p>, doc::resedge::p);
    def_prop_ro(cls, "geojson", &field<&ResEdge::geojson>, doc::resedge::geojson);
    def_prop_rw(cls, "con", &field<&ResEdge::con>, &set_text<&ResEdge::con>, doc::resedge::con);
    def_prop_rw(cls, "turn", &field<&ResEdge::turn>, &set_text<&ResEdge::turn>, doc::resedge::turn);
    def_prop_ro(cls, "od_flg", &field<&ResEdge::od_flg>, doc::resedge::od_flg);
    def_prop_ro(cls, "len", &field<&ResEdge::len>, doc::resedge::len);
    def_prop_ro(cls, "fid", &field<&ResEdge::fid>, doc::resedge::fid);
    def_prop_ro(cls, "tid", &field<&ResEdge::tid>, doc::resedge::tid);
    def(cls, doc::resedge::repr, &resedge_repr);
    // Pickles as (ResEdge, (), state), in place of define_class's refusal.
    nb::delattr(cls, "__reduce__");
    cls.def("__getstate__", &getstate,
            nb::sig("def __getstate__(self) -> tuple[str, float, str, str, str, int, float, str, str]"));
    cls.def("__setstate__", &setstate,
            nb::sig("def __setstate__(self, state: tuple[str, float, str, str, str, int, float, str, str], /) "
                    "-> None"));
    cls.def("__reduce__", &reduce,
            nb::sig("def __reduce__(self) -> tuple[type[ResEdge], tuple[()], "
                    "tuple[str, float, str, str, str, int, float, str, str]]"));
    cls.attr("__safe_for_unpickling__") = true;
}

}  // namespace

void export_hyperpath_td(nb::module_& m) {
    export_resedge(m);
    bind_record_list<ResEdge>(m, "ResEdge_vec", doc::resedge_vec::cls, doc::resedge_vec::init, doc::resedge_vec::append,
                              doc::resedge_vec::extend);

    nb::class_<PyHyperpath_TD> cls =
        define_class<PyHyperpath_TD>(m, "Hyperpath_TD", doc::hyperpath_td::cls);
    // The graph object stays alive as long as the search object.
    def(cls, doc::hyperpath_td::init, nb::init<Graph&>(), nb::keep_alive<1, 2>());
    def(cls, doc::hyperpath_td::run, &run);
    def(cls, doc::hyperpath_td::run, &run_network);
    def(cls, doc::hyperpath_td::get_path_rec, &get_path_rec);
    def(cls, doc::hyperpath_td::get_path_rec_vstring, &get_path_rec_vstring);
    def(cls, doc::hyperpath_td::get_hyperpath, &get_hyperpath);
}

}  // namespace roadmesh::bindings
