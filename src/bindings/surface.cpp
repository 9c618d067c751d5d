// The callables Python sees: each defined nanobind function is put behind a
// small callable object that carries the text's __doc__ and __signature__
// (from which callable_stubs.py writes its stub line), passes every call
// straight on, and explains a call whose
// arguments no form of the function takes.
#include <climits>
#include <cstring>
#include <stdexcept>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "binding_support.h"
#include "roadmesh/errors.h"

// The slot of a type's own call, which nanobind reads from its type slots.
#if !defined(Py_tp_vectorcall)
#define Py_tp_vectorcall 82
#endif

#if defined(Py_LIMITED_API)
// The limited API names the member kinds with a Py_ prefix, and structmember.h has the older names
// for the same kinds. An OBJECT_EX member raises AttributeError when its field is null.
#define SURFACE_OBJECT Py_T_OBJECT_EX
#define SURFACE_SSIZE Py_T_PYSSIZET
#define SURFACE_READONLY Py_READONLY
#else
#include <structmember.h>
#define SURFACE_OBJECT T_OBJECT_EX
#define SURFACE_SSIZE T_PYSSIZET
#define SURFACE_READONLY READONLY
#endif

namespace roadmesh::bindings {

namespace detail {

// One parameter of a signature line, its parts kept as text.
struct Param {
    std::string name;        // "self", "origin", ...
    std::string annotation;  // as written; empty when none
    std::string default_text;
    bool positional_only = false;
    bool keyword_only = false;
};

// A binding text taken apart: the signature line in pieces and the documentation below it.
// Callables and nanobind definitions point into it, so a Form must stay where it is once form_of
// has handed it out.
struct Form {
    std::string name;
    std::string params_text;  // "self, origin: str"
    std::string result;       // "None"; empty when none
    std::string body;         // the documentation
    std::vector<Param> params;
    // Entry i belongs to params[i + 1] for a method, as self has no entry. An invalid object means
    // no default, which differs from a default of None.
    std::vector<nb::object> defaults;  // per parameter after self
    bool method = false;
};

namespace {

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string strip_newlines(const std::string& s) {
    const auto b = s.find_first_not_of('\n');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of('\n') - b + 1);
}

// Splits at each separator that stands outside brackets and quotes.
std::vector<std::string> split_top(const std::string& s, const std::string& sep) {
    // Example: "a: dict[str, int], b" split at "," gives "a: dict[str, int]" and " b"; the pieces
    // are not trimmed.
    std::vector<std::string> parts;
    int depth = 0;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            // Only the kind of quote that opened the string closes it, so "it's" in double quotes
            // stays whole.
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[' || c == '(' || c == '{') {
            ++depth;
        } else if (c == ']' || c == ')' || c == '}') {
            --depth;
        } else if (depth == 0 && s.compare(i, sep.size(), sep) == 0) {
            parts.push_back(s.substr(start, i - start));
            start = i + sep.size();
            // The loop's ++i then lands on the first character after the separator.
            i = start - 1;
        }
    }
    // The rest is added even when empty, so the result has at least one part, and parse may read
    // eq[0] without a test.
    parts.push_back(s.substr(start));
    return parts;
}

[[noreturn]] void bad_text(const char* text, const char* why) {
    throw std::logic_error(std::string("binding text ") + why + ": " + text);
}

// Reads "name(params) -> result" from the first line and the documentation from the lines after
// it. "find(self, id: str = 'a') -> int" gives the name find, the params self and id, the default
// 'a' and the result int. A malformed text throws logic_error. Needs the interpreter lock, since
// defaults are evaluated by Python.
std::unique_ptr<Form> parse(const char* text) {
    auto form = std::make_unique<Form>();
    const std::string all(text);
    const std::string first = all.substr(0, all.find('\n'));
    const auto open = first.find('(');
    if (open == std::string::npos || open == 0) bad_text(text, "opens with no signature line");
    form->name = first.substr(0, open);
    int depth = 0;
    std::size_t close = std::string::npos;
    // Counts brackets to find the one that closes the parameters, so those in tuple[int, int] or a
    // default of () do not end them early.
    for (std::size_t i = open; i < first.size(); ++i) {
        if (first[i] == '(' || first[i] == '[') ++depth;
        if (first[i] == ')' || first[i] == ']') --depth;
        if (depth == 0) {
            close = i;
            break;
        }
    }
    if (close == std::string::npos) bad_text(text, "has unbalanced brackets");
    form->params_text = first.substr(open + 1, close - open - 1);
    const std::string rest = first.substr(close + 1);
    // rfind at position 0 is a prefix test, and 4 is the length of the arrow with its spaces.
    if (rest.rfind(" -> ", 0) == 0)
        form->result = rest.substr(4);
    else if (!rest.empty())
        bad_text(text, "has text after the parameters other than a result");
    form->body = all.size() > first.size() ? strip_newlines(all.substr(first.size())) : "";

    bool keyword_only = false;
    if (!trim(form->params_text).empty()) {
        for (const std::string& raw : split_top(form->params_text, ",")) {
            const std::string p = trim(raw);
            if (p == "/") {
                // The slash comes after the parameters it governs, so those already read are
                // marked, self among them.
                for (Param& before : form->params) before.positional_only = true;
                continue;
            }
            if (p == "*") {
                keyword_only = true;
                continue;
            }
            Param param;
            param.keyword_only = keyword_only;
            std::vector<std::string> eq = split_top(p, "=");
            const std::string decl = trim(eq[0]);
            // Cut from p and not taken from eq[1], so a default that holds a further = keeps its
            // whole text.
            if (eq.size() > 1) param.default_text = trim(p.substr(eq[0].size() + 1));
            const auto colon = decl.find(':');
            param.name = trim(decl.substr(0, colon));
            if (colon != std::string::npos) param.annotation = trim(decl.substr(colon + 1));
            form->params.push_back(param);
        }
    }
    form->method = !form->params.empty() && form->params[0].name == "self";
    const nb::object literal = nb::module_::import_("ast").attr("literal_eval");
    for (std::size_t i = form->method ? 1 : 0; i < form->params.size(); ++i) {
        const Param& p = form->params[i];
        // literal_eval takes Python literals only; a default written as a name or a call raises
        // here.
        form->defaults.push_back(p.default_text.empty() ? nb::object() : literal(p.default_text));
    }
    return form;
}

// Keyed by the address of the text, not its characters, so a text must be passed as the same
// pointer to find its Form again. The map is never destroyed, which keeps static destructors from
// releasing the Python defaults after the interpreter has ended.
std::unordered_map<const char*, std::unique_ptr<Form>>& forms() {
    static auto* all = new std::unordered_map<const char*, std::unique_ptr<Form>>();
    return *all;
}

// A name to be wrapped by finish_surface. The scope is a borrowed handle and must live until then.
struct Remembered {
    nb::handle scope;
    const Form* form;
};

std::vector<Remembered>& remembered() {
    static auto* all = new std::vector<Remembered>();
    return *all;
}

}  // namespace

// Parses a text at its first use and returns the same Form afterwards. The unique_ptr keeps the
// Form's address fixed when the map grows, so references and name pointers handed out earlier stay
// good.
const Form& form_of(const char* text) {
    auto& all = forms();
    auto found = all.find(text);
    if (found == all.end()) found = all.emplace(text, parse(text)).first;
    return *found->second;
}

const char* form_name(const Form& form) { return form.name.c_str(); }

std::size_t param_count(const Form& form) { return form.params.size() - (form.method ? 1 : 0); }

// i counts from the first parameter after self, as in param_count and param_default.
const Param& param_after_self(const Form& form, std::size_t i) { return form.params[i + (form.method ? 1 : 0)]; }

const char* param_name(const Form& form, std::size_t i) {
    const Param& p = param_after_self(form, i);
    // Null stands for a parameter that cannot be passed by keyword.
    return p.positional_only ? nullptr : p.name.c_str();
}

nb::object param_default(const Form& form, std::size_t i) { return form.defaults[i]; }

// Catches a text that has drifted from its function: "f(self, a, b)" needs a method with two C++
// parameters besides self.
void check_arity(const Form& form, std::size_t cpp_params, bool method) {
    if (form.method != method || param_count(form) != cpp_params)
        throw std::logic_error("binding of " + form.name + ": the text's parameters do not match the C++ callable's");
}

// Overloads share one nanobind function, so a name is noted once per scope. The first text defined
// therefore supplies the __doc__ and __signature__ of them all.
void remember(nb::handle scope, const Form& form) {
    for (const Remembered& r : remembered())
        if (r.scope.is(scope) && r.form->name == form.name) return;
    remembered().push_back({scope, &form});
}

}  // namespace detail

using detail::Form;

namespace {

// ---- What Python sees --------------------------------------------------

struct Callable {
    // The object header must come first. The interpreter finds vectorcall through the offset in
    // callable_members, and the PyObject fields are owned references that callable_dealloc
    // releases.
    PyObject_HEAD
    vectorcallfunc vectorcall;
    PyObject* func;      // the nanobind function
    PyObject* doc;       // __doc__
    PyObject* name;      // __name__
    PyObject* qualname;  // __qualname__
    PyObject* module;    // __module__
    PyObject* signature; // inspect.Signature, made on first use
    const Form* form;
};

// Py_NewRef, which Python 3.9 lacks.
PyObject* new_reference(PyObject* obj) {
    Py_INCREF(obj);
    return obj;
}

PyTypeObject* callable_type = nullptr;
PyObject* method_type = nullptr;       // types.MethodType
PyObject* annotation_type = nullptr;   // _Annotation
PyObject* module_dict = nullptr;       // roadmesh._roadmesh's namespace

// noexcept because it runs inside a C slot, through which no C++ exception may pass.
void explain(Callable* self, PyObject* const* args, std::size_t nargs, PyObject* kwnames) noexcept;

PyObject* callable_vectorcall(PyObject* self, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    Callable* c = reinterpret_cast<Callable*>(self);
    // nargsf goes on unchanged, flag bit included; only the count for explain has the flag
    // stripped. A call that succeeds pays one test beyond the forwarding.
    PyObject* result = PyObject_Vectorcall(c->func, args, nargsf, kwnames);
    if (NB_UNLIKELY(result == nullptr)) explain(c, args, PyVectorcall_NARGS(nargsf), kwnames);
    return result;
}

// Makes the object behave as a function in a class: read from the class it is itself, read from an
// instance it becomes a bound method, so a.f(x) calls f(a, x).
PyObject* callable_get(PyObject* self, PyObject* obj, PyObject*) {
    if (obj == nullptr || obj == Py_None) return new_reference(self);
    PyObject* pair[2] = {self, obj};
    return PyObject_Vectorcall(method_type, pair, 2, nullptr);
}

PyObject* callable_repr(PyObject* self) {
    return PyUnicode_FromFormat("<function %U>", reinterpret_cast<Callable*>(self)->qualname);
}

nb::object make_signature(const Form& form);

// Built on first request and cached, so importing the module does not build Signature objects. On
// a Python error it returns null with the error set and caches nothing, so the next request tries
// again.
PyObject* callable_signature(PyObject* self, void*) {
    Callable* c = reinterpret_cast<Callable*>(self);
    if (c->signature == nullptr) {
        try {
            c->signature = make_signature(*c->form).release().ptr();
        } catch (nb::python_error& e) {
            e.restore();
            return nullptr;
        }
    }
    return new_reference(c->signature);
}

// Methods pickle by name, as Python functions do.
PyObject* callable_reduce(PyObject* self, PyObject*) { return new_reference(reinterpret_cast<Callable*>(self)->qualname); }

void callable_dealloc(PyObject* self) {
    Callable* c = reinterpret_cast<Callable*>(self);
    Py_XDECREF(c->func);
    Py_XDECREF(c->doc);
    Py_XDECREF(c->name);
    Py_XDECREF(c->qualname);
    Py_XDECREF(c->module);
    Py_XDECREF(c->signature);
    // Instances of a type made from a spec hold a reference to it. The type is read before the
    // memory is freed and released after, since tp_free is still needed in between.
    PyTypeObject* tp = Py_TYPE(self);
    freefunc free = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
    free(self);
    Py_DECREF(tp);
}

// __vectorcalloffset__ is how a type made from a spec says where its vectorcall pointer lies.
// __module__ alone among the attributes can be set from Python.
PyMemberDef callable_members[] = {
    {"__vectorcalloffset__", SURFACE_SSIZE, offsetof(Callable, vectorcall), SURFACE_READONLY, nullptr},
    {"__doc__", SURFACE_OBJECT, offsetof(Callable, doc), SURFACE_READONLY, nullptr},
    {"__name__", SURFACE_OBJECT, offsetof(Callable, name), SURFACE_READONLY, nullptr},
    {"__qualname__", SURFACE_OBJECT, offsetof(Callable, qualname), SURFACE_READONLY, nullptr},
    {"__module__", SURFACE_OBJECT, offsetof(Callable, module), 0, nullptr},
    {nullptr, 0, 0, 0, nullptr}};

// inspect.signature looks for this attribute.
PyGetSetDef callable_getset[] = {{"__signature__", callable_signature, nullptr, nullptr, nullptr},
                                 {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyMethodDef callable_methods[] = {{"__reduce__", callable_reduce, METH_NOARGS, nullptr},
                                  {nullptr, nullptr, 0, nullptr}};

// PyVectorcall_Call turns a call made with a tuple and dict into a vectorcall, so both ways of
// calling reach callable_vectorcall.
PyType_Slot callable_slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(callable_dealloc)},
                                {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
                                {Py_tp_descr_get, reinterpret_cast<void*>(callable_get)},
                                {Py_tp_repr, reinterpret_cast<void*>(callable_repr)},
                                {Py_tp_members, callable_members},
                                {Py_tp_getset, callable_getset},
                                {Py_tp_methods, callable_methods},
                                {0, nullptr}};

// The method descriptor flag lets the interpreter call a.f(x) as f(a, x) without making a bound
// method; it holds because callable_get binds in just that way.
PyType_Spec callable_spec = {"roadmesh.function", sizeof(Callable), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR,
                             callable_slots};

// Wraps func in a Callable that owns a reference to it. The type and MethodType are fetched at the
// first call and kept for the life of the process.
nb::object make_callable(nb::handle func, const Form& form, const std::string& qualname) {
    if (callable_type == nullptr) {
        callable_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&callable_spec));
        if (callable_type == nullptr) throw nb::python_error();
        method_type = nb::object(nb::module_::import_("types").attr("MethodType")).release().ptr();
    }
    // The allocation zeroes the fields, so vectorcall must be set before the object can be called.
    PyObject* obj = PyType_GenericAlloc(callable_type, 0);
    if (obj == nullptr) throw nb::python_error();
    Callable* c = reinterpret_cast<Callable*>(obj);
    c->vectorcall = callable_vectorcall;
    c->func = nb::borrow(func).release().ptr();
    c->doc = nb::str(form.body.c_str()).release().ptr();
    c->name = nb::str(form.name.c_str()).release().ptr();
    c->qualname = nb::str(qualname.c_str()).release().ptr();
    c->module = nb::str("roadmesh").release().ptr();
    c->signature = nullptr;
    // A plain pointer: forms() keeps the Form for good.
    c->form = &form;
    return nb::steal(obj);
}

// ---- Signatures ---------------------------------------------------------

struct AnnotationText {
    explicit AnnotationText(std::string t) : text(std::move(t)) {}
    std::string text;
};

// inspect prints such an object by its repr, which is the bare text; a plain str would appear in
// quotes.
nb::object annotation(const std::string& text) {
    return nb::handle(annotation_type)(nb::str(text.c_str()));
}

nb::object make_signature(const Form& form) {
    const nb::module_ inspect = nb::module_::import_("inspect");
    const nb::object parameter = inspect.attr("Parameter");
    const nb::object empty = parameter.attr("empty");
    nb::list params;
    const std::size_t first = form.method ? 1 : 0;
    for (std::size_t i = 0; i < form.params.size(); ++i) {
        const detail::Param& p = form.params[i];
        const char* kind = p.positional_only ? "POSITIONAL_ONLY"
                           : p.keyword_only  ? "KEYWORD_ONLY"
                                             : "POSITIONAL_OR_KEYWORD";
        // The test of i comes first because i - first would wrap around for self, which has no
        // entry in defaults.
        nb::object def = i >= first && form.defaults[i - first].is_valid() ? form.defaults[i - first] : empty;
        nb::object ann = p.annotation.empty() ? empty : annotation(p.annotation);
        params.append(parameter(nb::str(p.name.c_str()), parameter.attr(kind), nb::arg("default") = def,
                                nb::arg("annotation") = ann));
    }
    nb::object result = form.result.empty() ? inspect.attr("Signature").attr("empty") : annotation(form.result);
    return inspect.attr("Signature")(params, nb::arg("return_annotation") = result);
}

// ---- Explaining a refused call ------------------------------------------

std::string python_type_name(nb::handle value) {
    nb::handle kind = value.type();
    const std::string module = nb::cast<std::string>(kind.attr("__module__"));
    const std::string qualname = nb::cast<std::string>(kind.attr("__qualname__"));
    // Builtins and this package's classes go by their bare name, so int stays int while a numpy
    // item reads numpy.float32.
    if (module == "builtins" || module == "roadmesh" || module == "roadmesh._roadmesh") return qualname;
    return module + "." + qualname;
}

// The class a name in an annotation stands for: a builtin or a class of
// the module.
nb::object resolve(const std::string& name) {
    // Builtins are searched first. The lookups give borrowed references, and an invalid object
    // means the name is in neither.
    for (PyObject* ns : {PyEval_GetBuiltins(), module_dict}) {
        PyObject* found = ns ? PyDict_GetItemString(ns, name.c_str()) : nullptr;
        if (found != nullptr) return nb::borrow(found);
    }
    return nb::object();
}

// "list[str]" gives "list"; without a bracket the whole text comes back.
std::string origin_of(const std::string& alternative) { return alternative.substr(0, alternative.find('[')); }

// A shallow test that chooses the wording of a refusal and does not decide whether a call runs.
// Where it cannot tell, it says true, so that no argument is blamed wrongly. Item types inside
// brackets are not looked at.
bool accepts(nb::handle value, const std::string& annotation_text) {
    for (const std::string& raw : detail::split_top(annotation_text, "|")) {
        const std::string alt = detail::trim(raw);
        const std::string origin = origin_of(alt);
        if (alt == "object") return true;
        if (alt == "None") {
            if (value.is_none()) return true;
            continue;
        }
        if (alt == "float") {
            // An int passes for float, as it does in the caster of Real.
            if (PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr())) return true;
            continue;
        }
        // Read later through Python's own protocols: anything gets that far.
        if (origin == "Sequence" || origin == "Iterable") return true;
        nb::object cls = resolve(origin);
        if (!cls.is_valid()) return true;
        const int is = PyObject_IsInstance(value.ptr(), cls.ptr());
        // A failed instance check counts as no match; its error must not stay set while the other
        // alternatives are tried.
        if (is < 0) PyErr_Clear();
        if (is > 0) return true;
    }
    return false;
}

