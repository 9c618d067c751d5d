// Where the time-dependent search reads the turn restrictions file: one
// setting of the process, which the Python package sets when it is imported
// (its data folder, or ROADMESH_TURN_RESTRICTIONS). Set and read under a
// lock, so a search on another thread takes either the old path or the new
// one, whole.
//
// The file is parsed again only when its identity (device, inode), size or
// modification time has changed, and turned into a graph's turn table once
// per graph version; every search still opens it, so a file removed or
// changed takes effect at the next search.
#pragma once

#include <memory>
#include <string>

#include "roadmesh/graph/graph.h"
#include "roadmesh/searches/hyperpath_td.h"
#include "roadmesh/searches/turn_table.h"

namespace roadmesh {

void set_turn_restrictions_path(const std::string& path);

// The path set last; empty while none is.
std::string turn_restrictions_path();

// The file at that path as it is now (Hyperpath_TD::get_turn_restrictions).
// With no path set, Error("Unable to open turn restrictions
// file: no path is set").
TurnRestrictions read_turn_restrictions();

// The forbidden turns of the file as it is now, among g's edges; refuses as
// read_turn_restrictions. Several threads may ask at once.
std::shared_ptr<const TurnTable> turn_table_of_file(const Graph& g);

}  // namespace roadmesh
