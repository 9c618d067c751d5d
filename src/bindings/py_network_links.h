// The Python NetworkLinks, which Python code subclasses (roadmesh.Network).
// As with the Drmhelper, searches that read it without the interpreter lock
// count themselves as readers; while any runs, nothing may change it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binding_support.h"
#include "roadmesh/errors.h"
#include "roadmesh/network/network_links.h"

namespace roadmesh::bindings {

constexpr const char* network_links_busy = "NetworkLinks object is in use by a call that has not ended";
constexpr const char* network_links_read = "NetworkLinks object is read by a search that has not ended";

struct PyNetworkLinks : NetworkLinks {
    using NetworkLinks::NetworkLinks;
    bool busy = false;
    int readers = 0;
};

// The Python class NetworkLinks, once export_network_links has made it.
inline PyTypeObject* network_links_type = nullptr;

// The links obj is (an instance of NetworkLinks or of a subclass), or null.
inline PyNetworkLinks* network_links_or_null(nb::handle obj) {
    if (network_links_type == nullptr || !PyObject_TypeCheck(obj.ptr(), network_links_type) || !nb::inst_ready(obj))
        return nullptr;
    return nb::inst_ptr<PyNetworkLinks>(obj);
}

// Called with the interpreter lock held by every call that changes the links.
inline void refuse_while_read(const PyNetworkLinks& n) {
    if (n.readers > 0) throw Error(network_links_read);
}

// A search reading the links; made and ended with the interpreter lock held.
class NetworkLinksReading {
public:
    explicit NetworkLinksReading(PyNetworkLinks& n) : n_(n) {
        if (n_.busy) throw Error(network_links_busy);
        ++n_.readers;
    }
    ~NetworkLinksReading() { --n_.readers; }
    NetworkLinksReading(const NetworkLinksReading&) = delete;
    NetworkLinksReading& operator=(const NetworkLinksReading&) = delete;

private:
    PyNetworkLinks& n_;
};

}  // namespace roadmesh::bindings
