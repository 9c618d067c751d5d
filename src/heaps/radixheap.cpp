/*
 * Keeps items with non-negative float keys in a monotone heap, where no new key may lie below the
 * last minimum. Keys are held as 32-bit images, and an entry's bucket depends on how its image
 * differs from last. insert() appends to a bucket, decreaseKey() moves an entry down, and
 * redistribute() spreads a bucket over lower ones. Positions in placeOf may lag behind after that,
 * so bucket_holding() refreshes them before each lookup.
 */
#include "roadmesh/heaps/radixheap.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <string>

#include "roadmesh/errors.h"

namespace roadmesh {

RadixHeap::RadixHeap(int n) : maxItems(n) {
    if (n < 0) throw InvalidInput("RadixHeap: capacity must not be negative");
    placeOf.assign(static_cast<std::size_t>(n), 0);
}

std::uint32_t RadixHeap::image_of(float key) {
    if (std::isnan(key)) throw InvalidInput("RadixHeap: NaN key");
    if (key < 0.0f) throw InvalidInput("RadixHeap: negative key " + std::to_string(key));
    key += 0.0f;  // -0.0 becomes +0.0
    std::uint32_t image;
    std::memcpy(&image, &key, sizeof image);
    return image;
}

float RadixHeap::key_of(std::uint32_t image) {
    float key;
    std::memcpy(&key, &image, sizeof key);
    return key;
}

void RadixHeap::check_item(int item) const {
    if (item < 0 || item >= maxItems) throw NotFound("RadixHeap: item out of range");
}

// placeOf holds a position but no bucket number, so each bucket is asked whether that position
// holds the item. A stale position does no harm, since the entry must name the item. In bucket 0
// the entries before bucket0Head no longer count.
int RadixHeap::bucket_holding(int item) {
    for (std::uint64_t m = unplaced & nonEmpty; m != 0; m &= m - 1) place_all(__builtin_ctzll(m));
    unplaced = 0;
    const std::size_t pos = static_cast<std::size_t>(placeOf[item]);
    for (int b = 0; b < bucketCount; ++b) {
        const std::vector<Entry>& bucket = buckets[b];
        if (pos < bucket.size() && (b > 0 || pos >= bucket0Head) && bucket[pos].item == item) return b;
    }
    return -1;
}

void RadixHeap::insert(int item, float key) {
    check_item(item);
    if (bucket_holding(item) >= 0) throw InvalidInput("RadixHeap: item already held");
    const std::uint32_t image = image_of(key);
    if (image < last) throw InvalidInput("RadixHeap: key below the last minimum");
    append(bucket_of(image), Entry{image, item});
    ++itemCount;
}

void RadixHeap::decreaseKey(int item, float new_key) {
    check_item(item);
    const int b = bucket_holding(item);
    if (b < 0) throw InvalidInput("RadixHeap: decreaseKey of an item not held");
    const std::uint32_t image = image_of(new_key);
    if (image < last) throw InvalidInput("RadixHeap: key below the last minimum");
    const std::uint32_t old = buckets[b][static_cast<std::size_t>(placeOf[item])].key;
    if (image > old) throw InvalidInput("RadixHeap: decreaseKey to a larger key");
    if (image == old) return;
    move_down(b, item, image);
}

int RadixHeap::deleteMin() {
    if (itemCount == 0) throw NotFound("RadixHeap: deleteMin on an empty heap");
    return pop();
}

// Every key of the lowest non-empty bucket i shares with the new minimum all
// bits above the one that made them differ from the old minimum, so each
// moves to a strictly lower bucket, all of which are empty until then.
void RadixHeap::redistribute(int i) {
    std::vector<Entry>& from = buckets[i];
    std::uint32_t smallest = from[0].key;
    for (const Entry& e : from)
        if (e.key < smallest) smallest = e.key;
    // Must precede the bucket_of() calls, which measure from last. With an old minimum image of 8,
    // images 12 and 13 both differ from it first at bit 2; measured from 12, image 13 differs at
    // bit 0 and 12 not at all.
    last = smallest;
    std::uint64_t reached = 0;
    for (const Entry& e : from) {
        const int b = bucket_of(e.key);
        buckets[b].push_back(e);
        reached |= std::uint64_t{1} << b;
    }
    from.clear();
    const std::uint64_t bit = std::uint64_t{1} << i;
    nonEmpty = (nonEmpty & ~bit) | reached;
    unplaced = (unplaced & ~bit) | reached;
}

// Zeroing last lets any non-negative key in again. placeOf keeps its old positions, which
// bucket_holding() rejects.
void RadixHeap::clear() {
    for (std::vector<Entry>& bucket : buckets) bucket.clear();
    unplaced = 0;
    bucket0Head = 0;
    nonEmpty = 0;
    itemCount = 0;
    last = 0;
}

void RadixHeap::dump() const {
    std::cout << "RadixHeap: " << itemCount << " items, last minimum " << key_of(last) << "\n";
    for (int b = 0; b < bucketCount; ++b) {
        const std::vector<Entry>& bucket = buckets[b];
        const std::size_t first = b == 0 ? bucket0Head : 0;
        if (first == bucket.size()) continue;
        std::cout << "bucket " << b << ":  ";
        for (std::size_t k = first; k < bucket.size(); ++k)
            std::cout << bucket[k].item << "(" << key_of(bucket[k].key) << "), ";
        std::cout << "\n";
    }
}

}  // namespace roadmesh
