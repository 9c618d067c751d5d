#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

namespace {

// The first slot of a key in a table of n slots, as IdMap places it: its
// hash scaled to the length.
std::size_t first_slot(std::string_view key, std::size_t n) {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(IdMap::hash_of(key)) * n) >> 64);
}

// count new keys (prefix + a number) whose first slot in an n-slot table is
// slot, each added to the arena.
std::vector<std::string> keys_starting_at(std::size_t slot, std::size_t n, int count, IdArena& ids) {
    std::vector<std::string> keys;
    for (int i = 0; static_cast<int>(keys.size()) < count; ++i) {
        std::string key = "s" + std::to_string(slot) + "_" + std::to_string(i);
        if (first_slot(key, n) != slot) continue;
        ids.push(key);
        keys.push_back(std::move(key));
    }
    return keys;
}

// Every key of the reference found at its index, and no erased one.
void expect_holds(const IdMap& index, const IdArena& ids, const std::map<std::string, int>& reference,
                  const std::vector<std::string>& erased) {
    ASSERT_EQ(index.size(), reference.size());
    for (const auto& [key, i] : reference) ASSERT_EQ(index.find(key, ids), i) << key;
    for (const std::string& key : erased) ASSERT_EQ(index.find(key, ids), -1) << key;
}

}  // namespace

// A table reserved for a count takes two slots a key, whatever the count
// (sixteen at least), holds that many keys without growing, and doubles
// for the next one when that makes it more than half full.
class ReservedIdMap : public ::testing::TestWithParam<int> {};

TEST_P(ReservedIdMap, FitsItsCountThenDoubles) {
    const int count = GetParam();
    IdArena ids;
    for (int i = 0; i <= count; ++i) ids.push("r" + std::to_string(i));
    IdMap index;
    index.reserve(static_cast<std::size_t>(count), ids);
    const std::size_t reserved = index.slot_count();
    EXPECT_EQ(reserved, std::max<std::size_t>(16, 2 * static_cast<std::size_t>(count)));
    for (int i = 0; i < count; ++i) index.put(ids.at(i), i, ids);
    EXPECT_EQ(index.slot_count(), reserved);
    index.put(ids.at(count), count, ids);
    // The smallest table has room to spare for a count below its half.
    EXPECT_EQ(index.slot_count(), 2 * static_cast<std::size_t>(count) == reserved ? 2 * reserved : reserved);
    for (int i = 0; i <= count; ++i) ASSERT_EQ(index.find(ids.at(i), ids), i) << i;
    EXPECT_EQ(index.find("absent", ids), -1);
}

INSTANTIATE_TEST_SUITE_P(Counts, ReservedIdMap, ::testing::Values(1, 8, 9, 25, 1000, 77777));

TEST(IdMap, ReservesThatAskALittleMoreGrowByHalf) {
    IdArena ids;
    IdMap index;
    index.reserve(100, ids);
    EXPECT_EQ(index.slot_count(), 200u);
    index.reserve(90, ids);
    EXPECT_EQ(index.slot_count(), 200u);
    index.reserve(101, ids);
    EXPECT_EQ(index.slot_count(), 300u);
    index.reserve(1000, ids);
    EXPECT_EQ(index.slot_count(), 2000u);
}

// Probe runs that start in the last slots of a table whose length is no
// power of two go on at slot 0; erasing from them must move the keys past
// the end back across it, and keep the ones whose first slot is at the
// start where they are.
TEST(IdMap, ProbeRunsWrapAtTheEndAndErasureShiftsBackAcrossIt) {
    const std::size_t n = 50;
    IdArena ids;
    std::vector<std::string> keys;
    for (const auto& [slot, count] : std::vector<std::pair<std::size_t, int>>{{48, 2}, {49, 4}, {0, 3}, {2, 1}})
        for (std::string& key : keys_starting_at(slot, n, count, ids)) keys.push_back(std::move(key));
    // Each key erased first, then the rest in turn, from a fresh map whose
    // keys went in in two different orders.
    for (std::size_t first = 0; first < keys.size(); ++first)
        for (bool reversed : {false, true}) {
            IdMap index;
            index.reserve(n / 2, ids);
            ASSERT_EQ(index.slot_count(), n);
            std::map<std::string, int> reference;
            for (std::size_t k = 0; k < keys.size(); ++k) {
                const int i = static_cast<int>(reversed ? keys.size() - 1 - k : k);
                index.put(keys[static_cast<std::size_t>(i)], i, ids);
                reference[keys[static_cast<std::size_t>(i)]] = i;
            }
            expect_holds(index, ids, reference, {});
            std::vector<std::string> erased;
            for (std::size_t k = 0; k < keys.size(); ++k) {
                const std::string& key = keys[(first + k) % keys.size()];
                index.erase(key, ids);
                reference.erase(key);
                erased.push_back(key);
                expect_holds(index, ids, reference, erased);
            }
            ASSERT_EQ(index.slot_count(), n);
        }
}

