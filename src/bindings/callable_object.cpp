// The callables Python sees: each defined nanobind function is put behind a
// small callable object that carries the text's __doc__ and __signature__
// (from which callable_stubs.py writes its stub line), passes every call
// straight on, and explains a call whose arguments no form of the function
// takes (call_refusal.h). Methods bind as Python functions do; the type
// tells CPython to call them with self in place, so a method call costs one
// vectorcall more than nanobind's own.
#include <string>

#include "binding_support.h"
#include "call_refusal.h"
#include "callable_form.h"

#if defined(Py_LIMITED_API)
// One set of names for the member table below: the limited API takes them from Python.h, other
// builds from structmember.h.
#define CALLABLE_OBJECT Py_T_OBJECT_EX
#define CALLABLE_SSIZE Py_T_PYSSIZET
#define CALLABLE_READONLY Py_READONLY
#else
#include <structmember.h>
#define CALLABLE_OBJECT T_OBJECT_EX
#define CALLABLE_SSIZE T_PYSSIZET
#define CALLABLE_READONLY READONLY
#endif

namespace roadmesh::bindings {

using detail::Form;
using detail::Param;

namespace {

// Instances own references to the Python objects they hold. The vectorcall field must be filled in
// for each instance, since CPython finds it by the offset given in callable_members.
struct Callable {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    PyObject* func;      // the nanobind function
    PyObject* doc;       // __doc__
    PyObject* name;      // __name__
    PyObject* qualname;  // __qualname__
    PyObject* module;    // __module__
    PyObject* signature; // inspect.Signature, made on first use
    // Not owned; it points into the cache of form_of, which is never freed.
    const Form* form;
};

// Py_NewRef, which Python 3.9 lacks.
PyObject* new_reference(PyObject* obj) {
    Py_INCREF(obj);
    return obj;
}

// Created by the first make_callable and kept for the life of the process, as is method_type.
PyTypeObject* callable_type = nullptr;
PyObject* method_type = nullptr;       // types.MethodType
PyObject* annotation_type = nullptr;   // _Annotation

// Declared early because the call path uses it, while its definition needs the signature code
// further down.
void explain(Callable* self, PyObject* const* args, std::size_t nargs, PyObject* kwnames) noexcept;

// nargsf goes on with its flag bits intact, so the inner function may use the same calling
// shortcuts; PyVectorcall_NARGS strips them for explain. A successful call pays only for the null
// test.
PyObject* callable_vectorcall(PyObject* self, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    Callable* c = reinterpret_cast<Callable*>(self);
    PyObject* result = PyObject_Vectorcall(c->func, args, nargsf, kwnames);
    if (NB_UNLIKELY(result == nullptr)) explain(c, args, PyVectorcall_NARGS(nargsf), kwnames);
    return result;
}

// Reached through a class, obj is null and the callable itself comes back; reached through an
// instance, the result is types.MethodType(self, obj).
PyObject* callable_get(PyObject* self, PyObject* obj, PyObject*) {
    if (obj == nullptr || obj == Py_None) return new_reference(self);
    PyObject* pair[2] = {self, obj};
    return PyObject_Vectorcall(method_type, pair, 2, nullptr);
}

PyObject* callable_repr(PyObject* self) {
    return PyUnicode_FromFormat("<function %U>", reinterpret_cast<Callable*>(self)->qualname);
}

nb::object make_signature(const Form& form);

// Builds the signature once and hands out a new reference each time. On a Python error it returns
// null with that error set and leaves the cache empty, so the next access tries again.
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

// Tolerates a signature that was never built. An instance of a heap type holds a reference to its
// type, so the type is read before the memory is freed and released after it.
void callable_dealloc(PyObject* self) {
    Callable* c = reinterpret_cast<Callable*>(self);
    Py_XDECREF(c->func);
    Py_XDECREF(c->doc);
    Py_XDECREF(c->name);
    Py_XDECREF(c->qualname);
    Py_XDECREF(c->module);
    Py_XDECREF(c->signature);
    PyTypeObject* tp = Py_TYPE(self);
    freefunc free = reinterpret_cast<freefunc>(PyType_GetSlot(tp, Py_tp_free));
    free(self);
    Py_DECREF(tp);
}

// PyType_FromSpec learns where the vectorcall pointer lies from the __vectorcalloffset__ entry.
// __module__ is the one attribute here that stays writable.
PyMemberDef callable_members[] = {
    {"__vectorcalloffset__", CALLABLE_SSIZE, offsetof(Callable, vectorcall), CALLABLE_READONLY, nullptr},
    {"__doc__", CALLABLE_OBJECT, offsetof(Callable, doc), CALLABLE_READONLY, nullptr},
    {"__name__", CALLABLE_OBJECT, offsetof(Callable, name), CALLABLE_READONLY, nullptr},
    {"__qualname__", CALLABLE_OBJECT, offsetof(Callable, qualname), CALLABLE_READONLY, nullptr},
    {"__module__", CALLABLE_OBJECT, offsetof(Callable, module), 0, nullptr},
    {nullptr, 0, 0, 0, nullptr}};

// A getter rather than a member, so that inspect is imported and the signature built only when
// something asks for it.
PyGetSetDef callable_getset[] = {{"__signature__", callable_signature, nullptr, nullptr, nullptr},
                                 {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyMethodDef callable_methods[] = {{"__reduce__", callable_reduce, METH_NOARGS, nullptr},
                                  {nullptr, nullptr, 0, nullptr}};

// PyVectorcall_Call sends calls made through tp_call to the same vectorcall pointer, so both ways
// in behave alike.
PyType_Slot callable_slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(callable_dealloc)},
                                {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
                                {Py_tp_descr_get, reinterpret_cast<void*>(callable_get)},
                                {Py_tp_repr, reinterpret_cast<void*>(callable_repr)},
                                {Py_tp_members, callable_members},
                                {Py_tp_getset, callable_getset},
                                {Py_tp_methods, callable_methods},
                                {0, nullptr}};

PyType_Spec callable_spec = {"roadmesh.function", sizeof(Callable), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR,
                             callable_slots};

// Wraps func under the given form. The form is kept by address and must outlive the object, which
// holds for forms that come from form_of.
nb::object make_callable(nb::handle func, const Form& form, const std::string& qualname) {
    if (callable_type == nullptr) {
        callable_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&callable_spec));
        if (callable_type == nullptr) throw nb::python_error();
        method_type = nb::object(nb::module_::import_("types").attr("MethodType")).release().ptr();
    }
    // The allocation is zeroed, so the fields start out null.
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
    c->form = &form;
    return nb::steal(obj);
}

// ---- Signatures ---------------------------------------------------------

struct AnnotationText {
    explicit AnnotationText(std::string t) : text(std::move(t)) {}
    std::string text;
};

nb::object annotation(const std::string& text) {
    return nb::handle(annotation_type)(nb::str(text.c_str()));
}

// Turns the parsed form into an inspect.Signature. The Signature constructor checks the order of
// parameter kinds and defaults itself and raises ValueError for a text that breaks it.
nb::object make_signature(const Form& form) {
    const nb::module_ inspect = nb::module_::import_("inspect");
    const nb::object parameter = inspect.attr("Parameter");
    // inspect's own marker for "nothing given", needed because None is a legitimate default.
    const nb::object empty = parameter.attr("empty");
    nb::list params;
    const std::size_t first = form.method ? 1 : 0;
    for (std::size_t i = 0; i < form.params.size(); ++i) {
        const Param& p = form.params[i];
        const char* kind = p.positional_only ? "POSITIONAL_ONLY"
                           : p.keyword_only  ? "KEYWORD_ONLY"
                                             : "POSITIONAL_OR_KEYWORD";
        // defaults has no entry for self: in a method, params[1] goes with defaults[0], and self
        // is given the empty marker.
        nb::object def = i >= first && form.defaults[i - first].is_valid() ? form.defaults[i - first] : empty;
        nb::object ann = p.annotation.empty() ? empty : annotation(p.annotation);
        params.append(parameter(nb::str(p.name.c_str()), parameter.attr(kind), nb::arg("default") = def,
                                nb::arg("annotation") = ann));
    }
    nb::object result = form.result.empty() ? inspect.attr("Signature").attr("empty") : annotation(form.result);
    return inspect.attr("Signature")(params, nb::arg("return_annotation") = result);
}

// nanobind's text when no form of the function takes the arguments. The
// same error from a call further in passes unchanged.
bool refused_here(Callable* c, const std::string& message) {
    nb::object nb_name = nb::handle(c->func).attr("__name__");
    const std::string prefix = nb::cast<std::string>(nb_name) + "(): incompatible function arguments";
    return message.compare(0, prefix.size(), prefix) == 0;
}

// Entered with a Python error set and left with one set in each case: the original, the clearer
// text, or whatever went wrong while making that text. Being noexcept, it has to turn C++
// exceptions into Python errors, since one that escaped would end the process.
void explain(Callable* c, PyObject* const* args, std::size_t nargs, PyObject* kwnames) noexcept {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
    // Takes the pending error out of the interpreter, so that the Python calls below start with
    // none set.
    nb::python_error error;
    try {
        if (!refused_here(c, nb::cast<std::string>(nb::str(error.value())))) {
            // Puts back the error exactly as it was raised, traceback included.
            error.restore();
            return;
        }
        nb::object signature = nb::steal(callable_signature(reinterpret_cast<PyObject*>(c), nullptr));
        // The getter has left its error set; python_error picks it up and the handler below
        // restores it.
        if (!signature.is_valid()) throw nb::python_error();
        const std::string text = detail::refusal_text(*c->form, nb::cast<std::string>(nb::handle(c->qualname)),
                                                      signature, args, nargs, kwnames);
        PyErr_SetString(PyExc_TypeError, text.c_str());
    } catch (nb::python_error& e) {
        e.restore();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
}

// A class gives "Dijkstra." and a module gives nothing, so qualified names read as Python's own
// do.
std::string class_prefix(nb::handle scope) {
    if (PyModule_Check(scope.ptr())) return "";
    return nb::cast<std::string>(scope.attr("__name__")) + ".";
}

}  // namespace

// Has to run after the bindings are defined, because it replaces the functions remembered up to
// then. The annotation class must be in place before any __signature__ is read, since
// make_signature calls it.
void finish_surface(nb::module_& m) {
    detail::set_annotation_namespace(nb::handle(PyModule_GetDict(m.ptr())));
    nb::class_<AnnotationText>(m, "_Annotation", "An annotation of a signature, shown as the documentation writes it.")
        .def(nb::init<std::string>())
        .def_ro("text", &AnnotationText::text)
        .def("__repr__", [](const AnnotationText& a) { return a.text; });
    // Borrowed: the module's attribute keeps the class alive.
    annotation_type = m.attr("_Annotation").ptr();

    for (const detail::Remembered& r : detail::remembered()) {
        // Fetches the function nanobind put in the scope, which the wrapper then replaces under
        // the same name.
        nb::object func = nb::getattr(r.scope, r.form->name.c_str());
        nb::setattr(r.scope, r.form->name.c_str(),
                    make_callable(func, *r.form, class_prefix(r.scope) + r.form->name));
    }
    // A second run would otherwise wrap the wrappers, and the scope handles in the list own
    // nothing.
    detail::remembered().clear();
}

}  // namespace roadmesh::bindings
