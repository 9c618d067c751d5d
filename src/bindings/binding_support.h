// How the module's callables are defined, so that Python sees each one as
// its text in docstrings.h describes it.
//
// Every callable is defined from its text, which opens with its Python
// signature line, "name(params) -> result", then a blank line. From that
// line come the name, the keyword names and defaults nanobind registers, the
// line of the generated stub, inspect.signature, and the TypeError texts for
// arguments of the wrong type; the rest of the text is the __doc__. Define
// each overload with the same text; finish_surface() (module.cpp, last) then
// puts in place of each defined name the callable Python sees.
//
//     def(cls, doc::graph::get_vertex, &vertex_by_id);
//     def(cls, doc::graph::get_vertex, &vertex_by_index);
//     def(cls, doc::graph::init, nb::init<Int, Int>());
//     def(m, doc::rows::make_graph, &make_graph);
//
// Every parameter takes None as far as its C++ type does (a shared_ptr or
// std::optional, nb::object): a reference or a value refuses it. An int or
// float parameter is declared as Int or Real, which take what the module has
// always taken (int; float or int) and nothing else.
#pragma once

#include <nanobind/nanobind.h>
// The same conversions in every file of the module (one definition each).
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/shared_ptr.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include "text_casters.h"

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

namespace roadmesh::bindings {

namespace nb = nanobind;

// Raises the Python exception type with text from binding code: refusals of
// arguments that never reach the library, whose errors go through the one
// translation table instead.
[[noreturn]] inline void raise_python(PyObject* type, const std::string& text) {
    PyErr_SetString(type, text.c_str());
    throw nb::python_error();
}

// An int argument: a Python int (bool included), nothing with only __index__.
struct Int {
    long long value = 0;
    bool beyond_long = false;  // too large for a C long
    operator int() const;      // OverflowError past the range of int
};

// A float argument: a Python float or int, nothing with only __float__.
struct Real {
    double value = 0;
    operator double() const { return value; }
    operator float() const { return static_cast<float>(value); }
};

namespace detail {

struct Form;

// The parsed form of a text, made once per text.
const Form& form_of(const char* text);
const char* form_name(const Form& form);
// The keyword name of the i-th parameter after self, or null for a
// positional-only one; its default, or a null object.
const char* param_name(const Form& form, std::size_t i);
nb::object param_default(const Form& form, std::size_t i);
std::size_t param_count(const Form& form);  // after self
// Remembers name in scope for finish_surface().
void remember(nb::handle scope, const Form& form);

// The number of parameters a binding's C++ callable takes, self included.
template <class F, class = void>
struct arity : arity<decltype(&F::operator())> {};
template <class R, class... A>
struct arity<R (*)(A...)> : std::integral_constant<std::size_t, sizeof...(A)> {};
template <class R, class C, class... A>
struct arity<R (C::*)(A...)> : std::integral_constant<std::size_t, sizeof...(A) + 1> {};
template <class R, class C, class... A>
struct arity<R (C::*)(A...) const> : std::integral_constant<std::size_t, sizeof...(A) + 1> {};
// A lambda's own object is not a parameter.
template <class F>
struct lambda_arity;
template <class R, class C, class... A>
struct lambda_arity<R (C::*)(A...) const> : std::integral_constant<std::size_t, sizeof...(A)> {};
template <class R, class C, class... A>
struct lambda_arity<R (C::*)(A...)> : std::integral_constant<std::size_t, sizeof...(A)> {};
template <class F>
struct arity<F, std::void_t<decltype(&F::operator())>> : lambda_arity<decltype(&F::operator())> {};
template <class... A>
struct arity<nb::init<A...>> : std::integral_constant<std::size_t, sizeof...(A) + 1> {};

// A parameter's name and default, taking None (nanobind 3 fixes the flags
// at compile time; nanobind 2, which serves Python 3.9, sets them on the
// object).
#if NB_VERSION_MAJOR >= 3
using Arg = nb::arg_v_t<nb::detail::arg_flags_default | (uint32_t) nb::detail::cast_flags::accepts_none, false>;
inline Arg annotation(const Form& form, std::size_t i) { return Arg(nb::arg(param_name(form, i)), param_default(form, i)); }
#else
inline nb::arg_v annotation(const Form& form, std::size_t i) {
    return nb::arg_v(nb::arg(param_name(form, i)).none(), param_default(form, i));
}
#endif

template <class Scope, class F, std::size_t... I, class... Extra>
void def_named(Scope& scope, const Form& form, F&& f, std::index_sequence<I...>, const Extra&... extra) {
    if constexpr (std::is_base_of_v<nb::def_visitor<std::decay_t<F>>, std::decay_t<F>>)
        scope.def(std::forward<F>(f), annotation(form, I)..., extra...);
    else
        scope.def(form_name(form), std::forward<F>(f), annotation(form, I)..., extra...);
}

void check_arity(const Form& form, std::size_t cpp_params, bool method);

}  // namespace detail

// A method (text with self) of cls, a constructor (nb::init<...> or a
// function taking T* self), or a function of the module.
template <class Scope, class F, class... Extra>
void def(Scope& scope, const char* text, F&& f, const Extra&... extra) {
    const detail::Form& form = detail::form_of(text);
    constexpr bool method = !std::is_same_v<std::decay_t<Scope>, nb::module_>;
    constexpr std::size_t n = detail::arity<std::decay_t<F>>::value - (method ? 1 : 0);
    detail::check_arity(form, n, method);
    detail::def_named(scope, form, std::forward<F>(f), std::make_index_sequence<n>(), extra...);
    detail::remember(scope, form);
}

// A read-only property with its text (a plain description, no signature).
template <class C, class Get>
void def_prop_ro(nb::class_<C>& cls, const char* name, Get&& get, const char* doc) {
    cls.def_prop_ro(name, std::forward<Get>(get), doc);
}

namespace detail {

template <class F>
struct setter_traits : setter_traits<decltype(&F::operator())> {};
template <class R, class S, class V>
struct setter_traits<R (*)(S, V)> {
    using self = S;
    using value = V;
};
template <class R, class L, class S, class V>
struct setter_traits<R (L::*)(S, V) const> {
    using self = S;
    using value = V;
};

// The stub line of a property's setter, its value typed as the getter gives.
const char* setter_signature(nb::handle getter, const char* name);
[[noreturn]] void refuse_setting(nb::handle self, const std::string& qualname, const char* name, nb::handle value);

}  // namespace detail

// A property that can be set; set takes (self, value). Setting a value of
// the wrong type is a TypeError "Class.name must be set to <type of the
// value read>, not <type>".
template <class C, class Get, class Set>
void def_prop_rw(nb::class_<C>& cls, const char* name, Get&& get, Set set, const char* doc) {
    using Self = typename detail::setter_traits<Set>::self;
    using Value = typename detail::setter_traits<Set>::value;
    nb::object getter = nb::cpp_function(std::forward<Get>(get), nb::is_method(), nb::is_getter(),
                                         nb::rv_policy::reference_internal, doc);
    const std::string qualname = nb::cast<std::string>(cls.attr("__name__")) + "." + name;
    nb::object setter = nb::cpp_function(
        [set, qualname, name](nb::handle self, nb::handle value) {
            nb::detail::make_caster<Value> caster;
            nb::detail::cleanup_list cleanup(self.ptr());
            // A class taken by reference refuses None (its caster would give null).
            constexpr bool refuses_none = nb::detail::is_base_caster_v<nb::detail::make_caster<Value>> &&
                                          !std::is_pointer_v<std::decay_t<Value>>;
            const bool taken = !(refuses_none && value.is_none()) &&
                               caster.from_python(value, (uint8_t) nb::detail::cast_flags::convert, &cleanup);
            if (!taken) {
                cleanup.release();
                detail::refuse_setting(self, qualname, name, value);
            }
            try {
                set(nb::cast<Self>(self), caster.operator nb::detail::cast_t<Value>());
            } catch (...) {
                cleanup.release();
                throw;
            }
            cleanup.release();
        },
        nb::is_method(), nb::arg("value").none(), nb::sig(detail::setter_signature(getter, name)));
    nb::object property = nb::borrow(reinterpret_cast<PyObject*>(&PyProperty_Type));
    nb::setattr(cls, name, property(getter, setter, nb::none(), doc));
}

// The class keyword for nb::class_ of every class Python constructs: the
// constructor is then looked up as __init__, so its TypeErrors read like
// those of every other callable.
nb::type_slots constructed_by_init();

// The class's line in the generated stub: nanobind's classes are disjoint
// bases with a metaclass of their own, as stubtest checks. Every class
// passes it to nb::class_: nb::class_<T>(m, "Name", doc, stub_class("Name"),
// constructed_by_init()).
nb::sig stub_class(const char* name);

// Pickling a class that does not define how is refused with RuntimeError,
// as before: its instances carry C++ state that an attribute dictionary
// does not hold.
void refuse_pickling(nb::handle cls);

// A class of the module: its stub line, construction through __init__,
// instance attributes that Python code may set and weak references (as on
// every class of the earlier binding), and no pickling unless the class
// defines __reduce__.
template <class T, class... Extra>
nb::class_<T> define_class(nb::handle scope, const char* name, const char* doc, const Extra&... extra) {
    nb::class_<T> cls(scope, name, doc, stub_class(name), constructed_by_init(), nb::dynamic_attr(),
                      nb::is_weak_referenceable(), extra...);
    refuse_pickling(cls);
    return cls;
}

// The name of obj's type as CPython's tp_name gives it ("int",
// "numpy.float64"), which the stable ABI does not expose.
std::string type_name_of(nb::handle obj);

// Puts in place every callable defined above; module.cpp calls it last.
void finish_surface(nb::module_& m);

}  // namespace roadmesh::bindings

namespace nanobind::detail {

template <>
struct type_caster<roadmesh::bindings::Int> {
    NB_TYPE_CASTER(roadmesh::bindings::Int, const_name("int"))
    bool from_python(handle src, uint32_t, cleanup_list*) noexcept;
    static handle from_cpp(roadmesh::bindings::Int v, rv_policy, cleanup_list*) noexcept {
        return PyLong_FromLongLong(v.value);
    }
};

template <>
struct type_caster<roadmesh::bindings::Real> {
    NB_TYPE_CASTER(roadmesh::bindings::Real, const_name("float"))
    bool from_python(handle src, uint32_t, cleanup_list*) noexcept;
    static handle from_cpp(roadmesh::bindings::Real v, rv_policy, cleanup_list*) noexcept {
        return PyFloat_FromDouble(v.value);
    }
};

}  // namespace nanobind::detail
