// Python objects that refer into a graph (a vertex, an edge, an edge list)
// hold a shared_ptr whose deleter keeps the owner alive instead of freeing
// anything. It gets a control block of its own: Boost.Python converts a
// shared_ptr whose deleter came from Python back to that Python object, which
// would hand out the graph where a vertex was asked for.
#pragma once

#include <boost/shared_ptr.hpp>

struct KeepOwnerAlive {
    boost::shared_ptr<const void> owner;
    void operator()(const void*) const {}
};

template <class T>
boost::shared_ptr<T> borrowed(T* inside, boost::shared_ptr<const void> owner) {
    if (inside == nullptr) return boost::shared_ptr<T>();
    return boost::shared_ptr<T>(inside, KeepOwnerAlive{std::move(owner)});
}
