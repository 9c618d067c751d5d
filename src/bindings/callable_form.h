// A callable's text in docstrings.h, read once: its Python signature line
// "name(params) -> result" taken apart, and the documentation after it.
#pragma once

#include <string>
#include <vector>

#include "binding_support.h"

namespace roadmesh::bindings::detail {

struct Param {
    std::string name;        // "self", "origin", ...
    std::string annotation;  // as written; empty when none
    std::string default_text;
    bool positional_only = false;
    bool keyword_only = false;
};

struct Form {
    std::string name;
    std::string params_text;  // "self, origin: str"
    std::string result;       // "None"; empty when none
    std::string body;         // the documentation
    std::vector<Param> params;
    std::vector<nb::object> defaults;  // per parameter after self
    bool method = false;
};

// Text outside brackets and quotes, split at each separator; trimmed of
// spaces.
std::vector<std::string> split_top(const std::string& s, const std::string& sep);
std::string trim(const std::string& s);

// The callables defined so far, by scope, for finish_surface().
struct Remembered {
    nb::handle scope;
    const Form* form;
};
std::vector<Remembered>& remembered();

}  // namespace roadmesh::bindings::detail
