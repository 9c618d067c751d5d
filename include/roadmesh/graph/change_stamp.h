// Process-wide unique stamps for "this content changed": a cache keyed by
// (object, stamp) never mistakes a new object at a freed address, or an
// object changed since, for the content it was built from.
#pragma once

#include <atomic>
#include <cstdint>

namespace roadmesh {

inline std::uint64_t next_change_stamp() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace roadmesh
