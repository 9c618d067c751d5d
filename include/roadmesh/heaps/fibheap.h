// Fibonacci heap whose root level is kept fully consolidated: the rank slots
// are the root list, at most one tree per rank, so deleteMin only scans the
// occupied slots. Ties are broken the same way every time (the node being
// linked in wins a tie; among equal minimal roots the highest rank is taken),
// which the hyperpath searches depend on for reproducible results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "roadmesh/heaps/heap.h"

namespace roadmesh {

// Nodes live in the heap's own pool, one per item held, and refer to each
// other by their place in it (-1 for none). Places are handed out from the
// front and a freed one is taken again first, so the nodes of what the heap
// holds now stay packed together however the item numbers scatter. A node
// takes 32 bytes on a 32-byte boundary and never straddles two cache lines.
struct alignas(32) FHeapNode {
    int parent;
    int left;
    int right;
    int child;
    int last;  // the child left of `child`, so that linking reads no child's node
    int item;
    float key;
    short rank;
    char marked;
    char held;
};

// Aligned to a cache line, with the root slots inside: what every operation
// writes (counts, slots) lies on lines of this heap alone, so two heaps used
// by two threads never write to one line.
class alignas(64) FHeap final : public Heap {
public:
    explicit FHeap(int n);
    ~FHeap() override = default;
    FHeap(const FHeap&) = delete;
    FHeap& operator=(const FHeap&) = delete;

    int deleteMin() override;
    void insert(int item, float key) override;
    void decreaseKey(int item, float key) override;
    int nItems() const override { return itemCount; }
    // A float count that only ever grew by 1.0f: exact up to 2^24, where a
    // float stops counting, and 2^24 from there on.
    float nComps() const override {
        constexpr std::uint64_t saturated = std::uint64_t{1} << 24;
        return static_cast<float>(comparisons < saturated ? comparisons : saturated);
    }
    void dump() const override;

    // The item deleteMin would hand out now, left in place: a caller can
    // start fetching what it will read of that item while deleteMin
    // consolidates the heap.
    int top() const;

    // Forgets every item held, at a cost that follows their number, not the
    // capacity; keeps the memory.
    void clear();

    // Slots for a capacity: enough for the largest rank that n items can
    // build, since a tree of rank r holds at least Fibonacci(r + 2) nodes.
    static int rank_slots_for(int n);

    int rank_slots() const { return rankSlots; }
    std::uint64_t rank_mask() const { return rankMask; }
    // Item at the root of the tree in slot r, or -1 when the slot is empty.
    int root_item(int r) const { return roots[r] == -1 ? -1 : pool[roots[r]].item; }
    // Empty when every structural invariant holds, else what is broken.
    // For tests; walks the whole heap.
    std::string invariant_violation() const;

    // No capacity needs more slots: rank_slots_for(2^31 - 1) is 45, and
    // rankMask has a bit per slot.
    static constexpr int max_rank_slots = 64;

private:
    int roots[max_rank_slots];     // roots[r]: the node at the root of the tree of rank r, or -1
    // rootKeys[r]: the key of roots[r] while it is set, side by side so that
    // finding the minimum and choosing a link's root read no node.
    float rootKeys[max_rank_slots];
    std::vector<FHeapNode> pool;   // nodes by place; grows to the most items ever held at once
    std::vector<int> freePlaces;   // places freed since the pool last grew, the latest last
    std::vector<int> placeOf;      // by item: the place of its node, -1 when not held
    int maxItems;
    int rankSlots;
    int itemCount = 0;
    // What top() found, kept until the heap changes: -1 when not known.
    mutable int topRank = -1;
    mutable std::uint64_t topInspected = 0;
    std::uint64_t rankMask = 0;  // bit r set exactly when roots[r] is set
    std::uint64_t comparisons = 0;

    void meld(int list);
    void count_comparisons(std::uint64_t k) { comparisons += k; }
    int min_rank(std::uint64_t& inspected) const;
    void unlink(int x);
    void drop_child(int p, int cut, int before, int after);
    long check_tree(int x, std::string& why) const;
};

}  // namespace roadmesh
