// A departure time as the time-dependent searches take it from Python.
#pragma once

#include <string>

#include "binding_support.h"
#include "roadmesh/searches/hyperpath_td.h"

namespace roadmesh::bindings {

// Any Python int is taken whole, so that one too large for a C integer meets
// the same refusal, naming it, as any other departure out of range.
inline long long departure_seconds(const nb::int_& departure) {
    int overflow = 0;
    const long long seconds = PyLong_AsLongLongAndOverflow(departure.ptr(), &overflow);
    if (overflow != 0) throw departure_refusal(nb::cast<std::string>(nb::str(departure)));
    return seconds;
}

}  // namespace roadmesh::bindings
