// Numbers by edge or vertex index as arrays: inputs taken as nanobind
// ndarrays (numpy arrays, array.array, anything with the buffer protocol or
// DLPack) or as exact lists of floats, and labels given back as a list or a
// numpy array.
#pragma once

#include <nanobind/ndarray.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "binding_support.h"

namespace roadmesh::bindings {

// A one-dimensional array on the CPU, of any element type and stride. It
// holds the array, so the memory stays put while it lives.
using FloatArray = nb::ndarray<nb::ro, nb::ndim<1>, nb::device::cpu>;

// Whether obj is a numpy array itself (numpy.ndarray, not a subclass).
bool is_numpy_array(nb::handle obj);

// obj as an array, without conversion; false for anything else.
bool take_array(nb::handle obj, FloatArray& out);

// The array's values in place when it holds at least `needed` float32s one
// after the other; null otherwise.
const float* float32_in_place(const FloatArray& a, std::size_t needed);

// Every value of a float32 or float64 array, widened to double; false (out
// unchanged) for other element types. single: whether they are float32s.
bool array_values(const FloatArray& a, std::vector<double>& out, bool& single);

// The data of a one-dimensional float32 numpy array of exactly `needed`
// aligned, contiguous values in native byte order, read from numpy's own
// array struct: a small fraction of the cost of taking the array as an
// ndarray, which is most of the cost of a call on a small graph. Null for
// anything else. Only for reads made while the interpreter lock stays held:
// nothing holds the array, so another thread could otherwise resize it.
const float* numpy_float32_data(nb::handle obj, std::size_t needed);

// The first `needed` values of a float32 or float64 array of at least that
// many, each rounded once to float; false (out unchanged) for other element
// types.
bool array_floats(const FloatArray& a, std::size_t needed, std::vector<float>& out);

// obj is an exact list or tuple of exactly `needed` exact floats: their
// values rounded to float into out (resized; its storage is reused). False
// otherwise, with out's contents unspecified.
bool exact_float_list(nb::handle obj, std::size_t needed, std::vector<float>& out);

// n values as a list of Python floats.
nb::object float_list(const float* values, std::size_t n);
// n values copied into a new numpy float32 array.
nb::object float32_array(const float* values, std::size_t n);
// What a get_*labels(numpy=None) call gives: a list of floats, or with a
// true numpy a float32 array copied in one block.
nb::object labels_as(const float* values, std::size_t n, const std::optional<Int>& numpy);

}  // namespace roadmesh::bindings
