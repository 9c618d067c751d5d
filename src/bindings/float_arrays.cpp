/*
 * Moves float values between Python objects and C++ memory, offering several ways in so that a
 * caller can try the cheap ones first. An exact list or tuple of floats is copied item by item; a
 * fitting float32 array is read in place, through numpy's own struct or a FloatArray view; other
 * float arrays are copied and converted. An input that does not fit is reported as false or null,
 * which lets the caller go on to the next way. In-place pointers own nothing and hold only while
 * the array and its buffer do. Results go back to Python as copies.
 */
#include "float_arrays.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace roadmesh::bindings {

namespace {

// Items of an exact list or tuple, read without reference counting.
#if defined(Py_LIMITED_API)
PyObject* item_of(PyObject* seq, bool list, Py_ssize_t i) {
    return list ? PyList_GetItem(seq, i) : PyTuple_GetItem(seq, i);
}
double float_value(PyObject* f) { return PyFloat_AsDouble(f); }
#else
// These macros check neither type nor index, so list must agree with the object's real type and i
// must be within its size. The item is borrowed: the sequence keeps it alive.
PyObject* item_of(PyObject* seq, bool list, Py_ssize_t i) {
    return list ? PyList_GET_ITEM(seq, i) : PyTuple_GET_ITEM(seq, i);
}
double float_value(PyObject* f) { return PyFloat_AS_DOUBLE(f); }
#endif

// The leading fields of numpy's array struct and of its dtype struct
// (PyArrayObject_fields and PyArray_Descr in numpy/ndarraytypes.h), which
// numpy keeps where they are for extensions compiled against any earlier
// version.
struct NumpyArrayHead {
    PyObject ob_base;
    char* data;
    int nd;
    Py_ssize_t* dimensions;
    // strides and base are never read, but descr and flags lie behind them and would be looked for
    // at the wrong offset without them.
    Py_ssize_t* strides;
    PyObject* base;
    PyObject* descr;
    int flags;
};
struct NumpyDescrHead {
    PyObject ob_base;
    PyTypeObject* typeobj;
    char kind;
    char type;
    char byteorder;
    char former_flags;
    int type_num;
};
constexpr int numpy_float32 = 11;                          // NPY_FLOAT
constexpr int numpy_contiguous_aligned = 0x0001 | 0x0100;  // NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr char numpy_swapped = '<';
#else
// numpy marks data in the machine's own byte order with '=', so on a little-endian machine '>'
// means the bytes would have to be swapped before use.
constexpr char numpy_swapped = '>';
#endif

// numpy.ndarray, once numpy has been imported: before that no array exists.
// Found by name in the loaded module, as the stable ABI hides tp_name.
PyTypeObject* numpy_array_type() {
    // Only a successful lookup is kept, so a call made before numpy is imported does not stop a
    // later one from finding the type. The reference released below is never given back, which
    // keeps the cached pointer valid.
    static PyTypeObject* type = nullptr;
    if (type != nullptr) return type;
    nb::object numpy = nb::steal(PyImport_GetModule(nb::str("numpy").ptr()));
    if (!numpy.is_valid()) {
        PyErr_Clear();
        return nullptr;
    }
    nb::object ndarray = nb::getattr(numpy, "ndarray", nb::none());
    if (PyType_Check(ndarray.ptr())) type = reinterpret_cast<PyTypeObject*>(ndarray.release().ptr());
    return type;
}

// T must be the array's real item type. The stride counts items, not bytes, and may be negative:
// for a reversed view of [1, 2, 3], data points at the 3 and the stride is -1.
template <class T, class Out>
void copy_strided(const FloatArray& a, std::size_t n, Out* out) {
    const T* p = static_cast<const T*>(a.data());
    const std::int64_t stride = a.stride(0);
    for (std::size_t i = 0; i < n; ++i, p += stride) out[i] = static_cast<Out>(*p);
}

}  // namespace

// Matches the exact type only; an instance of an ndarray subclass gives false.
bool is_numpy_array(nb::handle obj) {
    PyTypeObject* ndarray = numpy_array_type();
    return ndarray != nullptr && Py_TYPE(obj.ptr()) == ndarray;
}

// The false turns implicit conversion off, so a list is not silently made into an array.
bool take_array(nb::handle obj, FloatArray& out) { return nb::try_cast(obj, out, false); }

