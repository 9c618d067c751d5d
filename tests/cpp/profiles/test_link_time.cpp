#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "roadmesh/profiles/link_time.h"

using namespace roadmesh;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

// Every slot at `speed` m/s in both columns, with some slots overridden.
ProfileBlock uniform(float speed) {
    ProfileBlock b{};
    for (auto& slot : b) slot = {speed, speed};
    return b;
}

struct TimeCase {
    const char* name;
    float clock;
    float length;
    float expected;
};

// Slot 0 at 10 m/s, slot 1 at 5 m/s, every other slot at 1 m/s.
ProfileBlock worked_example_block() {
    ProfileBlock b = uniform(1.0f);
    b[0] = {10.0f, 10.0f};
    b[1] = {5.0f, 5.0f};
    return b;
}

class LinkTimeCases : public ::testing::TestWithParam<TimeCase> {};

TEST_P(LinkTimeCases, DrivesThroughTheSlots) {
    const TimeCase& c = GetParam();
    EXPECT_FLOAT_EQ(link_travel_time(worked_example_block(), 0, c.length, 90.0f, c.clock), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Slots, LinkTimeCases,
    ::testing::Values(
        // 50 s for the first 500 m at 10 m/s, 40 s for the last 200 m at 5 m/s.
        TimeCase{"worked example", 850.0f, 700.0f, 90.0f},
        TimeCase{"the same one day later", 86400.0f + 850.0f, 700.0f, 90.0f},
        TimeCase{"time 0 is slot 0", 0.0f, 700.0f, 70.0f},
        // 900 ends slot 0 with no time left: the link is driven in slot 1.
        TimeCase{"900 belongs to slot 0", 900.0f, 700.0f, 140.0f},
        TimeCase{"86400 is time 0", 86400.0f, 700.0f, 70.0f},
        // 3600 ends slot 3; slot 4 runs at 1 m/s.
        TimeCase{"90000 is 3600", 90000.0f, 700.0f, 700.0f},
        TimeCase{"ends inside its entry slot", 100.0f, 300.0f, 30.0f},
        TimeCase{"no length takes no time", 850.0f, 0.0f, 0.0f}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(LinkTime, SlotWithoutDataTakesTheFreeFlowSpeedForThatSlotOnly) {
    ProfileBlock b = worked_example_block();
    b[0][0] = 0.0f;  // 36 km/h free flow is 10 m/s, as the profile had
    EXPECT_FLOAT_EQ(link_travel_time(b, 0, 700.0f, 36.0f, 850.0f), 90.0f);
    // At 72 km/h (20 m/s) the first 1000 m take 50 s; slot 1 keeps its 5 m/s.
    EXPECT_FLOAT_EQ(link_travel_time(b, 0, 1200.0f, 72.0f, 850.0f), 90.0f);
}

TEST(LinkTime, ReadsTheColumnAskedFor) {
    ProfileBlock b = uniform(10.0f);
    for (auto& slot : b) slot[1] = 5.0f;
    EXPECT_FLOAT_EQ(link_travel_time(b, 0, 100.0f, 50.0f, 10.0f), 10.0f);
    EXPECT_FLOAT_EQ(link_travel_time(b, 1, 100.0f, 50.0f, 10.0f), 20.0f);
}

TEST(LinkTime, ALinkUnfinishedAtMidnightRunsOnIntoTheNextDaysSlots) {
    ProfileBlock b = uniform(1.0f);
    b[0] = {10.0f, 10.0f};
    // Entered at 86000 in slot 95: 400 m by midnight at 1 m/s, then the
    // last 600 m at slot 0's 10 m/s.
    EXPECT_FLOAT_EQ(link_travel_time(b, 0, 1000.0f, 50.0f, 86000.0f), 460.0f);
    // The same from a clock one day on.
    EXPECT_FLOAT_EQ(link_travel_time(b, 0, 1000.0f, 50.0f, 86400.0f + 86000.0f), 460.0f);
}

TEST(LinkTime, InfiniteLengthAndNoHeadwayAreInfinite) {
    EXPECT_EQ(link_travel_time(uniform(10.0f), 0, inf, 50.0f, 0.0f), inf);
    // No speed in the profile nor in the free-flow table: the walk would
    // never end.
    EXPECT_EQ(link_travel_time(uniform(0.0f), 0, 100.0f, 0.0f, 0.0f), inf);
    EXPECT_EQ(link_travel_time(uniform(-1.0f), 0, 100.0f, -50.0f, 0.0f), inf);
    EXPECT_EQ(link_travel_time(uniform(0.0f), 0, 0.0f, 0.0f, 0.0f), 0.0f);
}

class NoSpeedCases : public ::testing::TestWithParam<float> {};

// 0 means no data, and so does every value that is no road speed: each
// takes the free-flow speed for its slot, in either column.
TEST_P(NoSpeedCases, TakeTheFreeFlowSpeedForTheirSlot) {
    const float value = GetParam();
    EXPECT_FALSE(is_profile_speed(value));
    for (int column : {0, 1}) {
        EXPECT_EQ(link_travel_time(uniform(value), column, 700.0f, 36.0f, 850.0f), 70.0f) << value;
        ProfileBlock b = worked_example_block();
        b[0][column] = value;  // 36 km/h free flow is 10 m/s, as the profile had
        EXPECT_EQ(link_travel_time(b, column, 700.0f, 36.0f, 850.0f), 90.0f) << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, NoSpeedCases,
                         ::testing::Values(0.0f, -0.0f, -1.0f, -inf, inf, std::numeric_limits<float>::quiet_NaN(),
                                           1e30f, std::numeric_limits<float>::max(),
                                           std::nextafter(max_profile_speed, inf)));

TEST(LinkTime, SpeedsUpToTheCeilingAreSpeeds) {
    for (float v : {std::numeric_limits<float>::denorm_min(), 5e-9f, 0.1f, 30.0f, max_profile_speed})
        EXPECT_TRUE(is_profile_speed(v)) << v;
    EXPECT_FLOAT_EQ(link_travel_time(uniform(max_profile_speed), 0, 1000.0f, 36.0f, 100.0f), 1.0f);
}

// Distance left after each slot in double precision, for walks long
// enough that single-precision rounding would drift.
double exact_walk_seconds(const ProfileBlock& b, double length, double ffspeed, double t) {
    int i = entry_slot(static_cast<float>(t));
    auto v = [&](int k) {
        const float value = b[k % 96][0];
        return is_profile_speed(value) ? static_cast<double>(static_cast<float>(value * 3.6)) / 3.6 : ffspeed / 3.6;
    };
    double R = length - v(i) * (900.0 * (i + 1) - t);
    while (R > 0.0) R -= v(++i) * 900.0;
    return 900.0 * (i + 1) + R / v(i) - t;
}

// A link at a crawl takes days: they are passed a day at a time, not slot by
// slot, and the time is what the length needs at the slots' speeds.
TEST(LinkTime, ALinkThatTakesDaysTakesTheTimeItsLengthNeeds) {
    // 100 m at 5e-9 m/s: 2e10 s, some 230,000 days. The first day is walked
    // slot by slot in single precision, which may drop up to a day's headway.
    const double crawl = static_cast<double>(static_cast<float>(static_cast<double>(5e-9f) * 3.6)) / 3.6;
    EXPECT_NEAR(link_travel_time(uniform(5e-9f), 0, 100.0f, 36.0f, 0.0f) / (100.0 / crawl), 1.0, 1e-5);
    // Slots of different speeds, some without data, entered mid-slot.
    ProfileBlock b = uniform(0.002f);
    for (int k = 0; k < 96; k += 3) b[k][0] = 0.0005f;
    for (int k = 40; k < 48; ++k) b[k][0] = 0.0f;  // free flow at 0.036 km/h: 0.01 m/s
    for (float length : {900.0f, 4321.5f, 60000.0f})
        EXPECT_NEAR(link_travel_time(b, 0, length, 0.036f, 1234.5f) / exact_walk_seconds(b, length, 0.036, 1234.5), 1.0,
                    1e-5)
            << length;
    // No headway a double can see over a day: never done.
    EXPECT_EQ(link_travel_time(uniform(1e-45f), 0, 1e6f, 36.0f, 0.0f), inf);
}

TEST(LinkTime, SlotOfATimeOfDay) {
    EXPECT_EQ(entry_slot(0.0f), 0);
    EXPECT_EQ(entry_slot(0.5f), 0);
    EXPECT_EQ(entry_slot(900.0f), 0);
    EXPECT_EQ(entry_slot(900.5f), 1);
    EXPECT_EQ(entry_slot(86399.0f), 95);
    EXPECT_EQ(time_of_day(86400.0f * 3 + 12.5f), 12.5f);
    EXPECT_EQ(time_of_day(-100.0f), 86300.0f);
}

struct RoundingCase {
    float speed;
    float length;
};

class RoundingCases : public ::testing::TestWithParam<RoundingCase> {};

// Single precision where the slot walk says so: R is rounded to a float
// after every slot, the exit time is summed in double and rounded once. The
// same for a link that takes nearly three days.
TEST_P(RoundingCases, RoundsAsTheSlotWalkIsWritten) {
    ProfileBlock b = uniform(GetParam().speed);
    const float t = 123.456f, L = GetParam().length;
    int i = entry_slot(t);
    auto v = [&](int k) { return static_cast<double>(static_cast<float>(static_cast<double>(b[k % 96][0]) * 3.6)) / 3.6; };
    float R = static_cast<float>(static_cast<double>(L) - v(i) * static_cast<double>(static_cast<float>(900 * (i + 1)) - t));
    while (R > 0.0f) {
        ++i;
        R = static_cast<float>(static_cast<double>(R) - v(i) * 900.0);
    }
    const float expected = static_cast<float>(900.0 * (i + 1) + static_cast<double>(R) / v(i)) - t;
    EXPECT_EQ(link_travel_time(b, 0, L, 50.0f, t), expected);
}

INSTANTIATE_TEST_SUITE_P(Walks, RoundingCases,
                         ::testing::Values(RoundingCase{13.7f, 54321.7f}, RoundingCase{1.37f, 333333.3f}));

}  // namespace
