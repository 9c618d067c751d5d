/*
 * Keeps pointers to pages in a PageDirectory and checks that find returns those same pointers,
 * null for pages not kept, and null again after a reset.
 */
#include <gtest/gtest.h>

#include <map>

#include "roadmesh/profile_store/page_directory.h"

using namespace roadmesh;

namespace {

class DirectorySizes : public ::testing::TestWithParam<unsigned long long> {};

// Pages kept anywhere in directories of one level and of several are found
// again, and pages beside them are not.
TEST_P(DirectorySizes, FindsWhatWasKeptAndNothingElse) {
    const unsigned long long count = GetParam();
    PageDirectory directory(count);
    // The map drops repeated page numbers (for a count of 5 both 5 / 2 and 5 / 3 + 1 are 2) and
    // its nodes do not move, so the addresses stay valid.
    std::map<unsigned long long, float> kept;
    for (unsigned long long page : {0ull, count - 1, count / 2, count / 3 + 1}) kept[page] = 0.0f;
    for (auto& [page, rows] : kept) directory.keep(page, &rows);
    for (const auto& [page, rows] : kept) EXPECT_EQ(directory.find(page), &rows) << page;
    for (unsigned long long page : {1ull, count / 2 + 1, count - 2, count / 4 + 4096}) {
        // Small counts push some probes out of range or onto kept pages; those are skipped.
        if (page < count && kept.count(page) == 0) {
            EXPECT_EQ(directory.find(page), nullptr) << page;
        }
    }
    directory.reset(count);
    EXPECT_EQ(directory.find(count - 1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Counts, DirectorySizes,
                         ::testing::Values(5ull, 4096ull, 4097ull, 1ull << 24, (1ull << 24) + 1, (1ull << 40) / 6144,
                                           (1ull << 52) - 1));

}  // namespace
