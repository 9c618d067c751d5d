#include "roadmesh/database/turn_restrictions_path.h"

#include <mutex>
#include <stdexcept>

#include "roadmesh/errors.h"

namespace roadmesh {

namespace {

std::mutex path_mutex;
std::string& path_setting() {
    static std::string path;
    return path;
}

}  // namespace

void set_turn_restrictions_path(const std::string& path) {
    std::string copy(path);  // made before the lock: an allocation that fails changes nothing
    std::lock_guard<std::mutex> lock(path_mutex);
    path_setting().swap(copy);
}

std::string turn_restrictions_path() {
    std::lock_guard<std::mutex> lock(path_mutex);
    return path_setting();
}

TurnRestrictions read_turn_restrictions() {
    const std::string path = turn_restrictions_path();
    if (path.empty()) throw Error("Unable to open turn restrictions file: no path is set");
    return Hyperpath_TD::get_turn_restrictions(path);
}

}  // namespace roadmesh
