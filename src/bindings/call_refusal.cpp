/*
 * Words the message for a refused call and names types for such messages. refusal_text rebuilds
 * the call from its vectorcall arrays, binds it to the signature, then holds the bound values
 * against the annotation text of their parameters through accepts, which finds classes with
 * resolve. The lookup reads the builtins and the dictionary left by set_annotation_namespace, the
 * one piece of state shared here. The check is looser than a real conversion, so a value it lets
 * through may still be what the call was refused for.
 */
#include "call_refusal.h"

namespace roadmesh::bindings::detail {

namespace {

// Null until set_annotation_namespace runs; resolve then searches the builtins alone.
PyObject* module_dict = nullptr;

}  // namespace

std::string python_type_name(nb::handle value) {
    nb::handle kind = value.type();
    const std::string module = nb::cast<std::string>(kind.attr("__module__"));
    const std::string qualname = nb::cast<std::string>(kind.attr("__qualname__"));
    if (module == "builtins" || module == "roadmesh" || module == "roadmesh._roadmesh") return qualname;
    return module + "." + qualname;
}

}  // namespace roadmesh::bindings::detail

namespace roadmesh::bindings {

// The full API reads the name the type was declared with. The limited API hides that field, so the
// name is put together from attributes, and there only builtins go bare.
std::string type_name_of(nb::handle obj) {
#if defined(Py_LIMITED_API)
    nb::handle kind = obj.type();
    const std::string module = nb::cast<std::string>(kind.attr("__module__"));
    const std::string qualname = nb::cast<std::string>(kind.attr("__qualname__"));
    return module == "builtins" ? qualname : module + "." + qualname;
#else
    return Py_TYPE(obj.ptr())->tp_name;
#endif
}

}  // namespace roadmesh::bindings

namespace roadmesh::bindings::detail {

// The released reference is kept, so the dictionary outlives the handle passed in.
void set_annotation_namespace(nb::handle dict) { module_dict = nb::borrow(dict).release().ptr(); }

namespace {

// The class a name in an annotation stands for: a builtin or a class of
// the module.
nb::object resolve(const std::string& name) {
    // Builtins come first and win over a module class of the same name. The lookup yields a
    // borrowed reference, hence the borrow before returning.
    for (PyObject* ns : {PyEval_GetBuiltins(), module_dict}) {
        PyObject* found = ns ? PyDict_GetItemString(ns, name.c_str()) : nullptr;
        if (found != nullptr) return nb::borrow(found);
    }
    // An invalid object means an unknown name, which accepts takes as a match rather than blame an
    // argument it cannot judge.
    return nb::object();
}

// "dict[str, int]" gives "dict"; without a bracket, find returns npos and the whole text stays.
std::string origin_of(const std::string& alternative) { return alternative.substr(0, alternative.find('[')); }

// True as soon as one alternative of the union admits the value. Only the part before a bracket is
// tested, so ["a"] passes for "list[int]", while 3 against "str | None" fails both alternatives
// and gives false.
bool accepts(nb::handle value, const std::string& annotation_text) {
    for (const std::string& raw : split_top(annotation_text, "|")) {
        const std::string alt = trim(raw);
        const std::string origin = origin_of(alt);
        if (alt == "object") return true;
        if (alt == "None") {
            if (value.is_none()) return true;
            continue;
        }
        // An int is admitted where a float is asked for, and so is a bool, which is a subclass of
        // int.
        if (alt == "float") {
            if (PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr())) return true;
            continue;
        }
        // Read later through Python's own protocols: anything gets that far.
        if (origin == "Sequence" || origin == "Iterable") return true;
        nb::object cls = resolve(origin);
        if (!cls.is_valid()) return true;
        const int is = PyObject_IsInstance(value.ptr(), cls.ptr());
        // A failed instance check counts as no match; its error must not stay pending during the
        // Python calls that follow.
        if (is < 0) PyErr_Clear();
        if (is > 0) return true;
    }
    return false;
}

std::string describe(const std::string& annotation_text) {
    std::string out;
    for (const std::string& raw : split_top(annotation_text, "|")) {
        if (!out.empty()) out += " or ";
        out += origin_of(trim(raw));
    }
    return out;
}

}  // namespace

// args holds the nargs positional values, self among them for a method, followed by one value for
// each name in kwnames. The checks run in order and the first that fails gives the text.
std::string refusal_text(const Form& form, const std::string& qualname, nb::handle signature, PyObject* const* args,
                         std::size_t nargs, PyObject* kwnames) {
    const std::string call = qualname + "()";
    nb::list positional;
    for (std::size_t i = 0; i < nargs; ++i) positional.append(nb::handle(args[i]));
    nb::dict keywords;
    const Py_ssize_t nkw = kwnames ? PyTuple_Size(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        nb::handle key(PyTuple_GetItem(kwnames, k));
        const std::string name = nb::cast<std::string>(key);
        bool known = false;
        // A positional-only parameter passed by keyword counts as unknown.
        for (const Param& p : form.params) known |= p.name == name && !p.positional_only;
        if (!known) return call + " got an unexpected keyword argument '" + name + "'";
        keywords[key] = nb::handle(args[nargs + static_cast<std::size_t>(k)]);
    }
    nb::object bound;
    try {
        bound = signature.attr("bind")(*nb::tuple(positional), **keywords);
    } catch (nb::python_error& e) {
        // Binding reports a missing or surplus argument as TypeError; other errors go on to the
        // caller.
        if (!e.matches(PyExc_TypeError)) throw;
        return call + ": " + nb::cast<std::string>(nb::str(e.value()));
    }
    // Holds only the arguments the caller gave, since bind does not fill in defaults.
    nb::dict arguments = nb::borrow<nb::dict>(bound.attr("arguments"));
    std::string given;
    for (auto [key, value] : arguments) {
        const std::string name = nb::cast<std::string>(key);
        if (name == "self") continue;
        for (const Param& p : form.params)
            if (p.name == name && !p.annotation.empty() && !accepts(value, p.annotation))
                return call + ": argument '" + name + "' must be " + describe(p.annotation) + ", not " +
                       python_type_name(value);
        given += (given.empty() ? "" : ", ") + name + "=" + python_type_name(value);
    }
    return call + ": no accepted form takes (" + given + "); accepted: " + form.name +
           nb::cast<std::string>(nb::str(signature));
}

}  // namespace roadmesh::bindings::detail
