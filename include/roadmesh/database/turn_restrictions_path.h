// Where the time-dependent search reads the turn restrictions file: one
// setting of the process, which the Python package sets when it is imported
// (its data folder, or ROADMESH_TURN_RESTRICTIONS). Set and read under a
// lock, so a search on another thread takes either the old path or the new
// one, whole.
#pragma once

#include <string>

#include "roadmesh/searches/hyperpath_td.h"

namespace roadmesh {

void set_turn_restrictions_path(const std::string& path);

// The path set last; empty while none is.
std::string turn_restrictions_path();

// The file at that path, read now (Hyperpath_TD::get_turn_restrictions).
// With no path set, Error("Unable to open turn restrictions
// file: no path is set").
TurnRestrictions read_turn_restrictions();

}  // namespace roadmesh