const float* float32_in_place(const FloatArray& a, std::size_t needed) {
    // The stride of an array with at most one item is never stepped over, so it is not tested. A
    // longer array is accepted: with 5 items and 3 needed, the first 3 are used.
    if (a.dtype() != nb::dtype<float>() || a.shape(0) < needed || (a.shape(0) > 1 && a.stride(0) != 1)) return nullptr;
    return static_cast<const float*>(a.data());
}

const float* numpy_float32_data(nb::handle obj, std::size_t needed) {
    if (!is_numpy_array(obj)) return nullptr;
    const auto* a = reinterpret_cast<const NumpyArrayHead*>(obj.ptr());
    const auto* d = reinterpret_cast<const NumpyDescrHead*>(a->descr);
    // nd is tested before dimensions[0] is read, since a zero-dimensional array has no dimensions.
    // Unlike float32_in_place, this needs the exact length.
    const bool fits = a->nd == 1 && static_cast<std::size_t>(a->dimensions[0]) == needed &&
                      d->type_num == numpy_float32 && d->kind == 'f' && d->byteorder != numpy_swapped &&
                      (a->flags & numpy_contiguous_aligned) == numpy_contiguous_aligned;
    return fits ? reinterpret_cast<const float*>(a->data) : nullptr;
}

// single tells the caller whether the doubles came from float32 values. On false, out is left
// untouched.
bool array_values(const FloatArray& a, std::vector<double>& out, bool& single) {
    single = a.dtype() == nb::dtype<float>();
    if (!single && a.dtype() != nb::dtype<double>()) return false;
    out.resize(a.shape(0));
    if (single)
        copy_strided<float>(a, out.size(), out.data());
    else
        copy_strided<double>(a, out.size(), out.data());
    return true;
}

bool array_floats(const FloatArray& a, std::size_t needed, std::vector<float>& out) {
    const bool single = a.dtype() == nb::dtype<float>();
    if ((!single && a.dtype() != nb::dtype<double>()) || a.shape(0) < needed) return false;
    out.resize(needed);
    if (single)
        copy_strided<float>(a, needed, out.data());
    else
        copy_strided<double>(a, needed, out.data());
    return true;
}

// On false, out may be resized and partly filled: [1.0, 2] writes 1.0, then stops at the integer.
// The exact type checks also mean no Python code of the items runs during the loop, so the
// sequence cannot change under it.
bool exact_float_list(nb::handle obj, std::size_t needed, std::vector<float>& out) {
    PyObject* seq = obj.ptr();
    const bool list = PyList_CheckExact(seq);
    if (!list && !PyTuple_CheckExact(seq)) return false;
    const Py_ssize_t n = list ? PyList_Size(seq) : PyTuple_Size(seq);
    if (static_cast<std::size_t>(n) != needed) return false;
    out.resize(needed);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = item_of(seq, list, i);
        if (!PyFloat_CheckExact(item)) return false;
        out[static_cast<std::size_t>(i)] = static_cast<float>(float_value(item));
    }
    return true;
}

nb::object float_list(const float* values, std::size_t n) {
    nb::object list = nb::steal(PyList_New(static_cast<Py_ssize_t>(n)));
    if (!list.is_valid()) throw nb::python_error();
    for (std::size_t i = 0; i < n; ++i) {
        PyObject* x = PyFloat_FromDouble(static_cast<double>(values[i]));
        if (x == nullptr) throw nb::python_error();
#if defined(Py_LIMITED_API)
        // Storing the item hands its reference to the list, so x is not released here.
        PyList_SetItem(list.ptr(), static_cast<Py_ssize_t>(i), x);
#else
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), x);
#endif
    }
    return list;
}

nb::object float32_array(const float* values, std::size_t n) {
    auto copy = std::make_unique<float[]>(n);
    if (n > 0) std::memcpy(copy.get(), values, sizeof(float) * n);
    // copy still owns the buffer while the capsule is being made, so it is freed if that throws.
    // Ownership passes with the release() below, after which only the capsule deletes it.
    nb::capsule owner(copy.get(), [](void* p) noexcept { delete[] static_cast<float*>(p); });
    float* data = copy.release();
    return nb::ndarray<nb::numpy, float, nb::ndim<1>>(data, {n}, owner).cast();
}

// An absent argument and 0 both give a list; any other number gives a numpy array.
nb::object labels_as(const float* values, std::size_t n, const std::optional<Int>& numpy) {
    if (numpy && numpy->value != 0) return float32_array(values, n);
    return float_list(values, n);
}

}  // namespace roadmesh::bindings