// "list[str] | None" becomes "list or None".
std::string describe(const std::string& annotation_text) {
    std::string out;
    for (const std::string& raw : detail::split_top(annotation_text, "|")) {
        if (!out.empty()) out += " or ";
        out += origin_of(detail::trim(raw));
    }
    return out;
}

// Finds the first reason that fits: an unknown keyword, arguments that do not bind to the
// signature, one argument of the wrong type, and failing these a list of the types given. It
// judges by the callable's one remembered form.
std::string refusal(Callable* c, PyObject* const* args, std::size_t nargs, PyObject* kwnames) {
    const Form& form = *c->form;
    const std::string qualname = nb::cast<std::string>(nb::handle(c->qualname));
    const std::string call = qualname + "()";
    nb::list positional;
    for (std::size_t i = 0; i < nargs; ++i) positional.append(nb::handle(args[i]));
    nb::dict keywords;
    const Py_ssize_t nkw = kwnames ? PyTuple_Size(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        nb::handle key(PyTuple_GetItem(kwnames, k));
        const std::string name = nb::cast<std::string>(key);
        bool known = false;
        // The name of a positional-only parameter counts as unknown here, since it cannot be used
        // as a keyword.
        for (const detail::Param& p : form.params) known |= p.name == name && !p.positional_only;
        if (!known) return call + " got an unexpected keyword argument '" + name + "'";
        // In a vectorcall the keyword values follow the nargs positional ones, in the order of
        // kwnames.
        keywords[key] = nb::handle(args[nargs + static_cast<std::size_t>(k)]);
    }
    nb::object signature = nb::steal(callable_signature(reinterpret_cast<PyObject*>(c), nullptr));
    if (!signature.is_valid()) throw nb::python_error();
    nb::object bound;
    try {
        // Python's own binding finds missing, surplus and doubled arguments, and its message
        // becomes the reason.
        bound = signature.attr("bind")(*nb::tuple(positional), **keywords);
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_TypeError)) throw;
        return call + ": " + nb::cast<std::string>(nb::str(e.value()));
    }
    nb::dict arguments = nb::borrow<nb::dict>(bound.attr("arguments"));
    std::string given;
    for (auto [key, value] : arguments) {
        const std::string name = nb::cast<std::string>(key);
        if (name == "self") continue;
        for (const detail::Param& p : form.params)
            if (p.name == name && !p.annotation.empty() && !accepts(value, p.annotation))
                return call + ": argument '" + name + "' must be " + describe(p.annotation) + ", not " +
                       python_type_name(value);
        given += (given.empty() ? "" : ", ") + name + "=" + python_type_name(value);
    }
    // Reached when each argument looks right by itself, for instance a list whose items were
    // refused.
    return call + ": no accepted form takes (" + given + "); accepted: " + form.name +
           nb::cast<std::string>(nb::str(signature));
}

