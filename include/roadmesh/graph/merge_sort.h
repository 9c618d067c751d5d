// Bottom-up merge sort that never leaves its range whatever the comparator
// answers. Comparators over Python objects, or over float keys that may be
// NaN, need not be strict weak orders; std::sort may then read past the end,
// this one only yields an unusual order. Stable.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace roadmesh {

template <class T, class Before>
void merge_sort(std::vector<T>& items, Before before) {
    const std::size_t n = items.size();
    std::vector<T> merged(n);
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            const std::size_t hi = std::min(lo + 2 * width, n);
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) merged[k++] = before(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid) merged[k++] = items[i++];
            while (j < hi) merged[k++] = items[j++];
        }
        items.swap(merged);
    }
}

}  // namespace roadmesh
