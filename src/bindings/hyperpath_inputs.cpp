/*
 * Feeds a hyperpath search its edge weights and vertex values in one of two ways. ProtocolInputs
 * fetches, adds and compares items through Python's own operators at each use, so a Python error
 * surfaces there. PreparedInputs takes whole inputs up front and finds out whether Python would
 * add their items in double or single precision, keeping the doubles where that matters. prepare
 * must return true before check is called, since check passes on the pointers and sizes that
 * prepare stored.
 */
#include "hyperpath_inputs.h"

#include <cmath>
#include <string>

#include "float_sequence.h"
#include "roadmesh/errors.h"
#include "roadmesh/searches/hyperpath.h"

namespace roadmesh::bindings {

namespace {

nb::object owned(PyObject* p) {
    if (p == nullptr) throw nb::python_error();
    return nb::steal(p);
}

nb::object item(nb::handle seq, int k) { return owned(PyObject_GetItem(seq.ptr(), owned(PyLong_FromLong(k)).ptr())); }

nb::object python_float(float x) { return owned(PyFloat_FromDouble(static_cast<double>(x))); }

// Python picks the precision: with numpy 2 a float plus a float32 item is rounded to float32, and
// the comparison sees that rounded sum.
nb::object sum(const nb::object& a, const nb::object& b) { return owned(PyNumber_Add(a.ptr(), b.ptr())); }

// Python's a > b, as its truth value.
bool greater(const nb::object& a, const nb::object& b) {
    const nb::object result = owned(PyObject_RichCompare(a.ptr(), b.ptr(), Py_GT));
    // A comparison may return an object other than a bool, and its truth test may itself raise.
    const int t = PyObject_IsTrue(result.ptr());
    if (t < 0) throw nb::python_error();
    return t == 1;
}

enum class Sums { double_precision, single_precision, unknown };

// How Python adds a Python float to an item of this float32 array, found by
// trying it: numpy 2 stays in float32, numpy 1 went to float64.
Sums sums_with_items_of(PyObject* array) {
    PyObject* first = PySequence_GetItem(array, 0);
    if (first == nullptr) {
        PyErr_Clear();
        return Sums::unknown;
    }
    Sums result = Sums::unknown;
    // The probe needs 30 fraction bits and a float32 has 23: adding zero in single precision
    // rounds it to 1.0, while in double it comes back unchanged. Any other outcome stays unknown.
    const double probe = 1.0 + 0x1.0p-30;  // not a float32 value
    PyObject* zero = PyObject_CallFunction(reinterpret_cast<PyObject*>(Py_TYPE(first)), "d", 0.0);
    PyObject* left = PyFloat_FromDouble(probe);
    PyObject* total = zero && left ? PyNumber_Add(left, zero) : nullptr;
    const double value = total ? PyFloat_AsDouble(total) : -1.0;
    if (total && !PyErr_Occurred()) {
        if (value == probe) result = Sums::double_precision;
        if (value == 1.0) result = Sums::single_precision;
    }
    PyErr_Clear();
    Py_XDECREF(total);
    Py_XDECREF(left);
    Py_XDECREF(zero);
    Py_DECREF(first);
    return result;
}

// One input: its values narrowed to float, and where Python's sums with its
// items are double, the values themselves.
bool take(nb::handle obj, std::size_t needed, PreparedInputs::Values& narrow, std::vector<double>* wide,
          bool* double_sums) {
    PlainFloats plain;
    if (PyList_CheckExact(obj.ptr()) || PyTuple_CheckExact(obj.ptr())) {
        if (!read_plain_floats(obj.ptr(), plain)) return false;
    } else {
        FloatArray array;
        if (!is_numpy_array(obj) || !take_array(obj, array)) return false;
        if (const float* in_place = float32_in_place(array, needed)) {
            // Without wide the caller wants floats only, and an empty array has no item to try, so
            // neither is probed.
            const Sums sums =
                wide == nullptr || array.shape(0) == 0 ? Sums::single_precision : sums_with_items_of(obj.ptr());
            if (sums == Sums::single_precision) {
                if (double_sums != nullptr) *double_sums = false;
                narrow.data = in_place;
                // Moving the array in keeps the memory behind narrow.data alive.
                narrow.in_place = std::move(array);
                return true;
            }
        }
        if (!array_values(array, plain.values, plain.single_precision)) return false;
    }
    if (plain.values.size() < needed) return false;
    // Holds for lists of Python floats and for float64 arrays; only float32 items need the trial.
    Sums sums = Sums::double_precision;
    if (plain.single_precision && !plain.values.empty()) sums = sums_with_items_of(obj.ptr());
    if (plain.single_precision && plain.values.empty()) sums = Sums::single_precision;
    if (sums == Sums::unknown) return false;
    narrow.copy.assign(plain.values.begin(), plain.values.end());
    narrow.data = narrow.copy.data();
    if (wide != nullptr) {
        *double_sums = sums == Sums::double_precision;
        if (*double_sums) wide->swap(plain.values);
    }
    return true;
}

}  // namespace

float ProtocolInputs::converted(nb::handle seq, int k, const char* name) { return convert_float(item(seq, k), name); }

float ProtocolInputs::checked(float x, const char* name, int k) {
    if (std::isnan(x)) throw InvalidInput(std::string(name) + " is NaN at index " + std::to_string(k));
    return x;
}

float ProtocolInputs::weights_min(int a) const {
    const float x = checked(converted(wmin_, a, "weights_min"), "weights_min", a);
    // NaN has to be caught before this test, since NaN < 0 is false; -0.0 passes.
    if (x < 0.0f) throw InvalidInput("weights_min is negative at edge index " + std::to_string(a));
    return x;
}

bool ProtocolInputs::stops(int /*a*/, int i, float s, float origin_label) const {
    // The comparison is strict: with s 2, item 3 and origin_label 5 the sum equals the label and
    // the result is false.
    return greater(sum(python_float(s), item(h_, i)), python_float(origin_label));
}

bool ProtocolInputs::key_greater(const SortKey& x, const SortKey& y) const {
    return greater(sum(python_float(x.head_label), item(wmin_, x.edge)),
                   sum(python_float(y.head_label), item(wmin_, y.edge)));
}

bool PreparedInputs::prepare(nb::handle weights_min, nb::handle weights_max, nb::handle h, const Graph& graph) {
    const std::size_t ne = static_cast<std::size_t>(graph.edge_count);
    const std::size_t nv = static_cast<std::size_t>(graph.vertex_count);
    edges_ = ne;
    vertices_ = nv;
    // The first input refused ends the chain, so after false the stored pointers need not belong
    // to these inputs.
    const bool taken = take(weights_min, ne, wmin_values_, &wmin_wide_, &wmin_double_sums_) &&
                       take(weights_max, ne, wmax_values_, nullptr, nullptr) &&
                       take(h, nv, h_values_, &h_wide_, &h_double_sums_);
    wmin_ = wmin_values_.data;
    wmax_ = wmax_values_.data;
    h_ = h_values_.data;
    return taken;
}

// The narrowed floats are what is checked, even where the doubles were kept as well.
void PreparedInputs::check() const { check_hyperpath_inputs(wmin_, wmax_, edges_, h_, vertices_); }

}  // namespace roadmesh::bindings
