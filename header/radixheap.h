// Radix heap over the order-preserving unsigned image of non-negative float
// keys: a non-negative float's bit pattern, read as an unsigned integer,
// sorts like the float itself, so whole-number radix buckets give an exact
// minimum for fractional keys too. For monotone use only: no key may fall
// below the last minimum handed out.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "heap.h"

// Aligned to a cache line, so that the counters of two heaps used by two
// threads never share one.
class alignas(64) RadixHeap final : public Heap {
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

    // The search loop's forms, inlined there: the caller guarantees what the
    // checked forms above test (an item below the capacity, held or not as
    // the operation needs, a key that is a non-negative number not below the
    // last minimum and, for lower, below the item's key).
    bool holds(int item) const { return placeOf[item].bucket >= 0; }
    void push(int item, float key) {
        append(bucket_of(image_unchecked(key)), Entry{image_unchecked(key), item});
        ++itemCount;
    }
    void lower(int item, float key) {
        const std::uint32_t image = image_unchecked(key);
        const Place at = placeOf[item];
        const int nb = bucket_of(image);
        if (nb == at.bucket) {
            buckets[at.bucket][at.position].key = image;
            return;
        }
        unlink(item);
        append(nb, Entry{image, item});
    }
    int pop() {
        if (!(nonEmpty & 1)) redistribute();
        std::vector<Entry>& zero = buckets[0];
        const int item = zero[bucket0Head++].item;
        if (bucket0Head == zero.size()) {
            zero.clear();
            bucket0Head = 0;
            nonEmpty &= ~std::uint64_t{1};
        }
        placeOf[item].bucket = -1;
        --itemCount;
        return item;
    }

    // Bucket b > 0 holds keys whose highest bit differing from the last
    // minimum is bit b - 1; bucket 0 holds keys equal to it.
    static constexpr int bucketCount = 33;

private:
    struct Entry {
        std::uint32_t key;
        int item;
    };

    static std::uint32_t image_of(float key);
    static std::uint32_t image_unchecked(float key) {
        key += 0.0f;  // -0.0 becomes +0.0
        std::uint32_t image;
        std::memcpy(&image, &key, sizeof image);
        return image;
    }
    static float key_of(std::uint32_t image);
    int bucket_of(std::uint32_t image) const {
        const std::uint32_t diff = image ^ last;
        return diff == 0 ? 0 : 32 - __builtin_clz(diff);
    }
    void check_item(int item) const;
    void append(int b, Entry entry) {
        std::vector<Entry>& bucket = buckets[b];
        placeOf[entry.item] = Place{b, static_cast<int>(bucket.size())};
        bucket.push_back(entry);
        nonEmpty |= std::uint64_t{1} << b;
    }
    // Only entries of buckets above 0 are unlinked: an entry of bucket 0
    // already has the smallest possible key and leaves only through
    // deleteMin.
    void unlink(int item) {
        const int b = placeOf[item].bucket;
        std::vector<Entry>& bucket = buckets[b];
        const int pos = placeOf[item].position;
        bucket[pos] = bucket.back();
        placeOf[bucket[pos].item].position = pos;
        bucket.pop_back();
        if (bucket.empty()) nonEmpty &= ~(std::uint64_t{1} << b);
    }
    void redistribute();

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
