#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <unordered_map>

#include "roadmesh/graph/graph.h"

using namespace roadmesh;

namespace {

// Short, long (past one length byte), empty and NUL-holding keys, many
// repeated.
std::string key_of_step(std::mt19937& rng, int step) {
    std::string key = "k" + std::to_string(rng() % 5000);
    if (step % 7 == 0) key += std::string(40, 'x');
    if (step % 13 == 0) key += std::string(200 + step % 300, 'z');
    if (step % 11 == 0) key.push_back('\0');
    if (step % 997 == 0) key.clear();
    return key;
}

}  // namespace

TEST(IdTable, NumbersKeysInFirstInsertionOrderThroughGrowth) {
    std::mt19937 rng(11);
    IdTable table;
    std::unordered_map<std::string, int> reference;
    std::vector<std::string> order;
    for (int step = 0; step < 20000; ++step) {
        const std::string key = key_of_step(rng, step);
        const auto [number, added] =
            step % 2 == 0 ? table.insert(key) : table.insert(key, IdMap::hash_of(key));
        const auto [it, ref_added] = reference.try_emplace(key, static_cast<int>(order.size()));
        if (ref_added) order.push_back(key);
        ASSERT_EQ(added, ref_added) << step;
        ASSERT_EQ(number, it->second) << step;
    }
    ASSERT_EQ(table.size(), static_cast<int>(order.size()));
    for (int i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table.at(i), order[static_cast<std::size_t>(i)]);
        EXPECT_EQ(table.find(order[static_cast<std::size_t>(i)]), i);
    }
    EXPECT_EQ(table.find("absent"), -1);
}

// A key given as a view into the table's own arena (its own identifier, read
// back) must survive the arena moving while it is copied.
TEST(IdTable, KeyReadFromTheTableItselfIsCopiedSafely) {
    IdTable table;
    table.insert(std::string(300, 'a'));
    for (int i = 0; i < 2000; ++i) {
        const std::string_view first = table.at(0);
        EXPECT_EQ(table.insert(first).first, 0);
        table.insert("k" + std::to_string(i));
    }
    EXPECT_EQ(table.at(0), std::string(300, 'a'));
}

// Room reserved up front is what a merge of other tables' keys takes: no
// key added after it moves the arena (a failed allocation can then only
// come before the first change).
TEST(IdTable, ReservedBytesHoldEveryKeyOfAnotherTable) {
    IdTable other;
    for (int i = 0; i < 1000; ++i) other.insert(std::string(static_cast<std::size_t>(i % 300), 'q') + std::to_string(i));
    IdTable table;
    table.insert("first");
    table.reserve(1 + other.size(), other.bytes());
    const char* before = table.at(0).data();
    for (int i = 0; i < other.size(); ++i) table.insert(other.at(i));
    EXPECT_EQ(table.at(0).data(), before);
    EXPECT_EQ(table.size(), 1 + other.size());
}

TEST(IdMap, EraseKeepsEveryOtherKeyReachable) {
    // Many keys in a small table make long probe runs; erasing from their
    // middle must move the later keys back, not cut them off.
    IdArena ids;
    for (int i = 0; i < 1500; ++i) ids.push("k" + std::to_string(i));
    IdMap index;
    std::map<std::string, int> reference;
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        const int k = static_cast<int>(rng() % 1500);
        const std::string key(ids.at(k));
        if (rng() % 3 == 0) {
            index.erase(key, ids);
            reference.erase(key);
        } else {
            index.put(key, k, ids);
            reference[key] = k;
        }
        if (i % 97 == 0) {
            for (const auto& [key, v] : reference) ASSERT_EQ(index.find(key, ids), v) << key;
        }
    }
    ASSERT_EQ(index.size(), reference.size());
    for (int k = 0; k < 1500; ++k) {
        const std::string key(ids.at(k));
        EXPECT_EQ(index.find(key, ids), reference.count(key) ? k : -1);
    }
}
