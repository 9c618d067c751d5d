// Python classes of the static hyperpath and its results.
#include <string>
#include <utility>
#include <vector>

#include <boost/python.hpp>
#include <boost/python/suite/indexing/vector_indexing_suite.hpp>

#include "exports.h"

namespace bp = boost::python;

void export_hyperpath() {
    using Pair = std::pair<std::string, float>;
    bp::class_<Pair>("Pair")
        .add_property("first", bp::make_getter(&Pair::first, bp::return_value_policy<bp::return_by_value>()))
        .add_property("second", bp::make_getter(&Pair::second, bp::return_value_policy<bp::return_by_value>()));
    bp::class_<std::vector<Pair>>("Hyperpath_vec").def(bp::vector_indexing_suite<std::vector<Pair>>());
}
