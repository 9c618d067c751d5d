// The one table from the library's failures (roadmesh/errors.h) to Python
// exceptions, with roadmesh.DatabaseError. Boost.Python tries the translator
// registered last first, so a class comes after the class it derives from.
// What the table leaves out keeps Boost.Python's own mapping: bad_alloc to
// MemoryError, out_of_range to IndexError, invalid_argument to ValueError,
// any other std::exception to RuntimeError, and a raised Python error as it
// is.
#include <boost/python.hpp>

#include "docstrings.h"
#include "exports.h"
#include "roadmesh/errors.h"

using namespace roadmesh;

namespace {

// The text of the failure under the given Python type.
struct RaiseAs {
    PyObject* type;
    void operator()(const Error& e) const { PyErr_SetString(type, e.what()); }
};

template <class Failure>
void raise_as(PyObject* type) {
    boost::python::register_exception_translator<Failure>(RaiseAs{type});
}

// The signal handler's exception (KeyboardInterrupt for Ctrl-C) is already
// set by the interrupt check; it goes to the caller as it is.
void raise_interrupted(const DatabaseInterrupted&) {
    if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
}

PyObject* new_database_error_type() {
    PyObject* type = PyErr_NewExceptionWithDoc("roadmesh.DatabaseError", doc::drmhelper::database_error,
                                               PyExc_RuntimeError, nullptr);
    if (type == nullptr) boost::python::throw_error_already_set();
    boost::python::scope().attr("DatabaseError") = boost::python::object(boost::python::handle<>(type));
    return type;  // the module holds it
}

}  // namespace

void register_error_translators() {
    PyObject* database_error = new_database_error_type();
    raise_as<Error>(PyExc_RuntimeError);
    raise_as<NotFound>(PyExc_IndexError);
    raise_as<InvalidInput>(PyExc_ValueError);
    raise_as<UnknownVertex>(PyExc_RuntimeError);
    raise_as<Unreachable>(PyExc_RuntimeError);
    raise_as<NoResult>(PyExc_RuntimeError);
    raise_as<DatabaseError>(database_error);
    raise_as<ProfileStoreError>(PyExc_RuntimeError);
    boost::python::register_exception_translator<DatabaseInterrupted>(&raise_interrupted);
}
