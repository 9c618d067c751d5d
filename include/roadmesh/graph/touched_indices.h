// The indices a search wrote, each listed once, so that the next search puts
// back only those: a reset whose cost follows the last search, not the graph.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

namespace roadmesh {

// An array whose written entries a reset puts back to `value`.
template <class T>
struct FirstValue {
    std::vector<T>& array;
    T value;
};

template <class T>
FirstValue<T> first_value(std::vector<T>& array, T value) {
    return FirstValue<T>{array, value};
}

// Marked: touch() may name an index already listed, and a mark per index
// tells. Unmarked: only add_untouched(), for indices whose first write the
// caller sees itself (a label leaving +infinity, which it never takes again
// within a search); with no mark to write, listing costs no write into an
// array as large as the graph.
template <bool Marked>
class BasicTouchedIndices {
public:
    // Room for indices 0 .. n-1, none listed.
    void size_for(std::size_t n) {
        size_ = n;
        if constexpr (Marked) marked_.assign(n, 0);
        list_.clear();
    }
    void touch(int i) {
        static_assert(Marked, "an unmarked list cannot tell whether an index is listed");
        if (!marked_[static_cast<std::size_t>(i)]) add_untouched(i);
    }
    // For an index the caller knows is not listed yet (its first write).
    void add_untouched(int i) {
        if constexpr (Marked) {
            assert(!marked_[static_cast<std::size_t>(i)]);
            marked_[static_cast<std::size_t>(i)] = 1;
        }
        list_.push_back(i);
    }
    // Puts the listed entries of every array back to their first values, then
    // lists none. When more than an eighth of all indices are listed, the
    // arrays are written whole instead (the entries not listed hold their
    // first values already): in order, that costs less than as many
    // scattered writes.
    template <class... T>
    void reset(FirstValue<T>... arrays) {
        if (list_.size() > size_ / 8) {
            (std::fill(arrays.array.begin(), arrays.array.end(), arrays.value), ...);
            if constexpr (Marked) std::fill(marked_.begin(), marked_.end(), 0);
        } else {
            for (int i : list_) {
                const std::size_t k = static_cast<std::size_t>(i);
                ((arrays.array[k] = arrays.value), ...);
                if constexpr (Marked) marked_[k] = 0;
            }
        }
        list_.clear();
    }

    // As reset, for arrays that must hold n entries: when n is not the size
    // they were made for, every array is made anew, n entries of its first
    // value, and n becomes the size.
    template <class... T>
    void reset(std::size_t n, FirstValue<T>... arrays) {
        if (n == size_) return reset(arrays...);
        (arrays.array.assign(n, arrays.value), ...);
        size_for(n);
    }

private:
    std::size_t size_ = 0;
    std::vector<char> marked_;  // only when Marked
    std::vector<int> list_;
};

using TouchedIndices = BasicTouchedIndices<true>;
using FirstWriteIndices = BasicTouchedIndices<false>;

}  // namespace roadmesh