// nanobind's text when no form of the function takes the arguments. The
// same error from a call further in passes unchanged.
bool refused_here(Callable* c, const std::string& message) {
    nb::object nb_name = nb::handle(c->func).attr("__name__");
    const std::string prefix = nb::cast<std::string>(nb_name) + "(): incompatible function arguments";
    // Only a message that starts with this function's own name is a refusal of this call; compare
    // also copes with a shorter message.
    return message.compare(0, prefix.size(), prefix) == 0;
}

// Replaces nanobind's refusal by the text of refusal. Other errors are left as they were, and if
// the explaining fails, that failure is raised instead. One error is set on return in each case.
void explain(Callable* c, PyObject* const* args, std::size_t nargs, PyObject* kwnames) noexcept {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
    // Takes the pending error out of the interpreter, so the Python calls below start with none
    // set; each path from here must set one again.
    nb::python_error error;
    try {
        if (!refused_here(c, nb::cast<std::string>(nb::str(error.value())))) {
            error.restore();
            return;
        }
        const std::string text = refusal(c, args, nargs, kwnames);
        PyErr_SetString(PyExc_TypeError, text.c_str());
    } catch (nb::python_error& e) {
        e.restore();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
}

// A class Graph gives "Graph.", a module nothing, so the qualified names read Graph.f or f.
std::string class_prefix(nb::handle scope) {
    if (PyModule_Check(scope.ptr())) return "";
    return nb::cast<std::string>(scope.attr("__name__")) + ".";
}

}  // namespace

