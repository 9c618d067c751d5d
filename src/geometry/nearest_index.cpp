#include "roadmesh/geometry/nearest_index.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "roadmesh/errors.h"
#include "roadmesh/geometry/chord_geodesic.h"
#include "roadmesh/geometry/query_order.h"

namespace roadmesh {

namespace {

// Below this many query points the searches run in the given order on the
// calling thread: sorting and starting threads would cost more than they save.
constexpr std::size_t batch_worth_ordering = 4096;
constexpr std::size_t points_per_thread = 16384;

std::string shortest_text(double v) {
    char buf[32];
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, v);
    return error == std::errc() ? std::string(buf, end) : std::to_string(v);
}

void check_coordinates(const double* lons, const double* lats, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (!wgs84::valid_longitude(lons[i]))
            throw InvalidInput("lons[" + std::to_string(i) +
                               "]: expected a longitude in degrees from -180 to 180, got " + shortest_text(lons[i]));
        if (!wgs84::valid_latitude(lats[i]))
            throw InvalidInput("lats[" + std::to_string(i) + "]: expected a latitude in degrees from -90 to 90, got " +
                               shortest_text(lats[i]));
    }
}

std::vector<wgs84::Vec3> checked_points(const double* lons, const double* lats, std::size_t n) {
    if (n == 0) throw InvalidInput("lons: expected at least one point to index, got none");
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw InvalidInput("lons: expected at most 4294967295 points to index, got " + std::to_string(n));
    check_coordinates(lons, lats, n);
    std::vector<wgs84::Vec3> points(n);
    for (std::size_t i = 0; i < n; ++i) points[i] = wgs84::to_ecef(lons[i], lats[i]);
    return points;
}

}  // namespace

NearestIndex::NearestIndex(const double* lons, const double* lats, std::size_t n)
    : tree_(checked_points(lons, lats, n)) {}

void NearestIndex::query(const double* lons, const double* lats, std::size_t n, std::int64_t* index, double* metres,
                         unsigned threads) const {
    check_coordinates(lons, lats, n);
    if (n < batch_worth_ordering) return search(lons, lats, n, index, metres);
    // The queries in curve order are gathered into arrays of their own and
    // the answers scattered back, in loops that do nothing else: scattered
    // reads and writes then overlap rather than stall the searches one by one.
    const std::vector<std::uint32_t> order = z_order(lons, lats, n);
    std::vector<double> ordered_lons(n), ordered_lats(n), ordered_metres(n);
    std::vector<std::int64_t> ordered_index(n);
    const auto stretch = [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            ordered_lons[k] = lons[order[k]];
            ordered_lats[k] = lats[order[k]];
        }
        search(&ordered_lons[first], &ordered_lats[first], last - first, &ordered_index[first], &ordered_metres[first]);
        for (std::size_t k = first; k < last; ++k) {
            index[order[k]] = ordered_index[k];
            metres[order[k]] = ordered_metres[k];
        }
    };
    // Each thread takes one stretch of the curve: near points stay together.
    const std::size_t workers = std::clamp<std::size_t>(n / points_per_thread, 1, std::max(threads, 1u));
    std::vector<std::thread> helpers;
    for (std::size_t w = 1; w < workers; ++w) {
        const std::size_t first = n * w / workers, last = n * (w + 1) / workers;
        try {
            helpers.emplace_back(stretch, first, last);
        } catch (const std::system_error&) {
            stretch(first, last);  // no thread to be had: this one does it
        }
    }
    stretch(0, n / workers);
    for (std::thread& t : helpers) t.join();
}

void NearestIndex::search(const double* lons, const double* lats, std::size_t n, std::int64_t* index,
                          double* metres) const {
    for (std::size_t i = 0; i < n; ++i) {
        const wgs84::Vec3 q = wgs84::to_ecef(lons[i], lats[i]);
        std::uint32_t best = 0;
        double best_metres = std::numeric_limits<double>::infinity();
        double limit2 = best_metres;
        const auto offer = [&](std::size_t slot, double d2) {
            const std::uint32_t candidate = tree_.input_index(slot);
            const double m = geodesic_from_chord(q, tree_.point(slot) - q, d2);
            if (m < best_metres || (m == best_metres && candidate < best)) {
                best = candidate;
                best_metres = m;
                limit2 = chord2_within(m);
            }
        };
        tree_.search(q, limit2, [&](std::size_t leaf_first, std::size_t leaf_last) {
            double d2[PointTree::leaf_size];
            double least = std::numeric_limits<double>::infinity();
            for (std::size_t s = leaf_first; s < leaf_last; ++s) {
                const wgs84::Vec3 d = tree_.point(s) - q;
                d2[s - leaf_first] = dot(d, d);
                least = std::min(least, d2[s - leaf_first]);
            }
            if (least > limit2) return;
            // The leaf's chord-nearest points first: the bound they set spares
            // the others the geodesic, unless they lie within its shell.
            for (std::size_t s = leaf_first; s < leaf_last; ++s)
                if (d2[s - leaf_first] == least) offer(s, least);
            for (std::size_t s = leaf_first; s < leaf_last; ++s)
                if (d2[s - leaf_first] != least && d2[s - leaf_first] <= limit2) offer(s, d2[s - leaf_first]);
        });
        index[i] = best;
        metres[i] = best_metres;
    }
}

}  // namespace roadmesh
