/*
 * Runs the same random inserts and overwrites on IdIndex and on std::unordered_map, and expects
 * equal results at each insertion and in the final contents. A second test covers lookups in an
 * empty index and the text of the error.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

#include "id_index.h"

TEST(IdIndex, AgreesWithAStandardMapThroughGrowth) {
    // The fixed seed makes a failing step repeatable.
    std::mt19937 rng(11);
    IdIndex index;
    std::unordered_map<std::string, int> reference;
    for (int step = 0; step < 20000; ++step) {
        // Short, long, empty and NUL-holding keys, many repeated.
        std::string key = "k" + std::to_string(rng() % 5000);
        if (step % 7 == 0) key += std::string(40, 'x');
        if (step % 11 == 0) key.push_back('\0');
        // Comes last so that it overrides the suffixes: step 0 meets all three conditions and ends
        // with an empty key.
        if (step % 997 == 0) key.clear();
        if (rng() % 3 == 0) {
            index[key] = step;
            reference[key] = step;
        } else {
            // Unlike the assignment branch, this must keep the value already stored under a
            // repeated key.
            const auto [slot, added] = index.try_emplace(key, step);
            const auto [it, ref_added] = reference.try_emplace(key, step);
            ASSERT_EQ(added, ref_added);
            ASSERT_EQ(slot->second, it->second);
            ASSERT_EQ(index.key_of(*slot), key);
        }
    }
    ASSERT_EQ(index.size(), reference.size());
    for (const auto& [key, value] : reference) EXPECT_EQ(index.at(key), value);
    EXPECT_EQ(index.find("absent"), index.end());
    EXPECT_EQ(index.count("k1"), reference.count("k1"));
}

TEST(IdIndex, UnknownKeyThrowsTheFixedText) {
    IdIndex index;
    EXPECT_EQ(index.find("a"), index.end());
    try {
        index.at("a");
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "unordered_map::at: key not found");
    }
    index.reserve(1000);
    index["a"] = 3;
    EXPECT_EQ(index.at("a"), 3);
}
