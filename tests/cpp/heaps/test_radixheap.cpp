/*
 * Checks RadixHeap, a heap of float keys for monotone use: a new or lowered key may not lie below
 * the last one taken out. Short sequences pin the removal order, the refused calls and the state
 * after clear(), and random runs compare the heap with a scanned array, a std::priority_queue or a
 * second heap. Removals raise the last minimum and clear() resets it, so the order of calls
 * decides which keys are legal. The calls insert, decreaseKey and deleteMin throw on misuse; push,
 * lower and pop are their unchecked forms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "roadmesh/errors.h"
#include "roadmesh/heaps/radixheap.h"

using namespace roadmesh;

namespace {

// Empties the caller's heap, which also raises its last minimum to the largest key it held.
std::vector<int> drain(RadixHeap& h) {
    std::vector<int> out;
    while (h.nItems() > 0) out.push_back(h.deleteMin());
    return out;
}

}  // namespace

TEST(RadixHeap, FreshHeapReturnsAKeyZeroItem) {
    RadixHeap h(1);
    h.insert(0, 0.0f);
    EXPECT_EQ(h.nItems(), 1);
    EXPECT_EQ(h.deleteMin(), 0);
    EXPECT_EQ(h.nItems(), 0);
}

// Fractional keys that share a whole-number part: a smaller key arriving
// after a redistribution still comes out first.
TEST(RadixHeap, FractionalKeysComeOutInOrderAcrossRedistribution) {
    RadixHeap h(5);
    h.insert(0, 0.0f);
    EXPECT_EQ(h.deleteMin(), 0);
    h.insert(1, 0.7f);
    h.insert(2, 0.6f);
    h.insert(3, 0.9f);
    EXPECT_EQ(h.deleteMin(), 2);
    // 0.65 lies between the last minimum 0.6 and the waiting 0.7. By whole-number parts these keys
    // would all be 0, and item 4 could not be told from the items already waiting.
    h.insert(4, 0.65f);
    EXPECT_EQ(drain(h), (std::vector<int>{4, 1, 3}));
}

TEST(RadixHeap, DecreaseKeyMovesAnItemAheadOfSmallerFractionalKeys) {
    RadixHeap h(4);
    h.insert(0, 1.5f);
    h.insert(1, 1.25f);
    h.insert(2, 3.75f);
    h.insert(3, 1.125f);
    EXPECT_EQ(h.deleteMin(), 3);  // the last minimum is now 1.125
    h.decreaseKey(2, 1.2f);       // across buckets
    h.decreaseKey(0, 1.1875f);    // key still at or above the last minimum
    // The keys are now 1.1875, 1.2 and 1.25 for items 0, 2 and 1.
    EXPECT_EQ(drain(h), (std::vector<int>{0, 2, 1}));
}

TEST(RadixHeap, DecreaseKeyToTheSameKeyOrWithinItsBucketKeepsTheItem) {
    RadixHeap h(3);
    h.insert(0, 8.5f);
    h.insert(1, 8.75f);
    h.decreaseKey(1, 8.75f);
    // The new key is still above item 0's 8.5, so the order of the two stays. An entry left behind
    // at 8.75 would show up as a third item.
    h.decreaseKey(1, 8.6f);
    EXPECT_EQ(h.nItems(), 2);
    EXPECT_EQ(drain(h), (std::vector<int>{0, 1}));
}

TEST(RadixHeap, EqualKeysAllComeOutAndLargeKeysStayOrdered) {
    RadixHeap h(6);
    // Above the largest 32-bit signed integer, about 2.147e9, so an order that relied on
    // converting keys to int would fail here.
    const float big = 3.0e9f;
    h.insert(0, big);
    h.insert(1, std::numeric_limits<float>::infinity());
    h.insert(2, 7.0f);
    h.insert(3, 7.0f);
    h.insert(4, big);
    h.insert(5, std::numeric_limits<float>::max());
    std::vector<int> out = drain(h);
    ASSERT_EQ(out.size(), 6u);
    // Which of two equal keys comes first is left open; the order between the pairs is not.
    // Infinity is a legal key and comes after the largest finite float.
    EXPECT_TRUE((out[0] == 2 && out[1] == 3) || (out[0] == 3 && out[1] == 2));
    EXPECT_TRUE((out[2] == 0 && out[3] == 4) || (out[2] == 4 && out[3] == 0));
    EXPECT_EQ(out[4], 5);
    EXPECT_EQ(out[5], 1);
}

TEST(RadixHeap, NegativeZeroIsAKeyOfZero) {
    RadixHeap h(2);
    h.insert(0, 0.5f);
    // -0.0 compares equal to 0.0 but has its sign bit set, so an order taken from the bits of a
    // key, or a check of the sign bit, would misplace or refuse it.
    h.insert(1, -0.0f);
    EXPECT_EQ(h.deleteMin(), 1);
    h.insert(1, 0.0f);  // the last minimum is zero
    EXPECT_EQ(h.deleteMin(), 1);
}

struct RefusedKey {
    const char* name;
    float key;
};

class RadixHeapRefuses : public ::testing::TestWithParam<RefusedKey> {};

TEST_P(RadixHeapRefuses, OnInsertAndOnDecreaseKeyLeavingTheHeapAsItWas) {
    RadixHeap h(3);
    h.insert(0, 2.0f);
    h.insert(1, 5.0f);
    EXPECT_EQ(h.deleteMin(), 0);  // the last minimum is now 2
    // A NaN makes every ordered comparison false, so a check written as key < last would let it
    // in. 1.999 is a valid key in itself and is refused because 2 has already been taken out.
    EXPECT_THROW(h.insert(2, GetParam().key), InvalidInput);
    EXPECT_THROW(h.decreaseKey(1, GetParam().key), InvalidInput);
    // The refused insert must not have counted item 2, and the refused decrease must not have
    // dropped item 1.
    EXPECT_EQ(h.nItems(), 1);
    EXPECT_EQ(h.deleteMin(), 1);
}

INSTANTIATE_TEST_SUITE_P(Keys, RadixHeapRefuses,
                         ::testing::Values(RefusedKey{"Negative", -1.0f}, RefusedKey{"NegativeInfinity", -INFINITY},
                                           RefusedKey{"NaN", std::numeric_limits<float>::quiet_NaN()},
                                           RefusedKey{"BelowLastMinimum", 1.999f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RadixHeap, RefusesMisuseOfItems) {
    RadixHeap h(2);
    // Capacity 2 allows items 0 and 1. An index out of range, like a removal from an empty heap,
    // is NotFound, while a wrong state or key is InvalidInput.
    EXPECT_THROW(h.insert(2, 1.0f), NotFound);
    EXPECT_THROW(h.insert(-1, 1.0f), NotFound);
    EXPECT_THROW(h.decreaseKey(0, 1.0f), InvalidInput);  // not held
    h.insert(0, 1.0f);
    EXPECT_THROW(h.insert(0, 2.0f), InvalidInput);       // already held
    EXPECT_THROW(h.decreaseKey(0, 1.5f), InvalidInput);  // larger key
    EXPECT_EQ(h.deleteMin(), 0);
    EXPECT_THROW(h.deleteMin(), NotFound);
}

// Items that a redistribution moved next to the minimum (bucket 0) wait
// there with the last minimum as their key; the checked operations must
// still see them as held, and a taken item as gone.
struct WaitingCase {
    const char* name;
    // A plain function pointer, so the lambdas of the table cannot capture; they work on the heap
    // the test body passes in.
    void (*act)(RadixHeap&);
    bool refused;
    // The removal order after act. It is checked after a refused call too, which shows that the
    // refusal changed nothing.
    std::vector<int> rest;
};

// GoogleTest finds this overload by its argument type and prints a case by its name instead of the
// bytes of the struct.
void PrintTo(const WaitingCase& c, std::ostream* os) { *os << c.name; }

class RadixHeapWithItemsWaitingAtTheMinimum : public ::testing::TestWithParam<WaitingCase> {};

TEST_P(RadixHeapWithItemsWaitingAtTheMinimum, ChecksAndOrderHold) {
    RadixHeap h(4);
    h.insert(0, 5.0f);
    h.insert(1, 6.0f);
    h.insert(2, 5.0f);
    h.insert(3, 9.0f);
    ASSERT_EQ(h.deleteMin(), 0);  // item 2 now waits with the minimum's key
    if (GetParam().refused)
        EXPECT_THROW(GetParam().act(h), InvalidInput);
    else
        EXPECT_NO_THROW(GetParam().act(h));
    EXPECT_EQ(drain(h), GetParam().rest);
}

// Before the operation, items 2, 1 and 3 hold the keys 5, 6 and 9, and the last minimum is 5. A
// key equal to the last minimum is legal, so item 0 may return at 5 and comes out after the
// waiting item 2. Item 3 lowered to 5 likewise follows item 2 but passes item 1, giving 2, 3, 1.
INSTANTIATE_TEST_SUITE_P(
    Operations, RadixHeapWithItemsWaitingAtTheMinimum,
    ::testing::Values(
        WaitingCase{"InsertAgain", [](RadixHeap& h) { h.insert(2, 7.0f); }, true, {2, 1, 3}},
        WaitingCase{"DecreaseToALargerKey", [](RadixHeap& h) { h.decreaseKey(2, 5.5f); }, true, {2, 1, 3}},
        WaitingCase{"DecreaseToTheSameKey", [](RadixHeap& h) { h.decreaseKey(2, 5.0f); }, false, {2, 1, 3}},
        WaitingCase{"DecreaseATakenItem", [](RadixHeap& h) { h.decreaseKey(0, 5.0f); }, true, {2, 1, 3}},
        WaitingCase{"InsertATakenItemAgain", [](RadixHeap& h) { h.insert(0, 5.0f); }, false, {2, 0, 1, 3}},
        WaitingCase{"DecreaseAnItemAbove", [](RadixHeap& h) { h.decreaseKey(3, 5.0f); }, false, {2, 3, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RadixHeap, ClearForgetsItemsAndTheLastMinimum) {
    RadixHeap h(3);
    h.insert(0, 4.0f);
    h.insert(1, 9.0f);
    h.insert(2, 4.0f);
    EXPECT_EQ(h.deleteMin(), 0);  // item 2 waits with the minimum's key
    h.clear();
    EXPECT_EQ(h.nItems(), 0);
    // Both inserts would be refused if clear() kept old state: items 1 and 2 were still held, and
    // 0.5 and 0.25 lie below the old last minimum of 4.
    h.insert(1, 0.5f);
    h.insert(2, 0.25f);
    EXPECT_EQ(drain(h), (std::vector<int>{2, 1}));
}

TEST(RadixHeap, CountsNoComparisonsAndDumpsWithoutExiting) {
    RadixHeap h(3);
    h.insert(0, 1.5f);
    h.insert(1, 2.5f);
    h.deleteMin();
    h.insert(2, 1.75f);
    testing::internal::CaptureStdout();
    h.dump();
    const std::string listing = testing::internal::GetCapturedStdout();
    // dump() lists an entry as item(key) on standard output. The two are searched for separately,
    // so the test does not depend on their order or on the text around them.
    EXPECT_NE(listing.find("1(2.5)"), std::string::npos) << listing;
    EXPECT_NE(listing.find("2(1.75)"), std::string::npos) << listing;
    EXPECT_EQ(h.nComps(), 0.0f);
}

// Monotone random use, as a label-setting search makes it: insertions and
// decreases never below the last minimum. Every deleteMin must return the
// smallest key the reference holds.
TEST(RadixHeap, AgreesWithASortedReferenceOnRandomMonotoneUse) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        const int n = 400;
        RadixHeap h(n);
        std::vector<float> key(n, -1.0f);  // -1: not held
        // Set on insertion and not reset, so an item enters the heap at most once in a run.
        std::vector<bool> used(n, false);
        float last = 0.0f;
        // Odd seeds crowd the keys into steps below 1, where they differ in their fractions; even
        // seeds spread them over steps up to 1000.
        std::uniform_real_distribution<float> step(0.0f, seed % 2 ? 1.0f : 1000.0f);
        std::uniform_int_distribution<int> pick(0, n - 1);
        int held = 0;
        for (int round = 0; round < 4000; ++round) {
            const int item = pick(rng);
            // An action that does not fit the item, such as inserting a used one, falls through to
            // a removal. Late in a run, when most inserts no longer fit, this drains the heap.
            const int action = static_cast<int>(rng() % 3);
            if (action == 0 && !used[item]) {
                key[item] = last + step(rng);
                used[item] = true;
                h.insert(item, key[item]);
                ++held;
            } else if (action == 1 && key[item] >= 0.0f) {
                const float lower = last + (key[item] - last) * std::uniform_real_distribution<float>(0, 1)(rng);
                // Rounding could carry the interpolated key just outside its range; the clamp
                // keeps it from falling below the last minimum or rising above the old key, both
                // of which decreaseKey refuses.
                key[item] = std::max(last, std::min(lower, key[item]));
                h.decreaseKey(item, key[item]);
            } else if (held > 0) {
                float smallest = std::numeric_limits<float>::infinity();
                for (float k : key)
                    if (k >= 0.0f && k < smallest) smallest = k;
                const int got = h.deleteMin();
                ASSERT_GE(key[got], 0.0f) << "seed " << seed;
                // Compares keys and not items, since items with equal keys may come out in either
                // order.
                ASSERT_EQ(key[got], smallest) << "seed " << seed << " round " << round;
                last = key[got];
                key[got] = -1.0f;
                --held;
            }
            ASSERT_EQ(h.nItems(), held);
        }
    }
}

// The search loop's unchecked forms (push, lower, pop) must hand items out
// in exactly the order of the checked ones, ties included: the places they
// leave unrecorded while entries move down are recorded on the first
// decrease that needs them. A hint of the next item, where the heap gives
// one, names exactly the item pop() then hands out (the search reads that
// vertex's list, so anything else could be out of range); none on an empty
// heap.
struct KeySteps {
    const char* name;
    // Gives the distance of a new key above the last minimum and the amount a decrease takes off.
    // It must not be negative, or push would get a key below the last minimum and not check it.
    float (*step)(std::mt19937&);
};

void PrintTo(const KeySteps& k, std::ostream* os) { *os << k.name; }

class RadixHeapLoopForms : public ::testing::TestWithParam<KeySteps> {};

TEST_P(RadixHeapLoopForms, TakeItemsOutInTheOrderOfTheCheckedForms) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 rng(seed);
        const int n = 300;
        RadixHeap checked(n), loop(n);
        std::vector<float> key(n, -1.0f);  // -1: not held
        std::vector<bool> used(n, false);
        float last = 0.0f;
        int held = 0;
        int hinted = 0;
        for (int round = 0; round < 3000; ++round) {
            const int item = static_cast<int>(rng() % n);
            const int action = static_cast<int>(rng() % 3);
            if (action == 0 && !used[item]) {
                key[item] = last + GetParam().step(rng);
                used[item] = true;
                checked.insert(item, key[item]);
                loop.push(item, key[item]);
                ++held;
            } else if (action == 1 && key[item] > last) {
                // An item not held has key -1 and last is at least 0, so this branch sees held
                // items above the last minimum. With last 4, key 6 and step 3, max gives 4 instead
                // of the illegal 3.
                const float lower = std::max(last, key[item] - GetParam().step(rng));
                // A step of 0, or one lost to rounding, does not lower the key. Such a round is
                // skipped in both heaps, so lower() gets strict decreases.
                if (lower >= key[item]) continue;
                checked.decreaseKey(item, lower);
                loop.lower(item, key[item], lower);
                key[item] = lower;
            } else if (held > 0) {
                const int got = checked.deleteMin();
                // Read before pop(), because it speaks of the item that the coming pop() hands
                // out. -1 means no hint, which is allowed at any time; the count in hinted makes
                // sure that some are given.
                const int hint = loop.next_hint();
                ASSERT_EQ(loop.pop(), got) << "seed " << seed << " round " << round;
                if (hint != -1) {
                    ASSERT_EQ(hint, got) << "seed " << seed << " round " << round;
                }
                hinted += hint != -1;
                last = key[got];
                key[got] = -1.0f;
                --held;
            }
        }
        // Empties both heaps in step, with held as the count of items left, so the final check for
        // no hint runs on an empty heap.
        for (; held > 0; --held) {
            const int got = checked.deleteMin();
            const int hint = loop.next_hint();
            ASSERT_EQ(loop.pop(), got) << "seed " << seed;
            if (hint != -1) {
                ASSERT_EQ(hint, got) << "seed " << seed;
            }
            hinted += hint != -1;
        }
        ASSERT_EQ(loop.next_hint(), -1) << "seed " << seed;
        EXPECT_GT(hinted, 0) << "seed " << seed << ": never a hint";
    }
}

// Whole steps from 0 to 3 make many ties. The wide range runs from 2 to the power -10 up to 2 to
// the power 29; there a small step added to a large last minimum can vanish in rounding, which
// makes ties of another kind.
INSTANTIATE_TEST_SUITE_P(
    Keys, RadixHeapLoopForms,
    ::testing::Values(
        KeySteps{"WholeNumbersWithTies", [](std::mt19937& r) { return static_cast<float>(r() % 4); }},
        KeySteps{"Fractional", [](std::mt19937& r) { return std::uniform_real_distribution<float>(0, 30)(r); }},
        KeySteps{"WideRange", [](std::mt19937& r) { return std::ldexp(1.0f, static_cast<int>(r() % 40) - 10); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Heap sort of random fractional keys against std::priority_queue.
TEST(RadixHeap, SortsLikeAPriorityQueue) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> dist(0.0f, 50.0f);
    const int n = 5000;
    RadixHeap h(n);
    std::priority_queue<float, std::vector<float>, std::greater<float>> ref;
    std::vector<float> keys(n);
    for (int i = 0; i < n; ++i) {
        keys[i] = dist(rng);
        h.insert(i, keys[i]);
        ref.push(keys[i]);
    }
    while (!ref.empty()) {
        // Two items may share a key, so the keys are compared and not the item numbers.
        // std::greater turns the reference into a min-heap, whose top is the smallest key left.
        ASSERT_EQ(keys[h.deleteMin()], ref.top());
        ref.pop();
    }
}
