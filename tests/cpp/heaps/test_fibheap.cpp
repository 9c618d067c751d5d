/*
 * Checks FHeap, a min-heap of integer items with float keys whose trees sit in slots by rank, with
 * a bit mask of the occupied slots. Small hand-built heaps pin the exact slots, the order among
 * ties and the comparison counts, while random runs compare the heap with a twin or with an
 * ordered set. Items are indices below the capacity given at construction, and the tests lower the
 * keys of held items only. The order checks empty a heap through drain(), which inspects its
 * structure on the way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "roadmesh/heaps/fibheap.h"

using namespace roadmesh;

namespace {

// Empties the caller's heap. The structure is checked after each removal, which pins a broken link
// to the removal that caused it.
std::vector<int> drain(FHeap& heap) {
    std::vector<int> out;
    while (heap.nItems() > 0) {
        out.push_back(heap.deleteMin());
        EXPECT_EQ(heap.invariant_violation(), "");
    }
    return out;
}

// The slots follow from the largest rank a capacity can reach. With 10 items, rank 4 needs 8 nodes
// and rank 5 needs 13, so ranks 0 to 4 give 5 slots. Capacities of zero and below still get one
// slot.
struct SlotCase {
    int capacity;
    int slots;
};

class FHeapSlots : public ::testing::TestWithParam<SlotCase> {};

TEST_P(FHeapSlots, CapacitySetsTheRankSlots) {
    FHeap heap(GetParam().capacity);
    EXPECT_EQ(heap.rank_slots(), GetParam().slots);
    EXPECT_EQ(heap.rank_mask(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Capacities, FHeapSlots,
                         ::testing::Values(SlotCase{-5, 1}, SlotCase{0, 1}, SlotCase{1, 1}, SlotCase{2, 2},
                                           SlotCase{10, 5}, SlotCase{1000, 15}, SlotCase{100000, 24},
                                           SlotCase{1000000, 29}));

TEST(FHeap, SlotsCoverTheLargestRankAnyCapacityCanBuild) {
    // The smallest tree of rank r holds Fibonacci(r + 2) nodes.
    long long a = 1, b = 2;  // Fibonacci(2), Fibonacci(3)
    // a is the smallest node count that reaches rank r, so a heap of that capacity needs a slot
    // numbered r, hence more than r slots. a stays below b, so the bound on b keeps the cast to
    // int in range.
    for (int r = 0; b <= 2147483647LL; ++r) {
        EXPECT_GT(FHeap::rank_slots_for(static_cast<int>(a)), r) << "capacity " << a;
        const long long c = a + b;
        a = b;
        b = c;
    }
    // The mask holds a bit for every slot of the largest capacity.
    EXPECT_LE(FHeap::rank_slots_for(2147483647), 64);
    EXPECT_LE(FHeap::rank_slots_for(2147483647), FHeap::max_rank_slots);
}

TEST(FHeap, CapacityOneHoldsItsItem) {
    FHeap heap(1);
    heap.insert(0, 2.5f);
    EXPECT_EQ(heap.nItems(), 1);
    EXPECT_EQ(heap.deleteMin(), 0);
    EXPECT_EQ(heap.nItems(), 0);
}

TEST(FHeap, MeldedNodeWinsTiesAndDeleteMinTakesHighestRank) {
    FHeap heap(4);
    // The newcomer wins ties: 1 takes 0 as its child, then 3 takes 2 and after it the tree of 1,
    // giving one tree of rank 2. Removing 3 leaves 2 in slot 0 and 1 in slot 1, and the higher
    // slot goes first. Its child 0 then melds with 2 and wins again, hence 3, 1, 0, 2.
    for (int i = 0; i < 4; ++i) heap.insert(i, 1.0f);
    EXPECT_EQ(heap.rank_mask(), 0b100u);
    EXPECT_EQ(heap.root_item(2), 3);
    EXPECT_EQ(drain(heap), (std::vector<int>{3, 1, 0, 2}));
}

TEST(FHeap, EqualMinimalRootsGiveTheHighestRank) {
    FHeap heap(8);
    heap.insert(0, 1.0f);
    heap.insert(1, 5.0f);  // slot 1: tree rooted at 0
    heap.insert(2, 1.0f);  // slot 0
    EXPECT_EQ(heap.rank_mask(), 0b11u);
    // Items 0 and 2 tie at 1.0; the root in slot 1 goes before the one in slot 0.
    EXPECT_EQ(heap.deleteMin(), 0);
}

TEST(FHeap, DecreaseKeyOnARootChangesOnlyItsKey) {
    FHeap heap(4);
    heap.insert(0, 3.0f);
    heap.insert(1, 4.0f);
    heap.insert(2, 5.0f);  // slot 0: item 2, slot 1: tree rooted at 0
    // Item 2 has no parent to be cut from, so its tree stays in slot 0, but the next removal must
    // see 1.0 there against the 3.0 in slot 1.
    heap.decreaseKey(2, 1.0f);
    EXPECT_EQ(heap.rank_mask(), 0b11u);
    EXPECT_EQ(heap.root_item(0), 2);
    EXPECT_EQ(heap.deleteMin(), 2);
}

TEST(FHeap, CascadeMovesARootToTheSlotOfItsReducedRank) {
    FHeap heap(16);
    // Sixteen inserts with rising keys build one binomial tree of rank 4:
    // 0 -> {1, 2 -> {3}, 4 -> {...}, 8 -> {9, 10 -> {11}, 12 -> {13, 14 -> {15}}}}.
    for (int i = 0; i < 16; ++i) heap.insert(i, 10.0f + i);
    ASSERT_EQ(heap.rank_mask(), 0b10000u);
    ASSERT_EQ(heap.root_item(4), 0);
    heap.decreaseKey(9, 1.0f);  // marks 8
    ASSERT_EQ(heap.invariant_violation(), "");
    heap.decreaseKey(13, 2.0f);  // marks 12
    ASSERT_EQ(heap.invariant_violation(), "");
    // Cutting 14 cuts the marked 12, then the marked 8, then reaches the root.
    heap.decreaseKey(14, 3.0f);
    ASSERT_EQ(heap.invariant_violation(), "");
    // Losing child 8 lowers the root's rank from 4 to 3. It has to leave slot 4, or the slot
    // number would no longer tell the rank.
    EXPECT_EQ(heap.root_item(3), 0);
    // The cuts leave 12 alone at rank 0 and three trees of rank 1, rooted at 9, 8 and 14. Two of
    // these link into one of rank 2, so with item 0 at rank 3 the slots 0 to 3 are filled.
    EXPECT_EQ(heap.rank_mask(), 0b01111u);
    EXPECT_EQ(drain(heap), (std::vector<int>{9, 13, 14, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 15}));
}

TEST(FHeap, ComparisonsCountLinksAndInspectedSlots) {
    FHeap heap(8);
    heap.insert(0, 1.0f);
    EXPECT_EQ(heap.nComps(), 0.0f);
    heap.insert(1, 2.0f);  // one link
    EXPECT_EQ(heap.nComps(), 1.0f);
    heap.insert(2, 3.0f);  // slot 0 free: no link
    EXPECT_EQ(heap.nComps(), 1.0f);
    heap.insert(3, 4.0f);  // links at rank 0 and rank 1
    EXPECT_EQ(heap.nComps(), 3.0f);
    // Item 4 enters the free slot 0 without a link. Finding the minimum compares the roots of the
    // two slots once, and item 4 has no children to link back, so the count goes from 3 to 4.
    heap.insert(4, 0.5f);  // slots 0 and 2 occupied
    heap.deleteMin();      // one slot inspected after the first
    EXPECT_EQ(heap.nComps(), 4.0f);
}

// top() only looks: a heap asked for its top before every change gives the
// same items and the same comparison count as one that is never asked, also
// when the heap changes between the look and the take.
TEST(FHeap, TopNamesTheNextMinimumAndChangesNothing) {
    FHeap asked(64), plain(64);
    std::mt19937 rng(5);
    std::vector<bool> held(64, false);
    std::vector<float> key(64, 0.0f);
    for (int step = 0; step < 2000; ++step) {
        const int item = static_cast<int>(rng() % 64);
        const int what = static_cast<int>(rng() % 3);
        if (asked.nItems() > 0) {
            const int top = asked.top();
            EXPECT_EQ(asked.top(), top);
            if (what == 2) ASSERT_EQ(asked.deleteMin(), top);
            if (what == 2) {
                ASSERT_EQ(plain.deleteMin(), top);
                held[top] = false;
                continue;
            }
        }
        const float k = static_cast<float>(rng() % 50);  // ties are common
        if (!held[item]) {
            asked.insert(item, k);
            plain.insert(item, k);
            held[item] = true;
            key[item] = k;
        } else if (k < key[item]) {
            asked.decreaseKey(item, k);
            plain.decreaseKey(item, k);
            key[item] = k;
        }
        // The counts are cumulative, so a comparison added by a look in a removal step, which
        // skips this check, still shows at the next step that gets here.
        ASSERT_EQ(asked.nComps(), plain.nComps());
    }
    ASSERT_EQ(asked.invariant_violation(), "");
    EXPECT_EQ(drain(asked), drain(plain));
}

TEST(FHeap, DestroyingAHeapThatHoldsItemsReleasesThem) {
    // Leaks would be reported by the address sanitizer.
    FHeap heap(16);
    // With falling keys each new item becomes the root of the tree it joins. Removing item 15
    // leaves trees of ranks 0 to 3, and lowering item 3 cuts it from under item 7, so the
    // destructor meets trees shaped by links, a removal and a cut.
    for (int i = 0; i < 16; ++i) heap.insert(i, static_cast<float>(16 - i));
    heap.deleteMin();
    heap.decreaseKey(3, 0.0f);
}

TEST(FHeap, DumpWritesNothing) {
    FHeap heap(4);
    heap.insert(1, 1.0f);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    heap.dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(heap.nItems(), 1);
}

// Random inserts, decreases and removals with distinct keys against an
// ordered set of (key, item).
TEST(FHeap, AgreesWithAnOrderedSetOnRandomOperations) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        const int n = 1 + static_cast<int>(rng() % 300);
        FHeap heap(n);
        std::set<std::pair<float, int>> reference;
        std::vector<float> key(n, 0.0f);
        // key keeps its old value after a removal, so held tells whether an item is in the heap.
        std::vector<bool> held(n, false);
        std::set<float> used;
        // Draws an unused key below the bound. A run draws at most 20 * 300 = 6000 keys, and a
        // decrease starts from a key above 1000, below which 7000 values exist, so an unused one
        // remains and the loop can end.
        auto fresh_key = [&](float below) {
            float k;
            do {
                k = static_cast<float>(rng() % 1000000) / 7.0f;
            } while (k >= below || used.count(k));
            used.insert(k);
            return k;
        };
        for (int step = 0; step < 20 * n; ++step) {
            // Draws 0 to 3 insert an item that is not held and, like 4 to 7, lower the key of one
            // that is; 8 and 9 remove the minimum. A step that fits no branch changes nothing.
            const int what = static_cast<int>(rng() % 10);
            const int item = static_cast<int>(rng() % n);
            if (what < 4 && !held[item]) {
                key[item] = fresh_key(1e9f);
                heap.insert(item, key[item]);
                reference.insert({key[item], item});
                held[item] = true;
            } else if (what < 8 && held[item] && key[item] > 1000.0f) {
                reference.erase({key[item], item});
                key[item] = fresh_key(key[item]);
                heap.decreaseKey(item, key[item]);
                reference.insert({key[item], item});
            } else if (what >= 8 && !reference.empty()) {
                // Distinct keys leave one possible answer. With ties the set would go by item
                // number, which the heap does not.
                const int expected = reference.begin()->second;
                reference.erase(reference.begin());
                ASSERT_EQ(heap.deleteMin(), expected) << "seed " << seed << " step " << step;
                held[expected] = false;
            }
            ASSERT_EQ(heap.nItems(), static_cast<int>(reference.size()));
            if (step % 7 == 0) {
                ASSERT_EQ(heap.invariant_violation(), "") << "seed " << seed << " step " << step;
            }
        }
        std::vector<int> rest = drain(heap);
        std::vector<int> expected;
        for (const auto& kv : reference) expected.push_back(kv.second);
        ASSERT_EQ(rest, expected) << "seed " << seed;
    }
}

}  // namespace
