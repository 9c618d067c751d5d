// Int and Real arguments (binding_support.h).
#include <climits>
#include <stdexcept>

#include "binding_support.h"

namespace roadmesh::bindings {

// The texts of the earlier framework's conversion to a C int.
Int::operator int() const {
    // Must be tested first: past the range of long long the stored value is -1, which would pass
    // both range tests below.
    if (beyond_long) throw std::overflow_error("Python int too large to convert to C long");
    if (value > INT_MAX) throw std::overflow_error("bad numeric conversion: positive overflow");
    if (value < INT_MIN) throw std::overflow_error("bad numeric conversion: negative overflow");
    return static_cast<int>(value);
}

}  // namespace roadmesh::bindings

namespace nanobind::detail {

bool type_caster<roadmesh::bindings::Int>::from_python(handle src, uint32_t, cleanup_list*) noexcept {
    if (!PyLong_Check(src.ptr())) return false;
    int overflow = 0;
    value.value = PyLong_AsLongLongAndOverflow(src.ptr(), &overflow);
    // Overflow is only recorded here, for either sign, and the argument still matches; the
    // conversion to int raises the error later.
    value.beyond_long = overflow != 0;
    return true;
}

bool type_caster<roadmesh::bindings::Real>::from_python(handle src, uint32_t, cleanup_list*) noexcept {
    if (!PyFloat_Check(src.ptr()) && !PyLong_Check(src.ptr())) return false;
    value.value = PyFloat_AsDouble(src.ptr());
    // -1.0 is also a valid argument, so only a pending Python error marks failure, as for an int
    // too large for a double.
    if (value.value == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return true;
}

}  // namespace nanobind::detail
