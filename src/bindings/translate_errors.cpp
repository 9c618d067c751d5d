// The one table from the library's failures (roadmesh/errors.h) to the
// Python exceptions the module raises, and roadmesh.DatabaseError.
#include <new>
#include <stdexcept>

#include "binding_support.h"
#include "docstrings.h"
#include "exports.h"
#include "roadmesh/errors.h"

namespace roadmesh::bindings {

namespace {

PyObject* database_error_type = nullptr;

void translate(const std::exception_ptr& thrown, void*) {
    try {
        std::rethrow_exception(thrown);
    } catch (const nb::python_error&) {
        throw;  // a Python error that is already set goes on as it is
    } catch (const nb::builtin_exception&) {
        throw;
    } catch (const DatabaseInterrupted&) {
        // The signal handler's exception (KeyboardInterrupt for Ctrl-C) is
        // already set by the interrupt check.
        if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    } catch (const DatabaseError& e) {
        PyErr_SetString(database_error_type, e.what());
    } catch (const NotFound& e) {
        PyErr_SetString(PyExc_IndexError, e.what());
    } catch (const InvalidInput& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const Error& e) {  // UnknownVertex, Unreachable, NoResult, ProfileStoreError
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::out_of_range& e) {
        PyErr_SetString(PyExc_IndexError, e.what());
    } catch (const std::invalid_argument& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::overflow_error& e) {
        PyErr_SetString(PyExc_OverflowError, e.what());
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
}

}  // namespace

void register_error_translators(nb::module_& m) {
    database_error_type = PyErr_NewExceptionWithDoc("roadmesh._roadmesh.DatabaseError", doc::drmhelper::database_error,
                                                    PyExc_RuntimeError, nullptr);
    if (database_error_type == nullptr) throw nb::python_error();
    m.attr("DatabaseError") = nb::handle(database_error_type);
    nb::register_exception_translator(&translate);
}

}  // namespace roadmesh::bindings
