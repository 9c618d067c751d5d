// A caller's SQL boolean expression that goes into a WHERE clause of ours
// inside parentheses. It must stay one expression in that box: read with
// PostgreSQL's rules for string literals (with standard conforming strings),
// escape strings (E'...'), dollar-quoted strings and quoted identifiers,
// everything outside them must keep its parentheses balanced, never close
// one it did not open, and hold no semicolon and no comment. A NUL byte is
// refused anywhere.
#pragma once

#include <string>

namespace roadmesh {

// Throws InvalidInput naming the fault and its position.
void check_sql_condition(const std::string& condition);

}  // namespace roadmesh
