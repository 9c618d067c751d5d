// Radix heap over the order-preserving unsigned image of non-negative float
// keys: a non-negative float's bit pattern, read as an unsigned integer,
// sorts like the float itself, so whole-number radix buckets give an exact
// minimum for fractional keys too. For monotone use only: no key may fall
// below the last minimum handed out.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "roadmesh/heaps/heap.h"

namespace roadmesh {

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
    // last minimum and, for lower, below the item's key). lower takes the
    // item's current key as well, which the caller keeps anyway (it is the
    // label): the key gives the bucket, so each item needs only its place
    // within its bucket, and taking an item out writes nothing per item.
    void push(int item, float key) {
        append(bucket_of(image_unchecked(key)), Entry{image_unchecked(key), item});
        ++itemCount;
    }
    void lower(int item, float key, float new_key) {
        move_down(bucket_of(image_unchecked(key)), item, image_unchecked(new_key));
    }
    int pop() {
        if (!(nonEmpty & 1)) {
            const int i = __builtin_ctzll(nonEmpty);
            std::vector<Entry>& lowest = buckets[i];
            // A lone entry is the minimum: it leaves without being moved.
            if (lowest.size() == 1) {
                const Entry only = lowest[0];
                lowest.clear();
                nonEmpty &= ~(std::uint64_t{1} << i);
                last = only.key;
                --itemCount;
                return only.item;
            }
            redistribute(i);
        }
        std::vector<Entry>& zero = buckets[0];
        const int item = zero[bucket0Head++].item;
        if (bucket0Head == zero.size()) {
            zero.clear();
            bucket0Head = 0;
            nonEmpty &= ~std::uint64_t{1};
        }
        --itemCount;
        return item;
    }

    // The item pop() would hand out next if nothing changed before, where
    // that is known without work (bucket 0 holds entries, or the lowest
    // bucket holds only one), else -1: a hint for fetching its data early.
    int next_hint() const {
        if (nonEmpty & 1) return buckets[0][bucket0Head].item;
        if (nonEmpty == 0) return -1;
        const std::vector<Entry>& lowest = buckets[__builtin_ctzll(nonEmpty)];
        return lowest.size() == 1 ? lowest[0].item : -1;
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
    // Every key of bucket b has b as its bucket_of for the current last
    // minimum: a new minimum taken from bucket i shares every bit above
    // bit i - 1 with the old one, so keys of higher buckets keep their
    // highest differing bit.
    int bucket_of(std::uint32_t image) const {
        const std::uint32_t diff = image ^ last;
        return diff == 0 ? 0 : 32 - __builtin_clz(diff);
    }
    void check_item(int item) const;
    // The bucket that holds the item, or -1: with every place recorded, the
    // item's place tells, since no bucket names an item it does not hold.
    int bucket_holding(int item);
    // Records the place of every entry of bucket b.
    void place_all(int b) {
        const std::vector<Entry>& bucket = buckets[b];
        for (std::size_t k = 0, n = bucket.size(); k < n; ++k) placeOf[bucket[k].item] = static_cast<int>(k);
        unplaced &= ~(std::uint64_t{1} << b);
    }
    void append(int b, Entry entry) {
        std::vector<Entry>& bucket = buckets[b];
        placeOf[entry.item] = static_cast<int>(bucket.size());
        bucket.push_back(entry);
        nonEmpty |= std::uint64_t{1} << b;
    }
    // A smaller key for an item of bucket b, at the tail of its new bucket
    // or, in the same bucket, where it stands. Only entries of buckets above
    // 0 move: an entry of bucket 0 already has the smallest possible key and
    // leaves only through deleteMin.
    void move_down(int b, int item, std::uint32_t image) {
        if (__builtin_expect((unplaced >> b) & 1, 0)) place_all(b);
        const int pos = placeOf[item];
        const int nb = bucket_of(image);
        std::vector<Entry>& bucket = buckets[b];
        if (nb == b) {
            bucket[pos].key = image;
            return;
        }
        bucket[pos] = bucket.back();
        placeOf[bucket[pos].item] = pos;
        bucket.pop_back();
        if (bucket.empty()) nonEmpty &= ~(std::uint64_t{1} << b);
        append(nb, Entry{image, item});
    }
    void redistribute(int i);

    int maxItems;
    int itemCount = 0;
    std::uint32_t last = 0;      // image of the last minimum handed out
    std::uint64_t nonEmpty = 0;  // bit b set while bucket b holds entries
    std::vector<Entry> buckets[bucketCount];
    std::size_t bucket0Head = 0;  // bucket 0 is served first in, first out
    std::vector<int> placeOf;     // by item: its index within its bucket while held
    // Bit b set while entries of bucket b may lack their place: a
    // redistribution moves entries without recording it, since nearly all
    // leave again (by the next redistribution, or as the minimum) before
    // anything looks them up; the first decrease in such a bucket records
    // them all, which costs no more than recording them on every move.
    std::uint64_t unplaced = 0;
};

}  // namespace roadmesh
