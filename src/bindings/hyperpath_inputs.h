// The two ways the Python `run` of a hyperpath reads weights_min, weights_max
// and h. Both are input policies of Hyperpath::search.
//
// Python forms the stopping sum (label + h[i]) and the sort keys (label +
// weights_min[b]) with its own arithmetic on the items: in double precision
// for Python floats and float64 items, and in single precision for numpy
// float32 items (numpy 2 keeps float32 when a Python float meets one).
// The prepared form reproduces that exactly, so both forms give the same
// hyperpath.
#pragma once

#include <cstddef>
#include <vector>

#include "binding_support.h"
#include "float_arrays.h"
#include "roadmesh/graph/graph.h"

namespace roadmesh::bindings {

// Reads every item afresh through subscription and convert_float; a Python
// error ends the search as that error. The caller
// checks the values up front; an item that reads differently later (NaN, or
// a negative lower bound) ends the search with ValueError.
class ProtocolInputs {
public:
    ProtocolInputs(nb::handle weights_min, nb::handle weights_max, nb::handle h)
        : wmin_(weights_min), wmax_(weights_max), h_(h) {}

    float weights_min(int a) const;
    float weights_max(int a) const { return checked(converted(wmax_, a, "weights_max"), "weights_max", a); }
    float h(int i) const { return checked(converted(h_, i, "h"), "h", i); }
    void prefetch(int) const {}
    bool stops(int a, int i, float s, float origin_label) const;
    // Keys are formed afresh, by Python addition, at every comparison.
    struct SortKey {
        int edge;
        float head_label;
    };
    SortKey sort_key(int b, float head_label) const { return {b, head_label}; }
    bool key_greater(const SortKey& x, const SortKey& y) const;

private:
    nb::handle wmin_;
    nb::handle wmax_;
    nb::handle h_;

    static float converted(nb::handle seq, int k, const char* name);
    static float checked(float x, const char* name, int k);
};

// Values taken up front from inputs that no Python code can change while
// they are read: exact lists or tuples of exact floats, and one-dimensional
// float32 or float64 numpy arrays (taken as ndarrays). Reading them touches
// no Python object, so the search can run without the interpreter lock. A
// C-contiguous float32 array is read in place (held, so it stays put), not
// copied: like numpy's own routines that let other threads run, the search
// then sees whatever a thread that writes to the array at the same time
// leaves in it.
class PreparedInputs {
public:
    // False when an input is of another kind, or shorter than the graph
    // needs (the protocol form then raises the sequence's own error at the
    // first read past the end).
    bool prepare(nb::handle weights_min, nb::handle weights_max, nb::handle h, const Graph& graph);
    // The prepared values as check_hyperpath_inputs sees them.
    void check() const;

    float weights_min(int a) const { return wmin_[a]; }
    float weights_max(int a) const { return wmax_[a]; }
    float h(int i) const { return h_[i]; }
    void prefetch(int a) const {
        prefetch_line(&wmin_[a]);
        prefetch_line(&wmax_[a]);
    }
    bool stops(int /*a*/, int i, float s, float origin_label) const {
        if (h_double_sums_) return static_cast<double>(s) + h_wide_[i] > static_cast<double>(origin_label);
        return s + h_[i] > origin_label;
    }
    // A single-precision sum widened to double compares as the sum itself.
    using SortKey = double;
    SortKey sort_key(int b, float head_label) const {
        if (wmin_double_sums_) return static_cast<double>(head_label) + wmin_wide_[b];
        return head_label + wmin_[b];
    }
    bool key_greater(SortKey x, SortKey y) const { return x > y; }

    // One input's values: copied, or the array itself.
    struct Values {
        std::vector<float> copy;
        FloatArray in_place;
        const float* data = nullptr;
    };

private:
    Values wmin_values_, wmax_values_, h_values_;
    const float* wmin_ = nullptr;
    const float* wmax_ = nullptr;
    const float* h_ = nullptr;
    std::vector<double> wmin_wide_, h_wide_;
    bool wmin_double_sums_ = true;
    bool h_double_sums_ = true;
    std::size_t edges_ = 0, vertices_ = 0;
};

}  // namespace roadmesh::bindings
