// The one place where a search lets other Python threads run: every search
// binding hands its work to without_gil once its inputs are taken and
// checked, so the work touches no Python object.
#pragma once

#include <cstddef>
#include <limits>
#include <utility>

#include "binding_support.h"

namespace roadmesh::bindings {

// Work that always lets other threads run: it reads files or waits for the
// database.
constexpr std::size_t blocking_work = std::numeric_limits<std::size_t>::max();

// Whether work of this size (edges to search, say) runs with the lock held:
// giving the lock up and taking it back costs more than a search this small,
// and a thread that gives it up while others run Python code may wait a
// whole switch interval to get it back.
constexpr bool keeps_lock(std::size_t size) { return size < 512; }

// Runs work(), with the interpreter lock released unless keeps_lock(size);
// its result, or what it throws, comes back once the lock is held again.
template <class Work>
decltype(auto) without_gil(std::size_t size, Work&& work) {
    if (keeps_lock(size)) return std::forward<Work>(work)();
    nb::gil_scoped_release released;
    return std::forward<Work>(work)();
}

}  // namespace roadmesh::bindings
