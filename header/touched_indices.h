// The indices a search wrote, each listed once, so that the next search puts
// back only those: a reset whose cost follows the last search, not the graph.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

class TouchedIndices {
public:
    // Room for indices 0 .. n-1, none listed.
    void size_for(std::size_t n) {
        marked_.assign(n, 0);
        list_.clear();
    }
    void touch(int i) {
        if (!marked_[static_cast<std::size_t>(i)]) add_untouched(i);
    }
    // For an index the caller knows is not listed yet (its first write).
    void add_untouched(int i) {
        assert(!marked_[static_cast<std::size_t>(i)]);
        marked_[static_cast<std::size_t>(i)] = 1;
        list_.push_back(i);
    }
    // Calls put_back(i) for every index listed, then lists none.
    template <class PutBack>
    void undo(PutBack put_back) {
        for (int i : list_) {
            put_back(i);
            marked_[static_cast<std::size_t>(i)] = 0;
        }
        list_.clear();
    }
    // The same, but when more than an eighth of all indices are listed,
    // put_back_all() puts back every index instead (those not listed hold
    // their first values already): writing whole arrays in order costs less
    // than that many scattered writes.
    template <class PutBack, class PutBackAll>
    void undo(PutBack put_back, PutBackAll put_back_all) {
        if (list_.size() <= marked_.size() / 8) return undo(put_back);
        put_back_all();
        std::fill(marked_.begin(), marked_.end(), 0);
        list_.clear();
    }

private:
    std::vector<char> marked_;
    std::vector<int> list_;
};
