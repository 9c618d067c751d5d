// Per-edge and per-vertex number inputs from Python.
#pragma once

#include <cstddef>
#include <vector>

#include "binding_support.h"

namespace roadmesh::bindings {

struct PlainFloats {
    std::vector<double> values;
    bool single_precision = false;  // read from float32 storage
};

// True when obj is a one-dimensional buffer of float32 or float64 (a numpy
// array, array.array) or an exact list or tuple of exact Python floats. No
// Python code runs while such an input is read, so the values can be taken up
// front and used without the interpreter lock.
bool read_plain_floats(PyObject* obj, PlainFloats& out);

// One item as a single-precision number: int and float, and every other
// real number type (numpy scalars such as float32). Anything else is a
// TypeError that names the input and the item's type.
float convert_float(nb::handle item, const char* name);

// The length of obj, through Python's length protocol, compared with what a
// search needs before anything is converted: exactly `needed` items, or at
// least that many when exact is false. A mismatch raises ValueError
// "<name>: expected N values, one per <unit> index, got M".
void check_length(nb::handle obj, std::size_t needed, bool exact, const char* name, const char* unit);

// The first `count` items of a sequence that has at least that many: plain
// inputs as above, anything else element by element through subscription
// and convert_float.
std::vector<float> read_floats(nb::handle obj, std::size_t count, const char* name);

}  // namespace roadmesh::bindings
