// The Python Drmhelper: builders run without the interpreter lock, so the
// object carries the flag of ExclusiveUse; a second thread may not build on
// its connection, or search with its tables, while a build runs. Searches
// that read its tables and profile store without the lock count themselves
// as readers; while any runs, nothing may change the helper.
#pragma once

#include <boost/python/errors.hpp>
#include <string>

#include "roadmesh/database/drmhelper.h"

using namespace roadmesh;

constexpr const char* drmhelper_busy = "Drmhelper object is in use by a call that has not ended";

// Runs the handlers of signals that arrived (Ctrl-C's raises
// KeyboardInterrupt, which stays set for the call to return); true when one
// raised. Called without the interpreter lock or with it.
inline bool python_signal_raised() {
    const PyGILState_STATE state = PyGILState_Ensure();
    const bool raised = PyErr_CheckSignals() != 0;
    PyGILState_Release(state);
    return raised;
}

struct PyDrmhelper : Drmhelper {
    PyDrmhelper() { set_interrupt_check(&python_signal_raised); }
    explicit PyDrmhelper(const std::string& conninfo) : Drmhelper(conninfo) {
        set_interrupt_check(&python_signal_raised);
    }
    bool busy = false;
    int readers = 0;
};

constexpr const char* drmhelper_read = "Drmhelper object is read by a search that has not ended";

// Called with the interpreter lock held by every call that changes the helper
// (its tables, its graph, its profile store).
inline void refuse_while_read(const PyDrmhelper& h) {
    if (h.readers > 0) {
        PyErr_SetString(PyExc_RuntimeError, drmhelper_read);
        boost::python::throw_error_already_set();
    }
}

// A search reading the helper; made and ended with the interpreter lock held.
class DrmhelperReading {
public:
    explicit DrmhelperReading(PyDrmhelper& h) : h_(h) {
        if (h_.busy) {
            PyErr_SetString(PyExc_RuntimeError, drmhelper_busy);
            boost::python::throw_error_already_set();
        }
        ++h_.readers;
    }
    ~DrmhelperReading() { --h_.readers; }
    DrmhelperReading(const DrmhelperReading&) = delete;
    DrmhelperReading& operator=(const DrmhelperReading&) = delete;

private:
    PyDrmhelper& h_;
};