// Random puts and erasures through growth, from tables reserved to
// lengths that are no powers of two, against a reference map.
// Many keys in a small table make long probe runs; erasing from their
// middle must move the later keys back, not cut them off, in a table that
// grew from empty (0) or was reserved for a count of keys.
class IdMapChurn : public ::testing::TestWithParam<int> {};

TEST_P(IdMapChurn, KeepsEveryKeyReachable) {
    IdArena ids;
    for (int i = 0; i < 1500; ++i) ids.push("k" + std::to_string(i));
    IdMap index;
    if (GetParam() > 0) index.reserve(static_cast<std::size_t>(GetParam()), ids);
    std::map<std::string, int> reference;
    std::vector<std::string> erased;
    std::mt19937 rng(static_cast<unsigned>(GetParam()) + 7);
    for (int i = 0; i < 4000; ++i) {
        const int k = static_cast<int>(rng() % 1500);
        const std::string key(ids.at(k));
        if (rng() % 3 == 0) {
            index.erase(key, ids);
            reference.erase(key);
        } else {
            index.put(key, k, ids);
            reference[key] = k;
        }
        if (i % 101 == 0) expect_holds(index, ids, reference, {});
    }
    for (int k = 0; k < 1500; ++k)
        if (reference.count(std::string(ids.at(k))) == 0) erased.emplace_back(ids.at(k));
    expect_holds(index, ids, reference, erased);
}

INSTANTIATE_TEST_SUITE_P(GrownOrReserved, IdMapChurn, ::testing::Values(0, 9, 37, 300, 1001));

// What an identifier adds to an arena, across the steps of its length's
// encoding.
TEST(IdArena, BytesForIsWhatAnIdentifierAdds) {
    IdArena ids;
    for (std::size_t length : {0, 1, 127, 128, 16383, 16384, 70000}) {
        const std::string id(length, 'b');
        const std::size_t before = ids.bytes();
        ids.push(id);
        EXPECT_EQ(ids.bytes() - before, IdArena::bytes_for(id)) << length;
    }
}

// A slot holds index + 1 in the bits the indices need and a tag of the
// key's hash in the rest: keys that repeat while their indices grow far
// past the map's count must widen the index bits, keeping every key and
// the newest index of each, without the table growing.
TEST(IdMap, IndicesPastWhatTheSlotsHeldWidenThem) {
    IdArena ids;
    IdMap index;
    std::map<std::string, int> reference;
    for (int i = 0; i < 200000; ++i) {
        const std::string key = "k" + std::to_string(i % 7);
        ids.push(key);
        index.put(key, i, ids);
        reference[key] = i;
        if ((i & (i - 1)) == 0 || i % 9973 == 0) expect_holds(index, ids, reference, {"k7"});
    }
    expect_holds(index, ids, reference, {"k7"});
    EXPECT_EQ(index.slot_count(), 16u);
}

// The same through a graph's edges: an identifier repeated names its
// newest edge, through every widening and beside identifiers added once
// (early, so that the table stops growing long before the indices do).
TEST(IdMap, RepeatedEdgeIdentifiersNameTheirNewestEdgeAsIndicesGrow) {
    Graph g(0, 0);
    g.add_vertex("a");
    g.add_vertex("b");
    std::map<std::string, int> newest;
    for (int i = 0; i < 150000; ++i) {
        const std::string id = i < 3000 && i % 3 == 0 ? "once" + std::to_string(i) : "again" + std::to_string(i % 5);
        newest[id] = g.add_edge(id, i % 2, 1 - i % 2);
        if (i % 4099 == 0)
            for (const auto& [key, e] : newest) ASSERT_EQ(g.edge_index.find(key, g.edge_ids), e) << key;
    }
    for (const auto& [key, e] : newest) ASSERT_EQ(g.edge_index.find(key, g.edge_ids), e) << key;
    EXPECT_EQ(g.edge_index.find("again5", g.edge_ids), -1);
}
