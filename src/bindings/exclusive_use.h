// A search object may run without the interpreter lock, or run Python code
// in the middle of a search (inputs read through Python's protocols); until
// that search is over no other call may touch its arrays. The flag is read
// and written only with the lock held.
#pragma once

#include <boost/python/errors.hpp>
class ExclusiveUse {
public:
    // refusal: the RuntimeError text for a call that finds the object busy.
    ExclusiveUse(bool& busy, const char* refusal) : busy_(busy) {
        if (busy_) {
            PyErr_SetString(PyExc_RuntimeError, refusal);
            boost::python::throw_error_already_set();
        }
        busy_ = true;
    }
    ~ExclusiveUse() { busy_ = false; }
    ExclusiveUse(const ExclusiveUse&) = delete;
    ExclusiveUse& operator=(const ExclusiveUse&) = delete;

private:
    bool& busy_;
};
