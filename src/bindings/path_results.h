// The path operations of both hyperpath classes as Python sees them: a
// random path as a list of link identifiers, and a path written as its
// vertices.
#pragma once

#include <string>
#include <vector>

#include "binding_support.h"
#include "exclusive_use.h"

namespace roadmesh::bindings {

template <class PySearch>
std::vector<std::string> path_rec_list(PySearch& hp, const char* busy, const std::string& origin,
                                       const std::string& destination) {
    ExclusiveUse hold(hp.busy, busy);
    return hp.get_path_rec(origin, destination);
}

// path is a Python list; its items must be str.
template <class PySearch>
std::string path_vertex_list_string(PySearch& hp, const char* busy, const nb::list& path,
                                    const std::string& separator) {
    ExclusiveUse hold(hp.busy, busy);
    const std::size_t n = nb::len(path);
    std::vector<std::string> ids;
    ids.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        nb::handle id = path[k];
        if (!PyUnicode_Check(id.ptr()))
            throw nb::type_error(("path: items must be str, not " + type_name_of(id)).c_str());
        ids.push_back(nb::cast<std::string>(id));
    }
    return hp.get_path_rec_vstring(ids, separator);
}

}  // namespace roadmesh::bindings
