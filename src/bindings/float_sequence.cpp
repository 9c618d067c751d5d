/*
 * Turns Python number inputs into C++ vectors, trying the cheap ways first. A typed buffer is read
 * straight from its memory, and an exact list or tuple of floats through the C API; only
 * read_floats goes on to subscription and convert_float, which may run Python code. The plain
 * readers report a refusal by returning false with no Python error pending, so the next way can be
 * tried, while convert_float and check_length throw.
 */
#include "float_sequence.h"

#include <cstring>
#include <string>

#include "roadmesh/errors.h"

namespace roadmesh::bindings {

namespace {

// Buffer format of a native or explicitly sized float: "f", "=f", "<f", "@f".
char float_format(const Py_buffer& view) {
    // The buffer protocol takes a missing format as unsigned bytes, so it must not pass for a
    // float.
    if (view.format == nullptr) return 'B';
    const char* f = view.format;
    if (*f == '@' || *f == '=' || *f == '<') ++f;
    if ((f[0] == 'f' || f[0] == 'd') && f[1] == '\0') return f[0];
    // Big-endian formats such as ">f" end here too, since the items are later copied without
    // swapping bytes.
    return '?';
}

// Reads a one-dimensional float32 or float64 buffer into out, converting
// each item once to T.
template <class T>
bool read_buffer_as(PyObject* obj, std::vector<T>& out, bool* single_precision) {
    if (!PyObject_CheckBuffer(obj)) return false;
    Py_buffer view;
    if (PyObject_GetBuffer(obj, &view, PyBUF_RECORDS_RO) < 0) {
        PyErr_Clear();
        return false;
    }
    const char kind = float_format(view);
    const bool ok = view.ndim == 1 && (kind == 'f' || kind == 'd');
    if (ok) {
        const Py_ssize_t n = view.shape[0];
        // The stride may be negative, as in a reversed numpy view; view.buf is then the first item
        // in logical order, so stepping by the stride still visits the items in index order.
        const Py_ssize_t stride = view.strides ? view.strides[0] : view.itemsize;
        out.resize(static_cast<size_t>(n));
        if (single_precision != nullptr) *single_precision = kind == 'f';
        const char* p = static_cast<const char*>(view.buf);
        for (Py_ssize_t i = 0; i < n; ++i, p += stride) {
            if (kind == 'f') {
                float x;
                // memcpy, because an item of a strided buffer need not be aligned for its type.
                std::memcpy(&x, p, sizeof x);
                out[i] = static_cast<T>(x);
            } else {
                double x;
                std::memcpy(&x, p, sizeof x);
                out[i] = static_cast<T>(x);
            }
        }
    }
    PyBuffer_Release(&view);
    return ok;
}

bool read_buffer(PyObject* obj, PlainFloats& out) {
    return read_buffer_as(obj, out.values, &out.single_precision);
}

bool read_exact_floats(PyObject* obj, PlainFloats& out) {
    const bool list = PyList_CheckExact(obj);
    if (!list && !PyTuple_CheckExact(obj)) return false;
    const Py_ssize_t n = list ? PyList_Size(obj) : PyTuple_Size(obj);
    // Filled aside and swapped in at the end, so a list that fails at a late item leaves out
    // unchanged.
    std::vector<double> values(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = list ? PyList_GetItem(obj, i) : PyTuple_GetItem(obj, i);
        if (!PyFloat_CheckExact(item)) return false;
        values[i] = PyFloat_AsDouble(item);
    }
    out.values.swap(values);
    out.single_precision = false;
    return true;
}

}  // namespace

float convert_float(nb::handle item, const char* name) {
    PyObject* p = item.ptr();
    if (PyFloat_Check(p) || PyLong_Check(p) || PyObject_HasAttrString(p, "__float__")) {
        const double value = PyFloat_AsDouble(p);
        // -1.0 is also a valid value, so only a pending error tells a failure apart.
        if (value == -1.0 && PyErr_Occurred()) throw nb::python_error();
        return static_cast<float>(value);
    }
    PyErr_Format(PyExc_TypeError, "%s: items must be real numbers, not %s", name,
                 nb::cast<std::string>(item.type().attr("__name__")).c_str());
    throw nb::python_error();
}

bool read_plain_floats(PyObject* obj, PlainFloats& out) { return read_exact_floats(obj, out) || read_buffer(obj, out); }

void check_length(nb::handle obj, std::size_t needed, bool exact, const char* name, const char* unit) {
    const Py_ssize_t n = PyObject_Length(obj.ptr());
    if (n < 0) throw nb::python_error();
    const std::size_t got = static_cast<std::size_t>(n);
    // With needed 5, a length of 7 passes only when exact is false, and 4 never does.
    if (got == needed || (!exact && got > needed)) return;
    throw InvalidInput(std::string(name) + ": expected " + (exact ? "" : "at least ") +
                                std::to_string(needed) + " values, one per " + unit + " index, got " +
                                std::to_string(got));
}

// A double rounded to float directly gives what rounding it after a copy
// as double gave, so buffers are converted once.
std::vector<float> read_floats(nb::handle obj, std::size_t count, const char* name) {
    std::vector<float> direct;
    if (read_buffer_as(obj.ptr(), direct, nullptr) && direct.size() >= count) {
        direct.resize(count);
        return direct;
    }
    PlainFloats plain;
    if (read_exact_floats(obj.ptr(), plain) && plain.values.size() >= count)
        return std::vector<float>(plain.values.begin(), plain.values.begin() + static_cast<std::ptrdiff_t>(count));
    // A plain input that is too short also comes here: with 3 items and count 5, the lookup of
    // item 3 raises Python's own error.
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = convert_float(obj[i], name);
    return values;
}

}  // namespace roadmesh::bindings
