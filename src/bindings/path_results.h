// The path operations of both hyperpath classes as Python sees them: a
// random path as a list of link identifiers, and a path written as its
// vertices.
#pragma once

#include <boost/python.hpp>
#include <string>
#include <vector>

#include "exclusive_use.h"
#include "roadmesh/searches/hyperpath.h"

using namespace roadmesh;

template <class PySearch>
boost::python::list path_rec_list(PySearch& hp, const char* busy, const std::string& origin,
                                  const std::string& destination) {
    ExclusiveUse hold(hp.busy, busy);
    const std::vector<std::string> path = hp.get_path_rec(origin, destination);
    boost::python::list out;
    for (const std::string& id : path) out.append(id);
    return out;
}

template <class PySearch>
std::string path_vertex_list_string(PySearch& hp, const char* busy, const boost::python::list& path,
                                    const std::string& separator) {
    ExclusiveUse hold(hp.busy, busy);
    const Py_ssize_t n = boost::python::len(path);
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t k = 0; k < n; ++k) ids.push_back(boost::python::extract<std::string>(path[k]));
    return hp.get_path_rec_vstring(ids, separator);
}
