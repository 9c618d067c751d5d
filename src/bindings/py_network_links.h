// The Python NetworkLinks, which Python code subclasses (roadmesh.Network).
// As with the Drmhelper, searches that read it without the interpreter lock
// count themselves as readers; while any runs, nothing may change it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding_support.h"
#include "source_use.h"
#include "roadmesh/errors.h"
#include "roadmesh/network/network_links.h"

namespace roadmesh::bindings {

constexpr const char* network_links_busy = "NetworkLinks object is in use by a call that has not ended";
constexpr const char* network_links_read = "NetworkLinks object is read by a search that has not ended";

struct PyNetworkLinks : NetworkLinks, SourceUse {
    PyNetworkLinks(std::shared_ptr<Graph> graph, const std::vector<float>& length, const std::vector<float>& ffspeed,
                   const std::vector<std::uint64_t>& h5key, std::vector<std::string> geojson)
        : NetworkLinks(std::move(graph), length, ffspeed, h5key, std::move(geojson)),
          SourceUse(network_links_busy, network_links_read) {}
};

// The Python class NetworkLinks, once export_network_links has made it.
inline PyTypeObject* network_links_type = nullptr;

// The links obj is (an instance of NetworkLinks or of a subclass), or null.
inline PyNetworkLinks* network_links_or_null(nb::handle obj) {
    if (network_links_type == nullptr || !PyObject_TypeCheck(obj.ptr(), network_links_type) || !nb::inst_ready(obj))
        return nullptr;
    return nb::inst_ptr<PyNetworkLinks>(obj);
}

}  // namespace roadmesh::bindings
