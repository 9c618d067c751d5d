// Paths fixed when the module is built. ROADMESH_WORKING_DIRECTORY is the
// project root, an absolute path without a trailing "/", set by the build.
#pragma once

#include <string>

namespace roadmesh {

#ifndef ROADMESH_WORKING_DIRECTORY
#error "ROADMESH_WORKING_DIRECTORY must name the project root"
#endif

const std::string WORKING_DIRECTORY = ROADMESH_WORKING_DIRECTORY;
const std::string TURN_RESTRICTIONS_CSV_PATH = WORKING_DIRECTORY + "/data/turn_restrictions.csv";

}  // namespace roadmesh
