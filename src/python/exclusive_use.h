// A search object may run without the interpreter lock, or run Python code
// in the middle of a search (inputs read through Python's protocols); until
// that search is over no other call may touch its arrays. The flag is read
// and written only with the lock held.
#pragma once

#include <boost/python/errors.hpp>
#include <string>

class ExclusiveUse {
public:
    ExclusiveUse(bool& busy, const char* class_name) : busy_(busy) {
        if (busy_) {
            const std::string message = std::string(class_name) + " object is in use by a search that has not ended";
            PyErr_SetString(PyExc_RuntimeError, message.c_str());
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
