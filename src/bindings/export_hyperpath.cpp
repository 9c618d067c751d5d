// Python classes of the static hyperpath and its result records.
#include <string>
#include <utility>
#include <vector>

#include "docstrings.h"
#include "exclusive_use.h"
#include "exports.h"
#include "float_sequence.h"
#include "gil.h"
#include "graph_in_use.h"
#include "hyperpath_inputs.h"
#include "path_results.h"
#include "python_forms.h"
#include "record_list.h"
#include "roadmesh/searches/hyperpath.h"

namespace roadmesh::bindings {

namespace {

constexpr const char* hyperpath_busy = "Hyperpath object is in use by a search that has not ended";

struct PyHyperpath : Hyperpath {
    explicit PyHyperpath(Graph& g) : Hyperpath(&g) {}
    bool busy = false;
};

// (edge identifier, probability): a record of its own, as std::pair
// converts to a tuple.
struct Pair {
    std::string first;
    float second = 0.0f;
    bool operator==(const Pair& other) const { return first == other.first && second == other.second; }
};

// The graph is marked as read for the whole run: the search reads it without
// the interpreter lock, or runs the inputs' Python code while reading it.
// Origin, destination and every input are checked before anything changes.
void run(PyHyperpath& hp, const std::string& origin, const std::string& destination, nb::handle weights_min,
         nb::handle weights_max, nb::handle h) {
    ExclusiveUse hold(hp.busy, hyperpath_busy);
    GraphInUse reading(*hp.graph);
    hp.vertex_of(origin);
    hp.vertex_of(destination);
    const std::size_t ne = static_cast<std::size_t>(hp.graph->edge_count);
    const std::size_t nv = static_cast<std::size_t>(hp.graph->vertex_count);
    check_length(weights_min, ne, false, "weights_min", "edge");
    check_length(weights_max, ne, false, "weights_max", "edge");
    check_length(h, nv, false, "h", "vertex");
    PreparedInputs prepared;
    if (prepared.prepare(weights_min, weights_max, h, *hp.graph)) {
        // The check reads only the prepared values, so other threads run
        // during it too; its refusal is raised once the lock is back.
        without_gil(ne, [&] {
            prepared.check();
            hp.search(origin, destination, prepared);
        });
        return;
    }
    check_hyperpath_inputs(read_floats(weights_min, ne, "weights_min").data(),
                           read_floats(weights_max, ne, "weights_max").data(), ne, read_floats(h, nv, "h").data(), nv);
    ProtocolInputs in(weights_min, weights_max, h);
    hp.search(origin, destination, in);
}

std::vector<Hyperpath::Pair> get_hyperpath(PyHyperpath& hp) {
    ExclusiveUse hold(hp.busy, hyperpath_busy);
    return hp.get_hyperpath();
}

std::vector<std::string> get_path_rec(PyHyperpath& hp, const std::string& origin, const std::string& destination) {
    return path_rec_list(hp, hyperpath_busy, origin, destination);
}

std::string get_path_rec_vstring(PyHyperpath& hp, const nb::list& path, const std::string& separator) {
    return path_vertex_list_string(hp, hyperpath_busy, path, separator);
}

std::string first(const Pair& p) { return p.first; }
float second(const Pair& p) { return p.second; }
nb::str repr(const Pair& p) { return pair_repr({p.first, p.second}); }

}  // namespace

void export_hyperpath(nb::module_& m) {
    nb::class_<Pair> pair = define_class<Pair>(m, "Pair", doc::pair::cls);
    def(pair, doc::pair::init, nb::init<>());
    def_prop_ro(pair, "first", &first, doc::pair::first);
    def_prop_ro(pair, "second", &second, doc::pair::second);
    def(pair, doc::pair::repr, &repr);
    bind_record_list<Pair>(m, "Hyperpath_vec", doc::hyperpath_vec::cls, doc::hyperpath_vec::init,
                           doc::hyperpath_vec::append, doc::hyperpath_vec::extend);

    nb::class_<PyHyperpath> cls =
        define_class<PyHyperpath>(m, "Hyperpath", doc::hyperpath::cls);
    // The graph object stays alive as long as the search object.
    def(cls, doc::hyperpath::init, nb::init<Graph&>(), nb::keep_alive<1, 2>());
    def(cls, doc::hyperpath::run, &run);
    def(cls, doc::hyperpath::get_hyperpath, &get_hyperpath);
    def(cls, doc::hyperpath::get_path_rec, &get_path_rec);
    def(cls, doc::hyperpath::get_path_rec_vstring, &get_path_rec_vstring);
}

}  // namespace roadmesh::bindings
