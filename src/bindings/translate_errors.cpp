// Library errors that Boost.Python does not translate by itself. The
// framework already maps bad_alloc, out_of_range, invalid_argument and the
// other std::exceptions, and lets a raised Python error pass unchanged.
#include <boost/python.hpp>
#include <string>

#include "exports.h"
#include "roadmesh/graph/graph.h"

using namespace roadmesh;

namespace {

void translate_notaccessible(const GraphException::NotAccessible& e) { PyErr_SetString(PyExc_RuntimeError, e.what()); }

void translate_graphnotset(const GraphException::GraphNotSet& e) { PyErr_SetString(PyExc_RuntimeError, e.what()); }

void translate_string(const std::string& message) { PyErr_SetString(PyExc_RuntimeError, message.c_str()); }

}  // namespace

void register_error_translators() {
    using boost::python::register_exception_translator;
    register_exception_translator<GraphException::NotAccessible>(&translate_notaccessible);
    register_exception_translator<GraphException::GraphNotSet>(&translate_graphnotset);
    register_exception_translator<std::string>(&translate_string);
}
