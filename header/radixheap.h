// Radix heap over the order-preserving unsigned image of non-negative float
// keys: a non-negative float's bit pattern, read as an unsigned integer,
// sorts like the float itself, so whole-number radix buckets give an exact
// minimum for fractional keys too. For monotone use only: no key may fall
// below the last minimum handed out.
#pragma once

#include <cstdint>
#include <vector>

#include "heap.h"

class RadixHeap final : public Heap {
public:
    explicit RadixHeap(int n);

    int deleteMin() override;
    void insert(int item, float key) override;
    void decreaseKey(int item, float new_key) override;
    int nItems() const override { return itemCount; }
    float nComps() const override { return 0.0f; }  // buckets are found by bit arithmetic, not comparisons
    void dump() const override;

    // Forgets every item and the last minimum; keeps the memory.
    void clear();

    // Bucket b > 0 holds keys whose highest bit differing from the last
    // minimum is bit b - 1; bucket 0 holds keys equal to it.
    static constexpr int bucketCount = 33;

private:
    struct Entry {
        std::uint32_t key;
        int item;
    };

    static std::uint32_t image_of(float key);
    static float key_of(std::uint32_t image);
    int bucket_of(std::uint32_t image) const;
    void check_item(int item) const;
    void append(int b, Entry entry);
    void unlink(int item);

    int maxItems;
    int itemCount = 0;
    std::uint32_t last = 0;      // image of the last minimum handed out
    std::uint64_t nonEmpty = 0;  // bit b set while bucket b holds entries
    std::vector<Entry> buckets[bucketCount];
    std::size_t bucket0Head = 0;  // bucket 0 is served first in, first out
    // Where each item sits, side by side so that one cache line serves both.
    struct Place {
        int bucket = -1;  // -1 while not held
        int position = 0;
    };
    std::vector<Place> placeOf;
};
