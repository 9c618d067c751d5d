#include "roadmesh/database/turn_restrictions_path.h"

#include <mutex>
#include <stdexcept>

#include "roadmesh/errors.h"
#include "roadmesh/graph/change_stamp.h"
#include "roadmesh/searches/turn_restrictions_file.h"

namespace roadmesh {

namespace {

std::mutex path_mutex;
std::string& path_setting() {
    static std::string path;
    return path;
}

// The file as parsed last; stamp tells its contents from any parsed later.
struct ParsedFile {
    std::string path;
    FileIdentity identity;
    std::shared_ptr<const std::string> text;
    std::uint64_t stamp = 0;
};

// Held while a changed file is parsed, so that threads asking at once parse
// it once.
std::mutex parsed_mutex;
ParsedFile& parsed_file() {
    static ParsedFile parsed;
    return parsed;
}

// The file's text as it is now, opening it every time (a missing file fails
// every search) but reading it only when it changed.
ParsedFile current_file() {
    const std::string path = turn_restrictions_path();
    if (path.empty()) throw Error("Unable to open turn restrictions file: no path is set");
    std::lock_guard<std::mutex> lock(parsed_mutex);
    ParsedFile& last = parsed_file();
    const bool known = last.text && last.path == path;
    TurnRestrictionsRead read = read_turn_restrictions_file(path, known ? &last.identity : nullptr);
    if (read.text) {
        auto text = std::make_shared<const std::string>(std::move(*read.text));
        last.path = path;
        last.identity = read.identity;
        last.text = std::move(text);
        last.stamp = next_change_stamp();
    }
    return last;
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

TurnRestrictions read_turn_restrictions() { return turn_restriction_lines(*current_file().text); }

std::shared_ptr<const TurnTable> turn_table_of_file(const Graph& g) {
    const ParsedFile file = current_file();
    return graph_turn_table(g, file.stamp, *file.text);
}

}  // namespace roadmesh
