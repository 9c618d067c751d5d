/*
 * Pins down the arithmetic of the millisecond stamp: seconds are reduced modulo 2^20, multiplied
 * by 1000 and added to the milliseconds, and elapsed times must stay right across the wrap.
 */
#include <gtest/gtest.h>

#include "roadmesh/searches/algorithm.h"

using namespace roadmesh;

TEST(Algorithm, ElapsedRightAfterConstructionIsSmall) {
    Algorithm a;
    EXPECT_GE(a.get_elapesd_ms(), 0);
    EXPECT_LT(a.get_elapesd_ms(), 1000);
    EXPECT_LT(a.get_now_ms(), Algorithm::stamp_period_ms);
}

TEST(Algorithm, StampKeepsLowTwentyBitsOfSeconds) {
    EXPECT_EQ(Algorithm::stamp_of(5, 7), 5007);
    // 2^20 + 3 seconds keep only the 3, so 3 * 1000 + 250.
    EXPECT_EQ(Algorithm::stamp_of((1LL << 20) + 3, 250), 3250);
    EXPECT_EQ(Algorithm::stamp_of((1LL << 20) - 1, 999), Algorithm::stamp_period_ms - 1);
}

TEST(Algorithm, ElapsedSurvivesAWrapOfTheStamp) {
    const int before = Algorithm::stamp_of((1LL << 20) - 1, 900);  // just before the wrap
    const int after = Algorithm::stamp_of(1LL << 20, 100);         // 200 ms later
    EXPECT_EQ(Algorithm::elapsed_between(before, after), 200);
    EXPECT_EQ(Algorithm::elapsed_between(1000, 3500), 2500);
}
