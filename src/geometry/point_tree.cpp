#include "roadmesh/geometry/point_tree.h"

#include <algorithm>

namespace roadmesh {

namespace {

struct Entry {
    double c[3];
    std::uint32_t index;
};

// The number of inner-node slots a tree of n points needs: the largest node
// at depth k holds ceil(n / 2^k) points, and inner nodes end one level above
// the first depth where that fits a leaf.
std::size_t inner_slots(std::size_t n) {
    std::size_t depth = 0;
    for (std::size_t largest = n; largest > PointTree::leaf_size; largest = largest - largest / 2) ++depth;
    return (std::size_t{1} << depth) - 1;
}

int widest_axis(const std::vector<Entry>& entries, std::size_t first, std::size_t last) {
    double low[3] = {entries[first].c[0], entries[first].c[1], entries[first].c[2]};
    double high[3] = {low[0], low[1], low[2]};
    for (std::size_t i = first + 1; i < last; ++i)
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], entries[i].c[a]);
            high[a] = std::max(high[a], entries[i].c[a]);
        }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (high[a] - low[a] > high[axis] - low[axis]) axis = a;
    return axis;
}

}  // namespace

PointTree::PointTree(const std::vector<wgs84::Vec3>& points) {
    const std::size_t n = points.size();
    std::vector<Entry> entries(n);
    for (std::size_t i = 0; i < n; ++i)
        entries[i] = Entry{{points[i].x, points[i].y, points[i].z}, static_cast<std::uint32_t>(i)};
    split_.assign(inner_slots(n), 0.0);
    axis_.assign(split_.size(), 0);
    // Inner nodes split their points at the median of their widest axis:
    // [first, middle) at or below the split value, [middle, last) at or above.
    struct Range {
        std::size_t node, first, last;
    };
    std::vector<Range> todo;
    if (n > leaf_size) todo.push_back({0, 0, n});
    while (!todo.empty()) {
        const Range r = todo.back();
        todo.pop_back();
        const int axis = widest_axis(entries, r.first, r.last);
        const std::size_t middle = r.first + (r.last - r.first) / 2;
        std::nth_element(entries.begin() + static_cast<std::ptrdiff_t>(r.first),
                         entries.begin() + static_cast<std::ptrdiff_t>(middle),
                         entries.begin() + static_cast<std::ptrdiff_t>(r.last),
                         [axis](const Entry& a, const Entry& b) { return a.c[axis] < b.c[axis]; });
        split_[r.node] = entries[middle].c[axis];
        axis_[r.node] = static_cast<std::uint8_t>(axis);
        if (middle - r.first > leaf_size) todo.push_back({2 * r.node + 1, r.first, middle});
        if (r.last - middle > leaf_size) todo.push_back({2 * r.node + 2, middle, r.last});
    }
    points_.resize(n);
    input_index_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        points_[i] = wgs84::Vec3{entries[i].c[0], entries[i].c[1], entries[i].c[2]};
        input_index_[i] = entries[i].index;
    }
}

}  // namespace roadmesh