// ---- The definitions' side -----------------------------------------------

// The texts of the earlier framework's conversion to a C int.
Int::operator int() const {
    // Tested first, because value is then just the -1 of the failed conversion and would pass as
    // an int. Otherwise 2147483647 is the largest accepted, and 2147483648 reports positive
    // overflow.
    if (beyond_long) throw std::overflow_error("Python int too large to convert to C long");
    if (value > INT_MAX) throw std::overflow_error("bad numeric conversion: positive overflow");
    if (value < INT_MIN) throw std::overflow_error("bad numeric conversion: negative overflow");
    return static_cast<int>(value);
}

nb::sig stub_class(const char* name) {
    const std::string line = std::string("@disjoint_base\nclass ") + name + "(metaclass=_NanobindType)";
    return nb::sig(strdup(line.c_str()));  // the class keeps it
}

// copy and pickle both end at __reduce__, which here throws. The text is captured by value because
// the function outlives this call. It is not remembered, so finish_surface leaves it unwrapped.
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
    // The array is static because nb::type_slots carries only a pointer to it.
    return nb::type_slots(slots);
}

namespace detail {

// Derives a setter's stub line from its getter's: "def length(self) -> float" gives "def
// length(self, value: float, /) -> None". The last arrow is the one sought, and without one the
// value is typed object.
const char* setter_signature(nb::handle getter, const char* name) {
    nb::object sigs = getter.attr("__nb_signature__");
    const std::string getter_sig = nb::cast<std::string>(nb::tuple(nb::tuple(sigs)[0])[0]);
    const auto arrow = getter_sig.rfind(" -> ");
    const std::string value_type = arrow == std::string::npos ? "object" : getter_sig.substr(arrow + 4);
    const std::string line = std::string("def ") + name + "(self, value: " + value_type + ", /) -> None";
    return strdup(line.c_str());  // kept by nanobind's signature, for the life of the module
}

// Reads the attribute's present value to name the type it takes, as in "Edge.length must be set to
// float, not str". It always throws.
void refuse_setting(nb::handle self, const std::string& qualname, const char* name, nb::handle value) {
    nb::object current = nb::getattr(self, name);
    const std::string text = qualname + " must be set to " +
                             nb::cast<std::string>(current.type().attr("__name__")) + ", not " +
                             python_type_name(value);
    throw nb::type_error(text.c_str());
}

}  // namespace detail

