// The TypeError text for a call that no form of a callable takes, in
// Python's terms: an unexpected keyword, what inspect's binding says (a
// missing or surplus argument), the first argument whose type the
// callable's text does not admit ("argument 'origin' must be str, not
// int"), else the forms accepted.
#pragma once

#include <string>

#include "callable_form.h"

namespace roadmesh::bindings::detail {

// qualname: "Dijkstra.run"; signature: the callable's inspect.Signature;
// args and kwnames as a vectorcall gives them.
std::string refusal_text(const Form& form, const std::string& qualname, nb::handle signature, PyObject* const* args,
                         std::size_t nargs, PyObject* kwnames);

// The name of value's type as the texts show it: bare for builtins and the
// module's classes, else qualified by its module ("numpy.int64").
std::string python_type_name(nb::handle value);

// The namespace where the names in annotations are looked up after the
// builtins: the module's.
void set_annotation_namespace(nb::handle module_dict);

}  // namespace roadmesh::bindings::detail
