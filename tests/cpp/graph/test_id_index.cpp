/*
 * Runs the same pseudo-random operations on a string-to-int hash index and on a standard map, and
 * expects the same answers from both. Fixed seeds repeat the same key sequence on every run.
 * Lookups of missing keys are checked on their own.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <unordered_map>

#include "roadmesh/graph/id_index.h"

using namespace roadmesh;

TEST(IdIndex, AgreesWithAStandardMapThroughGrowth) {
    std::mt19937 rng(11);
    IdIndex index;
    std::unordered_map<std::string, int> reference;
    for (int step = 0; step < 20000; ++step) {
        // Short, long, empty and NUL-holding keys, many repeated.
        std::string key = "k" + std::to_string(rng() % 5000);
        if (step % 7 == 0) key += std::string(40, 'x');
        if (step % 11 == 0) key.push_back('\0');
        // Clearing comes last so that it wins over the suffixes above and the key is truly empty.
        if (step % 997 == 0) key.clear();
        // Assignment overwrites the value of a known key, while try_emplace below keeps the old
        // one. Comparing values tells the two apart.
        if (rng() % 3 == 0) {
            index[key] = step;
            reference[key] = step;
        } else {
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
    } catch (const NotFound& e) {
        EXPECT_STREQ(e.what(), "unordered_map::at: key not found: 'a'");
    }
    index.reserve(1000);
    index["a"] = 3;
    EXPECT_EQ(index.at("a"), 3);
}

TEST(IdIndex, EraseKeepsEveryOtherKeyReachable) {
    // Many keys in a small table make long probe runs; erasing from their
    // middle must move the later keys back, not cut them off.
    IdIndex index;
    std::map<std::string, int> reference;
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        const std::string key = "k" + std::to_string(rng() % 1500);
        if (rng() % 3 == 0) {
            // The standard map returns how many keys it erased, so the comparison with 1 turns
            // that into the expected bool.
            EXPECT_EQ(index.erase(key), reference.erase(key) == 1);
        } else {
            index[key] = i;
            reference[key] = i;
        }
        if (i % 97 == 0) {
            for (const auto& [k, v] : reference) ASSERT_EQ(index.at(k), v) << k;
        }
    }
    ASSERT_EQ(index.size(), reference.size());
    for (const auto& [k, v] : reference) EXPECT_EQ(index.at(k), v);
    // Asks for every key the loop could have drawn, so erased keys must be absent too.
    for (int i = 0; i < 1500; ++i) {
        const std::string key = "k" + std::to_string(i);
        EXPECT_EQ(index.count(key), reference.count(key));
    }
}
