// The one place where a search lets other Python threads run: every search
// binding hands its work to without_gil once its inputs are taken and
// checked, so the work touches no Python object.
#pragma once

#include <utility>

#include "binding_support.h"

namespace roadmesh::bindings {

// Runs work() with the interpreter lock released; its result, or what it
// throws, comes back once the lock is held again.
template <class Work>
decltype(auto) without_gil(Work&& work) {
    nb::gil_scoped_release released;
    return std::forward<Work>(work)();
}

}  // namespace roadmesh::bindings
