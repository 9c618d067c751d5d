// The indices a search wrote, so that the next search puts back only those:
// a reset whose cost follows the last search, not the graph. Every search
// (Dijkstra both ways, both hyperpaths) keeps its arrays between runs and
// forgets the last run through one of these.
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

// Only the first n / 8 indices are listed; past that the list only counts.
// A run that wrote more than an eighth of all indices is undone faster by
// writing the arrays whole, in order, than by as many scattered writes.
//
// Marked: touch() may name an index already listed, and a mark per index
// tells. Unmarked: only add_untouched(), for indices whose first write the
// caller sees itself (a label leaving +infinity, which it never takes again
// within a run); with no mark to write, listing costs no write into an
// array as large as the graph.
template <bool Marked>
class BasicTouchedIndices {
public:
    // Room for indices 0 .. n-1, none listed.
    void size_for(std::size_t n) {
        size_ = n;
        list_.assign(n / 8 + 1, 0);
        count_ = 0;
        if constexpr (Marked) marked_.assign(n, 0);
    }
    // Room for indices 0 .. n-1, n at least the size, for arrays that grow
    // and keep their entries: what is listed stays listed, and a list that
    // ran out of room stays so (it still names only some of the indices).
    void grow_to(std::size_t n) {
        assert(n >= size_);
        const bool overflowed = count_ > room();
        size_ = n;
        list_.resize(n / 8 + 1, 0);
        if (overflowed) count_ = std::max(count_, room() + 1);
        if constexpr (Marked) marked_.resize(n, 0);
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
        list_[count_ < room() ? count_ : room()] = i;
        ++count_;
    }

    // The end of an unmarked list as plain values, which a hot loop keeps in
    // registers rather than writing back at every index; took() hands it
    // back.
    struct Tail {
        int* slots;
        std::size_t room;
        std::size_t count;
        void add(int i) {
            slots[count < room ? count : room] = i;
            ++count;
        }
    };
    Tail tail() {
        static_assert(!Marked, "a marked list is written through touch()");
        return Tail{list_.data(), room(), count_};
    }
    void took(const Tail& t) { count_ = t.count; }

    // Indices listed or counted since the list was last emptied.
    std::size_t count() const { return count_; }

    // Puts the listed entries of every array back to their first values,
    // or, once the list ran out of room, writes the arrays whole (the
    // entries not listed hold their first values already). The list stays.
    template <class... T>
    void put_back(FirstValue<T>... arrays) const {
        if (count_ > room()) {
            (std::fill(arrays.array.begin(), arrays.array.end(), arrays.value), ...);
            return;
        }
        for (std::size_t k = 0; k < count_; ++k) {
            const std::size_t i = static_cast<std::size_t>(list_[k]);
            ((arrays.array[i] = arrays.value), ...);
        }
    }
    // Lists none.
    void forget() {
        if constexpr (Marked) {
            if (count_ > room())
                std::fill(marked_.begin(), marked_.end(), 0);
            else
                for (std::size_t k = 0; k < count_; ++k) marked_[static_cast<std::size_t>(list_[k])] = 0;
        }
        count_ = 0;
    }
    // put_back, then forget.
    template <class... T>
    void reset(FirstValue<T>... arrays) {
        put_back(arrays...);
        forget();
    }

    // As reset, for arrays that must hold n entries: when n is not the size
    // they were made for, every array is made anew, n entries of its first
    // value, and n becomes the size.
    template <class... T>
    void reset(std::size_t n, FirstValue<T>... arrays) {
        if (n == size_ && !list_.empty()) return reset(arrays...);
        (arrays.array.assign(n, arrays.value), ...);
        size_for(n);
    }

private:
    std::size_t size_ = 0;
    std::size_t count_ = 0;
    std::vector<int> list_;     // room() + 1 entries: the last takes every index past the room
    std::vector<char> marked_;  // only when Marked

    std::size_t room() const { return list_.size() - 1; }
};

using TouchedIndices = BasicTouchedIndices<true>;
using FirstWriteIndices = BasicTouchedIndices<false>;

}  // namespace roadmesh
