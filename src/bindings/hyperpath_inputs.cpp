#include "hyperpath_inputs.h"

#include <boost/python.hpp>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "roadmesh/searches/hyperpath.h"

#include "float_sequence.h"

using namespace roadmesh;

namespace bp = boost::python;

namespace {

bp::object owned(PyObject* p) { return bp::object(bp::handle<>(p)); }

bp::object item(PyObject* seq, int k) {
    bp::object key = owned(PyLong_FromLong(k));
    return owned(PyObject_GetItem(seq, key.ptr()));
}

bool truth(const bp::object& x) {
    const int t = PyObject_IsTrue(x.ptr());
    if (t < 0) bp::throw_error_already_set();
    return t == 1;
}

bp::object python_float(float x) { return owned(PyFloat_FromDouble(static_cast<double>(x))); }

enum class Sums { double_precision, single_precision, unknown };

bool is_numpy_array(PyObject* obj) { return std::strcmp(Py_TYPE(obj)->tp_name, "numpy.ndarray") == 0; }

// How Python adds a Python float to an item of this float32 array, found by
// trying it: numpy 2 stays in float32, numpy 1 went to float64.
Sums sums_with_items_of(PyObject* array) {
    PyObject* first = PySequence_GetItem(array, 0);
    if (first == nullptr) {
        PyErr_Clear();
        return Sums::unknown;
    }
    Sums result = Sums::unknown;
    const double probe = 1.0 + 0x1.0p-30;  // not a float32 value
    PyObject* zero = PyObject_CallFunction(reinterpret_cast<PyObject*>(Py_TYPE(first)), "d", 0.0);
    PyObject* left = PyFloat_FromDouble(probe);
    PyObject* sum = zero && left ? PyNumber_Add(left, zero) : nullptr;
    const double value = sum ? PyFloat_AsDouble(sum) : -1.0;
    if (sum && !PyErr_Occurred()) {
        if (value == probe) result = Sums::double_precision;
        if (value == 1.0) result = Sums::single_precision;
    }
    PyErr_Clear();
    Py_XDECREF(sum);
    Py_XDECREF(left);
    Py_XDECREF(zero);
    Py_DECREF(first);
    return result;
}

// One input: its values narrowed to float, and where Python's sums with its
// items are double, the values themselves.
bool take(PyObject* obj, std::size_t needed, PreparedInputs::Values& narrow, std::vector<double>* wide,
          bool* double_sums) {
    const bool sequence = PyList_CheckExact(obj) || PyTuple_CheckExact(obj);
    if (!sequence && !is_numpy_array(obj)) return false;
    if (!sequence) {
        auto view = std::make_unique<Float32View>(obj);
        if (view->data() != nullptr && view->size() >= needed) {
            const Sums sums = wide == nullptr || view->size() == 0 ? Sums::single_precision : sums_with_items_of(obj);
            if (sums == Sums::single_precision) {
                if (double_sums != nullptr) *double_sums = false;
                narrow.data = view->data();
                narrow.in_place = std::move(view);
                return true;
            }
        }
    }
    PlainFloats plain;
    if (!read_plain_floats(obj, plain) || plain.values.size() < needed) return false;
    Sums sums = Sums::double_precision;
    if (plain.single_precision && !plain.values.empty()) sums = sums_with_items_of(obj);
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

float ProtocolInputs::converted(PyObject* seq, int k) { return convert_float(item(seq, k)); }

float ProtocolInputs::checked(float x, const char* name, int k) {
    if (std::isnan(x)) throw std::invalid_argument(std::string(name) + " is NaN at index " + std::to_string(k));
    return x;
}

float ProtocolInputs::weights_min(int a) const {
    const float x = checked(converted(wmin_, a), "weights_min", a);
    if (x < 0.0f) throw std::invalid_argument("weights_min is negative at edge index " + std::to_string(a));
    return x;
}

bool ProtocolInputs::stops(int /*a*/, int i, float s, float origin_label) const {
    bp::object sum = python_float(s) + item(h_, i);
    return truth(sum > python_float(origin_label));
}

bool ProtocolInputs::key_greater(const SortKey& x, const SortKey& y) const {
    bp::object kx = python_float(x.head_label) + item(wmin_, x.edge);
    bp::object ky = python_float(y.head_label) + item(wmin_, y.edge);
    return truth(kx > ky);
}

bool PreparedInputs::prepare(PyObject* weights_min, PyObject* weights_max, PyObject* h, const Graph& graph) {
    const std::size_t ne = static_cast<std::size_t>(graph.edge_count);
    const std::size_t nv = static_cast<std::size_t>(graph.vertex_count);
    edges_ = ne;
    vertices_ = nv;
    const bool taken = take(weights_min, ne, wmin_values_, &wmin_wide_, &wmin_double_sums_) &&
                       take(weights_max, ne, wmax_values_, nullptr, nullptr) &&
                       take(h, nv, h_values_, &h_wide_, &h_double_sums_);
    wmin_ = wmin_values_.data;
    wmax_ = wmax_values_.data;
    h_ = h_values_.data;
    return taken;
}

void PreparedInputs::check() const { check_hyperpath_inputs(wmin_, wmax_, edges_, h_, vertices_); }
