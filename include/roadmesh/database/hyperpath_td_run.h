// The time-dependent search as the road database helper feeds it: the
// graph's links (drmhelper.h), its open profile store and the turn
// restrictions file the process's setting names (turn_restrictions_path.h),
// through the runs every link source shares (link_source_runs.h).
#pragma once

#include "roadmesh/database/drmhelper.h"
#include "roadmesh/searches/link_source_runs.h"
