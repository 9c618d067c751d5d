// The Python Drmhelper: builders run without the interpreter lock, so the
// object carries the flag of ExclusiveUse; a second thread may not build on
// its connection, or search with its tables, while a build runs. Searches
// that read its tables and profile store without the lock count themselves
// as readers; while any runs, nothing may change the helper.
#pragma once

#include <string>

#include "binding_support.h"
#include "source_use.h"
#include "roadmesh/database/drmhelper.h"
#include "roadmesh/errors.h"

namespace roadmesh::bindings {

constexpr const char* drmhelper_busy = "Drmhelper object is in use by a call that has not ended";
constexpr const char* drmhelper_read = "Drmhelper object is read by a search that has not ended";

// Runs the handlers of signals that arrived (Ctrl-C's raises
// KeyboardInterrupt, which stays set for the call to return); true when one
// raised. Called without the interpreter lock or with it.
inline bool python_signal_raised() {
    const PyGILState_STATE state = PyGILState_Ensure();
    const bool raised = PyErr_CheckSignals() != 0;
    PyGILState_Release(state);
    return raised;
}

struct PyDrmhelper : Drmhelper, SourceUse {
    PyDrmhelper() : SourceUse(drmhelper_busy, drmhelper_read) { set_interrupt_check(&python_signal_raised); }
    explicit PyDrmhelper(const std::string& conninfo) : Drmhelper(conninfo), SourceUse(drmhelper_busy, drmhelper_read) {
        set_interrupt_check(&python_signal_raised);
    }
};

// The Python class Drmhelper, once export_database has made it.
inline PyTypeObject* drmhelper_type = nullptr;

// The helper obj is, or null when it is none (or one whose construction
// failed). A type check, as it is asked on every run with weights.
inline PyDrmhelper* drmhelper_or_null(nb::handle obj) {
    if (!PyObject_TypeCheck(obj.ptr(), drmhelper_type) || !nb::inst_ready(obj)) return nullptr;
    return nb::inst_ptr<PyDrmhelper>(obj);
}

}  // namespace roadmesh::bindings
