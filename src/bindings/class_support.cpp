// What every class of the module is given (binding_support.h): its stub
// line, construction through __init__, the refusal to pickle, and property
// setters' stub lines and refusals.
#include <cstring>
#include <string>

#include "binding_support.h"
#include "call_refusal.h"
#include "roadmesh/errors.h"

// The slot of a type's own call, which nanobind reads from its type slots.
#if !defined(Py_tp_vectorcall)
#define Py_tp_vectorcall 82
#endif

namespace roadmesh::bindings {

nb::sig stub_class(const char* name) {
    const std::string line = std::string("@disjoint_base\nclass ") + name + "(metaclass=_NanobindType)";
    return nb::sig(strdup(line.c_str()));  // the class keeps it
}

void refuse_pickling(nb::handle cls) {
    const std::string text = "Pickling of \"roadmesh." + nb::cast<std::string>(cls.attr("__name__")) +
                             "\" instances is not enabled";
    nb::cpp_function(
        [text](nb::handle) -> nb::object { throw Error(text); }, nb::is_method(), nb::scope(cls),
        nb::name("__reduce__"), nb::sig("def __reduce__(self) -> typing.NoReturn"));
}

nb::type_slots constructed_by_init() {
    // nanobind's own constructor call goes to the function it defined, past
    // the __init__ attribute; without it, Python looks __init__ up.
    static PyType_Slot slots[] = {{Py_tp_vectorcall, nullptr}, {0, nullptr}};
    return nb::type_slots(slots);
}

namespace detail {

const char* setter_signature(nb::handle getter, const char* name) {
    nb::object sigs = getter.attr("__nb_signature__");
    const std::string getter_sig = nb::cast<std::string>(nb::tuple(nb::tuple(sigs)[0])[0]);
    const auto arrow = getter_sig.rfind(" -> ");
    const std::string value_type = arrow == std::string::npos ? "object" : getter_sig.substr(arrow + 4);
    const std::string line = std::string("def ") + name + "(self, value: " + value_type + ", /) -> None";
    return strdup(line.c_str());  // kept by nanobind's signature, for the life of the module
}

void refuse_setting(nb::handle self, const std::string& qualname, const char* name, nb::handle value) {
    nb::object current = nb::getattr(self, name);
    const std::string text = qualname + " must be set to " +
                             nb::cast<std::string>(current.type().attr("__name__")) + ", not " +
                             python_type_name(value);
    throw nb::type_error(text.c_str());
}

}  // namespace detail

}  // namespace roadmesh::bindings
