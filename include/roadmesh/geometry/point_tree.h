// A 3-d k-d tree over points, in flat arrays: the points in tree order, and
// per inner node its split axis and value. The tree's shape follows from the
// point count alone (a node of n points has children of n/2 and n - n/2
// points, down to leaves of at most leaf_size), so it stores no child links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "roadmesh/geometry/wgs84.h"

namespace roadmesh {

class PointTree {
public:
    static constexpr std::size_t leaf_size = 8;

    // A tree of points, each known by its position in `points`.
    explicit PointTree(const std::vector<wgs84::Vec3>& points);

    std::size_t size() const { return points_.size(); }
    const wgs84::Vec3& point(std::size_t slot) const { return points_[slot]; }
    // The position in the input of the point in tree slot `slot`.
    std::uint32_t input_index(std::size_t slot) const { return input_index_[slot]; }

    // Calls visit_leaf(first, last) for the slots [first, last) of every
    // leaf whose cell lies within squared distance limit2 of q, the leaf
    // whose cell holds q first, then nearer cells before farther ones;
    // visit_leaf may lower limit2, which prunes the rest of the walk.
    template <class VisitLeaf>
    void search(const wgs84::Vec3& q, double& limit2, VisitLeaf&& visit_leaf) const {
        if (points_.empty()) return;
        const double qc[3] = {q.x, q.y, q.z};
        double offset[3] = {0.0, 0.0, 0.0};
        search_node(0, 0, points_.size(), qc, 0.0, offset, limit2, visit_leaf);
    }

private:
    template <class VisitLeaf>
    void search_node(std::size_t node, std::size_t first, std::size_t last, const double* q, double cell2,
                     double* offset, double& limit2, VisitLeaf& visit_leaf) const {
        if (last - first <= leaf_size) {
            visit_leaf(first, last);
            return;
        }
        const std::size_t middle = first + (last - first) / 2;
        const int axis = axis_[node];
        const double gap = q[axis] - split_[node];
        const std::size_t left = 2 * node + 1, right = 2 * node + 2;
        if (gap < 0.0)
            search_node(left, first, middle, q, cell2, offset, limit2, visit_leaf);
        else
            search_node(right, middle, last, q, cell2, offset, limit2, visit_leaf);
        // The far child lies beyond the split plane: its cell is `gap` away
        // along this axis, whatever the query's offset to the parent cell.
        const double far2 = cell2 - offset[axis] * offset[axis] + gap * gap;
        if (far2 > limit2) return;
        const double saved = offset[axis];
        offset[axis] = gap;
        if (gap < 0.0)
            search_node(right, middle, last, q, far2, offset, limit2, visit_leaf);
        else
            search_node(left, first, middle, q, far2, offset, limit2, visit_leaf);
        offset[axis] = saved;
    }

    std::vector<wgs84::Vec3> points_;         // in tree order
    std::vector<std::uint32_t> input_index_;  // by tree slot
    std::vector<double> split_;               // by inner node
    std::vector<std::uint8_t> axis_;          // by inner node: 0 x, 1 y, 2 z
};

}  // namespace roadmesh
