// Strings as the module has always read them: a str (as UTF-8) or bytes (as
// they are). Every file of the module sees these in place of nanobind's own
// std::string and std::string_view conversions (binding_support.h).
#pragma once

#include <nanobind/nanobind.h>

#include <string>
#include <string_view>

namespace nanobind::detail {

// The characters of a str or bytes object, which keeps them; false for
// anything else.
inline bool text_of(PyObject* src, const char*& chars, Py_ssize_t& size) noexcept {
    if (PyUnicode_Check(src)) {
        chars = PyUnicode_AsUTF8AndSize(src, &size);
        if (chars == nullptr) PyErr_Clear();
        return chars != nullptr;
    }
    if (PyBytes_Check(src)) {
        char* raw = nullptr;
        if (PyBytes_AsStringAndSize(src, &raw, &size) < 0) {
            PyErr_Clear();
            return false;
        }
        chars = raw;
        return true;
    }
    return false;
}

template <>
struct type_caster<std::string_view> {
    NB_TYPE_CASTER(std::string_view, const_name("str"))
    bool from_python(handle src, uint32_t, cleanup_list*) noexcept {
        const char* chars;
        Py_ssize_t size;
        if (!text_of(src.ptr(), chars, size)) return false;
        value = std::string_view(chars, static_cast<std::size_t>(size));
        return true;
    }
    static handle from_cpp(std::string_view value, rv_policy, cleanup_list*) noexcept {
        return PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
    }
};

template <>
struct type_caster<std::string> {
    NB_TYPE_CASTER(std::string, const_name("str"))
    bool from_python(handle src, uint32_t, cleanup_list*) noexcept {
        const char* chars;
        Py_ssize_t size;
        if (!text_of(src.ptr(), chars, size)) return false;
        value.assign(chars, static_cast<std::size_t>(size));
        return true;
    }
    static handle from_cpp(const std::string& value, rv_policy, cleanup_list*) noexcept {
        return PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
    }
};

}  // namespace nanobind::detail
