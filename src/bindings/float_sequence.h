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

// A one-dimensional C-contiguous float32 buffer (a numpy float32 array, an
// array.array of "f") read in place: data() is null for anything else. The
// buffer is held, so the memory stays put, while the view lives; it needs
// the interpreter lock only to be made and destroyed.
class Float32View {
public:
    explicit Float32View(PyObject* obj);
    ~Float32View();
    Float32View(const Float32View&) = delete;
    Float32View& operator=(const Float32View&) = delete;
    const float* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    Py_buffer view_{};
    bool held_ = false;
    const float* data_ = nullptr;
    std::size_t size_ = 0;
};

// The first `count` items of a sequence that has at least that many: plain
// inputs as above, anything else element by element through subscription
// and convert_float.
std::vector<float> read_floats(nb::handle obj, std::size_t count, const char* name);

}  // namespace roadmesh::bindings