void finish_surface(nb::module_& m) {
    // PyModule_GetDict lends its reference, so one is taken for resolve to use later.
    module_dict = nb::borrow(PyModule_GetDict(m.ptr())).release().ptr();
    nb::class_<AnnotationText>(m, "_Annotation", "An annotation of a signature, shown as the documentation writes it.")
        .def(nb::init<std::string>())
        .def_ro("text", &AnnotationText::text)
        .def("__repr__", [](const AnnotationText& a) { return a.text; });
    // A borrowed pointer; the module's attribute keeps the class alive.
    annotation_type = m.attr("_Annotation").ptr();

    // Swaps each remembered function for its Callable. This waits until the definitions are done
    // because nanobind adds an overload to the function it finds under that name, and a wrapper
    // there would hide it.
    for (const detail::Remembered& r : detail::remembered()) {
        nb::object func = nb::getattr(r.scope, r.form->name.c_str());
        nb::setattr(r.scope, r.form->name.c_str(),
                    make_callable(func, *r.form, class_prefix(r.scope) + r.form->name));
    }
    // The borrowed scopes are not needed again, while the Forms stay for the callables that point
    // to them.
    detail::remembered().clear();
}

}  // namespace roadmesh::bindings

namespace nanobind::detail {

// Accepts an int of whatever size and notes overflow, so a number out of range fails later with
// the OverflowError of Int's conversion and not as an argument of the wrong type. A float is
// refused, not cut to an int.
bool type_caster<roadmesh::bindings::Int>::from_python(handle src, uint32_t, cleanup_list*) noexcept {
    if (!PyLong_Check(src.ptr())) return false;
    int overflow = 0;
    value.value = PyLong_AsLongLongAndOverflow(src.ptr(), &overflow);
    value.beyond_long = overflow != 0;
    return true;
}

bool type_caster<roadmesh::bindings::Real>::from_python(handle src, uint32_t, cleanup_list*) noexcept {
    if (!PyFloat_Check(src.ptr()) && !PyLong_Check(src.ptr())) return false;
    value.value = PyFloat_AsDouble(src.ptr());
    // -1.0 may be a real value, so the pending error decides. An int too large for a double, such
    // as 10**400, is refused, with its error cleared because a caster reports by its return value.
    if (value.value == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return true;
}

}  // namespace nanobind::detail
