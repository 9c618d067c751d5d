// The Python Drmhelper: builders run without the interpreter lock, so the
// object carries the flag of ExclusiveUse; a second thread may not build on
// its connection, or search with its tables, while a build runs.
#pragma once

#include <string>

#include "drmhelper.h"

constexpr const char* drmhelper_busy = "Drmhelper object is in use by a call that has not ended";

struct PyDrmhelper : Drmhelper {
    PyDrmhelper() = default;
    explicit PyDrmhelper(const std::string& conninfo) : Drmhelper(conninfo) {}
    bool busy = false;
};
