// Reading a turn restrictions file: one forbidden turn a line, "from,to",
// byte for byte without the line feed (a carriage return, spaces and empty
// lines stay entries). A reader that keeps what it read asks again only when
// the file's identity has changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "roadmesh/searches/turn_table.h"

namespace roadmesh {

// What tells one version of a file from another without reading it.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && mtime_ns == o.mtime_ns;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

struct TurnRestrictionsRead {
    FileIdentity identity;
    std::optional<std::string> text;  // the whole file; none when it was known
};

// The distinct lines of a file's text (for_each_line).
TurnRestrictions turn_restriction_lines(std::string_view text);

// Opens the file at path and reads it, unless known is given and the file
// opened has that identity. Refuses as Hyperpath_TD::get_turn_restrictions.
TurnRestrictionsRead read_turn_restrictions_file(const std::string& path, const FileIdentity* known = nullptr);

}  // namespace roadmesh
