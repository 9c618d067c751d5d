// A graph's flat lists (adjacency.h) as a search borrowed them, taken again
// only after the graph changed since: a run pays one compare of the graph's
// version, and a search made before a change of any kind (a list reordered
// or cut short, not only a vertex or edge added) walks the lists as they are
// now.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "roadmesh/graph/adjacency.h"
#include "roadmesh/graph/graph.h"

namespace roadmesh {

class FollowedLists {
public:
    using ListsOf = std::shared_ptr<const Adjacency> (*)(const Graph&);

    // lists_of: the lists the search walks (outgoing_lists or
    // incoming_lists). None are taken until the first follow().
    explicit FollowedLists(ListsOf lists_of) : lists_of_(lists_of) {}

    // Takes g's lists again if g changed since they were taken; true when
    // other lists were taken. Lists g refuses to form leave the old ones.
    bool follow(const Graph& g) {
        if (version_ == g.version) return false;
        const std::uint64_t version = g.version;
        std::shared_ptr<const Adjacency> now = lists_of_(g);
        version_ = version;
        if (now == lists_) return false;
        lists_ = std::move(now);
        return true;
    }

    const Adjacency& operator*() const { return *lists_; }
    const Adjacency* operator->() const { return lists_.get(); }

private:
    ListsOf lists_of_;
    std::uint64_t version_ = 0;  // a graph's version starts at 1: the first follow() takes
    std::shared_ptr<const Adjacency> lists_;
};

}  // namespace roadmesh
