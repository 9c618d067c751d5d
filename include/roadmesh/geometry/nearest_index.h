// The nearest of a fixed set of points on the WGS84 ellipsoid to query
// points, by geodesic distance, given in longitude and latitude (degrees).
//
// Points are held in Earth-centred coordinates in a k-d tree searched by
// chord length, which orders points as the geodesic does but for a shell
// that grows with the distance (about 20 um wide at 10 km); every point in
// that shell is weighed by its geodesic distance (chord_geodesic.h for its
// accuracy), so the answer is the point nearest by that distance, and of
// equally near ones the one given first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "roadmesh/geometry/point_tree.h"

namespace roadmesh {

class NearestIndex {
public:
    // Indexes the n points (lons[i], lats[i]). Refuses (InvalidInput) an
    // empty set, more than 2^32 - 1 points, and a coordinate that is NaN or
    // out of range, naming it.
    NearestIndex(const double* lons, const double* lats, std::size_t n);

    std::size_t size() const { return tree_.size(); }

    // For each of the n query points (lons[i], lats[i]): index[i], the
    // position of the nearest indexed point in the arrays it was built from,
    // and metres[i], its geodesic distance. Coordinates are checked as the
    // constructor checks them, before anything is written. Batches of many
    // points are searched in an order that keeps near points together, on
    // up to `threads` threads.
    void query(const double* lons, const double* lats, std::size_t n, std::int64_t* index, double* metres,
               unsigned threads = 1) const;

private:
    void search(const double* lons, const double* lats, std::size_t n, std::int64_t* index, double* metres) const;

    PointTree tree_;
};

}  // namespace roadmesh
