#include <gtest/gtest.h>

#include <vector>

#include "roadmesh/graph/touched_indices.h"

using namespace roadmesh;

namespace {

constexpr int fresh = -1;

// Writes value at indices through a list as the searches do: the unmarked
// list hears of each index's first write only.
void write(FirstWriteIndices& touched, std::vector<int>& values, const std::vector<int>& indices, int value) {
    for (int i : indices) {
        if (values[static_cast<std::size_t>(i)] == fresh) touched.add_untouched(i);
        values[static_cast<std::size_t>(i)] = value;
    }
}

std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i) out.push_back(i);
    return out;
}

}  // namespace

// Arrays that grow with the graph keep their entries; so does the list. One
// that ran out of room before the growth names only some of the written
// indices, even where the larger room would now hold their count, so the
// reset after it must still sweep.
struct GrowthCase {
    const char* name;
    int before;   // size when written
    int written;  // indices 0 .. written-1
    int after;    // size grown to
};

class TouchedGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(TouchedGrowth, ResetAfterGrowingLeavesFreshArrays) {
    const GrowthCase c = GetParam();
    FirstWriteIndices touched;
    touched.size_for(static_cast<std::size_t>(c.before));
    std::vector<int> values(static_cast<std::size_t>(c.before), fresh);
    write(touched, values, range(0, c.written), 5);
    values.resize(static_cast<std::size_t>(c.after), fresh);
    touched.grow_to(static_cast<std::size_t>(c.after));
    touched.reset(first_value(values, fresh));
    EXPECT_EQ(values, std::vector<int>(static_cast<std::size_t>(c.after), fresh));
    EXPECT_EQ(touched.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TouchedGrowth,
    ::testing::Values(GrowthCase{"few_written", 80, 3, 800}, GrowthCase{"overflow_then_room", 80, 40, 800},
                      GrowthCase{"overflow_stays_overflow", 80, 70, 160}, GrowthCase{"no_growth", 80, 40, 80}),
    [](const ::testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

// The form a hot loop writes through: what it adds is listed as add_untouched
// would list it, and put_back leaves the list for a second set of arrays (the
// flags a search clears after its labels were reset).
TEST(TouchedIndices, TailListsAsAddUntouchedAndPutBackKeepsTheList) {
    for (int written : {3, 30}) {  // below and above an eighth of 80
        FirstWriteIndices touched;
        touched.size_for(80);
        std::vector<int> labels(80, fresh), flags(80, fresh);
        FirstWriteIndices::Tail tail = touched.tail();
        for (int i = 0; i < written; ++i) {
            tail.add(2 * i);
            labels[static_cast<std::size_t>(2 * i)] = 1;
            flags[static_cast<std::size_t>(2 * i)] = 1;
        }
        touched.took(tail);
        EXPECT_EQ(touched.count(), static_cast<std::size_t>(written));
        touched.put_back(first_value(labels, fresh));
        EXPECT_EQ(touched.count(), static_cast<std::size_t>(written));
        touched.reset(first_value(flags, fresh));
        EXPECT_EQ(labels, std::vector<int>(80, fresh)) << written;
        EXPECT_EQ(flags, std::vector<int>(80, fresh)) << written;
        EXPECT_EQ(touched.count(), 0u);
    }
}

// A marked list that ran out of room forgets every mark, not only the
// listed ones: an index written after the room was full is touched anew by
// the next run.
TEST(TouchedIndices, MarksPastTheRoomAreForgotten) {
    TouchedIndices touched;
    touched.size_for(80);
    std::vector<int> values(80, fresh);
    for (int i = 0; i < 80; ++i) touched.touch(i);
    touched.reset(first_value(values, fresh));
    touched.touch(79);
    values[79] = 3;
    EXPECT_EQ(touched.count(), 1u);
    touched.reset(first_value(values, fresh));
    EXPECT_EQ(values[79], fresh);
}
